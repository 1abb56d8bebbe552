// The host's file system: the wide Win32 API for paths, the native calls inside open directories.
//
// Entries inside the trees are opened by name relative to an open directory handle
// (NtCreateFile), never through a reparse point (a symbolic link or a junction) in the entry's
// place, and may lie deeper than 260 characters. A read-only file loses that attribute before it
// is replaced or deleted. Times are kept to 100 ns.
#include "platform/file_system_win32.h"

#include <windows.h>
// after windows.h
#include <winioctl.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/nt_file_win32.h"
#include "platform/path.h"
#include "platform/text_win32.h"

namespace platform {

namespace {

using win32::DirectoryReader;
using win32::ListedEntry;
using win32::OpenIn;
using win32::Utf8FromWide;
using win32::WideFromUtf8;
using win32::WidePath;

constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);
constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103L);
constexpr NTSTATUS kFileIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);
constexpr NTSTATUS kNotReparsePoint = static_cast<NTSTATUS>(0xC0000275L);
constexpr NTSTATUS kStoppedOnLink =
    static_cast<NTSTATUS>(0xC0000280L);  // STATUS_STOPPED_ON_SYMLINK
constexpr NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BBL);
constexpr NTSTATUS kNotSameDevice = static_cast<NTSTATUS>(0xC00000D4L);
constexpr NTSTATUS kInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010L);
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attribute flags a backup carries from one file to another.
constexpr uint32_t kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kUnixEpochTicks = 116'444'736'000'000'000LL;  // 1970-01-01 in 100 ns since 1601

HANDLE H(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}
HANDLE H(const File& file) {
  return H(file.Handle());
}
HANDLE H(const Directory& directory) {
  return H(directory.Handle());
}
NativeHandle Native(HANDLE handle) {
  return reinterpret_cast<NativeHandle>(handle);
}

Failure NtFailure(const char* operation, std::string path, NTSTATUS status) {
  return Failure{operation, std::move(path), win32::ReasonOf(status), status == kNameCollision};
}

Failure Win32Failure(const char* operation, std::string path, DWORD error) {
  return Failure{operation, std::move(path), win32::ReasonOfWin32Error(error),
                 error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS};
}

Result NtChecked(NTSTATUS status, const char* operation, const std::string& path) {
  if (NT_SUCCESS(status))
    return Result();
  return NtFailure(operation, path, status);
}

Result Checked(bool done, const char* operation, const std::string& path) {
  if (done)
    return Result();
  return Win32Failure(operation, path, GetLastError());
}

// A handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() {
    Reset();
    return &handle_;
  }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void Reset() {
    if (valid())
      CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// Seconds and nanoseconds since 1970 (UTC) of a file time, and back.
void SplitTicks(int64_t ticks, int64_t& seconds, int32_t& nanoseconds) {
  const int64_t since1970 = ticks - kUnixEpochTicks;
  seconds = since1970 / kTicksPerSecond;
  int64_t rest = since1970 % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  nanoseconds = static_cast<int32_t>(rest * 100);
}

int64_t TicksOf(int64_t seconds, int32_t nanoseconds) {
  return kUnixEpochTicks + seconds * kTicksPerSecond + nanoseconds / 100;
}

EntryKind KindOf(ULONG attributes, ULONG reparseTag) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Links of every kind and the junctions (mount points) are links: never followed in a tree.
    if (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT ||
        reparseTag == 0)
      return EntryKind::Link;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return EntryKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE)
    return EntryKind::Other;
  return EntryKind::File;
}

void FillStatus(ULONG attributes, ULONG reparseTag, int64_t size, int64_t lastWrite,
                int64_t changeTime, uint64_t volume, uint64_t fileId, FileStatus& status) {
  status.kind = KindOf(attributes, reparseTag);
  status.size = status.kind == EntryKind::Directory ? 0 : size;
  SplitTicks(lastWrite, status.modifiedSeconds, status.modifiedNanoseconds);
  // The change time moves with every write and every time stamp; where the file system keeps
  // none, the last-write time stands in.
  SplitTicks(changeTime != 0 ? changeTime : lastWrite, status.changedSeconds,
             status.changedNanoseconds);
  status.attributes.native = static_cast<uint16_t>(attributes & kCopiedAttributes);
  status.identity = FileIdentity{volume, fileId};
}

ULONG ReparseTagOf(HANDLE handle, ULONG attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return 0;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
    return 0;
  return tag.ReparseTag;
}

// The status of the entry open as `handle`.
bool StatusOfHandle(HANDLE handle, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info))
    return false;
  FILE_BASIC_INFORMATION basic = {};
  int64_t changeTime = 0;
  if (NT_SUCCESS(win32::QueryBasic(handle, basic)))
    changeTime = basic.ChangeTime.QuadPart;
  auto join = [](DWORD high, DWORD low) {
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  };
  FillStatus(info.dwFileAttributes, ReparseTagOf(handle, info.dwFileAttributes),
             join(info.nFileSizeHigh, info.nFileSizeLow),
             join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
             changeTime, info.dwVolumeSerialNumber,
             static_cast<uint64_t>(join(info.nFileIndexHigh, info.nFileIndexLow)), status);
  return true;
}

// Opens `path` for its attributes only, following a link at its end or not.
HANDLE OpenForStatus(const std::string& path, bool followLinks) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!followLinks)
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

// True for "X:" and "X:\\": the root of a drive.
bool IsDriveRoot(const std::string& path) {
  return (path.size() == 2 || (path.size() == 3 && (path[2] == '\\' || path[2] == '/'))) &&
         path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

Result StatusOfPath(const std::string& path, bool followLinks, FileStatus& status) {
  if (IsDriveRoot(path)) {
    // A drive root is there while the drive exists, as its drive type tells, also without a
    // medium in it; "X:" alone means the root, not the drive's current directory.
    const std::string root = path.substr(0, 2) + "\\";
    const UINT type = GetDriveTypeW(WideFromUtf8(root).c_str());
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN)
      return Win32Failure("status", path, ERROR_PATH_NOT_FOUND);
    Handle handle(OpenForStatus(root, followLinks));
    if (handle.valid() && StatusOfHandle(handle.get(), status))
      return Result();
    status = FileStatus();
    status.kind = EntryKind::Directory;
    return Result();
  }
  Handle handle(OpenForStatus(path, followLinks));
  if (!handle.valid())
    return Win32Failure("status", path, GetLastError());
  return Checked(StatusOfHandle(handle.get(), status), "status", path);
}

// Opens the entry `name` of `directory` itself (a link in its place is not followed) with
// `access`; `status` tells why not.
HANDLE OpenEntryItself(Directory& directory, const std::string& name, ACCESS_MASK access,
                       NTSTATUS& status) {
  HANDLE handle = nullptr;
  status = OpenIn(H(directory), WideFromUtf8(name), access | FILE_READ_ATTRIBUTES, kShareAll,
                  FILE_OPEN, FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, handle);
  return handle;
}

// Takes the read-only attribute off the open entry; true when it had it.
bool ClearReadOnly(HANDLE handle) {
  FILE_BASIC_INFORMATION basic = {};
  if (!NT_SUCCESS(win32::QueryBasic(handle, basic)) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
    return false;
  FILE_BASIC_INFORMATION change = {};
  change.FileAttributes = basic.FileAttributes & ~static_cast<ULONG>(FILE_ATTRIBUTE_READONLY);
  if (change.FileAttributes == 0)
    change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return NT_SUCCESS(win32::SetBasic(handle, change));
}

void SetReadOnly(HANDLE handle) {
  FILE_BASIC_INFORMATION basic = {};
  if (!NT_SUCCESS(win32::QueryBasic(handle, basic)))
    return;
  FILE_BASIC_INFORMATION change = {};
  change.FileAttributes =
      (basic.FileAttributes & ~static_cast<ULONG>(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_READONLY;
  win32::SetBasic(handle, change);
}

NTSTATUS SetAttributesOfHandle(HANDLE handle, FileAttributes attributes) {
  FILE_BASIC_INFORMATION basic = {};
  if (NTSTATUS status = win32::QueryBasic(handle, basic); !NT_SUCCESS(status))
    return status;
  FILE_BASIC_INFORMATION change = {};
  change.FileAttributes =
      (basic.FileAttributes & ~kCopiedAttributes & ~static_cast<ULONG>(FILE_ATTRIBUTE_NORMAL)) |
      (attributes.native & kCopiedAttributes);
  if (change.FileAttributes == 0)
    change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return win32::SetBasic(handle, change);
}

NTSTATUS SetModifiedOfHandle(HANDLE handle, int64_t seconds, int32_t nanoseconds) {
  FILE_BASIC_INFORMATION basic = {};  // 0: unchanged
  basic.LastWriteTime.QuadPart = TicksOf(seconds, nanoseconds);
  return win32::SetBasic(handle, basic);
}

// The target of the reparse point open as `handle`, as its link shows it.
bool ReadReparseTarget(HANDLE handle, std::string& target) {
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD returned = 0;
  if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &returned, nullptr))
    return false;
  // The reparse data: tag, length, reserved, then per kind the name offsets and the path buffer.
  ULONG tag = 0;
  std::memcpy(&tag, buffer.data(), sizeof tag);
  size_t header = 8;  // tag, data length, reserved
  size_t pathBuffer = 0;
  if (tag == IO_REPARSE_TAG_SYMLINK)
    pathBuffer = header + 12;  // four name fields and the flags
  else if (tag == IO_REPARSE_TAG_MOUNT_POINT)
    pathBuffer = header + 8;  // four name fields
  else
    return false;
  USHORT fields[4];  // substitute offset, length; print offset, length
  std::memcpy(fields, buffer.data() + header, sizeof fields);
  const bool usePrint = fields[3] != 0;
  const size_t offset = pathBuffer + (usePrint ? fields[2] : fields[0]);
  const size_t length = usePrint ? fields[3] : fields[1];
  if (offset + length > returned)
    return false;
  std::wstring name(length / sizeof(wchar_t), L'\0');
  std::memcpy(name.data(), buffer.data() + offset, length);
  if (name.starts_with(L"\\??\\"))
    name.erase(0, 4);
  target = Utf8FromWide(name);
  return true;
}

std::string JoinPath(const Directory& directory, const std::string& name) {
  return directory.Path() + name;
}

// The files made for copies: each is written to its storage before it is closed. And the
// destination locks, which are given back before their handle is closed.
std::mutex copiesMutex;
std::set<NativeHandle> copies;
std::set<NativeHandle> directoryLocks;

class Win32Listing : public DirectoryListing {
 public:
  // Takes over `handle` (null: the listing could not be opened, `why` tells why).
  Win32Listing(HANDLE handle, std::string path, Failure why)
      : handle_(handle), reader_(handle), path_(std::move(path)), why_(std::move(why)) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle_.valid() && GetFileInformationByHandle(handle_.get(), &info))
      volume_ = info.dwVolumeSerialNumber;
  }

  const Failure& Why() const override { return why_; }

  ListResult Next(DirectoryEntry& entry) override {
    if (!handle_.valid())
      return ListResult::Failed;
    ListedEntry listed;
    switch (reader_.Next(listed)) {
      case DirectoryReader::Step::Entry:
        entry.name = Utf8FromWide(listed.name);
        FillStatus(listed.attributes, listed.reparseTag, listed.size, listed.lastWrite,
                   listed.changeTime, volume_, static_cast<uint64_t>(listed.fileId), entry.status);
        return ListResult::Entry;
      case DirectoryReader::Step::End:
        return ListResult::End;
      case DirectoryReader::Step::Failed:
        break;
    }
    why_ = NtFailure("list", path_, reader_.LastStatus());
    return ListResult::Failed;
  }

 private:
  Handle handle_;
  DirectoryReader reader_;
  std::string path_;
  Failure why_;
  uint64_t volume_ = 0;
};

// What a removal leaves alone: directories by identity, and whether it met one.
struct Keep {
  const std::vector<FileIdentity>& identities;
  bool met = false;

  bool Holds(const FileIdentity& identity) {
    for (const FileIdentity& kept : identities) {
      if (kept == identity) {
        met = true;
        return true;
      }
    }
    return false;
  }
};

// The volume serial number of the volume that holds the open `handle`; 0 when unknown.
uint64_t VolumeSerialOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle, &info) ? info.dwVolumeSerialNumber : 0;
}

// Removes everything in the open directory `directory` but what `keep` holds; results of single
// removals are not used. False when the directory could not be listed to its end.
bool EmptyDirectory(HANDLE directory, Keep& keep) {
  const uint64_t volume = VolumeSerialOf(directory);
  std::vector<ListedEntry> entries;
  {
    DirectoryReader reader(directory);
    ListedEntry entry;
    DirectoryReader::Step step;
    while ((step = reader.Next(entry)) == DirectoryReader::Step::Entry)
      entries.push_back(entry);
    if (step == DirectoryReader::Step::Failed)
      return false;
  }
  for (const ListedEntry& entry : entries) {
    const bool directoryItself = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                 !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (directoryItself && keep.Holds(FileIdentity{volume, static_cast<uint64_t>(entry.fileId)}))
      continue;
    Handle child;
    const ACCESS_MASK access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                               (directoryItself ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : 0);
    if (!NT_SUCCESS(OpenIn(directory, entry.name, access, kShareAll, FILE_OPEN,
                           FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, *child.out())))
      continue;
    if (directoryItself && !EmptyDirectory(child.get(), keep))
      continue;
    win32::MarkForDeletion(child.get());  // a link goes itself, never what it points to
  }
  return true;
}

// The "\\.\X:" volume of a full path with a drive letter; empty for others.
std::wstring VolumeOf(const std::wstring& fullPath) {
  std::wstring path = fullPath;
  if (path.starts_with(L"\\\\?\\"))
    path.erase(0, 4);
  if (path.size() >= 2 && path[1] == L':')
    return L"\\\\.\\" + path.substr(0, 2);
  return std::wstring();
}

std::wstring FullPath(const std::string& path) {
  const std::wstring given = WidePath(path);
  DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (length == 0)
    return given;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(given.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return full;
}

// Writing the whole volume to its storage needs a handle on the volume, which only an
// administrator gets. Without one the copies are safe all the same: each copy is written to its
// storage before it is closed and named (Close), and here the destination directory is flushed,
// which commits the names given in it.
Result FlushVolumeAt(const std::string& path) {
  const std::wstring full = FullPath(path);
  const std::wstring volume = VolumeOf(full);
  if (!volume.empty()) {
    Handle handle(CreateFileW(volume.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr));
    if (handle.valid() && FlushFileBuffers(handle.get()))
      return Result();
  }
  Handle directory(CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!directory.valid())
    return Win32Failure("flush", path, GetLastError());
  if (FlushFileBuffers(directory.get()))
    return Result();
  const DWORD error = GetLastError();
  // Some file systems cannot flush a directory; the copies themselves were flushed.
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_ACCESS_DENIED)
    return Result();
  return Win32Failure("flush", path, error);
}

}  // namespace

FileAttributes FileAttributes::NewFile() {
  return FileAttributes{0};  // no flags: a normal file
}

FileAttributes FileAttributes::OwnerOnly() {
  // Windows gives a new file the permissions of its folder; no flag narrows them.
  return FileAttributes{0};
}

FileAttributes FileAttributes::HiddenFolder() {
  return FileAttributes{FILE_ATTRIBUTE_HIDDEN};
}

FileAttributes FileAttributes::OfDirectory() const {
  return FileAttributes{
      static_cast<uint16_t>(native & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))};
}

FileAttributes FileAttributes::OpenForOwner() const {
  return *this;  // no flag of a directory keeps its owner from working in it
}

void File::Close() {
  if (handle_ != kNoHandle) {
    bool directoryLock;
    {
      std::lock_guard<std::mutex> lock(copiesMutex);
      copies.erase(handle_);
      directoryLock = directoryLocks.erase(handle_) > 0;
    }
    if (directoryLock)
      ReleaseSemaphore(H(handle_), 1, nullptr);
    CloseHandle(H(handle_));
    handle_ = kNoHandle;
  }
}

// The sharing of the opened files: others may always read. The job file (ReadWrite, Create) is
// kept from other writers while it is open; one opened only for reading lets a writer that has
// it open go on (a second instance then gets the job file read-only, which the locks tell). A
// report log (Create, WriteOnly) may be read while it is written. A file opened with CreateShared
// (the run history) is open to every other writer, who waits for its lock.
File Win32FileSystem::Open(const std::string& path, OpenMode mode) {
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::Read:
      access = GENERIC_READ;
      share = kShareAll;
      break;
    case OpenMode::ReadWrite:
      break;
    case OpenMode::WriteOnly:
      access = GENERIC_WRITE;
      share = kShareAll;
      break;
    case OpenMode::Create:
      disposition = OPEN_ALWAYS;
      break;
    case OpenMode::CreateShared:
      disposition = OPEN_ALWAYS;
      share = kShareAll;
      break;
    case OpenMode::CreateTruncate:
      disposition = CREATE_ALWAYS;
      break;
    case OpenMode::CreateExclusive:
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
  }
  HANDLE handle = CreateFileW(WidePath(path).c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return File(Win32Failure("open", path, GetLastError()));
  // Only files on a disk: a device name ("CON", "NUL") or a pipe is refused.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return File(Win32Failure("open", path, ERROR_BAD_FILE_TYPE));
  }
  return File(Native(handle), path);
}

Result Win32FileSystem::Lock(File& file, FileLock lock) {
  // Windows locks of byte ranges are binding: a lock on the content would keep other programs
  // from reading the job file. The lock lies far beyond any real content instead, where only
  // another Sicharo looks.
  OVERLAPPED place = {};
  place.Offset = 0xFFFFFFFE;
  place.OffsetHigh = 0x7FFFFFFF;
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (lock == FileLock::Exclusive)
    flags |= LOCKFILE_EXCLUSIVE_LOCK;
  return Checked(LockFileEx(H(file), flags, 0, 1, 0, &place) != FALSE, "lock", file.Path());
}

Result Win32FileSystem::Read(File& file, void* buffer, size_t size, size_t& count) {
  count = 0;
  DWORD n = 0;
  const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(H(file), buffer, ask, &n, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF)
      return Result();
    return Win32Failure("read", file.Path(), GetLastError());
  }
  count = n;
  return Result();
}

Result Win32FileSystem::Write(File& file, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD n = 0;
    if (!WriteFile(H(file), p, ask, &n, nullptr))
      return Win32Failure("write", file.Path(), GetLastError());
    if (n == 0)
      return Win32Failure("write", file.Path(), ERROR_WRITE_FAULT);
    p += n;
    size -= n;
  }
  return Result();
}

Result Win32FileSystem::Seek(File& file, int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return Checked(SetFilePointerEx(H(file), to, nullptr, FILE_BEGIN) != FALSE, "seek", file.Path());
}

Result Win32FileSystem::SeekToEnd(File& file) {
  LARGE_INTEGER none = {};
  return Checked(SetFilePointerEx(H(file), none, nullptr, FILE_END) != FALSE, "seek", file.Path());
}

Result Win32FileSystem::Truncate(File& file, int64_t size) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = size;
  return Checked(SetFileInformationByHandle(H(file), FileEndOfFileInfo, &end, sizeof end) != FALSE,
                 "truncate", file.Path());
}

Result Win32FileSystem::Status(File& file, FileStatus& status) {
  return Checked(StatusOfHandle(H(file), status), "status", file.Path());
}

Result Win32FileSystem::SetAttributes(File& file, FileAttributes attributes) {
  return NtChecked(SetAttributesOfHandle(H(file), attributes), "set attributes", file.Path());
}

Result Win32FileSystem::SetModified(File& file, int64_t seconds, int32_t nanoseconds) {
  return NtChecked(SetModifiedOfHandle(H(file), seconds, nanoseconds), "set time", file.Path());
}

Result Win32FileSystem::Close(File& file) {
  if (!file.IsOpen())
    return Result();
  bool copy;
  {
    std::lock_guard<std::mutex> lock(copiesMutex);
    copy = copies.erase(file.Handle()) > 0;
  }
  // A copy is on its storage before it can take a name (see FlushVolume).
  const bool flushed = !copy || FlushFileBuffers(H(file));
  const DWORD flushError = flushed ? 0 : GetLastError();
  const bool closed = CloseHandle(H(file.Release()));
  if (!flushed)
    return Win32Failure("close", file.Path(), flushError);
  return Checked(closed, "close", file.Path());
}

Result Win32FileSystem::Flush(File& file) {
  return Checked(FlushFileBuffers(H(file)) != FALSE, "flush", file.Path());
}

Result Win32FileSystem::CopyRange(File&, File&, size_t, int64_t& copied) {
  copied = kCopyUnsupported;  // the caller reads and writes
  return Result();
}

Result Win32FileSystem::StatusOf(const std::string& path, FileStatus& status) {
  return StatusOfPath(path, false, status);
}

Result Win32FileSystem::StatusFollowingLinks(const std::string& path, FileStatus& status) {
  return StatusOfPath(path, true, status);
}

Result Win32FileSystem::ReadLink(const std::string& path, std::string& target) {
  Handle handle(CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid())
    return Win32Failure("read link", path, GetLastError());
  return Checked(ReadReparseTarget(handle.get(), target), "read link", path);
}

Result Win32FileSystem::MakeDirectory(const std::string& path) {
  return Checked(CreateDirectoryW(WidePath(path).c_str(), nullptr) != FALSE, "make directory",
                 path);
}

namespace {

// The final path of the open `handle` ("\\?\C:\...", "\\?\UNC\server\share\..."), with every
// link on the way resolved; false on failure (GetLastError tells why).
bool FinalPathOf(HANDLE handle, std::wstring& final) {
  final.assign(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                           VOLUME_NAME_DOS);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                       VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= final.size())
    return false;
  final.resize(length);
  return true;
}

// The identities of the entry open as `entry` (reached by `path`) and of every directory above it.
Result ChainFrom(HANDLE entry, const std::string& path, std::vector<FileIdentity>& chain) {
  FileStatus status;
  if (!StatusOfHandle(entry, status))
    return Win32Failure("identify", path, GetLastError());
  chain.push_back(status.identity);
  // The way up is the final path of the entry, with every link on the way resolved.
  std::wstring final;
  if (!FinalPathOf(entry, final))
    return Win32Failure("identify", path, GetLastError());
  // Up to the root of the volume: "\\?\C:\" or "\\?\UNC\server\share\".
  size_t rootEnd = final.starts_with(L"\\\\?\\UNC\\") ? final.find(L'\\', final.find(L'\\', 8) + 1)
                                                      : final.find(L'\\', 4);
  if (rootEnd == std::wstring::npos)
    return Result();
  while (final.size() > rootEnd + 1) {
    while (final.size() > rootEnd + 1 && final.back() == L'\\')
      final.pop_back();
    const size_t slash = final.rfind(L'\\');
    if (slash == std::wstring::npos || slash < rootEnd)
      break;
    final.resize(slash + 1);
    Handle parent(CreateFileW(final.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FileStatus parentStatus;
    if (!parent.valid() || !StatusOfHandle(parent.get(), parentStatus))
      return Win32Failure("identify", path, GetLastError());
    if (parentStatus.identity == chain.back())
      break;
    chain.push_back(parentStatus.identity);
  }
  return Result();
}

}  // namespace

Result Win32FileSystem::IdentityChain(const std::string& path, std::vector<FileIdentity>& chain) {
  chain.clear();
  if (path.empty())
    return Win32Failure("identify", path, ERROR_FILE_NOT_FOUND);
  Handle entry(OpenForStatus(path, true));
  if (!entry.valid())
    return Win32Failure("identify", path, GetLastError());
  return ChainFrom(entry.get(), path, chain);
}

Result Win32FileSystem::IdentityChainOf(Directory& directory, std::vector<FileIdentity>& chain) {
  chain.clear();
  return ChainFrom(H(directory), directory.Path(), chain);
}

Result Win32FileSystem::StatusOfDirectory(Directory& directory, FileStatus& status) {
  return Checked(StatusOfHandle(H(directory), status), "status", directory.Path());
}

Result Win32FileSystem::RealPathOf(Directory& directory, std::string& path) {
  std::wstring final;
  if (!FinalPathOf(H(directory), final))
    return Win32Failure("resolve", directory.Path(), GetLastError());
  if (final.starts_with(L"\\\\?\\UNC\\"))
    final.replace(0, 8, L"\\\\");
  else if (final.starts_with(L"\\\\?\\"))
    final.erase(0, 4);
  path = Utf8FromWide(final);
  return Result();
}

// The destination lock is a named lock of the system, taken by the directory's identity (volume
// serial and file id), so that every path to the directory meets the same lock: a semaphore of
// one, which, unlike a mutex, a second holder on the same thread does not get either. It lives as
// long as a handle on it is open, so a run that ends in any way frees it. A handle on the
// directory that refuses write sharing would refuse the system's own opening of the directory for
// a rename into it as well, and so every copy into the destination's top level.
namespace {

DirectoryLockResult LockByIdentity(const FileStatus& status, const std::string& path,
                                   DirectoryLock& lock) {
  wchar_t name[96];
  for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
    swprintf(name, sizeof name / sizeof name[0], L"%lsSicharo-%016llx-%016llx", space,
             static_cast<unsigned long long>(status.identity.volume),
             static_cast<unsigned long long>(status.identity.file));
    HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, name);
    if (semaphore == nullptr)
      continue;
    if (WaitForSingleObject(semaphore, 0) != WAIT_OBJECT_0) {
      CloseHandle(semaphore);
      return DirectoryLockResult::HeldElsewhere;
    }
    {
      std::lock_guard<std::mutex> guard(copiesMutex);
      directoryLocks.insert(Native(semaphore));
    }
    lock = DirectoryLock(File(Native(semaphore), path));
    return DirectoryLockResult::Locked;
  }
  return DirectoryLockResult::Unsupported;
}

}  // namespace

DirectoryLockResult Win32FileSystem::LockDirectory(const std::string& path, DirectoryLock& lock) {
  lock.Release();
  FileStatus status;
  if (!StatusOfPath(path, true, status) || status.kind != EntryKind::Directory)
    return DirectoryLockResult::Unsupported;
  return LockByIdentity(status, path, lock);
}

DirectoryLockResult Win32FileSystem::LockOpenDirectory(Directory& directory, DirectoryLock& lock) {
  lock.Release();
  FileStatus status;
  if (!StatusOfHandle(H(directory), status) || status.kind != EntryKind::Directory)
    return DirectoryLockResult::Unsupported;
  return LockByIdentity(status, directory.Path(), lock);
}

// Volumes are not mounted inside directories that a walk enters here (a mount point is a junction,
// which is not followed). The handle, kept while the job runs, is taken on the volume's root, never
// on the directory itself: the job may still remove that directory, and a directory with an open
// handle keeps its name until the handle is closed. Its path is the directory's, which FlushVolume
// flushes.
File Win32FileSystem::OpenVolumeOf(Directory& directory) {
  const std::wstring full = FullPath(directory.Path());
  std::vector<wchar_t> root(full.size() + 2);
  if (!GetVolumePathNameW(full.c_str(), root.data(), static_cast<DWORD>(root.size())))
    return File(Win32Failure("flush", directory.Path(), GetLastError()));
  HANDLE handle = CreateFileW(root.data(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return File(Win32Failure("flush", directory.Path(), GetLastError()));
  return File(Native(handle), directory.Path());
}

Result Win32FileSystem::FlushVolume(File& volume) {
  Result flushed = FlushVolumeAt(volume.Path());
  // A directory that the job removed after writing in it has no names left to commit; the copies
  // made in it were written to their storage when they were closed.
  if (!flushed && GetFileAttributesW(WidePath(volume.Path()).c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return Result();
  }
  return flushed;
}

Result Win32FileSystem::FlushDirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  Handle handle(CreateFileW(WidePath(directory).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid())
    return Win32Failure("flush", directory, GetLastError());
  return Checked(FlushFileBuffers(handle.get()) != FALSE, "flush", directory);
}

// The directory handles hold a place in the tree: they need no permission to list it. A job's
// base directory is followed as given (a link or a junction there is the user's choice).
Directory Win32FileSystem::OpenDirectory(const std::string& path) {
  HANDLE handle = CreateFileW(WidePath(path.empty() ? std::string(".") : path).c_str(),
                              FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return Directory(Win32Failure("open", path, GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return Directory(Win32Failure("open", path, ERROR_DIRECTORY));
  }
  return Directory(Native(handle), WithSeparator(path.empty() ? std::string(".") : path));
}

Directory Win32FileSystem::OpenSubdirectory(Directory& parent, const std::string& name) {
  const std::string path = parent.Path() + name + kPathSeparator;
  HANDLE handle = nullptr;
  const NTSTATUS status = OpenIn(
      H(parent), WideFromUtf8(name), FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, handle);
  if (!NT_SUCCESS(status))
    return Directory(NtFailure("open", path, status));
  // A link or a junction in the directory's place is not entered.
  FILE_BASIC_INFORMATION basic = {};
  if (!NT_SUCCESS(win32::QueryBasic(handle, basic)) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(handle);
    return Directory(NtFailure("open", path, kStoppedOnLink));
  }
  return Directory(Native(handle), path);
}

std::unique_ptr<DirectoryListing> Win32FileSystem::List(Directory& directory) {
  HANDLE handle = nullptr;
  Failure why;
  if (!directory.IsOpen()) {
    why = directory.Why();
  } else {
    // A listing of its own: the position of a listing lives in its handle.
    const NTSTATUS status =
        OpenIn(H(directory), L"", FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
               FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, handle);
    if (!NT_SUCCESS(status))
      why = NtFailure("list", directory.Path(), status);
  }
  return std::make_unique<Win32Listing>(handle, directory.Path(), std::move(why));
}

File Win32FileSystem::OpenEntryIn(Directory& directory, const std::string& name,
                                  FileStatus& status) {
  const std::string path = JoinPath(directory, name);
  HANDLE handle = nullptr;
  const NTSTATUS opened = OpenIn(
      H(directory), WideFromUtf8(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
      FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SEQUENTIAL_ONLY, handle);
  if (!NT_SUCCESS(opened))
    return File(NtFailure("open", path, opened));
  File file(Native(handle), path);
  if (!StatusOfHandle(handle, status))
    return File(Win32Failure("open", path, GetLastError()));
  if (status.kind != EntryKind::File)
    return File(NtFailure("open", path,
                          status.kind == EntryKind::Link ? kStoppedOnLink : kFileIsADirectory));
  return file;
}

File Win32FileSystem::CreateIn(Directory& directory, const std::string& name,
                               FileAttributes attributes) {
  const std::string path = JoinPath(directory, name);
  HANDLE handle = nullptr;
  const NTSTATUS status =
      OpenIn(H(directory), WideFromUtf8(name),
             GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
             FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE, FILE_NON_DIRECTORY_FILE, handle);
  if (!NT_SUCCESS(status))
    return File(NtFailure("create", path, status));
  if (attributes.native != 0)
    SetAttributesOfHandle(handle, attributes);
  {
    std::lock_guard<std::mutex> lock(copiesMutex);
    copies.insert(Native(handle));
  }
  return File(Native(handle), path);
}

Result Win32FileSystem::StatusIn(Directory& directory, const std::string& name,
                                 FileStatus& status) {
  NTSTATUS opened;
  Handle handle(OpenEntryItself(directory, name, 0, opened));
  if (!NT_SUCCESS(opened))
    return NtFailure("status", JoinPath(directory, name), opened);
  return Checked(StatusOfHandle(handle.get(), status), "status", JoinPath(directory, name));
}

Result Win32FileSystem::SetAttributesIn(Directory& directory, const std::string& name,
                                        FileAttributes attributes) {
  NTSTATUS opened;
  Handle handle(OpenEntryItself(directory, name, FILE_WRITE_ATTRIBUTES, opened));
  if (!NT_SUCCESS(opened))
    return NtFailure("set attributes", JoinPath(directory, name), opened);
  return NtChecked(SetAttributesOfHandle(handle.get(), attributes), "set attributes",
                   JoinPath(directory, name));
}

Result Win32FileSystem::SetModifiedIn(Directory& directory, const std::string& name,
                                      int64_t seconds, int32_t nanoseconds) {
  NTSTATUS opened;
  Handle handle(OpenEntryItself(directory, name, FILE_WRITE_ATTRIBUTES, opened));
  if (!NT_SUCCESS(opened))
    return NtFailure("set time", JoinPath(directory, name), opened);
  return NtChecked(SetModifiedOfHandle(handle.get(), seconds, nanoseconds), "set time",
                   JoinPath(directory, name));
}

File Win32FileSystem::CreateUnnamedIn(Directory& directory, FileAttributes) {
  // Windows has no file without a name: the copy is made under a temporary name.
  return File(NtFailure("create", directory.Path(), kNotSupported));
}

Result Win32FileSystem::LinkUnnamedIn(File&, Directory& directory, const std::string& name) {
  return NtFailure("link", JoinPath(directory, name), kNotSupported);
}

Result Win32FileSystem::RenameIn(Directory& directory, const std::string& from,
                                 const std::string& to, bool replace) {
  const std::string path = JoinPath(directory, to);
  HANDLE raw = nullptr;
  NTSTATUS status =
      OpenIn(H(directory), WideFromUtf8(from), DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
             FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, raw);
  Handle source(raw);
  if (!NT_SUCCESS(status))
    return NtFailure("rename", JoinPath(directory, from), status);
  // A read-only file in the way loses the attribute first; it keeps it when it stays.
  Handle target;
  bool wasReadOnly = false;
  if (replace) {
    if (NT_SUCCESS(OpenIn(H(directory), WideFromUtf8(to),
                          FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN,
                          FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, *target.out())))
      wasReadOnly = ClearReadOnly(target.get());
    target.Reset();
  }
  status = win32::RenameTo(source.get(), H(directory), WideFromUtf8(to), replace);
  if (!NT_SUCCESS(status) && wasReadOnly &&
      NT_SUCCESS(OpenIn(H(directory), WideFromUtf8(to),
                        FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN,
                        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, *target.out())))
    SetReadOnly(target.get());
  return NtChecked(status, "rename", path);
}

Result Win32FileSystem::HardLinkBetween(Directory& from, const std::string& name, Directory& to,
                                        const std::string& toName) {
  NTSTATUS status;
  Handle source(OpenEntryItself(from, name, FILE_WRITE_ATTRIBUTES, status));
  if (NT_SUCCESS(status))
    status = win32::LinkTo(source.get(), H(to), WideFromUtf8(toName));
  if (NT_SUCCESS(status))
    return Result();
  Failure failure = NtFailure("link", JoinPath(to, toName), status);
  failure.otherVolume = status == kNotSameDevice;
  // FAT and exFAT have no second names for a file.
  failure.noHardLinks = status == kNotSupported || status == kInvalidDeviceRequest ||
                        status == static_cast<NTSTATUS>(0xC0000002L);  // not implemented
  return failure;
}

Result Win32FileSystem::MoveBetween(Directory& from, const std::string& name, Directory& to,
                                    const std::string& toName) {
  NTSTATUS status;
  Handle source(OpenEntryItself(from, name, DELETE, status));
  if (NT_SUCCESS(status))
    status = win32::RenameTo(source.get(), H(to), WideFromUtf8(toName), false);
  if (NT_SUCCESS(status))
    return Result();
  Failure failure = NtFailure("move", JoinPath(from, name), status);
  failure.otherVolume = status == kNotSameDevice;
  return failure;
}

Result Win32FileSystem::UnlinkIn(Directory& directory, const std::string& name) {
  const std::string path = JoinPath(directory, name);
  NTSTATUS status;
  Handle handle(OpenEntryItself(directory, name, DELETE | FILE_WRITE_ATTRIBUTES, status));
  if (!NT_SUCCESS(status))
    return NtFailure("remove", path, status);
  FILE_BASIC_INFORMATION basic = {};
  if (NT_SUCCESS(win32::QueryBasic(handle.get(), basic)) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return NtFailure("remove", path, kFileIsADirectory);
  return NtChecked(win32::MarkForDeletion(handle.get()), "remove", path);
}

Result Win32FileSystem::MakeDirectoryIn(Directory& directory, const std::string& name) {
  Handle handle;
  return NtChecked(OpenIn(H(directory), WideFromUtf8(name), FILE_LIST_DIRECTORY, kShareAll,
                          FILE_CREATE, FILE_DIRECTORY_FILE, *handle.out()),
                   "make directory", JoinPath(directory, name));
}

Result Win32FileSystem::RemoveTreeIn(Directory& directory, const std::string& name,
                                     const std::vector<FileIdentity>& keep) {
  const std::string path = JoinPath(directory, name) + kPathSeparator;
  Handle handle;
  NTSTATUS status = OpenIn(
      H(directory), WideFromUtf8(name),
      DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
      kShareAll, FILE_OPEN,
      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, *handle.out());
  if (!NT_SUCCESS(status))
    return NtFailure("remove", path, status);
  FILE_BASIC_INFORMATION basic = {};
  if (!NT_SUCCESS(win32::QueryBasic(handle.get(), basic)) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return NtFailure("remove", path, kNotADirectory);  // a link in its place stays
  Keep kept{keep};
  FileStatus itself;
  if (StatusOfHandle(handle.get(), itself) && kept.Holds(itself.identity))
    return Failure{"remove", path, kKeptReason, false};
  const bool emptied = EmptyDirectory(handle.get(), kept);
  if (kept.met)
    return Failure{"remove", path, kKeptReason, false};
  if (!emptied)
    return NtFailure("remove", path, static_cast<NTSTATUS>(0xC0000101L));  // not empty
  return NtChecked(win32::MarkForDeletion(handle.get()), "remove", path);
}

Result Win32FileSystem::MakeLinkIn(const std::string& target, Directory& directory,
                                   const std::string& name) {
  // A link is made by its path; it points to a directory when its target is one, seen from the
  // link's own directory.
  const std::string path = JoinPath(directory, name);
  std::wstring wideTarget = WideFromUtf8(target);
  const bool absolute =
      (wideTarget.size() >= 3 && wideTarget[1] == L':') || wideTarget.starts_with(L"\\\\");
  const std::wstring seen = absolute ? wideTarget : WidePath(directory.Path()) + wideTarget;
  const DWORD attributes = GetFileAttributesW(seen.c_str());
  DWORD flags = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (developer mode)
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  if (CreateSymbolicLinkW(WidePath(path).c_str(), wideTarget.c_str(), flags))
    return Result();
  return Win32Failure("make link", path, GetLastError());
}

Result Win32FileSystem::ReadLinkIn(Directory& directory, const std::string& name,
                                   std::string& target) {
  NTSTATUS status;
  Handle handle(OpenEntryItself(directory, name, 0, status));
  if (!NT_SUCCESS(status))
    return NtFailure("read link", JoinPath(directory, name), status);
  if (!ReadReparseTarget(handle.get(), target))
    return NtFailure("read link", JoinPath(directory, name), kNotReparsePoint);
  return Result();
}

FileSystem& HostFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace platform
