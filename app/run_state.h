// Program-wide start-up state and the run state shared by the window side and the backup worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

enum RunStateValue : int32_t {
  Running = 0,
  Quit = 1,
  CancelRequested = 2,
};

// Written whole by the main thread (Quit, CancelRequested) and by the worker (Quit at the end of
// an auto run); read by the worker and the scanner threads. Never set back to Running.
extern std::atomic<int32_t> RunState;

// From the command line.
extern std::string JobFileOption;  // the path after "/f"; empty selects the default job file
extern bool AutoRun;               // "/r" or "/s": run all jobs at once and end
extern bool HiddenRun;             // "/s": as AutoRun, with the main window hidden

// Number of the running backup worker thread (0: none). Main thread only.
extern int32_t WorkerThread;

// True while RunState is Running.
inline bool IsRunning() {
  return RunState.load(std::memory_order_relaxed) == Running;
}

// Resets all program-wide state of this header to its start values (used at start-up and by tests).
void ResetProgramState();
