// rejected_scan_other.cpp: the scans of rejected draws in a build for any
// other processor, and in the web build's plain module: the plain C++ ones.

#include "walk/rejected_scan.h"

const PathKernels<RejectScan> kRejectScans = {CountRejectedPortable, nullptr, nullptr, nullptr};
const PathKernels<LaneScan> kLaneScans = {CountLanesPortable, nullptr, nullptr, nullptr};
