#include "engine/destination_writes.h"

#include <atomic>

namespace {

// Set by the worker, the destination scanner and the copy threads; read by the worker after they
// have ended.
std::atomic<bool> written{false};

}  // namespace

void NoteDestinationWrite() {
  written.store(true, std::memory_order_relaxed);
}

bool DestinationWritten() {
  return written.load(std::memory_order_relaxed);
}

void ForgetDestinationWrites() {
  written.store(false, std::memory_order_relaxed);
}
