#include "engine/node_name.h"

#include <algorithm>
#include <limits>
#include <new>

void NodeName::Assign(std::string_view text) {
  if (text.size() <= kInlineBytes) {
    if (!text.empty())
      std::memcpy(bytes_, text.data(), text.size());
    bytes_[kTag] = static_cast<unsigned char>(text.size());
    return;
  }
  // A name is far shorter than 4 GiB; anything longer is cut rather than overflowing the size.
  size_t size = std::min<size_t>(text.size(), std::numeric_limits<uint32_t>::max());
  char* data = new char[size];
  std::memcpy(data, text.data(), size);
  std::memcpy(bytes_, &data, sizeof data);
  uint32_t stored = static_cast<uint32_t>(size);
  std::memcpy(bytes_ + sizeof data, &stored, sizeof stored);
  bytes_[kTag] = kOnHeap;
}
