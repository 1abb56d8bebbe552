/*
 * Runs copy work on a few threads. The first Submit starts them, tasks wait in `queue_` under
 * `mutex_`, and a worker runs each task with the lock released. Setting `done` under the lock
 * wakes `ended_`, which Wait and DropPending sleep on. The destructor drops pending tasks, waits
 * for running ones, and then sets `closing_` so the threads return and can be joined.
 */
#include "engine/copy_pool.h"

#include <algorithm>
#include <utility>

#include "platform/threads.h"
#include "platform/volume.h"

struct CopyPool::Task {
  std::function<void()> work;
  bool done = false;  // ended or dropped; under the pool's lock
};

CopyPool::CopyPool(int32_t threads) : wanted_(threads) {}

CopyPool::~CopyPool() {
  DropPending();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  for (int32_t number : threads_)
    platform::JoinThread(number);
}

void CopyPool::StartThreads() {
  started_ = true;
  for (int32_t i = 0; i < wanted_; ++i) {
    const int32_t number = platform::StartThread([this] { Work(); });
    // A number of 0 means a thread could not be started. The pool keeps the threads it has; with
    // none, every task runs inline in Submit.
    if (number == 0)
      break;
    threads_.push_back(number);
  }
}

CopyPool::Ticket CopyPool::Submit(std::function<void()> work) {
  auto ticket = std::make_shared<Task>();
  // A failed start is not retried, because `started_` stays true.
  if (!started_)
    StartThreads();
  if (threads_.empty()) {
    work();
    ticket->done = true;
    return ticket;
  }
  ticket->work = std::move(work);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(ticket);
  }
  queued_.notify_one();
  return ticket;
}

bool CopyPool::IsDone(const Ticket& ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ticket->done;
}

void CopyPool::Wait(const Ticket& ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [&] { return ticket->done; });
}

void CopyPool::DropPending() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (const Ticket& ticket : queue_) {
    ticket->work = nullptr;
    ticket->done = true;
  }
  queue_.clear();
  ended_.wait(lock, [&] { return running_ == 0; });
}

void CopyPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    // Returns only when `closing_` is set and the queue is empty, so queued tasks are still taken
    // first.
    if (queue_.empty())
      return;  // closing
    Ticket ticket = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    // Releases the lock while the task works, so other workers, Submit and IsDone can continue.
    lock.unlock();
    ticket->work();
    ticket->work = nullptr;  // what it held goes with it, on this thread
    lock.lock();
    ticket->done = true;
    --running_;
    ended_.notify_all();
  }
}

int32_t CopyThreadsFor(const std::string& destination) {
  if (platform::IsOnSpinningDisk(destination))
    return 2;
  // For example, 4 processors give 5 threads, 1 gives 2, and 16 gives 8.
  return std::clamp(platform::ProcessorCount() + 1, 2, 8);
}
