#include "platform/atomic_file.h"

#include <utility>

namespace platform {

AtomicFile::AtomicFile(FileSystem& fs, Directory& directory, std::string name,
                       TemporaryNames temporaryNames, int attempts)
    : fs_(fs),
      directory_(directory),
      name_(std::move(name)),
      temporaryNames_(std::move(temporaryNames)),
      attempts_(attempts) {}

template <typename Make>
Result AtomicFile::UnderTemporaryName(Make make) {
  Result made;
  for (int attempt = 0; attempt < attempts_; ++attempt) {
    temporary_ = temporaryNames_(attempt);
    made = make(temporary_);
    if (made || !made.NameTaken())
      break;
  }
  if (!made)
    temporary_.clear();
  return made;
}

Result AtomicFile::Create(FileAttributes attributes, bool unnamed) {
  FileSystem& fs = fs_;
  if (unnamed) {
    out_ = fs.CreateUnnamedIn(directory_, attributes);
    unnamed_ = out_.IsOpen();
    if (unnamed_)
      return Result();
  }
  return UnderTemporaryName([&](const std::string& temporary) {
    out_ = fs.CreateIn(directory_, temporary, attributes);
    return out_.IsOpen() ? Result() : Result(out_.Why());
  });
}

Result AtomicFile::CreateLink(const std::string& target) {
  return UnderTemporaryName(
      [&](const std::string& temporary) { return fs_.MakeLinkIn(target, directory_, temporary); });
}

Result AtomicFile::Commit(bool replace) {
  FileSystem& fs = fs_;
  if (unnamed_ && temporary_.empty()) {
    // Such a file vanishes when closed, so it is closed only after it got its name: a close that
    // fails then takes the name away again. Only a name that was free is made this way, so
    // removing it restores the directory; a taken name is replaced by a rename, after the close.
    if (!replace) {
      Result linked = fs.LinkUnnamedIn(out_, directory_, name_);
      if (linked) {
        Result closed = fs.Close(out_);
        if (!closed)
          static_cast<void>(fs.UnlinkIn(directory_, name_));
        return closed;
      }
      needsNamed_ = !linked.NameTaken();
      return linked;
    }
    Result linked = UnderTemporaryName([&](const std::string& temporary) {
      return fs.LinkUnnamedIn(out_, directory_, temporary);
    });
    Result closed = fs.Close(out_);
    if (!linked) {
      needsNamed_ = closed && !linked.NameTaken();
      return linked;
    }
    if (!closed) {
      Abandon();
      return closed;
    }
  } else if (out_.IsOpen()) {
    // A file whose close fails may lack data that was still on its way: it never gets the name.
    if (Result closed = fs.Close(out_); !closed) {
      Abandon();
      return closed;
    }
  }
  Result renamed = fs.RenameIn(directory_, temporary_, name_, replace);
  if (renamed)
    temporary_.clear();
  else if (!renamed.NameTaken())
    Abandon();
  return renamed;
}

void AtomicFile::Abandon() {
  out_.Close();
  if (!temporary_.empty())
    static_cast<void>(fs_.UnlinkIn(directory_, temporary_));
  temporary_.clear();
}

}  // namespace platform
