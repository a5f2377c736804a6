// frame.cpp: the yellow-outlined, solidly filled triangle.

#include "driver/frame.h"

#include "graph/graph.h"

void DrawFrame() {
  SetColor(Yellow);
  SetFillStyle(SolidFill, FillColor);
  LineTo(400, 0);
  LineTo(200, 346);
  LineTo(0, 0);
  FloodFill(10, 10, Yellow);
}
