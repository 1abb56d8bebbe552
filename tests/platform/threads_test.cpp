// Threads by number: the worker and the scanners are started and waited for through these.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

TEST(ThreadsTest, NumbersAscendAndRunningEndsWithTheWork) {
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  std::atomic<int> done{0};
  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait(lock, [&] { return go; });
    ++done;
  };
  int32_t first = platform::StartThread(work);
  int32_t second = platform::StartThread(work);
  ASSERT_GT(first, 0);
  EXPECT_GT(second, first);
  EXPECT_TRUE(platform::IsThreadRunning(first));
  EXPECT_TRUE(platform::IsThreadRunning(second));

  {
    std::lock_guard<std::mutex> lock(mutex);
    go = true;
  }
  released.notify_all();
  platform::JoinThread(first);
  platform::JoinThread(first);  // a second wait for the same thread is harmless
  EXPECT_FALSE(platform::IsThreadRunning(first));
  while (platform::IsThreadRunning(second)) {
  }
  EXPECT_EQ(done.load(), 2);  // "not running" comes only after the work
  platform::JoinThread(second);

  EXPECT_FALSE(platform::IsThreadRunning(0));
  platform::JoinThread(0);
}

TEST(ThreadsTest, StartFailureGivesZeroAndRunsNothing) {
  std::atomic<bool> ran{false};
  platform::SetThreadStartFailure(true);
  EXPECT_EQ(platform::StartThread([&] { ran = true; }), 0);
  platform::SetThreadStartFailure(false);
  EXPECT_FALSE(ran.load());
}

}  // namespace
