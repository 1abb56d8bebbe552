// Program-wide start-up state and the run state shared by the window side and the backup worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/job_runner.h"  // WorkerThread, reset with this state
#include "engine/run_control.h"

// The program's one run state word (values: RunStateValue). The engine and the windows reach it
// through RunStateWord(), connected by ResetProgramState. Never set back to Running during a run.
extern std::atomic<int32_t> RunState;

// From the command line.
extern std::string JobFileOption;  // the path after "/f"; empty selects the default job file
extern bool AutoRun;               // "/r" or "/s": run all jobs at once and end
extern bool HiddenRun;             // "/s": as AutoRun, with the main window hidden

// Resets all program-wide state of this header, the backup worker's thread number and the run
// summary to their start values and connects RunState to the engine (at start-up and by tests).
void ResetProgramState();
