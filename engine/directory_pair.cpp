#include "engine/directory_pair.h"

#include <utility>

DirectoryPair::DirectoryPair(std::string sourcePath, std::string destinationPath) {
  source_.path = std::move(sourcePath);
  destination_.path = std::move(destinationPath);
}

DirectoryPair::DirectoryPair(platform::Directory& source, platform::Directory& destination) {
  source_.base = &source;
  destination_.base = &destination;
}

DirectoryPair::DirectoryPair(DirectoryPair& parent, std::string name)
    : parent_(&parent), name_(std::move(name)) {}

platform::Directory& DirectoryPair::Open(Side DirectoryPair::*side) {
  Side& mine = this->*side;
  if (mine.base != nullptr)
    return *mine.base;
  if (!mine.tried) {
    mine.tried = true;
    if (parent_ == nullptr) {
      mine.handle = platform::Fs().OpenDirectory(mine.path);
    } else {
      platform::Directory& parent = parent_->Open(side);
      mine.handle = parent.IsOpen() ? platform::Fs().OpenSubdirectory(parent, name_)
                                    : platform::Directory(parent.Why());
    }
  }
  return mine.handle;
}
