/*
 * Holds the one connected run state word; ConnectRunState must run before any call to
 * RunStateWord.
 */
#include "engine/run_control.h"

namespace {

std::atomic<int32_t>* connectedWord = nullptr;

}  // namespace

void ConnectRunState(std::atomic<int32_t>& word) {
  connectedWord = &word;
}

std::atomic<int32_t>& RunStateWord() {
  return *connectedWord;
}
