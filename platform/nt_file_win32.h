// Files and directories reached by name inside an open directory handle, through the native NT
// calls that the Win32 file API lacks: opening relative to a directory, listing with file ids,
// renaming within a directory, removing a read-only entry. A name never passes through a link
// that has taken a directory's place, and a path may be longer than 260 characters. Only the
// Windows backend files include this header.
#pragma once

#include <windows.h>
// after windows.h
#include <winternl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::win32 {

// NtCreateFile of `name` inside `directory`; with a null `directory`, `name` is an NT path.
// Synchronous I/O is always asked for. `handle` is null on failure.
NTSTATUS OpenIn(HANDLE directory, std::wstring_view name, ACCESS_MASK access, ULONG share,
                ULONG disposition, ULONG options, HANDLE& handle);

// One entry of a directory listing.
struct ListedEntry {
  std::wstring name;
  ULONG attributes = 0;   // FILE_ATTRIBUTE_*
  ULONG reparseTag = 0;   // the reparse tag of a reparse point, else 0
  int64_t lastWrite = 0;  // 100 ns steps since 1601, UTC
  int64_t changeTime = 0;
  int64_t size = 0;
  int64_t fileId = 0;
};

// Reads a directory opened with FILE_LIST_DIRECTORY, a buffer at a time.
class DirectoryReader {
 public:
  explicit DirectoryReader(HANDLE directory) : directory_(directory), buffer_(64 * 1024) {}
  // Entry: the next entry (never "." or ".."). End: no more. Failed: the listing broke off.
  enum class Step { Entry, End, Failed };
  Step Next(ListedEntry& entry);
  NTSTATUS LastStatus() const { return status_; }

 private:
  HANDLE directory_;
  std::vector<unsigned char> buffer_;
  size_t offset_ = 0;
  size_t filled_ = 0;
  bool first_ = true;
  bool ended_ = false;
  NTSTATUS status_ = 0;
};

// Gives the open `file` the name `newName` in the directory `directory` (null: `newName` is an NT
// path). Without `replace` an existing name gives STATUS_OBJECT_NAME_COLLISION.
NTSTATUS RenameTo(HANDLE file, HANDLE directory, std::wstring_view newName, bool replace);

// Gives the open `file` a second name `newName` in the directory `directory` (a hard link), never
// replacing an existing name (STATUS_OBJECT_NAME_COLLISION).
NTSTATUS LinkTo(HANDLE file, HANDLE directory, std::wstring_view newName);

// Marks the open `file` (opened with DELETE) to be removed when its last handle closes; a
// read-only file loses that attribute first (the handle needs FILE_WRITE_ATTRIBUTES too).
NTSTATUS MarkForDeletion(HANDLE file);

// Attributes and times of an open handle (FILE_BASIC_INFORMATION); a time of 0 stays unchanged.
NTSTATUS QueryBasic(HANDLE file, FILE_BASIC_INFORMATION& basic);
NTSTATUS SetBasic(HANDLE file, const FILE_BASIC_INFORMATION& basic);

// The host's own text for a failed status, as "Access is denied.", in UTF-8 without the line end.
std::string ReasonOf(NTSTATUS status);
std::string ReasonOfWin32Error(DWORD error);

}  // namespace platform::win32
