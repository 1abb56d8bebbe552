/*
 * Wraps native NT file calls: opening by name relative to a directory handle, reading a directory
 * in buffered batches, renaming, hard linking and deleting through the disposition flag. Names
 * travel as counted UNICODE_STRINGs or inline in variable-length records, not as terminated
 * strings. Each call returns its NTSTATUS unchanged, so the caller decides what to do with it.
 * ReasonOf and ReasonOfWin32Error turn a status into the system's message text.
 */
#include "platform/nt_file_win32.h"

#include <cstring>

#include "platform/text_win32.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE FileHandle, HANDLE Event, PVOID ApcRoutine,
                                               PVOID ApcContext, PIO_STATUS_BLOCK IoStatusBlock,
                                               PVOID FileInformation, ULONG Length,
                                               FILE_INFORMATION_CLASS FileInformationClass,
                                               BOOLEAN ReturnSingleEntry, PUNICODE_STRING FileName,
                                               BOOLEAN RestartScan);

namespace platform::win32 {

namespace {

constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);

int64_t Ticks(const LARGE_INTEGER& value) {
  return value.QuadPart;
}

// A UNICODE_STRING over `text`, which must outlive it; false when it is too long for one.
bool MakeUnicode(std::wstring_view text, UNICODE_STRING& string) {
  const size_t bytes = text.size() * sizeof(wchar_t);
  // 0xFFFE is the largest even byte count a USHORT holds. Example: 32767 wide characters need
  // 65534 bytes and pass, while 32768 fail.
  if (bytes > 0xFFFE)
    return false;
  string.Buffer = const_cast<PWSTR>(text.data());
  string.Length = static_cast<USHORT>(bytes);
  string.MaximumLength = static_cast<USHORT>(bytes);
  return true;
}

}  // namespace

NTSTATUS OpenIn(HANDLE directory, std::wstring_view name, ACCESS_MASK access, ULONG share,
                ULONG disposition, ULONG options, HANDLE& handle) {
  handle = nullptr;
  UNICODE_STRING string;
  if (!MakeUnicode(name, string))
    return static_cast<NTSTATUS>(0xC0000106L);  // STATUS_NAME_TOO_LONG
  OBJECT_ATTRIBUTES attributes;
  // Names are resolved relative to directory, without regard to case.
  InitializeObjectAttributes(&attributes, &string, OBJ_CASE_INSENSITIVE, directory, nullptr);
  IO_STATUS_BLOCK io = {};
  const NTSTATUS status =
      NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                   share, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status))
    handle = nullptr;
  return status;
}

// Hands out one entry per call from the buffer and refills it with a new batch when it runs dry.
// Once End is returned, every later call returns End too. On Failed, status_ keeps the code.
DirectoryReader::Step DirectoryReader::Next(ListedEntry& entry) {
  for (;;) {
    if (offset_ < filled_) {
      auto* info = reinterpret_cast<FILE_ID_BOTH_DIR_INFORMATION*>(buffer_.data() + offset_);
      // A zero NextEntryOffset marks the batch's last record, so offset_ jumps to filled_ and the
      // next pass queries again.
      offset_ = info->NextEntryOffset == 0 ? filled_ : offset_ + info->NextEntryOffset;
      std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name == L"." || name == L"..")
        continue;
      entry.name.assign(name);
      entry.attributes = info->FileAttributes;
      // For a reparse point the EA size field holds its tag.
      entry.reparseTag = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0;
      entry.lastWrite = Ticks(info->LastWriteTime);
      entry.changeTime = Ticks(info->ChangeTime);
      entry.size = Ticks(info->EndOfFile);
      entry.fileId = Ticks(info->FileId);
      return Step::Entry;
    }
    if (ended_)
      return Step::End;
    IO_STATUS_BLOCK io = {};
    status_ = NtQueryDirectoryFile(directory_, nullptr, nullptr, nullptr, &io, buffer_.data(),
                                   static_cast<ULONG>(buffer_.size()),
                                   FileIdBothDirectoryInformation, FALSE, nullptr, first_);
    first_ = false;
    if (status_ == kNoMoreFiles) {
      ended_ = true;
      return Step::End;
    }
    if (!NT_SUCCESS(status_))
      return Step::Failed;
    offset_ = 0;
    filled_ = io.Information;
    // A success that fills no bytes is also taken as the end.
    if (filled_ == 0) {
      ended_ = true;
      return Step::End;
    }
  }
}

NTSTATUS RenameTo(HANDLE file, HANDLE directory, std::wstring_view newName, bool replace) {
  const size_t nameBytes = newName.size() * sizeof(wchar_t);
  // The struct already holds one FileName character, so adding the full name length leaves a
  // little slack rather than too little.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = directory;
  info->FileNameLength = static_cast<ULONG>(nameBytes);
  std::memcpy(info->FileName, newName.data(), nameBytes);
  IO_STATUS_BLOCK io = {};
  return NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()),
                              FileRenameInformation);
}

NTSTATUS LinkTo(HANDLE file, HANDLE directory, std::wstring_view newName) {
  // FILE_LINK_INFORMATION, laid out as the rename's record.
  struct LinkInformation {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
  };
  constexpr auto kFileLinkInformation = static_cast<FILE_INFORMATION_CLASS>(11);
  const size_t nameBytes = newName.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(LinkInformation) + nameBytes);
  auto* info = reinterpret_cast<LinkInformation*>(buffer.data());
  // A link never replaces an existing name, while RenameTo leaves that choice to the caller.
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = directory;
  info->FileNameLength = static_cast<ULONG>(nameBytes);
  std::memcpy(info->FileName, newName.data(), nameBytes);
  IO_STATUS_BLOCK io = {};
  return NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()),
                              kFileLinkInformation);
}

NTSTATUS QueryBasic(HANDLE file, FILE_BASIC_INFORMATION& basic) {
  IO_STATUS_BLOCK io = {};
  return NtQueryInformationFile(file, &io, &basic, sizeof basic, FileBasicInformation);
}

NTSTATUS SetBasic(HANDLE file, const FILE_BASIC_INFORMATION& basic) {
  IO_STATUS_BLOCK io = {};
  FILE_BASIC_INFORMATION copy = basic;
  return NtSetInformationFile(file, &io, &copy, sizeof copy, FileBasicInformation);
}

// Clears a read-only attribute before setting the delete disposition, and puts it back if the
// delete is still refused.
NTSTATUS MarkForDeletion(HANDLE file) {
  FILE_BASIC_INFORMATION basic = {};
  NTSTATUS status = QueryBasic(file, basic);
  if (NT_SUCCESS(status) && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
    // Zero times in a set call leave the times unchanged, so only the attributes change here.
    FILE_BASIC_INFORMATION change = {};
    change.FileAttributes = basic.FileAttributes & ~static_cast<ULONG>(FILE_ATTRIBUTE_READONLY);
    // Zero attributes would also mean no change, so a file that was only read-only gets NORMAL
    // instead.
    if (change.FileAttributes == 0)
      change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    status = SetBasic(file, change);
    if (!NT_SUCCESS(status))
      return status;
  }
  FILE_DISPOSITION_INFORMATION disposition = {};
  disposition.DoDeleteFile = TRUE;
  IO_STATUS_BLOCK io = {};
  status =
      NtSetInformationFile(file, &io, &disposition, sizeof disposition, FileDispositionInformation);
  if (!NT_SUCCESS(status) && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
    FILE_BASIC_INFORMATION back = {};
    back.FileAttributes = basic.FileAttributes;
    SetBasic(file, back);  // the entry stays: so does its attribute
  }
  return status;
}

// Asks the system for the text of error in its default language and trims trailing line breaks and
// spaces. When no text comes back, it falls back to a word followed by the bare number.
std::string ReasonOfWin32Error(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length > 0 && text != nullptr)
    reason = Utf8FromWide(std::wstring_view(text, length));
  if (text != nullptr)
    LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
    reason.pop_back();
  if (reason.empty())
    reason = "Fehler " + std::to_string(error);
  return reason;
}

std::string ReasonOf(NTSTATUS status) {
  // A native status goes through its Win32 code, so it gets the same text as Win32 failures.
  return ReasonOfWin32Error(RtlNtStatusToDosError(status));
}

}  // namespace platform::win32
