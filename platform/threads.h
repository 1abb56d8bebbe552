// Threads by number: the backup worker and the scanners are started here and asked about by the
// number they got, as the window side only ever holds a number.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Starts `work` on a new thread. Returns its number (1, 2, ... from one counter), or 0 when the
// thread could not be started.
int32_t StartThread(std::function<void()> work);

// True while the thread with that number has not finished its work. False for 0 and unknown
// numbers.
bool IsThreadRunning(int32_t number);

// Waits until the thread has ended and forgets it. Does nothing for 0 or unknown numbers.
void JoinThread(int32_t number);

// Installs `hook` (nullptr: none), which every thread started here calls as its very last act,
// after its work and after IsThreadRunning has turned false: an event loop waiting for such an end
// can look at once instead of at its next timer tick. The hook may run on any thread at any time
// and must be safe for that.
void SetThreadEndHook(void (*hook)());

// The number of processors the program may run on; at least 1.
int32_t ProcessorCount();

// Test seam: while set, StartThread fails (returns 0) without starting anything.
void SetThreadStartFailure(bool fail);

}  // namespace platform
