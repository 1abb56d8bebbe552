#include "engine/content_comparison.h"

#include <cstring>
#include <memory>

namespace {

// Reads until `buffer` is full or the file ends: a short read is not taken for the end. Bytes
// read, or -1 on an error.
int64_t ReadFull(platform::FileSystem& fs, platform::File& file, unsigned char* buffer,
                 size_t size) {
  size_t done = 0;
  while (done < size) {
    size_t n = 0;
    if (!fs.Read(file, buffer + done, size - done, n))
      return -1;
    if (n == 0)
      break;
    done += n;
  }
  return static_cast<int64_t>(done);
}

}  // namespace

ContentResult CompareContents(platform::FileSystem& fs, platform::File& source,
                              platform::File& destination, size_t block) {
  auto buffers = std::make_unique_for_overwrite<unsigned char[]>(2 * block);
  unsigned char* const fromSource = buffers.get();
  unsigned char* const fromDestination = buffers.get() + block;
  for (;;) {
    const int64_t sourceBytes = ReadFull(fs, source, fromSource, block);
    if (sourceBytes < 0)
      return ContentResult::SourceFailed;
    const int64_t destinationBytes = ReadFull(fs, destination, fromDestination, block);
    if (destinationBytes < 0)
      return ContentResult::DestinationFailed;
    if (sourceBytes != destinationBytes ||
        std::memcmp(fromSource, fromDestination, static_cast<size_t>(sourceBytes)) != 0)
      return ContentResult::Different;
    if (sourceBytes < static_cast<int64_t>(block))
      return ContentResult::Equal;  // both ended here
  }
}
