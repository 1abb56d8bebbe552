/*
 * Defines the program-wide state; ResetProgramState stores Running before connecting RunState to
 * the engine, then clears the rest.
 */
#include "app/run_state.h"

#include "engine/run_summary.h"

std::atomic<int32_t> RunState{Running};
std::string JobFileOption;
bool AutoRun = false;
bool HiddenRun = false;

void ResetProgramState() {
  RunState.store(Running);
  ConnectRunState(RunState);
  JobFileOption.clear();
  AutoRun = false;
  HiddenRun = false;
  WorkerThread = 0;
  ResetRunSummary();
}
