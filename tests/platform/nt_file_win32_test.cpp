// The native calls that work inside an open directory, on the Windows host.
#include "platform/nt_file_win32.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace platform::win32;

// A fresh directory below the current one, opened for work by name inside it.
class NtFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // A full path with the long-path prefix: the tree below it may be deeper than 260 characters.
    wchar_t full[MAX_PATH];
    // GetFullPathNameW resolves the relative name against the current directory as text alone, so
    // the directory does not have to exist yet.
    GetFullPathNameW(L"nt-file-test", MAX_PATH, full, nullptr);
    path_ = std::wstring(L"\\\\?\\") + full;
    // Clears whatever the path already holds, so that FILE_CREATE in the tests succeeds and the
    // entry counts from List start from an empty directory.
    RemoveAll(path_);
    ASSERT_TRUE(CreateDirectoryW(path_.c_str(), nullptr));
    // Opened by its path as the file system opens a job's base directory.
    HANDLE opened = CreateFileW(path_.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    directory_ = opened;
  }
  void TearDown() override {
    // directory_ stays nullptr when SetUp stops before storing a handle, so only a stored handle
    // is closed, and it is closed before the tree is removed.
    if (directory_ != nullptr)
      CloseHandle(directory_);
    RemoveAll(path_);
  }
  // Depth-first removal: each entry first loses its attributes, so a read-only file such as
  // fest.txt can be deleted; a subdirectory is emptied by recursion, and path itself is removed
  // last, once it is empty.
  static void RemoveAll(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = data.cFileName;
        // The search lists the dot entries too; recursing into them would climb out of the tree or
        // loop forever.
        if (name == L"." || name == L"..")
          continue;
        std::wstring full = path + L"\\" + name;
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveAll(full);
        else
          DeleteFileW(full.c_str());
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
  }
  // Creates or opens a file by name inside directory_ for writing and deletion, sharing nothing,
  // and returns the handle, or nullptr when OpenIn fails, as the taken-name case below expects.
  // The raw NTSTATUS is stored through status when one is given.
  HANDLE Create(const std::wstring& name, ULONG disposition, NTSTATUS* status = nullptr) {
    HANDLE file = nullptr;
    NTSTATUS result = OpenIn(directory_, name, GENERIC_WRITE | DELETE, 0, disposition,
                             FILE_NON_DIRECTORY_FILE, file);
    if (status != nullptr)
      *status = result;
    return file;
  }
  // Collects entries until Next returns anything but an entry, so the end of the listing and a
  // failure both just end the loop. The counts checked below show that the reader yields no dot
  // entries.
  std::vector<ListedEntry> List() {
    std::vector<ListedEntry> entries;
    DirectoryReader reader(directory_);
    ListedEntry entry;
    while (reader.Next(entry) == DirectoryReader::Step::Entry)
      entries.push_back(entry);
    return entries;
  }

  std::wstring path_;
  HANDLE directory_ = nullptr;
};

TEST_F(NtFileTest, CreatesListsRenamesAndDeletesByNameInsideTheDirectory) {
  HANDLE file = Create(L"Brief \u00e4.txt", FILE_CREATE);
  ASSERT_NE(file, nullptr);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  NTSTATUS status = 0;
  EXPECT_EQ(Create(L"Brief \u00e4.txt", FILE_CREATE, &status), nullptr);
  EXPECT_EQ(static_cast<ULONG>(status), 0xC0000035UL);  // the name is taken

  // A name far beyond 260 characters works relative to the directory.
  const std::wstring longName(250, L'x');
  HANDLE sub = nullptr;
  // longName is 250 characters and the file inside it 254, so the nested name alone exceeds 500
  // characters; it is reached only because each open is relative to an already open handle.
  ASSERT_EQ(OpenIn(directory_, longName, FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_CREATE,
                   FILE_DIRECTORY_FILE, sub),
            0);
  HANDLE deep = nullptr;
  EXPECT_EQ(
      OpenIn(sub, longName + L".txt", GENERIC_WRITE, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE, deep),
      0);
  if (deep != nullptr)
    CloseHandle(deep);
  CloseHandle(sub);

  // Renamed within the directory, without replacing, then with (a file that is still open
  // without delete sharing cannot be replaced).
  EXPECT_EQ(RenameTo(file, directory_, L"Neu.txt", false), 0);
  HANDLE other = Create(L"Alt.txt", FILE_CREATE);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(static_cast<ULONG>(RenameTo(other, directory_, L"Neu.txt", false)), 0xC0000035UL);
  EXPECT_NE(RenameTo(other, directory_, L"Neu.txt", true), 0);
  CloseHandle(file);
  // Once file is closed, nothing holds Neu.txt open any longer, so the replacing rename goes
  // through.
  EXPECT_EQ(RenameTo(other, directory_, L"Neu.txt", true), 0) << "replacing a file";
  CloseHandle(other);

  std::vector<ListedEntry> entries = List();
  // Two entries are left: Neu.txt and the long-named directory. Brief ä.txt and Alt.txt no longer
  // exist under those names after the renames.
  ASSERT_EQ(entries.size(), 2u);
  for (const ListedEntry& entry : entries) {
    if (entry.name == L"Neu.txt") {
      // The replacing rename put the empty Alt.txt in place of the file that held "abc", so
      // Neu.txt now has size 0 and not 3.
      EXPECT_EQ(entry.size, 0);
      EXPECT_NE(entry.fileId, 0);
      EXPECT_FALSE(entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
    } else {
      EXPECT_EQ(entry.name, longName);
      EXPECT_TRUE(entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
  }
}

TEST_F(NtFileTest, AReadOnlyFileIsDeletedAndATimeIsKeptTo100Nanoseconds) {
  HANDLE file = Create(L"fest.txt", FILE_CREATE);
  ASSERT_NE(file, nullptr);
  FILE_BASIC_INFORMATION basic = {};
  // LastWriteTime counts 100-nanosecond units. This value ends in 1234567, i.e. 0.1234567 s past a
  // whole second, so a time kept only to whole seconds or to microseconds would read back
  // differently.
  basic.LastWriteTime.QuadPart = 133'000'000'001'234'567LL;  // not a whole second
  basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
  ASSERT_EQ(SetBasic(file, basic), 0);
  CloseHandle(file);
  std::vector<ListedEntry> entries = List();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].lastWrite, 133'000'000'001'234'567LL);
  EXPECT_TRUE(entries[0].attributes & FILE_ATTRIBUTE_READONLY);

  EXPECT_FALSE(DeleteFileW((path_ + L"\\fest.txt").c_str()));  // read-only refuses
  HANDLE doomed = nullptr;
  // The read-only file is opened by name for DELETE. FILE_OPEN_REPARSE_POINT makes the open reach
  // a link itself rather than its target.
  ASSERT_EQ(OpenIn(directory_, L"fest.txt", DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, doomed),
            0);
  // The file is marked and goes once its last handle closes, which the empty listing after
  // CloseHandle shows.
  EXPECT_EQ(MarkForDeletion(doomed), 0);
  CloseHandle(doomed);
  EXPECT_TRUE(List().empty());
}

TEST(NtFileReasonTest, AFailureReadsAsTheHostsOwnText) {
  EXPECT_FALSE(ReasonOf(static_cast<NTSTATUS>(0xC0000022L)).empty());  // access denied
  // ReasonOf must give non-empty text for this status, with no line break anywhere in it.
  EXPECT_EQ(ReasonOf(static_cast<NTSTATUS>(0xC0000022L)).find('\n'), std::string::npos);
}

}  // namespace
