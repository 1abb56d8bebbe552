#include "app/run_state.h"

std::atomic<int32_t> RunState{Running};
std::string JobFileOption;
bool AutoRun = false;
bool HiddenRun = false;
int32_t WorkerThread = 0;

void ResetProgramState() {
  RunState.store(Running);
  JobFileOption.clear();
  AutoRun = false;
  HiddenRun = false;
  WorkerThread = 0;
}
