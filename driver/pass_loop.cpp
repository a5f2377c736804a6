// pass_loop.cpp: the pass loop and its console dialogue.

#include "driver/pass_loop.h"

#include <cstdlib>

#include "driver/frame.h"
#include "driver/pass_state.h"
#include "driver/progress.h"
#include "graph/graph.h"
#include "runtime/console.h"
#include "runtime/error_stop.h"

using runtime::IOCheck;
using runtime::ReadChar;
using runtime::ReadNumber;
using runtime::WriteLine;

void RunPasses() {
  runtime::StartConsole();
  runtime::OnErrorStop(CloseGraph);
  PrepareWalk();
  do {
    driver = Detect;
    mode = 2;
    WriteLine("inserire xp");
    IOCheck();
    ReadNumber(xp);
    IOCheck();
    WriteLine("inserire yp");
    IOCheck();
    ReadNumber(yp);
    IOCheck();
    WriteLine("inserire nmax");
    IOCheck();
    ReadNumber(nmax);
    IOCheck();
    InitGraph(driver, mode, "c:\\qorvane\\bgi");
    DrawFrame();
    MoveTo(Low16(xp), Low16(yp));
    WalkStarted(nmax);
    RunWalk();
    WalkEnded();
    // The window opens while the walk runs; the again question comes once
    // it is up, showing the pass's picture.
    WaitForWindow();
    WriteLine("ancora? s/n");
    IOCheck();
    ReadChar(answer);
    IOCheck();
    // With the input at its end nothing more can be read, so that counts as "n".
  } while (answer != 'n' && !runtime::AtEndOfInput());
  CloseGraph();
  std::exit(0);
}
