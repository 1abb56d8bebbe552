#include "engine/synchronizer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "app/run_state.h"
#include "engine/job_runner.h"
#include "engine/status_board.h"
#include "logs/report_log.h"
#include "platform/file_system.h"

namespace {

// The progress count of the running synchronisation (worker thread only).
int64_t progressTotal = 0;
int64_t progressWalked = 0;

void AdvanceProgress() {
  ++progressWalked;
  if (progressTotal <= 0)
    return;
  int64_t value = progressWalked * 10000 / progressTotal;
  StatusBoard.Progress.store(static_cast<int32_t>(value < 10000 ? value : 10000));
}

// A name for a temporary entry in the directory of `destination` that no real entry uses: the
// scanners recognise the prefix, so a leftover of a killed run is removed by the next one.
std::string TemporaryPathBeside(const std::string& destination) {
  static const uint64_t seed = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device() ^
           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  static std::atomic<uint64_t> counter{0};
  uint64_t value = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
  value ^= value >> 31;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(value));
  size_t slash = destination.rfind(platform::kPathSeparator);
  std::string path = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
  path += kTemporaryPrefix;
  path += suffix;
  return path;
}

// False when `path` holds an entry of another kind than `kind` (nothing there is fine).
bool MayReplace(const std::string& path, platform::EntryKind kind) {
  platform::FileStatus status;
  return !platform::Fs().StatusOf(path, status) || status.kind == kind;
}

// Copies the rest of `from` to `to`: in kernel space where the host can, else block by block.
bool CopyContent(platform::File& from, platform::File& to, int64_t expectedSize) {
  platform::FileSystem& fs = platform::Fs();
  constexpr size_t kRange = size_t{1} << 30;
  bool copiedAny = false;
  for (;;) {
    int64_t n = fs.CopyRange(from, to, kRange);
    if (n > 0) {
      copiedAny = true;
      continue;
    }
    if (n == 0 && (copiedAny || expectedSize == 0))
      return true;
    if (n == platform::FileSystem::kCopyFailed)
      return false;
    break;  // not possible here, or a file system that reports no content for a non-empty file
  }
  constexpr size_t kBlock = 256 * 1024;
  auto buffer = std::make_unique<char[]>(kBlock);
  for (;;) {
    int64_t n = fs.Read(from, buffer.get(), kBlock);
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    if (!fs.Write(to, buffer.get(), static_cast<size_t>(n)))
      return false;
  }
}

struct Sync {
  std::string sourceBase;
  std::string destinationBase;
  std::string relativePath;  // of the entry at hand; grows and shrinks
};

void Report(const char* kind, const Sync& s) {
  WriteReportEntry(kind, s.relativePath);
}

int32_t SyncList(Sync& s, FileTree& list);

void SyncDirectory(Sync& s, TreeNode& node) {
  switch (node.Action) {
    case NodeAction::None:
      SyncList(s, node.Children);
      break;
    case NodeAction::New:
      if (MakeDirectory(s.destinationBase + s.relativePath)) {
        Report("NEW DIR", s);
        SyncList(s, node.Children);
      } else {
        Report("NEW DIR ERROR", s);
      }
      break;
    case NodeAction::Delete:
      // Each entry below gets its own action and entry first; the removal then takes whatever
      // is left, also after a stop during the nested walk.
      SyncList(s, node.Children);
      if (RemoveDirectoryTree(s.destinationBase + s.relativePath))
        Report("DELETE DIR", s);
      else
        Report("DEL DIR ERROR", s);
      break;
    case NodeAction::Modified:
      break;
  }
}

void SyncEntry(Sync& s, const TreeNode& node) {
  switch (node.Action) {
    case NodeAction::None:
      break;
    case NodeAction::New:
    case NodeAction::Modified: {
      const std::string source = s.sourceBase + s.relativePath;
      const std::string destination = s.destinationBase + s.relativePath;
      bool copied = false;
      if (node.Kind == NodeKind::File)
        copied = CopyOneFile(source, destination);
      else if (node.Kind == NodeKind::Link)
        copied = CopyOneLink(source, destination);
      if (!copied)
        Report("FILECOPY ERROR", s);
      else
        Report(node.Action == NodeAction::New ? "NEW FILE" : "MODIFIED FILE", s);
      break;
    }
    case NodeAction::Delete:
      if (DeleteOneFile(s.destinationBase + s.relativePath))
        Report("DELETE FILE", s);
      else
        Report("DEL FILE ERROR", s);
      break;
  }
}

int32_t SyncList(Sync& s, FileTree& list) {
  for (TreeNode& node : list.Nodes) {
    size_t mark = s.relativePath.size();
    s.relativePath += node.Name;
    StatusBoard.StatusLine2.Set(s.relativePath);
    if (node.Kind == NodeKind::Directory)
      SyncDirectory(s, node);
    else
      SyncEntry(s, node);
    s.relativePath.resize(mark);
    AdvanceProgress();
    if (CheckCancel())
      return 1;
  }
  return 0;
}

}  // namespace

void StartSyncProgress(int64_t total) {
  progressTotal = total;
  progressWalked = 0;
}

int32_t SyncTree(FileTree& list, const std::string& relativePath) {
  Sync s{WithSeparator(CurrentJob->Source), WithSeparator(CurrentJob->Destination), relativePath};
  return SyncList(s, list);
}

bool CheckCancel() {
  if (IsRunning())
    return false;
  WriteReportEntry("CANCEL", "Kopiervorgang unterbrochen");
  CloseReport();
  return true;
}

bool MakeDirectory(const std::string& path) {
  // Only separators are removed from the end: a blank is a valid last character of a name here.
  size_t end = path.size();
  while (end > 0 && path[end - 1] == platform::kPathSeparator)
    --end;
  if (end == 0)
    return false;
  return platform::Fs().MakeDirectory(path.substr(0, end));
}

bool CopyOneFile(const std::string& source, const std::string& destination) {
  platform::FileSystem& fs = platform::Fs();
  platform::File in = fs.OpenEntry(source);
  platform::FileStatus status;
  if (!in.IsOpen() || !fs.Status(in, status))
    return false;
  // A directory, link or other entry of this name stays as it is.
  if (!MayReplace(destination, platform::EntryKind::File))
    return false;
  std::string temporary;
  platform::File out;
  for (int attempt = 0; attempt < 8 && !out.IsOpen(); ++attempt) {
    temporary = TemporaryPathBeside(destination);
    out = fs.Open(temporary, platform::OpenMode::CreateExclusive, 0600);
  }
  if (!out.IsOpen())
    return false;
  bool copied = CopyContent(in, out, status.size);
  if (copied) {
    // Permission bits and date as far as the destination's file system keeps them: a file
    // system without them still gets a good copy.
    fs.SetPermissions(out, status.permissions);
    fs.SetModified(out, status.modifiedSeconds, status.modifiedNanoseconds);
  }
  out.Close();
  // The good file of that name, if any, is replaced only by a complete copy.
  if (copied && fs.Rename(temporary, destination))
    return true;
  fs.Unlink(temporary);
  return false;
}

bool CopyOneLink(const std::string& source, const std::string& destination) {
  platform::FileSystem& fs = platform::Fs();
  std::string target;
  if (!fs.ReadLink(source, target) || !MayReplace(destination, platform::EntryKind::Link))
    return false;
  std::string temporary;
  bool made = false;
  for (int attempt = 0; attempt < 8 && !made; ++attempt) {
    temporary = TemporaryPathBeside(destination);
    made = fs.MakeLink(target, temporary);
  }
  if (!made)
    return false;
  if (fs.Rename(temporary, destination))
    return true;
  fs.Unlink(temporary);
  return false;
}

bool DeleteOneFile(const std::string& path) {
  return platform::Fs().Unlink(path);
}

bool RemoveDirectoryTree(const std::string& path) {
  return platform::Fs().RemoveTree(path);
}
