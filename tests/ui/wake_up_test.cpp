// The end of a thread wakes the event loop, so that a loop that waits for the worker's end (an
// unattended run ends when its worker has set Quit) does not sleep on until a timer ticks.
#include <atomic>

#include "ui_test_support.h"

namespace ui_testing {
namespace {

using WakeUpTest = UiTest;

// Waits up to `timeoutMs` for a wake-up, handing every other event to its window.
bool WaitForWakeUp(MainWindow& windows, int timeoutMs) {
  gui::Event event;
  while (gui::WaitForEvent(event, timeoutMs)) {
    if (IsOfNoWindow(event))
      return true;
    DispatchWindowEvent(windows, event);
  }
  return false;
}

TEST_F(WakeUpTest, EndOfAThreadWakesTheWait) {
  // No window, hence no timer: only the wake-up can end the wait before its time is up.
  ASSERT_FALSE(gui::WindowExists(kMainWindow));
  Settle();
  std::atomic<bool> ran{false};

  const int32_t thread = platform::StartThread([&] { ran = true; });
  ASSERT_GT(thread, 0);

  EXPECT_TRUE(WaitForWakeUp(windows, 20000));
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(platform::IsThreadRunning(thread));  // the wake-up comes after the thread's work
  platform::JoinThread(thread);
}

// A wake-up asked for by any thread, also with several at once, reaches the waiting loop.
TEST_F(WakeUpTest, WakeUpFromAnotherThreadEndsTheWait) {
  Settle();
  std::thread other([] {
    gui::WakeUp();
    gui::WakeUp();
  });
  other.join();
  EXPECT_TRUE(WaitForWakeUp(windows, 20000));
}

}  // namespace
}  // namespace ui_testing
