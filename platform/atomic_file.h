// A file that gets its name only when it is complete: written without a name, or under a
// temporary one, in an open directory and then put in place in one step. A crash or a failure
// leaves the entry of that name, if any, as it was, and nothing of an unfinished file behind.
// Host-neutral: built on FileSystem alone. Every temp-and-rename write of the program uses it.
#pragma once

#include <functional>
#include <string>

#include "platform/file_system.h"

namespace platform {

class AtomicFile {
 public:
  // The temporary name of each try (from 0): a name that is taken is tried again with the next.
  using TemporaryNames = std::function<std::string(int attempt)>;

  // A file to be named `name` in `directory`, which must outlive it; at most `attempts`
  // temporary names are tried.
  AtomicFile(FileSystem& fs, Directory& directory, std::string name, TemporaryNames temporaryNames,
             int attempts);
  ~AtomicFile() { Abandon(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the file for writing with `attributes`. With `unnamed`, as a file without a name
  // where the file system can make one; otherwise, or where it cannot, under the first free
  // temporary name.
  Result Create(FileAttributes attributes, bool unnamed);
  // Makes, in place of a file, a symbolic link to `target` under the first free temporary name.
  Result CreateLink(const std::string& target);
  File& Out() { return out_; }
  // True when the file was made without a name and that name cannot be given to it (no /proc in
  // a sandbox, say): the content is lost with it, and is to be written again into a named one.
  bool NeedsNamedFile() const { return needsNamed_; }

  // Closes the file (where the caller has not) and puts it under its name; a close that fails (data
  // may be lost on its way) never leaves it there. With `replace` an entry of that name is replaced
  // in one step; without it, a taken name fails with NameTaken and the file stays as it is, so that
  // Commit can be called again with `replace` once the caller has looked at what is there.
  Result Commit(bool replace);
  // Drops a file that was not committed; its temporary entry, if any, is removed.
  void Abandon();

 private:
  // Makes the temporary entry with `make` under the first name that is not taken.
  template <typename Make>
  Result UnderTemporaryName(Make make);

  FileSystem& fs_;
  Directory& directory_;
  std::string name_;
  TemporaryNames temporaryNames_;
  int attempts_;
  File out_;
  bool unnamed_ = false;
  std::string temporary_;  // the temporary entry's name while there is one
  bool needsNamed_ = false;
};

}  // namespace platform
