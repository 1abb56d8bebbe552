// Threads on the C++ standard library, which every host has.
#include "platform/threads.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct ThreadRecord {
  std::thread thread;
  std::atomic<bool> running{true};
  ~ThreadRecord() {
    if (thread.joinable())
      thread.join();
  }
};

std::mutex tableMutex;
std::map<int32_t, std::shared_ptr<ThreadRecord>> table;
int32_t lastNumber = 0;
std::atomic<bool> failStarts{false};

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
    table[number] = record;
  }
  try {
    ThreadRecord* raw = record.get();
    record->thread = std::thread([raw, work = std::move(work)]() {
      work();
      raw->running.store(false, std::memory_order_release);  // the thread's last act
    });
  } catch (...) {
    std::lock_guard<std::mutex> lock(tableMutex);
    table.erase(number);
    return 0;
  }
  return number;
}

bool IsThreadRunning(int32_t number) {
  auto record = Find(number);
  return record != nullptr && record->running.load(std::memory_order_acquire);
}

void JoinThread(int32_t number) {
  auto record = Find(number);
  if (record == nullptr)
    return;
  if (record->thread.joinable())
    record->thread.join();
  std::lock_guard<std::mutex> lock(tableMutex);
  table.erase(number);
}

void SetThreadStartFailure(bool fail) {
  failStarts.store(fail);
}

}  // namespace platform
