/*
 * Keeps a whole file system in memory behind the platform::FileSystem interface, failing with the
 * same POSIX error texts the host gives. Nodes form a tree of shared_ptrs, and each directory maps
 * keys (names folded when its volume ignores case) to entries; every operation takes State's one
 * mutex. Each open File or Directory owns a real host handle opened on a temporary anchor file,
 * and that handle's number keys State::handles, which ties it to a node, its access and its lock.
 * Locks held by handles the host no longer has open are dropped when met. Path-based calls resolve
 * through Walk and directory-relative ones through DirectoryOf, while MakeVolume grafts
 * directories with their own HostRules and volume id; the free functions at the end work over any
 * FileSystem.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "platform/ascii.h"
#include "platform/path.h"

namespace testing_support {

using platform::DirectoryLockResult;
using platform::EntryKind;
using platform::Failure;
using platform::File;
using platform::FileAttributes;
using platform::FileIdentity;
using platform::FileStatus;
using platform::NativeHandle;
using platform::Result;

namespace {

// The volume numbers of every in-memory file system, one apart from another.
std::atomic<uint64_t> volumes{0x4d454d00};

// The reasons, as the POSIX host words them.
constexpr const char* kNoEntry = "No such file or directory";
constexpr const char* kExists = "File exists";
constexpr const char* kNotDirectory = "Not a directory";
constexpr const char* kIsDirectory = "Is a directory";
constexpr const char* kNotEmpty = "Directory not empty";
constexpr const char* kLoop = "Too many levels of symbolic links";
constexpr const char* kBadHandle = "Bad file descriptor";
constexpr const char* kInvalid = "Invalid argument";
constexpr const char* kNotSupported = "Operation not supported";
constexpr const char* kNotPermitted = "Operation not permitted";
constexpr const char* kWouldBlock = "Resource temporarily unavailable";
constexpr const char* kCrossDevice = "Invalid cross-device link";

// The final flag is true only for kExists, compared by pointer, so it holds for this file's own
// constant and never for an equal text from elsewhere.
Failure Fail(const char* operation, std::string path, const char* reason) {
  return Failure{operation, std::move(path), reason, reason == kExists};
}

#ifdef _WIN32
constexpr uint16_t kUmask = 0;
uint16_t DirectoryBits(uint16_t fileBits) {
  return fileBits;
}
#else
// Cleared from the bits of new files and of directories made by MakeDirectory and MakeVolume, so
// 0666 becomes 0644.
constexpr uint16_t kUmask = 022;
// The bits of a directory made with a file's bits: search wherever reading is allowed.
uint16_t DirectoryBits(uint16_t fileBits) {
  // Each read bit, shifted two places, lands on the search bit of the same class: for 0644, 0444
  // >> 2 is 0111, giving 0755; 0600 gives 0700.
  return static_cast<uint16_t>(fileBits | ((fileBits & 0444) >> 2));
}
#endif

// '/' is accepted on every platform, besides the platform's own separator.
bool IsSeparator(char c) {
  return c == '/' || c == platform::kPathSeparator;
}

struct Time {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
};

// A volume: its rules and its number in the identities of its entries.
struct Volume {
  HostRules rules;
  uint64_t id = 0;
};

struct Node;

struct Entry {
  std::string name;  // as it was given
  std::shared_ptr<Node> node;
};

// Hard links share one node, so a file has no single name or parent; only directories fill in
// `name` and `parent`.
struct Node {
  EntryKind kind = EntryKind::File;
  // Comes from State::nextNumber and, with the volume's id, forms the entry's identity.
  uint64_t number = 0;
  std::shared_ptr<const Volume> volume;
  std::string data;  // a file's content, a link's target
  uint16_t attributes = 0;
  Time modified, changed;
  // A directory's entries by their key (the name, folded where names ignore case), its name in
  // its parent and the parent; the root is its own parent.
  std::map<std::string, Entry> entries;
  std::string name;
  // Weak, so a child does not keep its parent alive and no cycle forms; ParentOf reads an empty or
  // expired pointer as the root.
  std::weak_ptr<Node> parent;
  // Set by Erase when a directory leaves its parent, and cleared by a rename or move that puts it
  // back; DirectoryOf refuses changes in a removed directory.
  bool removed = false;  // a directory no longer in the tree
};

struct Handle {
  std::shared_ptr<Node> node;
  bool read = false;
  bool write = false;
  int64_t position = 0;
  // Compared in Conflicts: an exclusive lock conflicts with any other lock, a shared one only with
  // an exclusive one.
  int lock = 0;  // 0 none, 1 shared, 2 exclusive
};

// Where a walk along a path ended: the directory holding the last name, the name, and the entry
// (null when `error` tells why there is none).
struct Found {
  std::shared_ptr<Node> parent;
  std::string name;
  std::shared_ptr<Node> node;
  // Even when the node is missing, parent is filled if only the last name is absent from an
  // existing directory; that is where Open and MakeDirectory create.
  const char* error = nullptr;
};

}  // namespace

struct MemoryFileSystem::State {
  std::mutex mutex;
  std::shared_ptr<Node> root;
  // Starts at 1 and only grows, so no two nodes of one MemoryFileSystem share a number, across all
  // its volumes.
  uint64_t nextNumber = 1;
  // The last time handed out, in nanoseconds since the epoch, kept so that Now never repeats or
  // goes back.
  int64_t lastStamp = 0;
  // Keyed by the host's handle numbers. The host reuses numbers after a close, which NewHandle and
  // IsLive take into account.
  std::map<NativeHandle, Handle> handles;
  std::string anchorPath;
  FileIdentity anchorIdentity;

  // The key of `name` in `directory`.
  static std::string Key(const Node& directory, std::string_view name) {
    // With namesIgnoreCase, "Read.ME" and "read.me" fold to one key and so share one entry, while
    // Entry::name keeps the spelling given.
    return directory.volume->rules.namesIgnoreCase ? platform::LowerAscii(name) : std::string(name);
  }

  // A strictly later time on every call: the change time moves with every change.
  Time Now() {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // When the clock has not moved, or has moved back, the stamp is the last one plus 1 ns, so two
    // changes in one tick still get different change times.
    lastStamp = std::max(now, lastStamp + 1);
    // Splits nanoseconds into seconds and remainder: 5'000'000'007 gives 5 s and 7 ns.
    return Time{lastStamp / 1'000'000'000, static_cast<int32_t>(lastStamp % 1'000'000'000)};
  }

  // The modification time that `node` keeps of the one given.
  static Time Kept(const Node& node, int64_t seconds, int32_t nanoseconds) {
    // dateStep is in nanoseconds and must be at least 1, since it divides below.
    const int32_t step = node.volume->rules.dateStep;
    if (step >= 1'000'000'000) {
      const int64_t stepSeconds = step / 1'000'000'000;
      // Integer division truncates towards zero, so for negative times the result is one step too
      // high and is lowered. With a 2 s step, -3 gives -2 and then -4, while 7 gives 6.
      int64_t floored = seconds / stepSeconds * stepSeconds;
      if (floored > seconds)
        floored -= stepSeconds;
      return Time{floored, 0};
    }
    // Below a second, the nanoseconds are cut to a multiple of the step: with 100 ns, 123456789
    // becomes 123456700.
    return Time{seconds, nanoseconds - nanoseconds % step};
  }

  // Every change moves the change time. Only content changes move the modification time, and they
  // pass it through Kept, so it rounds like a time set by hand.
  void Touch(Node& node, bool content) {
    const Time now = Now();
    node.changed = now;
    if (content)
      node.modified = Kept(node, now.seconds, now.nanoseconds);
  }

  // A new node on the volume of the directory `in`.
  std::shared_ptr<Node> NewNode(EntryKind kind, uint16_t attributes, const Node& in) {
    return NewNode(kind, attributes, in.volume);
  }
  // Every new node gets the next number and has both times set through Touch.
  std::shared_ptr<Node> NewNode(EntryKind kind, uint16_t attributes,
                                std::shared_ptr<const Volume> volume) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->volume = std::move(volume);
    node->number = nextNumber++;
    node->attributes = attributes;
    Touch(*node, true);
    return node;
  }

  // The pointer points into the map and stays valid only until the directory's entries change.
  Entry* Lookup(Node& directory, const std::string& name) {
    auto it = directory.entries.find(Key(directory, name));
    return it == directory.entries.end() ? nullptr : &it->second;
  }

  // Only directories record their name and parent, since files may have several names. An entry
  // already under the key is replaced, so callers check Lookup first; the directory's times move
  // as for a content change.
  void Insert(const std::shared_ptr<Node>& directory, const std::string& name,
              std::shared_ptr<Node> node) {
    if (node->kind == EntryKind::Directory) {
      node->name = name;
      node->parent = directory;
    }
    directory->entries[Key(*directory, name)] = Entry{name, std::move(node)};
    Touch(*directory, true);
  }

  // A name that is not there is ignored. The node lives on while handles or other entries hold it,
  // and a directory is marked removed so that handles on it refuse changes.
  void Erase(Node& directory, const std::string& name) {
    auto it = directory.entries.find(Key(directory, name));
    if (it == directory.entries.end())
      return;
    if (it->second.node->kind == EntryKind::Directory)
      it->second.node->removed = true;
    directory.entries.erase(it);
    Touch(directory, true);
  }

  std::shared_ptr<Node> ParentOf(const Node& directory) {
    std::shared_ptr<Node> parent = directory.parent.lock();
    return parent != nullptr ? parent : root;
  }

  // Walks `path` from `start` (from the root when it is absolute). Links on the way are
  // followed, the last one when `follow`; a separator at the end follows it too.
  Found Walk(std::shared_ptr<Node> start, std::string_view path, bool follow, int depth = 0) {
    // More than 40 nested link targets give the loop error.
    if (depth > 40)
      return Found{nullptr, "", nullptr, kLoop};
    std::shared_ptr<Node> at = std::move(start);
    size_t i = 0;
#ifdef _WIN32
    // A drive prefix returns to the root, whatever the letter.
    if (path.size() >= 2 && path[1] == ':') {
      at = root;
      i = 2;
    }
#endif
    if (i < path.size() && IsSeparator(path[i]))
      at = root;
    std::vector<std::string> names;
    // Splits at every separator and drops empty pieces, so "/a//b/" gives "a" and "b". The loop
    // runs once past the last separator, so the final piece is taken too.
    for (size_t end; i <= path.size(); i = end + 1) {
      end = i;
      while (end < path.size() && !IsSeparator(path[end]))
        ++end;
      if (end > i)
        names.emplace_back(path.substr(i, end - i));
    }
    // A trailing separator means the last name must be resolved, so a link there is followed.
    if (!path.empty() && IsSeparator(path.back()))
      follow = true;
    // With no names, as for "/", the start itself is returned, with "" as its name when it is the
    // root.
    if (names.empty())
      return Found{ParentOf(*at), at == root ? "" : at->name, at, nullptr};
    for (size_t n = 0; n < names.size(); ++n) {
      const std::string& name = names[n];
      const bool last = n + 1 == names.size();
      if (at->kind != EntryKind::Directory)
        return Found{nullptr, name, nullptr, kNotDirectory};
      // "." stays put and ".." goes to ParentOf, which keeps the root at the root; both are
      // handled before Lookup, so they need no entries.
      if (name == "." || name == "..") {
        std::shared_ptr<Node> next = name == "." ? at : ParentOf(*at);
        if (last)
          return Found{ParentOf(*next), next == root ? "" : next->name, next, nullptr};
        at = next;
        continue;
      }
      Entry* entry = Lookup(*at, name);
      if (entry == nullptr)
        return Found{last ? at : nullptr, name, nullptr, kNoEntry};
      std::shared_ptr<Node> node = entry->node;
      if (node->kind == EntryKind::Link && (!last || follow)) {
        // The target is walked from the directory holding the link, so relative targets are
        // relative to it and absolute ones restart at the root; depth counts the links followed.
        Found target = Walk(at, node->data, true, depth + 1);
        if (last)
          return target;
        if (target.node == nullptr)
          return Found{nullptr, name, nullptr, target.error};
        node = target.node;
      }
      if (last)
        return Found{at, entry->name, node, nullptr};
      if (node->kind != EntryKind::Directory)
        return Found{nullptr, name, nullptr, kNotDirectory};
      at = node;
    }
    return Found{nullptr, "", nullptr, kNoEntry};
  }

  Found WalkPath(const std::string& path, bool follow) {
    // Relative paths are refused as missing, with no parent, so nothing can be created from one.
    if (!platform::IsAbsolutePath(path))
      return Found{nullptr, "", nullptr, kNoEntry};
    return Walk(root, path, follow);
  }

  // A new handle on `node`: a real handle of the host on the anchor file.
  NativeHandle NewHandle(Handle handle, Failure& why) {
    File real = platform::HostFileSystem().Open(anchorPath, platform::OpenMode::Read);
    if (!real.IsOpen()) {
      why = real.Why();
      return platform::kNoHandle;
    }
    const NativeHandle number = real.Release();
    handles[number] = std::move(handle);  // one of the same number was closed by File
    return number;
  }

  // Whether the host still has `number` open on the anchor file.
  bool IsLive(NativeHandle number) const {
    // The probe does not own the number: Release gives it back before the probe is destroyed. A
    // number the host has reused for another file has another identity and so reads as dead.
    File probe(number, "");
    FileStatus status;
    const bool live =
        platform::HostFileSystem().Status(probe, status) && status.identity == anchorIdentity;
    probe.Release();
    return live;
  }

  Handle* Find(NativeHandle number) {
    auto it = handles.find(number);
    return it == handles.end() ? nullptr : &it->second;
  }

  // True when a live handle other than `self` holds a lock on `node` that `lock` conflicts with.
  bool Conflicts(const Node& node, NativeHandle self, int lock) {
    // Walks all handles, skipping `self`, other nodes and unlocked handles. It erases those the
    // host has closed without going through Close, such as a released DirectoryLock, so their
    // locks no longer count.
    for (auto it = handles.begin(); it != handles.end();) {
      if (it->first == self || it->second.node.get() != &node || it->second.lock == 0) {
        ++it;
      } else if (!IsLive(it->first)) {
        it = handles.erase(it);
      } else if (lock == 2 || it->second.lock == 2) {
        return true;
      } else {
        ++it;
      }
    }
    return false;
  }

  // The directory node of an open Directory; null (with `why`) when it is not one of ours, or,
  // for a change in it, when it has been removed.
  std::shared_ptr<Node> DirectoryOf(platform::Directory& directory, const char* operation,
                                    const std::string& path, Failure& why, bool change = false) {
    Handle* handle = Find(directory.Handle());
    if (handle == nullptr || handle->node->kind != EntryKind::Directory) {
      why = Fail(operation, path, kBadHandle);
      return nullptr;
    }
    // With `change` set, a directory taken out of the tree is refused with kNoEntry; reads such as
    // listing and status still work on it.
    if (change && handle->node->removed) {
      why = Fail(operation, path, kNoEntry);
      return nullptr;
    }
    return handle->node;
  }

  static FileIdentity IdentityOf(const Node& node) {
    return FileIdentity{node.volume->id, node.number};
  }

  void Fill(const Node& node, FileStatus& status) const {
    status.kind = node.kind;
    // Directories report size 0, and a link reports the length of its target text.
    status.size = node.kind == EntryKind::Directory ? 0 : static_cast<int64_t>(node.data.size());
    status.modifiedSeconds = node.modified.seconds;
    status.modifiedNanoseconds = node.modified.nanoseconds;
    status.changedSeconds = node.changed.seconds;
    status.changedNanoseconds = node.changed.nanoseconds;
    status.attributes.native = node.attributes;
    status.identity = IdentityOf(node);
  }

  // For a directory, its own parent replaces the one given, so IdentityChainOf may pass null; a
  // file needs the directory it was found in. A file at /a/b gives b, a, root; the root alone
  // gives one identity.
  std::vector<FileIdentity> ChainOf(std::shared_ptr<Node> node, std::shared_ptr<Node> parent) {
    std::vector<FileIdentity> chain{IdentityOf(*node)};
    if (node->kind == EntryKind::Directory)
      parent = ParentOf(*node);
    if (node == root)
      return chain;
    for (std::shared_ptr<Node> at = parent;; at = ParentOf(*at)) {
      chain.push_back(IdentityOf(*at));
      if (at == root)
        return chain;
    }
  }
};

namespace {

using State = MemoryFileSystem::State;

// Removes everything in `directory` but the directories `keep` holds (and what leads to them);
// `met` tells whether one was met.
void Empty(State& state, Node& directory, const std::vector<FileIdentity>& keep, bool& met) {
  // Names are copied first because Erase changes the map being walked.
  std::vector<std::string> names;
  for (const auto& [key, entry] : directory.entries)
    names.push_back(entry.name);
  for (const std::string& name : names) {
    std::shared_ptr<Node> node = state.Lookup(directory, name)->node;
    if (node->kind == EntryKind::Directory) {
      // A kept directory is left whole; nothing under it is looked at.
      if (std::find(keep.begin(), keep.end(), State::IdentityOf(*node)) != keep.end()) {
        met = true;
        continue;
      }
      Empty(state, *node, keep, met);
      // A subdirectory that still holds something after emptying leads to a kept one, so it stays.
      if (!node->entries.empty())
        continue;
    }
    // Files and links are erased without being followed, and emptied subdirectories only after
    // their contents.
    state.Erase(directory, name);
  }
}

// Lists a snapshot of the entries taken by List and revalidates each one under the mutex. An entry
// removed since then, or replaced by another node under its key, is skipped, and entries added
// later are not seen. State is borrowed, so a listing must not outlive its MemoryFileSystem. A
// null directory makes every Next fail, with the reason given to the constructor.
class MemoryListing : public platform::DirectoryListing {
 public:
  MemoryListing(State* state, std::shared_ptr<Node> directory, std::vector<Entry> entries,
                Failure why)
      : state_(state),
        directory_(std::move(directory)),
        entries_(std::move(entries)),
        why_(std::move(why)) {}

  const Failure& Why() const override { return why_; }

  platform::ListResult Next(platform::DirectoryEntry& entry) override {
    if (directory_ == nullptr)
      return platform::ListResult::Failed;
    std::lock_guard<std::mutex> lock(state_->mutex);
    while (next_ < entries_.size()) {
      const Entry& listed = entries_[next_++];
      Entry* now = state_->Lookup(*directory_, listed.name);
      if (now == nullptr || now->node != listed.node)
        continue;  // removed since it was listed
      // The current entry's spelling is reported, so a case-only rename after the snapshot shows
      // the new name.
      entry.name = now->name;
      state_->Fill(*now->node, entry.status);
      return platform::ListResult::Entry;
    }
    return platform::ListResult::End;
  }

 private:
  State* state_;
  std::shared_ptr<Node> directory_;
  std::vector<Entry> entries_;
  size_t next_ = 0;
  Failure why_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem(HostRules rules) : state_(std::make_unique<State>()) {
  State& s = *state_;
  // Each instance and each MakeVolume takes the next id from the shared counter, so volumes of
  // different instances never share identities; the root's 0755 stays 0755 through DirectoryBits.
  s.root = s.NewNode(EntryKind::Directory, DirectoryBits(0755),
                     std::make_shared<const Volume>(Volume{rules, volumes.fetch_add(1)}));
  std::random_device random;
  // The anchor's name combines a random number with the volume id, so instances in parallel test
  // processes use different files.
  s.anchorPath =
      (std::filesystem::temp_directory_path() /
       ("sicharo-memory-" + std::to_string(random()) + "-" + std::to_string(s.root->volume->id)))
          .string();
  File anchor = platform::HostFileSystem().Open(s.anchorPath, platform::OpenMode::CreateTruncate);
  FileStatus status;
  // If the anchor cannot be made, anchorIdentity keeps its default value and later NewHandle calls
  // fail with the host's reason.
  if (anchor.IsOpen() && platform::HostFileSystem().Status(anchor, status))
    s.anchorIdentity = status.identity;
}

MemoryFileSystem::~MemoryFileSystem() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing in the destructor.
  std::filesystem::remove(state_->anchorPath, ec);
}

std::string MemoryFileSystem::Root() {
#ifdef _WIN32
  return "M:\\";
#else
  return "/";
#endif
}

File MemoryFileSystem::Open(const std::string& path, platform::OpenMode mode) {
  using platform::OpenMode;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  const bool exclusive = mode == OpenMode::CreateExclusive;
  const bool create = exclusive || mode == OpenMode::Create || mode == OpenMode::CreateShared ||
                      mode == OpenMode::CreateTruncate;
  // CreateExclusive does not follow a final link, so an existing link, even a dangling one, counts
  // as existing.
  Found found = s.WalkPath(path, !exclusive);
  if (found.node != nullptr && exclusive)
    return File(Fail("open", path, kExists));
  if (found.node == nullptr) {
    // Creating needs a create mode, the last name missing from an existing directory, and no other
    // error such as a loop or a file on the way.
    if (!create || found.parent == nullptr || found.error != kNoEntry)
      return File(Fail("open", path, found.error));
    if (found.parent->removed)
      return File(Fail("open", path, kNoEntry));
    // Exclusive creates get owner-only bits and other creates NewFile's bits; both lose the umask
    // bits.
    const FileAttributes bits = exclusive ? FileAttributes::OwnerOnly() : FileAttributes::NewFile();
    found.node =
        s.NewNode(EntryKind::File, static_cast<uint16_t>(bits.native & ~kUmask), *found.parent);
    s.Insert(found.parent, found.name, found.node);
  } else if (found.node->kind == EntryKind::Directory) {
    return File(Fail("open", path, kIsDirectory));
  } else if (mode == OpenMode::CreateTruncate) {
    found.node->data.clear();
    s.Touch(*found.node, true);
  }
  Handle handle{found.node};
  // Exclusive opens are write-only; WriteOnly cannot read, and Read cannot write.
  handle.read = mode != OpenMode::WriteOnly && !exclusive;
  handle.write = mode != OpenMode::Read;
  Failure why;
  const NativeHandle number = s.NewHandle(std::move(handle), why);
  if (number == platform::kNoHandle)
    return File(std::move(why));
  return File(number, path);
}

platform::Result MemoryFileSystem::Lock(File& file, platform::FileLock kind) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Handle* handle = state_->Find(file.Handle());
  if (handle == nullptr)
    return Fail("lock", file.Path(), kBadHandle);
  // Any kind other than Exclusive takes a shared lock. The call never waits: a conflict fails at
  // once with kWouldBlock, and a handle locking again just changes its level.
  const int wanted = kind == platform::FileLock::Exclusive ? 2 : 1;
  if (state_->Conflicts(*handle->node, file.Handle(), wanted))
    return Fail("lock", file.Path(), kWouldBlock);
  handle->lock = wanted;
  return Result();
}

Result MemoryFileSystem::Read(File& file, void* buffer, size_t size, size_t& count) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  count = 0;
  Handle* handle = state_->Find(file.Handle());
  if (handle == nullptr || !handle->read)
    return Fail("read", file.Path(), kBadHandle);
  const std::string& data = handle->node->data;
  // At or past the end nothing is read and the result is still success, so a count of 0 marks the
  // end. Otherwise at most what remains is read: 10 bytes of data, position 7 and a 5-byte buffer
  // read 3 bytes.
  if (handle->position < static_cast<int64_t>(data.size())) {
    count = std::min(size, data.size() - static_cast<size_t>(handle->position));
    std::memcpy(buffer, data.data() + handle->position, count);
    handle->position += static_cast<int64_t>(count);
  }
  return Result();
}

Result MemoryFileSystem::Write(File& file, const void* data, size_t size) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Handle* handle = state_->Find(file.Handle());
  if (handle == nullptr || !handle->write)
    return Fail("write", file.Path(), kBadHandle);
  std::string& content = handle->node->data;
  const size_t at = static_cast<size_t>(handle->position);
  // Writing past the end fills the gap with zero bytes: 3 bytes of content, position 5 and 2 bytes
  // written leave 7 bytes, with zeros at 3 and 4.
  if (content.size() < at + size)
    content.resize(at + size);
  content.replace(at, size, static_cast<const char*>(data), size);
  handle->position += static_cast<int64_t>(size);
  state_->Touch(*handle->node, true);
  return Result();
}

Result MemoryFileSystem::Seek(File& file, int64_t offset) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Handle* handle = state_->Find(file.Handle());
  if (handle == nullptr)
    return Fail("seek", file.Path(), kBadHandle);
  // Seeking past the end is allowed; only negative offsets fail.
  if (offset < 0)
    return Fail("seek", file.Path(), kInvalid);
  handle->position = offset;
  return Result();
}

Result MemoryFileSystem::SeekToEnd(File& file) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Handle* handle = state_->Find(file.Handle());
  if (handle == nullptr)
    return Fail("seek", file.Path(), kBadHandle);
  handle->position = static_cast<int64_t>(handle->node->data.size());
  return Result();
}

Result MemoryFileSystem::Truncate(File& file, int64_t size) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Handle* handle = state_->Find(file.Handle());
  if (handle == nullptr)
    return Fail("truncate", file.Path(), kBadHandle);
  // Needs a handle opened for writing; growing the file fills it with zero bytes.
  if (!handle->write || size < 0)
    return Fail("truncate", file.Path(), kInvalid);
  handle->node->data.resize(static_cast<size_t>(size));
  state_->Touch(*handle->node, true);
  return Result();
}

Result MemoryFileSystem::Status(File& file, FileStatus& status) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Handle* handle = state_->Find(file.Handle());
  if (handle == nullptr)
    return Fail("status", file.Path(), kBadHandle);
  state_->Fill(*handle->node, status);
  return Result();
}

Result MemoryFileSystem::SetAttributes(File& file, FileAttributes attributes) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Handle* handle = state_->Find(file.Handle());
  if (handle == nullptr)
    return Fail("set attributes", file.Path(), kBadHandle);
  // No write access is needed, and only the change time moves.
  handle->node->attributes = attributes.native;
  state_->Touch(*handle->node, false);
  return Result();
}

Result MemoryFileSystem::SetModified(File& file, int64_t seconds, int32_t nanoseconds) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Handle* handle = state_->Find(file.Handle());
  if (handle == nullptr)
    return Fail("set time", file.Path(), kBadHandle);
  // Rounded by Kept to the volume's date step, like every modification time here.
  handle->node->modified = State::Kept(*handle->node, seconds, nanoseconds);
  state_->Touch(*handle->node, false);
  return Result();
}

Result MemoryFileSystem::Close(File& file) {
  // An unopened File succeeds without taking the mutex.
  if (!file.IsOpen())
    return Result();
  std::lock_guard<std::mutex> lock(state_->mutex);
  // The map entry, and with it any lock the handle held, goes together with the host handle. Both
  // happen under the mutex, so no NewHandle can get the freed number in between.
  state_->handles.erase(file.Handle());
  file.Close();  // the host's handle
  return Result();
}

Result MemoryFileSystem::Flush(File& file) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // There is nothing to write out; only the handle is checked.
  if (state_->Find(file.Handle()) == nullptr)
    return Fail("flush", file.Path(), kBadHandle);
  return Result();
}

Result MemoryFileSystem::CopyRange(File& from, File& to, size_t size, int64_t& copied) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Set first, so every early return tells the caller to copy by blocks instead. Handles not of
  // this file system, or without the needed access, end there too.
  copied = kCopyUnsupported;
  Handle* source = state_->Find(from.Handle());
  Handle* target = state_->Find(to.Handle());
  if (source == nullptr || target == nullptr || !source->read || !target->write)
    return Result();
  const std::string& data = source->node->data;
  size_t count = 0;
  // Copies at most `size` bytes from the source position and moves both positions; at the source's
  // end nothing is copied and `copied` is 0.
  if (source->position < static_cast<int64_t>(data.size()))
    count = std::min(size, data.size() - static_cast<size_t>(source->position));
  const std::string piece = data.substr(static_cast<size_t>(source->position), count);
  source->position += static_cast<int64_t>(count);
  std::string& content = target->node->data;
  const size_t at = static_cast<size_t>(target->position);
  if (content.size() < at + count)
    content.resize(at + count);
  content.replace(at, count, piece);
  target->position += static_cast<int64_t>(count);
  // Only a copy of at least one byte counts as a content change.
  if (count > 0)
    state_->Touch(*target->node, true);
  copied = static_cast<int64_t>(count);
  return Result();
}

Result MemoryFileSystem::StatusOf(const std::string& path, FileStatus& status) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Does not follow a final link, so it reports the link itself; StatusFollowingLinks below does
  // follow it.
  const Found found = state_->WalkPath(path, false);
  if (found.node == nullptr)
    return Fail("status", path, found.error);
  state_->Fill(*found.node, status);
  return Result();
}

Result MemoryFileSystem::StatusFollowingLinks(const std::string& path, FileStatus& status) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const Found found = state_->WalkPath(path, true);
  if (found.node == nullptr)
    return Fail("status", path, found.error);
  state_->Fill(*found.node, status);
  return Result();
}

Result MemoryFileSystem::ReadLink(const std::string& path, std::string& target) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const Found found = state_->WalkPath(path, false);
  if (found.node == nullptr)
    return Fail("read link", path, found.error);
  // A path that is not a link fails with kInvalid, as readlink does.
  if (found.node->kind != EntryKind::Link)
    return Fail("read link", path, kInvalid);
  target = found.node->data;
  return Result();
}

Result MemoryFileSystem::MakeDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Found found = s.WalkPath(path, false);
  // Any existing entry fails, even a link to a directory, since the last name is not followed.
  if (found.node != nullptr)
    return Fail("make directory", path, kExists);
  // A missing directory on the way, a loop, a file in the path, or a parent already removed.
  if (found.parent == nullptr || found.error != kNoEntry || found.parent->removed)
    return Fail("make directory", path, found.error != nullptr ? found.error : kNoEntry);
  s.Insert(
      found.parent, found.name,
      s.NewNode(EntryKind::Directory,
                static_cast<uint16_t>(DirectoryBits(FileAttributes::NewFile().native) & ~kUmask),
                *found.parent));
  return Result();
}

bool MemoryFileSystem::MakeVolume(const std::string& path, HostRules rules) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Found found = s.WalkPath(path, false);
  if (found.node != nullptr || found.parent == nullptr || found.error != kNoEntry)
    return false;
  // Works like MakeDirectory, but the new directory starts a volume with its own rules and id.
  // Entries made below it inherit that volume through NewNode, and links and moves into it from
  // outside fail as across devices.
  s.Insert(
      found.parent, found.name,
      s.NewNode(EntryKind::Directory,
                static_cast<uint16_t>(DirectoryBits(FileAttributes::NewFile().native) & ~kUmask),
                std::make_shared<const Volume>(Volume{rules, volumes.fetch_add(1)})));
  return true;
}

HostRules MemoryFileSystem::RulesAt(const std::string& path) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const Found found = state_->WalkPath(path, true);
  // For a missing last name, the rules of the directory that would hold it are used, and with
  // neither, the root's: "/vol/missing" gives vol's rules.
  const std::shared_ptr<Node>& at = found.node != nullptr ? found.node : found.parent;
  return at != nullptr ? at->volume->rules : state_->root->volume->rules;
}

Result MemoryFileSystem::IdentityChain(const std::string& path, std::vector<FileIdentity>& chain) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  chain.clear();
  // The final link is followed, so the chain describes the target.
  const Found found = state_->WalkPath(path, true);
  if (found.node == nullptr)
    return Fail("identify", path, found.error);
  chain = state_->ChainOf(found.node, found.parent);
  return Result();
}

DirectoryLockResult MemoryFileSystem::LockDirectory(const std::string& path,
                                                    platform::DirectoryLock& lock) {
  // Any lock the caller's object still held is let go first.
  lock.Release();
  std::lock_guard<std::mutex> guard(state_->mutex);
  State& s = *state_;
  const Found found = s.WalkPath(path, true);
  // A missing path or a non-directory is reported as Unsupported, not as an error.
  if (found.node == nullptr || found.node->kind != EntryKind::Directory)
    return DirectoryLockResult::Unsupported;
  // NewHandle never stores kNoHandle, so every locked handle on the directory is checked, and
  // asking at the exclusive level makes any of them conflict.
  if (s.Conflicts(*found.node, platform::kNoHandle, 2))
    return DirectoryLockResult::HeldElsewhere;
  Failure why;
  const NativeHandle number = s.NewHandle(Handle{found.node, true, false, 0, 2}, why);
  if (number == platform::kNoHandle)
    return DirectoryLockResult::Unsupported;
  // The lock holds a handle at the exclusive level until its map entry is erased by Close or found
  // dead by Conflicts.
  lock = platform::DirectoryLock(File(number, path));
  return DirectoryLockResult::Locked;
}

File MemoryFileSystem::OpenVolumeOf(platform::Directory& directory) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> node = state_->DirectoryOf(directory, "flush", directory.Path(), why);
  if (node == nullptr)
    return File(std::move(why));
  // The handle is on the directory node itself; FlushVolume only checks that it exists.
  const NativeHandle number = state_->NewHandle(Handle{node, true}, why);
  if (number == platform::kNoHandle)
    return File(std::move(why));
  return File(number, directory.Path());
}

Result MemoryFileSystem::FlushVolume(File& volume) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->Find(volume.Handle()) == nullptr)
    return Fail("flush", volume.Path(), kBadHandle);
  return Result();
}

Result MemoryFileSystem::FlushDirectoryOf(const std::string& path) {
  // The directory is the path up to and including its last separator, so "/a/b.txt" gives "/a/".
  // Without a separator it is ".", which WalkPath refuses as relative.
  size_t slash = path.find_last_of(std::string("/") + platform::kPathSeparator);
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::lock_guard<std::mutex> lock(state_->mutex);
  const Found found = state_->WalkPath(directory, true);
  if (found.node == nullptr)
    return Fail("flush", directory, found.error);
  return Result();
}

platform::Directory MemoryFileSystem::OpenDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Follows links. Path() gets a trailing separator so that relative operations can append names
  // to it.
  const Found found = state_->WalkPath(path, true);
  if (found.node == nullptr)
    return platform::Directory(Fail("open", path, found.error));
  if (found.node->kind != EntryKind::Directory)
    return platform::Directory(Fail("open", path, kNotDirectory));
  Failure why;
  const NativeHandle number = state_->NewHandle(Handle{found.node}, why);
  if (number == platform::kNoHandle)
    return platform::Directory(std::move(why));
  return platform::Directory(number, platform::WithSeparator(path));
}

Result MemoryFileSystem::StatusOfDirectory(platform::Directory& directory, FileStatus& status) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> node = state_->DirectoryOf(directory, "status", directory.Path(), why);
  if (node == nullptr)
    return why;
  state_->Fill(*node, status);
  return Result();
}

Result MemoryFileSystem::IdentityChainOf(platform::Directory& directory,
                                         std::vector<FileIdentity>& chain) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  chain.clear();
  Failure why;
  std::shared_ptr<Node> node =
      state_->DirectoryOf(directory, "identify", directory.Path(), why, true);
  if (node == nullptr)
    return why;
  chain = state_->ChainOf(node, nullptr);
  return Result();
}

DirectoryLockResult MemoryFileSystem::LockOpenDirectory(platform::Directory& directory,
                                                        platform::DirectoryLock& lock) {
  lock.Release();
  std::lock_guard<std::mutex> guard(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> node = s.DirectoryOf(directory, "lock", directory.Path(), why);
  if (node == nullptr)
    return DirectoryLockResult::Unsupported;
  if (s.Conflicts(*node, platform::kNoHandle, 2))
    return DirectoryLockResult::HeldElsewhere;
  const NativeHandle number = s.NewHandle(Handle{node, true, false, 0, 2}, why);
  if (number == platform::kNoHandle)
    return DirectoryLockResult::Unsupported;
  lock = platform::DirectoryLock(File(number, directory.Path()));
  return DirectoryLockResult::Locked;
}

Result MemoryFileSystem::RealPathOf(platform::Directory& directory, std::string& path) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> node = s.DirectoryOf(directory, "resolve", directory.Path(), why, true);
  if (node == nullptr)
    return why;
  std::vector<std::string> names;
  // Climbs through the stored names, which are those of the latest rename or move, up to the root.
  for (; node != s.root; node = s.ParentOf(*node))
    names.push_back(node->name);
  path = Root();
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    path += (it == names.rbegin() ? "" : std::string(1, platform::kPathSeparator)) + *it;
  return Result();
}

platform::Directory MemoryFileSystem::OpenSubdirectory(platform::Directory& parent,
                                                       const std::string& name) {
  const std::string path = parent.Path() + name + platform::kPathSeparator;
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> directory = state_->DirectoryOf(parent, "open", path, why);
  if (directory == nullptr)
    return platform::Directory(std::move(why));
  Entry* entry = state_->Lookup(*directory, name);
  if (entry == nullptr)
    return platform::Directory(Fail("open", path, kNoEntry));
  // A link is not followed, so a link to a directory fails with kNotDirectory.
  if (entry->node->kind != EntryKind::Directory)
    return platform::Directory(Fail("open", path, kNotDirectory));
  const NativeHandle number = state_->NewHandle(Handle{entry->node}, why);
  if (number == platform::kNoHandle)
    return platform::Directory(std::move(why));
  return platform::Directory(number, path);
}

std::unique_ptr<platform::DirectoryListing> MemoryFileSystem::List(platform::Directory& directory) {
  // A directory that never opened yields a listing that fails with the directory's own reason; one
  // not of this file system fails with kBadHandle from DirectoryOf.
  if (!directory.IsOpen())
    return std::make_unique<MemoryListing>(state_.get(), nullptr, std::vector<Entry>(),
                                           directory.Why());
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> node = state_->DirectoryOf(directory, "list", directory.Path(), why);
  std::vector<Entry> entries;
  if (node != nullptr) {
    // The snapshot is in key order, which on case-ignoring volumes is the order of the folded
    // names.
    for (const auto& [key, entry] : node->entries)
      entries.push_back(entry);
  }
  return std::make_unique<MemoryListing>(state_.get(), node, std::move(entries), std::move(why));
}

File MemoryFileSystem::OpenEntryIn(platform::Directory& directory, const std::string& name,
                                   FileStatus& status) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> parent = state_->DirectoryOf(directory, "open", path, why);
  if (parent == nullptr)
    return File(std::move(why));
  Entry* entry = state_->Lookup(*parent, name);
  if (entry == nullptr)
    return File(Fail("open", path, kNoEntry));
  // Links are never opened through; they fail with the loop reason, as opening without following
  // does on POSIX hosts.
  if (entry->node->kind == EntryKind::Link)
    return File(Fail("open", path, kLoop));
  if (entry->node->kind == EntryKind::Directory)
    return File(Fail("open", path, kIsDirectory));
  // status is filled before the handle is made, so it is filled even when NewHandle then fails.
  state_->Fill(*entry->node, status);
  const NativeHandle number = state_->NewHandle(Handle{entry->node, true}, why);
  if (number == platform::kNoHandle)
    return File(std::move(why));
  return File(number, path);
}

File MemoryFileSystem::CreateIn(platform::Directory& directory, const std::string& name,
                                FileAttributes attributes) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> parent = s.DirectoryOf(directory, "create", path, why, true);
  if (parent == nullptr)
    return File(std::move(why));
  // The name must be free: any existing entry, even a link, fails with kExists.
  if (s.Lookup(*parent, name) != nullptr)
    return File(Fail("create", path, kExists));
  auto node =
      s.NewNode(EntryKind::File, static_cast<uint16_t>(attributes.native & ~kUmask), *parent);
  s.Insert(parent, name, node);
  // The new file's handle is write-only.
  const NativeHandle number = s.NewHandle(Handle{node, false, true}, why);
  if (number == platform::kNoHandle)
    return File(std::move(why));
  return File(number, path);
}

Result MemoryFileSystem::StatusIn(platform::Directory& directory, const std::string& name,
                                  FileStatus& status) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> parent = state_->DirectoryOf(directory, "status", path, why);
  if (parent == nullptr)
    return why;
  Entry* entry = state_->Lookup(*parent, name);
  if (entry == nullptr)
    return Fail("status", path, kNoEntry);
  state_->Fill(*entry->node, status);
  return Result();
}

Result MemoryFileSystem::SetAttributesIn(platform::Directory& directory, const std::string& name,
                                         FileAttributes attributes) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> parent = state_->DirectoryOf(directory, "set attributes", path, why);
  if (parent == nullptr)
    return why;
  Entry* entry = state_->Lookup(*parent, name);
  if (entry == nullptr)
    return Fail("set attributes", path, kNoEntry);
  // A link's attributes cannot be set.
  if (entry->node->kind == EntryKind::Link)
    return Fail("set attributes", path, kNotSupported);
  entry->node->attributes = attributes.native;
  state_->Touch(*entry->node, false);
  return Result();
}

Result MemoryFileSystem::SetModifiedIn(platform::Directory& directory, const std::string& name,
                                       int64_t seconds, int32_t nanoseconds) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> parent = state_->DirectoryOf(directory, "set time", path, why);
  if (parent == nullptr)
    return why;
  Entry* entry = state_->Lookup(*parent, name);
  if (entry == nullptr)
    return Fail("set time", path, kNoEntry);
  entry->node->modified = State::Kept(*entry->node, seconds, nanoseconds);
  state_->Touch(*entry->node, false);
  return Result();
}

File MemoryFileSystem::CreateUnnamedIn(platform::Directory& directory, FileAttributes attributes) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> parent = s.DirectoryOf(directory, "create", directory.Path(), why, true);
  if (parent == nullptr)
    return File(std::move(why));
  // Only on volumes whose rules allow unnamed files.
  if (!parent->volume->rules.unnamedFiles)
    return File(Fail("create", directory.Path(), kNotSupported));
  // The node enters no directory: only this handle holds it, and the File's path is the
  // directory's. It gets a name through LinkUnnamedIn; if it is closed first, it is gone.
  auto node =
      s.NewNode(EntryKind::File, static_cast<uint16_t>(attributes.native & ~kUmask), *parent);
  const NativeHandle number = s.NewHandle(Handle{node, false, true}, why);
  if (number == platform::kNoHandle)
    return File(std::move(why));
  return File(number, directory.Path());
}

Result MemoryFileSystem::LinkUnnamedIn(File& file, platform::Directory& directory,
                                       const std::string& name) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> parent = s.DirectoryOf(directory, "link", path, why, true);
  if (parent == nullptr)
    return why;
  Handle* handle = s.Find(file.Handle());
  if (handle == nullptr)
    return Fail("link", path, kBadHandle);
  if (!parent->volume->rules.unnamedFiles)
    return Fail("link", path, kNotSupported);
  // Any file handle of this file system is accepted, so a named file can get one more name this
  // way.
  if (handle->node->kind != EntryKind::File)
    return Fail("link", path, kNotPermitted);
  // There is no replacing: an existing name fails.
  if (s.Lookup(*parent, name) != nullptr)
    return Fail("link", path, kExists);
  s.Insert(parent, name, handle->node);
  s.Touch(*handle->node, false);
  return Result();
}

Result MemoryFileSystem::RenameIn(platform::Directory& directory, const std::string& from,
                                  const std::string& to, bool replace) {
  const std::string path = directory.Path() + to;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> parent = s.DirectoryOf(directory, "rename", path, why, true);
  if (parent == nullptr)
    return why;
  Entry* source = s.Lookup(*parent, from);
  if (source == nullptr)
    return Fail("rename", path, kNoEntry);
  std::shared_ptr<Node> node = source->node;
  const std::string fromName = source->name;
  Entry* target = s.Lookup(*parent, to);
  // On a case-ignoring volume, renaming "a.txt" to "A.TXT" passes this test and goes on below: the
  // shared key is erased and reinserted with the spelling "A.TXT".
  if (target != nullptr && target->node == node) {
    // Two names of one file stay as they are; one name given another spelling takes it.
    if (fromName == to || State::Key(*parent, fromName) != State::Key(*parent, to))
      return Result();
  } else if (target != nullptr) {
    // Replacing follows the host's rules: a directory over a file, a file over a directory and a
    // directory over a non-empty one all fail.
    if (!replace)
      return Fail("rename", path, kExists);
    const bool isDirectory = node->kind == EntryKind::Directory;
    const bool targetIsDirectory = target->node->kind == EntryKind::Directory;
    if (isDirectory && !targetIsDirectory)
      return Fail("rename", path, kNotDirectory);
    if (!isDirectory && targetIsDirectory)
      return Fail("rename", path, kIsDirectory);
    if (targetIsDirectory && !target->node->entries.empty())
      return Fail("rename", path, kNotEmpty);
    s.Erase(*parent, to);
  }
  // The entry is erased under the spelling it has and then reinserted. Erase marked a directory as
  // removed, so the mark is cleared because the directory stays in the tree.
  s.Erase(*parent, fromName);
  node->removed = false;
  s.Insert(parent, to, node);
  s.Touch(*node, false);
  return Result();
}

Result MemoryFileSystem::HardLinkBetween(platform::Directory& from, const std::string& name,
                                         platform::Directory& to, const std::string& toName) {
  const std::string path = to.Path() + toName;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> source = s.DirectoryOf(from, "link", path, why);
  // The target is looked up only when the source resolved, so `why` holds the first failure. The
  // source directory may be a removed one; the target may not.
  std::shared_ptr<Node> target = source ? s.DirectoryOf(to, "link", path, why, true) : nullptr;
  if (target == nullptr)
    return why;
  Entry* entry = s.Lookup(*source, name);
  if (entry == nullptr)
    return Fail("link", from.Path() + name, kNoEntry);
  std::shared_ptr<Node> node = entry->node;
  // Volumes are compared as objects, so two volumes with equal rules still count as different
  // devices.
  if (node->volume != target->volume) {
    Failure failure = Fail("link", path, kCrossDevice);
    failure.otherVolume = true;
    return failure;
  }
  // The checks run in this order: device, link support, directory, free name.
  if (!target->volume->rules.hardLinks) {
    Failure failure = Fail("link", path, kNotPermitted);
    failure.noHardLinks = true;
    return failure;
  }
  if (node->kind == EntryKind::Directory)
    return Fail("link", path, kNotPermitted);
  if (s.Lookup(*target, toName) != nullptr)
    return Fail("link", path, kExists);
  s.Insert(target, toName, node);
  s.Touch(*node, false);
  return Result();
}

Result MemoryFileSystem::MoveBetween(platform::Directory& from, const std::string& name,
                                     platform::Directory& to, const std::string& toName) {
  // Failures name the source entry, except a name already taken, which names the destination.
  const std::string path = from.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> source = s.DirectoryOf(from, "move", path, why, true);
  std::shared_ptr<Node> target = source ? s.DirectoryOf(to, "move", path, why, true) : nullptr;
  if (target == nullptr)
    return why;
  Entry* entry = s.Lookup(*source, name);
  if (entry == nullptr)
    return Fail("move", path, kNoEntry);
  std::shared_ptr<Node> node = entry->node;
  const std::string fromName = entry->name;
  if (node->volume != target->volume) {
    Failure failure = Fail("move", path, kCrossDevice);
    failure.otherVolume = true;
    return failure;
  }
  if (s.Lookup(*target, toName) != nullptr)
    return Fail("move", to.Path() + toName, kExists);
  // Not into itself.
  for (std::shared_ptr<Node> up = target; up != nullptr;) {
    if (up == node)
      return Fail("move", path, kInvalid);
    std::shared_ptr<Node> parent = up->parent.lock();
    if (parent == up)
      break;
    up = parent;
  }
  s.Erase(*source, fromName);
  node->removed = false;
  s.Insert(target, toName, node);
  s.Touch(*node, false);
  return Result();
}

Result MemoryFileSystem::UnlinkIn(platform::Directory& directory, const std::string& name) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> parent = state_->DirectoryOf(directory, "remove", path, why);
  if (parent == nullptr)
    return why;
  Entry* entry = state_->Lookup(*parent, name);
  if (entry == nullptr)
    return Fail("remove", path, kNoEntry);
  // Only non-directories are removed, files and links alike; a link's target is untouched.
  if (entry->node->kind == EntryKind::Directory)
    return Fail("remove", path, kIsDirectory);
  state_->Erase(*parent, name);
  return Result();
}

Result MemoryFileSystem::MakeDirectoryIn(platform::Directory& directory, const std::string& name) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> parent = s.DirectoryOf(directory, "make directory", path, why, true);
  if (parent == nullptr)
    return why;
  if (s.Lookup(*parent, name) != nullptr)
    return Fail("make directory", path, kExists);
  s.Insert(
      parent, name,
      s.NewNode(EntryKind::Directory, DirectoryBits(FileAttributes::OwnerOnly().native), *parent));
  return Result();
}

Result MemoryFileSystem::RemoveTreeIn(platform::Directory& directory, const std::string& name,
                                      const std::vector<FileIdentity>& keep) {
  const std::string path = directory.Path() + name + platform::kPathSeparator;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> parent = s.DirectoryOf(directory, "remove", path, why);
  if (parent == nullptr)
    return why;
  Entry* entry = s.Lookup(*parent, name);
  if (entry == nullptr)
    return Fail("remove", path, kNoEntry);
  std::shared_ptr<Node> node = entry->node;
  if (node->kind != EntryKind::Directory)
    return Fail("remove", path, kNotDirectory);
  // If the tree itself is kept, the call fails at once and nothing is removed.
  bool met = std::find(keep.begin(), keep.end(), State::IdentityOf(*node)) != keep.end();
  if (!met)
    Empty(s, *node, keep, met);
  // When a kept directory was met, everything else has already been removed, and the tree stays
  // only with the paths to what was kept; the failure carries kKeptReason.
  if (met)
    return Failure{"remove", path, platform::kKeptReason, false};
  s.Erase(*parent, name);
  return Result();
}

Result MemoryFileSystem::MakeLinkIn(const std::string& target, platform::Directory& directory,
                                    const std::string& name) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  Failure why;
  std::shared_ptr<Node> parent = s.DirectoryOf(directory, "make link", path, why, true);
  if (parent == nullptr)
    return why;
  // Only where the volume's rules allow links.
  if (!parent->volume->rules.links)
    return Fail("make link", path, kNotPermitted);
  if (s.Lookup(*parent, name) != nullptr)
    return Fail("make link", path, kExists);
  auto node = s.NewNode(EntryKind::Link, 0777, *parent);
  // The target is stored as given and never checked; it is resolved only when a walk reaches the
  // link.
  node->data = target;
  s.Insert(parent, name, node);
  return Result();
}

Result MemoryFileSystem::ReadLinkIn(platform::Directory& directory, const std::string& name,
                                    std::string& target) {
  const std::string path = directory.Path() + name;
  std::lock_guard<std::mutex> lock(state_->mutex);
  Failure why;
  std::shared_ptr<Node> parent = state_->DirectoryOf(directory, "read link", path, why);
  if (parent == nullptr)
    return why;
  Entry* entry = state_->Lookup(*parent, name);
  if (entry == nullptr)
    return Fail("read link", path, kNoEntry);
  if (entry->node->kind != EntryKind::Link)
    return Fail("read link", path, kInvalid);
  target = entry->node->data;
  return Result();
}

bool MakeDirectories(platform::FileSystem& fs, const std::string& path) {
  platform::FileStatus status;
  // An existing path, followed through links, succeeds only if it is a directory.
  if (fs.StatusFollowingLinks(path, status))
    return status.kind == EntryKind::Directory;
  // Without the separators at its end, "/" too (on Windows it is one as well here).
  std::string trimmed = path;
  // Trims trailing separators but keeps one character, so "/" stays.
  while (trimmed.size() > 1 && IsSeparator(trimmed.back()))
    trimmed.pop_back();
  const size_t slash = trimmed.find_last_of(std::string("/") + platform::kPathSeparator);
  // Parents come first, with the separator kept, and a slash at position 0 stops the recursion at
  // the root: "/a/b" makes "/a/" first, then "/a/b".
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(fs, trimmed.substr(0, slash + 1)))
    return false;
  return static_cast<bool>(fs.MakeDirectory(trimmed));
}

bool WriteWhole(platform::FileSystem& fs, const std::string& path, std::string_view content) {
  const size_t slash = path.find_last_of(std::string("/") + platform::kPathSeparator);
  // The directories above the file are made first; a bare name makes none.
  if (slash != std::string::npos && !MakeDirectories(fs, path.substr(0, slash + 1)))
    return false;
  File file = fs.Open(path, platform::OpenMode::CreateTruncate);
  if (!file.IsOpen() || !fs.Write(file, content.data(), content.size()))
    return false;
  // Close's result is returned, so an injected close failure shows up.
  return static_cast<bool>(fs.Close(file));
}

std::optional<std::string> ReadWhole(platform::FileSystem& fs, const std::string& path) {
  File file = fs.Open(path, platform::OpenMode::Read);
  if (!file.IsOpen())
    return std::nullopt;
  std::string content;
  char buffer[65536];
  // Reads 64 KiB at a time until a read fails or returns nothing; a failed read ends the loop and
  // returns what was read so far.
  for (size_t count; fs.Read(file, buffer, sizeof buffer, count) && count > 0;)
    content.append(buffer, count);
  // A failed close is ignored here.
  static_cast<void>(fs.Close(file));
  return content;
}

std::vector<std::string> NamesIn(platform::FileSystem& fs, const std::string& directory) {
  std::vector<std::string> names;
  platform::Directory open = fs.OpenDirectory(directory);
  if (!open.IsOpen())
    return names;
  std::unique_ptr<platform::DirectoryListing> listing = fs.List(open);
  platform::DirectoryEntry entry;
  // Stops at the end or, silently, at a failed Next. The names come back sorted, whatever the
  // listing's order.
  while (listing->Next(entry) == platform::ListResult::Entry)
    names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
