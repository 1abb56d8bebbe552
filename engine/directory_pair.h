// The directories of a list being walked, on the source and on the destination side: each one
// opened when first needed, through its parent's handle and never through a link, and kept open
// while the entries of the list are worked on. The comparison and the synchronizer both walk
// the trees with one pair per level.
#pragma once

#include <string>
#include <utility>

#include "platform/file_system.h"

class DirectoryPair {
 public:
  // The base of a walk on `fs`: these open directories (not owned), which must outlive it.
  DirectoryPair(platform::FileSystem& fs, platform::Directory& source,
                platform::Directory& destination);
  // The subdirectory `name` (without separator) on both sides of `parent`, which must outlive it.
  DirectoryPair(DirectoryPair& parent, std::string name);
  DirectoryPair(const DirectoryPair&) = delete;
  DirectoryPair& operator=(const DirectoryPair&) = delete;

  // The side's directory; when it cannot be opened, not open and telling why.
  platform::Directory& Source() { return Open(&DirectoryPair::source_); }
  platform::Directory& Destination() { return Open(&DirectoryPair::destination_); }

  // True only the first time it is asked: whoever writes into the destination directory notes
  // that once (destination_writes.h), not once per entry.
  bool FirstDestinationWrite() { return !std::exchange(destinationWritten_, true); }

 private:
  struct Side {
    platform::Directory handle;
    platform::Directory* base = nullptr;  // the open base itself, when given
    bool tried = false;
  };

  platform::Directory& Open(Side DirectoryPair::*side);

  platform::FileSystem& fs_;
  DirectoryPair* parent_ = nullptr;
  std::string name_;
  Side source_;
  Side destination_;
  bool destinationWritten_ = false;
};
