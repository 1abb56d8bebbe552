/*
 * Opens each directory of a walk when first asked, once, through its parent pair, and hands both
 * sides out as cached handles.
 */
#include "engine/directory_pair.h"

#include <utility>

DirectoryPair::DirectoryPair(platform::FileSystem& fs, platform::Directory& source,
                             platform::Directory& destination)
    : fs_(fs) {
  source_.base = &source;
  destination_.base = &destination;
}

DirectoryPair::DirectoryPair(DirectoryPair& parent, std::string name)
    : fs_(parent.fs_), parent_(&parent), name_(std::move(name)) {}

// The member pointer picks the side; a failed open stays cached, and under an unopened parent the
// child carries the parent's reason.
platform::Directory& DirectoryPair::Open(Side DirectoryPair::*side) {
  Side& mine = this->*side;
  if (mine.base != nullptr)
    return *mine.base;
  if (!mine.tried) {
    mine.tried = true;
    platform::Directory& parent = parent_->Open(side);
    mine.handle =
        parent.IsOpen() ? fs_.OpenSubdirectory(parent, name_) : platform::Directory(parent.Why());
  }
  return mine.handle;
}
