// rejected_scan_other.cpp: the scans of rejected draws in a build for any
// other processor: the plain C++ one.

#include "walk/rejected_scan.h"

const PathKernels<RejectScan> kRejectScans = {CountRejectedPortable, nullptr, nullptr, nullptr};
