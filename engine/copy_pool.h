// The copy threads of a synchronisation: a few threads that copy small files while the walk goes
// on. The walk hands each copy over as a task and collects the tasks in its own order; a task's
// work runs on one of the threads and touches only what the walk gave it. With no thread (none
// could be started) a task's work runs at once on the walk's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CopyPool {
 public:
  struct Task;
  using Ticket = std::shared_ptr<Task>;

  // Up to `threads` threads, started with the first task.
  explicit CopyPool(int32_t threads);
  // Drops the tasks not started, waits for the others and ends the threads.
  ~CopyPool();
  CopyPool(const CopyPool&) = delete;
  CopyPool& operator=(const CopyPool&) = delete;

  // Queues `work` for a copy thread. What it writes, the walk reads after Wait.
  Ticket Submit(std::function<void()> work);
  // Whether the task's work has ended (or was dropped); does not wait.
  bool IsDone(const Ticket& ticket);
  // Waits until the task's work has ended; at once for a dropped task.
  void Wait(const Ticket& ticket);
  // Drops every task that has not started (its work never runs) and waits for those under way.
  void DropPending();

 private:
  void StartThreads();
  void Work();

  int32_t wanted_;
  std::vector<int32_t> threads_;  // by number (platform/threads.h)
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable queued_;  // a task was queued, or the pool ends
  std::condition_variable ended_;   // a task's work ended
  std::deque<Ticket> queue_;
  int32_t running_ = 0;
  bool closing_ = false;
};

// How many copy threads a synchronisation into `destination` gets: a few more than the
// processors (copies wait on the disk as much as they work), two for a single spinning disk.
int32_t CopyThreadsFor(const std::string& destination);
