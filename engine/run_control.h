// The run state word: one atomic 32-bit word that the run controller owns. The main thread writes
// it whole (Quit, CancelRequested), and so does the worker (Quit at the end of an unattended run);
// the worker and the scanner threads read it through their job run's stop test.
#pragma once

#include <cstdint>

enum RunStateValue : int32_t {
  Running = 0,
  Quit = 1,
  CancelRequested = 2,
};
