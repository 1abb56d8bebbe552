// Stop requests on Windows: the console control events.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

std::atomic<int> wakeUps{0};

TEST(StopSignalsTest, CtrlCIsNotedAsAnInterruptAndWakesTheProgramOnce) {
  // The events need a console; a test run with its output in files may have none yet.
  if (GetConsoleWindow() == nullptr && !AllocConsole())
    GTEST_SKIP() << "no console here";
  wakeUps.store(0);
  platform::InstallStopSignals([] { wakeUps.fetch_add(1); });
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    platform::RemoveStopSignals();
    GTEST_SKIP() << "the console sends no events here";
  }
  // The event arrives on a thread of the system's: wait for it, generously.
  for (int i = 0; i < 1000 && wakeUps.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(wakeUps.load(), 1);
  EXPECT_EQ(platform::TakeStopRequest(), 2);
  EXPECT_EQ(platform::TakeStopRequest(), 0) << "taken once";
  platform::RemoveStopSignals();
}

}  // namespace
