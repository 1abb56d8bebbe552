// Threads on the C++ standard library, which every host has.
#include "platform/threads.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

struct ThreadRecord {
  std::thread thread;
  std::atomic<bool> running{true};
  std::mutex joinMutex;  // one joiner at a time

  // Waits for the thread to end; false when asked by the thread itself, which cannot wait.
  bool Join() {
    std::lock_guard<std::mutex> lock(joinMutex);
    if (!thread.joinable())
      return true;
    if (thread.get_id() == std::this_thread::get_id())
      return false;
    thread.join();
    return true;
  }
  ~ThreadRecord() { Join(); }
};

std::mutex tableMutex;
std::map<int32_t, std::shared_ptr<ThreadRecord>> table;
int32_t lastNumber = 0;
std::atomic<bool> failStarts{false};
std::atomic<void (*)()> endHook{nullptr};

std::shared_ptr<ThreadRecord> Find(int32_t number) {
  std::lock_guard<std::mutex> lock(tableMutex);
  auto it = table.find(number);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace

int32_t StartThread(std::function<void()> work) {
  if (failStarts.load())
    return 0;
  auto record = std::make_shared<ThreadRecord>();
  int32_t number;
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    number = ++lastNumber;
  }
  try {
    // The record outlives its thread: it is released only after a join (JoinThread, or its own
    // destructor at the end of the program).
    ThreadRecord* raw = record.get();
    record->thread = std::thread([raw, work = std::move(work)]() {
      work();
      raw->running.store(false, std::memory_order_release);
      if (void (*hook)() = endHook.load(std::memory_order_acquire))
        hook();  // the thread's last act
    });
  } catch (const std::system_error&) {
    return 0;
  }
  // Published only now, with its thread in place, so no other thread sees a half-made record.
  std::lock_guard<std::mutex> lock(tableMutex);
  table[number] = std::move(record);
  return number;
}

bool IsThreadRunning(int32_t number) {
  auto record = Find(number);
  return record != nullptr && record->running.load(std::memory_order_acquire);
}

void JoinThread(int32_t number) {
  auto record = Find(number);
  if (record == nullptr || !record->Join())
    return;
  std::lock_guard<std::mutex> lock(tableMutex);
  table.erase(number);
}

void SetThreadEndHook(void (*hook)()) {
  endHook.store(hook, std::memory_order_release);
}

void SetThreadStartFailure(bool fail) {
  failStarts.store(fail);
}

int32_t ProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : static_cast<int32_t>(count);
}

}  // namespace platform
