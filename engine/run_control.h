// The program's run state as the engine and the windows see it. The word itself belongs to the
// program, which connects it here at start-up, before any worker or scanner thread starts.
#pragma once

#include <atomic>
#include <cstdint>

enum RunStateValue : int32_t {
  Running = 0,
  Quit = 1,
  CancelRequested = 2,
};

// Makes `word` the run state that RunStateWord() returns from now on.
void ConnectRunState(std::atomic<int32_t>& word);

// The connected run state: written whole by the main thread (Quit, CancelRequested) and by the
// worker (Quit at the end of an unattended run); read by the worker and the scanner threads.
std::atomic<int32_t>& RunStateWord();

// True while the run state is Running.
inline bool IsRunning() {
  return RunStateWord().load(std::memory_order_relaxed) == Running;
}
