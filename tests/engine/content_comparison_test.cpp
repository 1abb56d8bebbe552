// The exact content comparison: where it finds a difference, how far it reads, and which side a
// failed read is blamed on. The files lie in the in-memory file system.
#include "engine/content_comparison.h"

#include "engine_fixture.h"
#include "support/memory_file_system.h"

namespace engine_test {
namespace {

class ContentTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const {
    return testing_support::MemoryFileSystem::Root() + name;
  }
  void Write(const std::string& name, const std::string& content) {
    ASSERT_TRUE(testing_support::WriteWhole(memory, Path(name), content));
  }
  // Compares the files a and b, in blocks of `block` bytes.
  ContentResult Compare(const std::string& a, const std::string& b, size_t block) {
    platform::File first = platform::Fs().Open(Path(a), platform::OpenMode::Read);
    platform::File second = platform::Fs().Open(Path(b), platform::OpenMode::Read);
    EXPECT_TRUE(first.IsOpen() && second.IsOpen());
    return CompareContents(platform::Fs(), first, second, block);
  }

  testing_support::MemoryFileSystem memory;
};

TEST_F(ContentTest, FindsTheFirstDifferenceAndReadsNoFurther) {
  constexpr size_t kBlock = 4096;
  const std::string base(10 * kBlock + 123, 'x');  // ten whole blocks and a short one
  auto changedAt = [&](size_t at) {
    std::string changed = base;
    changed[at] = 'y';
    return changed;
  };
  struct Case {
    const char* name;
    std::string first, second;
    ContentResult expected;
    int reads;  // Read calls on both files together; the end takes one more each
  };
  const std::vector<Case> cases = {
      {"first-byte", base, changedAt(0), ContentResult::Different, 2},
      {"middle", base, changedAt(5 * kBlock + 7), ContentResult::Different, 12},
      {"last-byte", base, changedAt(base.size() - 1), ContentResult::Different, 24},
      // Equal files are read to the end on both sides: the short block and the end.
      {"equal", base, base, ContentResult::Equal, 24},
      {"equal-whole-blocks", std::string(2 * kBlock, 'z'), std::string(2 * kBlock, 'z'),
       ContentResult::Equal, 6},
      {"empty", "", "", ContentResult::Equal, 2},
      // A file that grew or shrank since it was listed.
      {"first-longer", base + "!", base, ContentResult::Different, 24},
      {"second-longer", base, base + "!", ContentResult::Different, 24},
      {"second-empty", "a", "", ContentResult::Different, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(std::string(c.name) + ".1", c.first);
    Write(std::string(c.name) + ".2", c.second);
    FaultFileSystem fs(memory);
    int reads = 0;
    fs.onRead = [&](int) {
      ++reads;
      return true;
    };
    ScopedFileSystem installed(fs);
    EXPECT_EQ(Compare(std::string(c.name) + ".1", std::string(c.name) + ".2", kBlock), c.expected);
    EXPECT_EQ(reads, c.reads);
  }
}

TEST_F(ContentTest, AFailedReadNamesItsSide) {
  constexpr size_t kBlock = 4096;
  const std::string content(3 * kBlock, 'q');
  Write("a", content);
  Write("b", content);
  // Reads alternate between the files, the first file's first: odd calls read it, even the
  // second. A failure in a later block counts as much as one at the start.
  struct Case {
    int failingCall;
    ContentResult expected;
  };
  for (const Case& c : std::vector<Case>{{1, ContentResult::SourceFailed},
                                         {2, ContentResult::DestinationFailed},
                                         {5, ContentResult::SourceFailed},
                                         {6, ContentResult::DestinationFailed}}) {
    SCOPED_TRACE(c.failingCall);
    FaultFileSystem fs(memory);
    fs.onRead = [&](int call) { return call != c.failingCall; };
    ScopedFileSystem installed(fs);
    EXPECT_EQ(Compare("a", "b", kBlock), c.expected);
  }
}

TEST_F(ContentTest, TheDefaultBlockComparesLargeFiles) {
  std::string content(kContentBlock + kContentBlock / 2, 'm');
  Write("a", content);
  content[kContentBlock + 1] = 'n';
  Write("b", content);
  Write("c", std::string(kContentBlock + kContentBlock / 2, 'm'));
  ScopedFileSystem installed(memory);
  platform::File a = platform::Fs().Open(Path("a"), platform::OpenMode::Read);
  platform::File b = platform::Fs().Open(Path("b"), platform::OpenMode::Read);
  EXPECT_EQ(CompareContents(platform::Fs(), a, b), ContentResult::Different);
  a = platform::Fs().Open(Path("a"), platform::OpenMode::Read);
  platform::File c = platform::Fs().Open(Path("c"), platform::OpenMode::Read);
  EXPECT_EQ(CompareContents(platform::Fs(), a, c), ContentResult::Equal);
}

}  // namespace
}  // namespace engine_test
