// The file system of a preview: it reads through the one beneath and refuses every write.
#include "platform/read_only_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/path.h"
#include "support/memory_file_system.h"

namespace {

using platform::Directory;
using platform::File;
using platform::FileAttributes;
using platform::FileSystem;
using platform::Result;
using testing_support::MemoryFileSystem;

// Every entry below `directory` with its date and content.
void AddListing(FileSystem& fs, const std::string& directory, std::vector<std::string>& lines) {
  // Recurses depth-first in the order NamesIn gives. Each entry adds one line of path,
  // modification seconds and native attributes, followed either by its content ("?" when it cannot
  // be read) or by the lines of its own entries.
  for (const std::string& name : testing_support::NamesIn(fs, directory)) {
    const std::string path = directory + name;
    platform::FileStatus status;
    // The result is discarded, so an entry whose status fails still adds a line.
    static_cast<void>(fs.StatusOf(path, status));
    lines.push_back(path + " " + std::to_string(status.modifiedSeconds) + " " +
                    std::to_string(status.attributes.native));
    if (status.kind == platform::EntryKind::Directory)
      AddListing(fs, path + platform::kPathSeparator, lines);
    else
      lines.push_back(testing_support::ReadWhole(fs, path).value_or("?"));
  }
}

TEST(ReadOnlyFileSystemTest, RefusesEveryWriteAndReadsThrough) {
  MemoryFileSystem memory;
  const std::string root = MemoryFileSystem::Root() + "ro" + platform::kPathSeparator;
  ASSERT_TRUE(testing_support::WriteWhole(memory, root + "a.txt", "a"));
  ASSERT_TRUE(
      testing_support::WriteWhole(memory, root + "d" + platform::kPathSeparator + "b", "b"));
  std::vector<std::string> before;
  AddListing(memory, root, before);
  // Five lines: a.txt and its content "a", the directory d, then d/b and its content "b".
  ASSERT_EQ(before.size(), 5u);

  // Wraps memory: reads pass through to it, and every write below must be refused with
  // kReadOnlyReason while memory stays exactly as listed in before.
  platform::ReadOnlyFileSystem fs(memory);
  EXPECT_EQ(testing_support::ReadWhole(fs, root + "a.txt"), "a");
  Directory directory = fs.OpenDirectory(root);
  ASSERT_TRUE(directory.IsOpen());
  platform::FileStatus status;
  // Two read handles of a.txt: file is the target of CopyRange and of the writes by handle, and
  // other is the copy's source.
  File file = fs.OpenEntryIn(directory, "a.txt", status);
  ASSERT_TRUE(file.IsOpen());
  File other = fs.OpenEntryIn(directory, "a.txt", status);
  const FileAttributes attributes = FileAttributes::NewFile();

  // Each entry tries one write through fs. Calls that return a file or directory are reduced to
  // their failure reason wrapped in a Result, so every case is checked the same way.
  const std::vector<std::pair<const char*, std::function<Result()>>> writes = {
      {"Open",
       [&] { return Result(fs.Open(root + "a.txt", platform::OpenMode::ReadWrite).Why()); }},
      {"Open to create",
       [&] { return Result(fs.Open(root + "c.txt", platform::OpenMode::Create).Why()); }},
      {"Write", [&] { return fs.Write(file, "x", 1); }},
      {"Truncate", [&] { return fs.Truncate(file, 0); }},
      {"SetAttributes", [&] { return fs.SetAttributes(file, attributes); }},
      {"SetModified", [&] { return fs.SetModified(file, 1, 0); }},
      {"Flush", [&] { return fs.Flush(file); }},
      {"CopyRange",
       [&] {
         int64_t copied = 0;
         return fs.CopyRange(other, file, 1, copied);
       }},
      {"MakeDirectory", [&] { return fs.MakeDirectory(root + "n"); }},
      {"FlushDirectoryOf", [&] { return fs.FlushDirectoryOf(root + "a.txt"); }},
      {"FlushVolume",
       [&] {
         // The volume handle comes from the read-only fs, and the refusal is checked on the flush.
         File volume = fs.OpenVolumeOf(directory);
         return fs.FlushVolume(volume);
       }},
      {"CreateIn", [&] { return Result(fs.CreateIn(directory, "c.txt", attributes).Why()); }},
      {"SetAttributesIn", [&] { return fs.SetAttributesIn(directory, "a.txt", attributes); }},
      {"SetModifiedIn", [&] { return fs.SetModifiedIn(directory, "a.txt", 1, 0); }},
      {"CreateUnnamedIn", [&] { return Result(fs.CreateUnnamedIn(directory, attributes).Why()); }},
      {"LinkUnnamedIn", [&] { return fs.LinkUnnamedIn(file, directory, "c.txt"); }},
      {"RenameIn", [&] { return fs.RenameIn(directory, "a.txt", "c.txt", true); }},
      {"UnlinkIn", [&] { return fs.UnlinkIn(directory, "a.txt"); }},
      {"MakeDirectoryIn", [&] { return fs.MakeDirectoryIn(directory, "n"); }},
      {"RemoveTreeIn", [&] { return fs.RemoveTreeIn(directory, "d", {}); }},
      {"HardLinkBetween", [&] { return fs.HardLinkBetween(directory, "a.txt", directory, "c"); }},
      {"MoveBetween", [&] { return fs.MoveBetween(directory, "a.txt", directory, "c"); }},
      {"MakeLinkIn", [&] { return fs.MakeLinkIn("a.txt", directory, "l"); }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    const Result result = write();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.Why().reason, platform::kReadOnlyReason);
  }
  // Both handles are closed before memory is listed again.
  file.Close();
  other.Close();
  std::vector<std::string> after;
  AddListing(memory, root, after);
  // Equal listings mean that no write reached memory: no date, attribute or content changed, and
  // no entry was added or removed.
  EXPECT_EQ(after, before);
}

}  // namespace
