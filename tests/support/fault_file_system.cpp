/*
 * Wraps another platform::FileSystem, the host's unless one is passed, and lets tests make single
 * calls fail or behave differently; every other call reaches the wrapped one unchanged. Nearly
 * every override first calls Ask. Under the mutex, Ask numbers the call per operation name and can
 * record "<operation> <path>"; then, outside the mutex, it asks failIf and the operation's path
 * hook. A refusal returns InjectedFailure without reaching the wrapped file system. Read, Write
 * and CopyRange also keep separate "#" counters for their numbered hooks, asked before Ask, while
 * other switches replace results outright: fixed directory lock answers, cross-volume or link-less
 * failures, listings that break off, and times cut to whole seconds.
 */
#include "support/fault_file_system.h"

#include <utility>

namespace testing_support {

// Builds the failure that every injection returns: the operation name, the path, kInjectedReason
// as the host's text, and a false final flag. That flag value is also what the in-memory file
// system's Fail gives every reason except "File exists".
platform::Failure InjectedFailure(std::string_view operation, const std::string& path) {
  return platform::Failure{std::string(operation), path,
                           std::string(FaultFileSystem::kInjectedReason), false};
}

namespace {

// A listing that yields `left` entries and then breaks off.
class BreakingListing : public platform::DirectoryListing {
 public:
  // Prebuilds the failure reported once the break has happened, with "List" as the operation and
  // the listed directory's path.
  BreakingListing(std::unique_ptr<platform::DirectoryListing> inner, int left, std::string path)
      : inner_(std::move(inner)), left_(left), why_(InjectedFailure("List", path)) {}
  platform::ListResult Next(platform::DirectoryEntry& entry) override {
    // Post-decrement: with left_ at 2 the first two calls see 2 and 1 and pass through, the third
    // sees 0 and fails, leaving left_ at -1, and every later call fails too. An inner listing that
    // ends sooner returns End itself and never reaches the break.
    if (left_-- <= 0)
      return platform::ListResult::Failed;
    return inner_->Next(entry);
  }
  // left_ goes negative only on the call that reported the break, so before that the inner
  // listing's own reason is given. With breakAfter 0 the very first Next fails, and Why already
  // returns the injected failure.
  const platform::Failure& Why() const override { return left_ < 0 ? why_ : inner_->Why(); }

 private:
  std::unique_ptr<platform::DirectoryListing> inner_;
  int left_;
  platform::Failure why_;
};

// A listing that could not be opened.
class FailedListing : public platform::DirectoryListing {
 public:
  // Returned by List when Ask refuses it, so callers still get a listing object: every Next fails
  // and Why carries the injected failure.
  explicit FailedListing(platform::Failure why) : why_(std::move(why)) {}
  platform::ListResult Next(platform::DirectoryEntry&) override {
    return platform::ListResult::Failed;
  }
  const platform::Failure& Why() const override { return why_; }

 private:
  platform::Failure why_;
};

}  // namespace

// Returns a copy taken under the mutex, because scanner threads may append to calls_ while a test
// reads it.
std::vector<std::string> FaultFileSystem::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// Needs mutex_ held by the caller. It searches the (name, count) pairs linearly, and the first
// call of a name adds it with 1, so the third "Open" gets 3. Names are compared as strings, so
// "Read" and "Read#" are separate counters.
int FaultFileSystem::Count(std::string_view operation) {
  for (auto& [name, count] : counts_) {
    if (name == operation)
      return ++count;
  }
  counts_.emplace_back(std::string(operation), 1);
  return 1;
}

// Counting and recording happen before any hook is asked, so a refused call is still counted and
// listed. The lock is released before failIf and the hook run, so they may run on several threads
// at once and may call Calls() without deadlocking on the non-recursive std::mutex.
platform::Result FaultFileSystem::Ask(std::string_view operation, const std::string& path,
                                      const PathHook& hook,
                                      std::optional<platform::OpenMode> mode) {
  int number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    number = Count(operation);
    if (recordCalls)
      calls_.push_back(std::string(operation) + " " + path);
  }
  // failIf wins by short-circuit: when it refuses, the path hook is not asked, so a hook used only
  // to watch misses those calls. FsCall holds views into `operation` and `path` that are valid
  // only during the call, so a failIf that keeps them must copy them.
  if ((failIf && failIf(FsCall{operation, path, number, mode})) || (hook && !hook(path)))
    return InjectedFailure(operation, path);
  // A default Result is success; every caller tests `!asked` and only then returns early.
  return platform::Result();
}

platform::File FaultFileSystem::Open(const std::string& path, platform::OpenMode mode) {
  // Open alone passes its mode, so failIf can tell a read from an exclusive create on the same
  // path. A refused open returns a File that carries the failure instead of a handle.
  if (platform::Result asked = Ask("Open", path, nullptr, mode); !asked)
    return platform::File(asked.Why());
  return real_.Open(path, mode);
}

platform::Result FaultFileSystem::Lock(platform::File& file, platform::FileLock lock) {
  if (platform::Result asked = Ask("Lock", file.Path()); !asked)
    return asked;
  return real_.Lock(file, lock);
}

platform::Result FaultFileSystem::Read(platform::File& file, void* buffer, size_t size,
                                       size_t& count) {
  // Zeroed first so a refused read also reports no bytes read.
  count = 0;
  int number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // "Read#" counts every Read, while Ask's "Read" counter moves only for reads that onRead lets
    // through. So if onRead refuses the second call, the third Read is onRead's number 3 but
    // FsCall number 2.
    number = Count("Read#");
  }
  // An onRead refusal returns before Ask, so the call is neither recorded nor shown to failIf.
  if (onRead && !onRead(number))
    return InjectedFailure("Read", file.Path());
  if (platform::Result asked = Ask("Read", file.Path()); !asked)
    return asked;
  return real_.Read(file, buffer, size, count);
}

platform::Result FaultFileSystem::Write(platform::File& file, const void* data, size_t size) {
  int number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts like Read: "Write#" numbers every call for onWrite, and an onWrite refusal skips Ask
    // entirely.
    number = Count("Write#");
  }
  if (onWrite && !onWrite(number))
    return InjectedFailure("Write", file.Path());
  if (platform::Result asked = Ask("Write", file.Path()); !asked)
    return asked;
  return real_.Write(file, data, size);
}

platform::Result FaultFileSystem::Seek(platform::File& file, int64_t offset) {
  if (platform::Result asked = Ask("Seek", file.Path()); !asked)
    return asked;
  return real_.Seek(file, offset);
}

platform::Result FaultFileSystem::SeekToEnd(platform::File& file) {
  if (platform::Result asked = Ask("SeekToEnd", file.Path()); !asked)
    return asked;
  return real_.SeekToEnd(file);
}

platform::Result FaultFileSystem::Truncate(platform::File& file, int64_t size) {
  if (platform::Result asked = Ask("Truncate", file.Path()); !asked)
    return asked;
  return real_.Truncate(file, size);
}

platform::Result FaultFileSystem::Status(platform::File& file, platform::FileStatus& status) {
  if (platform::Result asked = Ask("Status", file.Path()); !asked)
    return asked;
  return real_.Status(file, status);
}

platform::Result FaultFileSystem::SetAttributes(platform::File& file,
                                                platform::FileAttributes attributes) {
  if (platform::Result asked = Ask("SetAttributes", file.Path()); !asked)
    return asked;
  return real_.SetAttributes(file, attributes);
}

platform::Result FaultFileSystem::SetModified(platform::File& file, int64_t seconds,
                                              int32_t nanoseconds) {
  if (platform::Result asked = Ask("SetModified", file.Path()); !asked)
    return asked;
  // The check still sees the full time; only what reaches the wrapped file system loses its
  // fraction, so 12 s plus 500000000 ns is set as exactly 12 s.
  return real_.SetModified(file, seconds, wholeSecondTimes ? 0 : nanoseconds);
}

platform::Result FaultFileSystem::Close(platform::File& file) {
  const std::string path = file.Path();
  // Asked before the real close, but the answer is applied only after it, so a refused close still
  // releases the handle.
  platform::Result asked = Ask("Close", path);
  platform::Result closed = real_.Close(file);  // closed in any case
  if (!asked)
    return asked;
  // closeFails turns only a successful close into a failure. A real failure is returned as it is,
  // and Ask's refusal takes precedence over both.
  if (closeFails && closed)
    return InjectedFailure("Close", path);
  return closed;
}

platform::Result FaultFileSystem::Flush(platform::File& file) {
  if (platform::Result asked = Ask("Flush", file.Path()); !asked)
    return asked;
  return real_.Flush(file);
}

platform::Result FaultFileSystem::CopyRange(platform::File& from, platform::File& to, size_t size,
                                            int64_t& copied) {
  copied = 0;
  // Reports success with the kCopyUnsupported marker before counting or asking, so the call leaves
  // no trace in the counters or in Calls().
  if (copyRangeUnsupported) {
    copied = kCopyUnsupported;
    return platform::Result();
  }
  int number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    number = Count("CopyRange#");
  }
  // Both onCopyRange and copyRangeFails fail the call after "CopyRange#" is counted but before
  // Ask, so it is not recorded. The path given is the destination's.
  if ((onCopyRange && !onCopyRange(number)) || copyRangeFails)
    return InjectedFailure("CopyRange", to.Path());
  if (platform::Result asked = Ask("CopyRange", to.Path()); !asked)
    return asked;
  return real_.CopyRange(from, to, size, copied);
}

platform::Result FaultFileSystem::StatusOf(const std::string& path, platform::FileStatus& status) {
  if (platform::Result asked = Ask("StatusOf", path); !asked)
    return asked;
  return real_.StatusOf(path, status);
}

platform::Result FaultFileSystem::StatusFollowingLinks(const std::string& path,
                                                       platform::FileStatus& status) {
  if (platform::Result asked = Ask("StatusFollowingLinks", path); !asked)
    return asked;
  return real_.StatusFollowingLinks(path, status);
}

platform::Result FaultFileSystem::ReadLink(const std::string& path, std::string& target) {
  if (platform::Result asked = Ask("ReadLink", path); !asked)
    return asked;
  return real_.ReadLink(path, target);
}

platform::Result FaultFileSystem::MakeDirectory(const std::string& path) {
  if (platform::Result asked = Ask("MakeDirectory", path, onMakeDirectory); !asked)
    return asked;
  return real_.MakeDirectory(path);
}

platform::Result FaultFileSystem::IdentityChain(const std::string& path,
                                                std::vector<platform::FileIdentity>& chain) {
  // On refusal the chain is cleared, so a caller that reuses the vector never sees identities from
  // an earlier call.
  if (platform::Result asked = Ask("IdentityChain", path, onIdentityChain); !asked) {
    chain.clear();
    return asked;
  }
  return real_.IdentityChain(path, chain);
}

platform::DirectoryLockResult FaultFileSystem::LockDirectory(const std::string& path,
                                                             platform::DirectoryLock& lock) {
  // The result is dropped because DirectoryLockResult is not a Result: the call is counted,
  // recorded and shown to failIf, but a refusal has no effect here. When lockResult is set,
  // neither the wrapped file system nor `lock` is touched.
  static_cast<void>(Ask("LockDirectory", path));
  if (lockResult)
    return *lockResult;
  return real_.LockDirectory(path, lock);
}

platform::File FaultFileSystem::OpenVolumeOf(platform::Directory& directory) {
  if (platform::Result asked = Ask("OpenVolumeOf", directory.Path()); !asked)
    return platform::File(asked.Why());
  return real_.OpenVolumeOf(directory);
}

platform::Result FaultFileSystem::FlushVolume(platform::File& volume) {
  // Counted before Ask, so refused flushes count too. It is atomic because scanner threads call
  // this while the test reads it.
  ++flushVolumeCalls;
  if (platform::Result asked = Ask("FlushVolume", volume.Path(), onFlushVolume); !asked)
    return asked;
  return real_.FlushVolume(volume);
}

platform::Result FaultFileSystem::FlushDirectoryOf(const std::string& path) {
  if (platform::Result asked = Ask("FlushDirectoryOf", path); !asked)
    return asked;
  return real_.FlushDirectoryOf(path);
}

platform::Directory FaultFileSystem::OpenDirectory(const std::string& path) {
  if (platform::Result asked = Ask("OpenDirectory", path); !asked)
    return platform::Directory(asked.Why());
  return real_.OpenDirectory(path);
}

platform::Result FaultFileSystem::StatusOfDirectory(platform::Directory& directory,
                                                    platform::FileStatus& status) {
  if (platform::Result asked = Ask("StatusOfDirectory", directory.Path()); !asked)
    return asked;
  return real_.StatusOfDirectory(directory, status);
}

platform::Result FaultFileSystem::IdentityChainOf(platform::Directory& directory,
                                                  std::vector<platform::FileIdentity>& chain) {
  if (platform::Result asked = Ask("IdentityChainOf", directory.Path(), onIdentityChain); !asked) {
    chain.clear();
    return asked;
  }
  return real_.IdentityChainOf(directory, chain);
}

platform::DirectoryLockResult FaultFileSystem::LockOpenDirectory(platform::Directory& directory,
                                                                 platform::DirectoryLock& lock) {
  // As in LockDirectory, Ask only counts and records, and lockResult replaces the wrapped answer.
  static_cast<void>(Ask("LockOpenDirectory", directory.Path()));
  if (lockResult)
    return *lockResult;
  return real_.LockOpenDirectory(directory, lock);
}

platform::DirectoryLockLook FaultFileSystem::LookAtLock(platform::Directory& directory) {
  // lookResult replaces the answer the same way for every directory.
  static_cast<void>(Ask("LookAtLock", directory.Path()));
  if (lookResult)
    return *lookResult;
  return real_.LookAtLock(directory);
}

platform::Result FaultFileSystem::RealPathOf(platform::Directory& directory, std::string& path) {
  if (platform::Result asked = Ask("RealPathOf", directory.Path()); !asked)
    return asked;
  return real_.RealPathOf(directory, path);
}

platform::Directory FaultFileSystem::OpenSubdirectory(platform::Directory& parent,
                                                      const std::string& name) {
  // The hooks see the parent's path, then the name, then a '/' at the end, even where the
  // platform's separator differs.
  if (platform::Result asked = Ask("OpenSubdirectory", parent.Path() + name + '/'); !asked)
    return platform::Directory(asked.Why());
  return real_.OpenSubdirectory(parent, name);
}

std::unique_ptr<platform::DirectoryListing> FaultFileSystem::List(platform::Directory& directory) {
  const std::string& path = directory.Path();
  // `path` refers into `directory`, which outlives this call, so it is still valid when compared
  // below and copied into BreakingListing.
  if (platform::Result asked = Ask("List", path, onList); !asked)
    return std::make_unique<FailedListing>(asked.Why());
  std::unique_ptr<platform::DirectoryListing> listing = real_.List(directory);
  // Matched as an exact string, so breakListingOf must spell the directory's Path() including its
  // trailing separator; an empty breakListingOf turns the break off.
  if (breakListingOf.empty() || path != breakListingOf)
    return listing;
  return std::make_unique<BreakingListing>(std::move(listing), breakAfter, path);
}

platform::File FaultFileSystem::OpenEntryIn(platform::Directory& directory, const std::string& name,
                                            platform::FileStatus& status) {
  // Counted before Ask, so refused opens count too.
  ++openEntryCalls;
  const std::string path = directory.Path() + name;
  if (platform::Result asked = Ask("OpenEntryIn", path, onOpenEntry); !asked)
    return platform::File(asked.Why());
  platform::File file = real_.OpenEntryIn(directory, name, status);
  // afterOpenEntry runs only after an open that succeeded, with the entry's full path: directory
  // "/a/" and name "b" give "/a/b".
  if (file.IsOpen() && afterOpenEntry)
    afterOpenEntry(path);
  return file;
}

platform::File FaultFileSystem::CreateIn(platform::Directory& directory, const std::string& name,
                                         platform::FileAttributes attributes) {
  if (platform::Result asked = Ask("CreateIn", directory.Path() + name); !asked)
    return platform::File(asked.Why());
  return real_.CreateIn(directory, name, attributes);
}

platform::Result FaultFileSystem::StatusIn(platform::Directory& directory, const std::string& name,
                                           platform::FileStatus& status) {
  if (platform::Result asked = Ask("StatusIn", directory.Path() + name); !asked)
    return asked;
  return real_.StatusIn(directory, name, status);
}

platform::Result FaultFileSystem::SetAttributesIn(platform::Directory& directory,
                                                  const std::string& name,
                                                  platform::FileAttributes attributes) {
  if (platform::Result asked = Ask("SetAttributesIn", directory.Path() + name, onSetAttributes);
      !asked)
    return asked;
  return real_.SetAttributesIn(directory, name, attributes);
}

platform::Result FaultFileSystem::SetModifiedIn(platform::Directory& directory,
                                                const std::string& name, int64_t seconds,
                                                int32_t nanoseconds) {
  if (platform::Result asked = Ask("SetModifiedIn", directory.Path() + name, onSetModified); !asked)
    return asked;
  return real_.SetModifiedIn(directory, name, seconds, wholeSecondTimes ? 0 : nanoseconds);
}

platform::File FaultFileSystem::CreateUnnamedIn(platform::Directory& directory,
                                                platform::FileAttributes attributes) {
  // Fails before Ask, so the call is neither counted nor recorded, and failIf never sees it.
  if (unnamedUnsupported)
    return platform::File(InjectedFailure("CreateUnnamedIn", directory.Path()));
  if (platform::Result asked = Ask("CreateUnnamedIn", directory.Path()); !asked)
    return platform::File(asked.Why());
  return real_.CreateUnnamedIn(directory, attributes);
}

platform::Result FaultFileSystem::LinkUnnamedIn(platform::File& file,
                                                platform::Directory& directory,
                                                const std::string& name) {
  const std::string path = directory.Path() + name;
  // Also before Ask. Otherwise onRename is asked, since naming an unnamed file is the other way a
  // finished copy gets its name besides RenameIn.
  if (unnamedNotLinkable)
    return InjectedFailure("LinkUnnamedIn", path);
  if (platform::Result asked = Ask("LinkUnnamedIn", path, onRename); !asked)
    return asked;
  return real_.LinkUnnamedIn(file, directory, name);
}

platform::Result FaultFileSystem::RenameIn(platform::Directory& directory, const std::string& from,
                                           const std::string& to, bool replace) {
  // The hook sees the destination path built from `to`, not the name being renamed.
  if (platform::Result asked = Ask("RenameIn", directory.Path() + to, onRename); !asked)
    return asked;
  return real_.RenameIn(directory, from, to, replace);
}

platform::Result FaultFileSystem::HardLinkBetween(platform::Directory& from,
                                                  const std::string& name, platform::Directory& to,
                                                  const std::string& toName) {
  const std::string path = to.Path() + toName;
  if (platform::Result asked = Ask("HardLinkBetween", path, onLinkBetween); !asked)
    return asked;
  // Checked after Ask, so a hook still sees the call. betweenOtherVolumes wins when both are set,
  // and exactly one of otherVolume and noHardLinks is set on the failure.
  if (betweenOtherVolumes || noHardLinks) {
    platform::Failure failure{
        "link", path, betweenOtherVolumes ? "Invalid cross-device link" : "Operation not permitted",
        false};
    failure.otherVolume = betweenOtherVolumes;
    failure.noHardLinks = !betweenOtherVolumes;
    return failure;
  }
  return real_.HardLinkBetween(from, name, to, toName);
}

platform::Result FaultFileSystem::MoveBetween(platform::Directory& from, const std::string& name,
                                              platform::Directory& to, const std::string& toName) {
  const std::string path = to.Path() + toName;
  if (platform::Result asked = Ask("MoveBetween", path, onMoveBetween); !asked)
    return asked;
  if (betweenOtherVolumes) {
    // Ask's path is the destination, but this failure names the source entry. noHardLinks has no
    // effect on moves.
    platform::Failure failure{"move", from.Path() + name, "Invalid cross-device link", false};
    failure.otherVolume = true;
    return failure;
  }
  return real_.MoveBetween(from, name, to, toName);
}

platform::Result FaultFileSystem::UnlinkIn(platform::Directory& directory,
                                           const std::string& name) {
  if (platform::Result asked = Ask("UnlinkIn", directory.Path() + name, onUnlink); !asked)
    return asked;
  return real_.UnlinkIn(directory, name);
}

platform::Result FaultFileSystem::MakeDirectoryIn(platform::Directory& directory,
                                                  const std::string& name) {
  if (platform::Result asked = Ask("MakeDirectoryIn", directory.Path() + name, onMakeDirectory);
      !asked)
    return asked;
  return real_.MakeDirectoryIn(directory, name);
}

platform::Result FaultFileSystem::RemoveTreeIn(platform::Directory& directory,
                                               const std::string& name,
                                               const std::vector<platform::FileIdentity>& keep) {
  // onRemoveTree sees the directory's path plus the name, with no separator after it.
  if (platform::Result asked = Ask("RemoveTreeIn", directory.Path() + name, onRemoveTree); !asked)
    return asked;
  return real_.RemoveTreeIn(directory, name, keep);
}

platform::Result FaultFileSystem::MakeLinkIn(const std::string& target,
                                             platform::Directory& directory,
                                             const std::string& name) {
  // The hook sees the path of the link being made, not its target.
  if (platform::Result asked = Ask("MakeLinkIn", directory.Path() + name, onMakeLink); !asked)
    return asked;
  return real_.MakeLinkIn(target, directory, name);
}

platform::Result FaultFileSystem::ReadLinkIn(platform::Directory& directory,
                                             const std::string& name, std::string& target) {
  // No path hook here; only failIf can refuse it.
  if (platform::Result asked = Ask("ReadLinkIn", directory.Path() + name); !asked)
    return asked;
  return real_.ReadLinkIn(directory, name, target);
}

}  // namespace testing_support
