// The directory scanner: what a listing becomes in a tree, and how failures and stops are marked.
#include <sys/stat.h>

#include <algorithm>

#include "engine_fixture.h"
#include "platform/clock.h"

namespace engine_test {
namespace {

// Looks up a node on this level only, not in its children, by comparing the Slashed form of each
// name, so a directory is found as "sub/" rather than "sub".
const TreeNode* Find(const FileTree& tree, const std::string& name) {
  for (const TreeNode& node : tree.Nodes) {
    if (Slashed(std::string(node.Name)) == name)
      return &node;
  }
  // No node on this level matches; callers that dereference the result right away depend on the
  // entry being there.
  return nullptr;
}

// The names of the nodes, sorted, directories ending in "/" on every host.
std::vector<std::string> Names(const FileTree& tree) {
  std::vector<std::string> names;
  for (const TreeNode& node : tree.Nodes)
    names.push_back(Slashed(std::string(node.Name)));
  // Sorting keeps the comparisons independent of the order in which the scan stored the nodes.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NodeNameTest, KeepsEveryLengthThroughCopiesAndMoves) {
  // The lengths run from empty, through a few neighbouring short ones, up to 5000, so short and
  // long names both go through every copy, assignment and move below.
  for (size_t length : {0, 1, 22, 23, 24, 255, 5000}) {
    SCOPED_TRACE(length);
    std::string text;
    for (size_t i = 0; i < length; ++i)
      text += static_cast<char>('a' + i % 26);
    NodeName name(text);
    EXPECT_EQ(name.view(), text);
    NodeName copy(name);
    NodeName assigned;
    assigned = copy;
    NodeName moved(std::move(copy));
    // The test requires a moved-from NodeName to be empty, not just valid.
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved, name);
    EXPECT_EQ(assigned, name);
    // Self-assignment must leave the text intact; the next lines read it, so damage shows up
    // there.
    assigned = assigned;  // to itself
    // For the empty text cut stays 0, because substr(1) on an empty view would throw.
    const size_t cut = length > 0 ? 1 : 0;
    // The assigned value is a view into the name's own text; for length 22 the name becomes the 21
    // letters from "b" on.
    assigned = assigned.view().substr(cut);  // from its own text
    EXPECT_EQ(assigned.view(), text.substr(cut));
    moved = std::move(assigned);
    // The size checks the last move, for example 5000 gives 4999 and 0 gives 0.
    EXPECT_EQ(moved.size(), length - cut);
  }
}

// A list keeps its nodes, names and sublists through growth, moves and shrinking (under the
// address sanitizer, also without leaking or freeing twice).
TEST(NodeListTest, KeepsNodesThroughGrowthMovesAndResizing) {
  const std::string longName(40, 'n');  // kept on the heap
  FileTree tree;
  for (int i = 0; i < 100; ++i) {
    // Every node is a directory with one child, so moves must carry the sublists as well as names
    // and sizes.
    TreeNode& node = tree.Nodes.emplace_back();
    node.Name = longName + std::to_string(i);
    node.Size = i;
    node.Kind = NodeKind::Directory;
    node.Children.Nodes.emplace_back().Name = "inner" + std::to_string(i);
  }
  FileTree other;
  // Taking element 7 out leaves its slot in place, so the later move of the whole list must still
  // carry all 100 slots.
  other.Nodes.push_back(std::move(tree.Nodes[7]));
  FileTree moved;
  moved.Nodes = std::move(tree.Nodes);
  EXPECT_TRUE(tree.Nodes.empty());
  ASSERT_EQ(moved.Nodes.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    const TreeNode& node = moved.Nodes[static_cast<size_t>(i)];
    if (i == 7) {
      EXPECT_TRUE(node.Name.empty());  // moved on, whole
      continue;
    }
    EXPECT_EQ(node.Name, longName + std::to_string(i));
    EXPECT_EQ(node.Size, i);
    ASSERT_EQ(node.Children.Nodes.size(), 1u);
    EXPECT_EQ(node.Children.Nodes[0].Name, "inner" + std::to_string(i));
  }
  EXPECT_EQ(other.Nodes[0].Name, longName + "7");
  EXPECT_EQ(other.Nodes[0].Children.Nodes[0].Name, "inner7");

  // Shrinking to 3 and growing to 5 keeps index 2 but gives indices 3 and 4 fresh default nodes,
  // not the old ones.
  moved.Nodes.resize(3);
  moved.Nodes.resize(5);
  EXPECT_EQ(moved.Nodes[2].Name, longName + "2");
  EXPECT_TRUE(moved.Nodes[4].Name.empty());
  EXPECT_TRUE(moved.Nodes[4].Children.Nodes.empty());
  // CountNodes counts every level: 5 top nodes plus one child for each of the 3 survivors makes 8.
  EXPECT_EQ(CountNodes(moved), 5 + 3);
  ClearTree(moved);
  EXPECT_EQ(CountNodes(moved), 0);
}

class ScanTest : public EngineTest {
 protected:
  ScanTest() : EngineTest(Backing::Memory) {}
};

// On the disk: named pipes and sparse files are the host's own.
using HostScanTest = EngineTest;

// Links and named pipes made as on POSIX (Wine cannot show Windows links faithfully).
#ifndef _WIN32
TEST_F(HostScanTest, TakesInEveryKindOfEntryWithoutFollowingLinks) {
  WriteFile(Src("a.txt"), "hello");
  SetModifiedTime(Src("a.txt"), 1'000'000'000, 700'000'000);
  WriteFile(Src(".hidden"), "");
  WriteFile(Src("sub/inner.bin"), "12345678");
  std::filesystem::create_directories(Src("empty"));
  WriteFile(temp / "elsewhere/secret", "x");
  // The link leads outside the source, and its child list is checked to stay empty, so nothing in
  // the other folder is ever taken in.
  std::filesystem::create_directory_symlink(temp / "elsewhere", Src("outside"));
  std::filesystem::create_symlink("a.txt", Src("ln"));
  // The POSIX mkfifo returns 0 on success.
  ASSERT_EQ(mkfifo(Src("pipe").c_str(), 0644), 0);

  ScanTrees(job);
  FileTree& tree = SourceTree;

  // A fifo is not mirrored: the source leaves it out.
  EXPECT_EQ(Names(tree),
            (std::vector<std::string>{".hidden", "a.txt", "empty/", "ln", "outside", "sub/"}));
  EXPECT_FALSE(tree.ListingFailed);
  for (const TreeNode& node : tree.Nodes)
    EXPECT_EQ(node.Action, NodeAction::New) << node.Name;
  const TreeNode* file = Find(tree, "a.txt");
  EXPECT_EQ(file->Kind, NodeKind::File);
  EXPECT_EQ(file->Size, 5);
  // The scan keeps whole seconds in local time and drops the 0.7 s; at an offset of +3600 the
  // expected date is 1'000'003'600.
  EXPECT_EQ(file->Date, 1'000'000'000 + platform::CurrentUtcOffsetSeconds());
  const TreeNode* sub = Find(tree, "sub/");
  EXPECT_EQ(sub->Kind, NodeKind::Directory);
  EXPECT_EQ(sub->Size, 0);
  // Directories carry neither a size nor a date; both stay 0.
  EXPECT_EQ(sub->Date, 0);
  ASSERT_EQ(sub->Children.Nodes.size(), 1u);
  EXPECT_EQ(sub->Children.Nodes[0].Name, "inner.bin");
  EXPECT_EQ(sub->Children.Nodes[0].Size, 8);
  EXPECT_TRUE(Find(tree, "empty/")->Children.Nodes.empty());
  // Links, also to directories, are entries of their own and are never descended into.
  EXPECT_EQ(Find(tree, "ln")->Kind, NodeKind::Link);
  EXPECT_EQ(Find(tree, "outside")->Kind, NodeKind::Link);
  EXPECT_TRUE(Find(tree, "outside")->Children.Nodes.empty());

  // The destination side keeps the fifo, as an entry to delete like a file.
  Job reversed = job;
  reversed.Source = temp / "other";
  std::filesystem::create_directories(reversed.Source);
  reversed.Destination = job.Source;
  reversed.Report.clear();
  ScanTrees(reversed);
  FileTree& destinationSide = DestinationTree;
  ASSERT_NE(Find(destinationSide, "pipe"), nullptr);
  EXPECT_EQ(Find(destinationSide, "pipe")->Kind, NodeKind::Other);
  // It is marked Delete because the empty source has no counterpart for it.
  EXPECT_EQ(Find(destinationSide, "pipe")->Action, NodeAction::Delete);
}
#endif

// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(ScanTest, TemporaryFilesAreNeverTakenInAndLeftoversAreRemovedFromTheDestination) {
  std::string leftover = std::string(kTemporaryPrefix) + "0123456789abcdef";
  WriteFile(Src(leftover), "half a copy");
  WriteFile(Src("keep.txt"), "k");
  WriteFile(Dst(leftover), "half a copy");
  WriteFile(Dst("deep/" + leftover), "half a copy");
  MakeLink("target", Dst("deep/" + leftover + "l"));
  WriteFile(Dst("deep/keep.txt"), "k");

  // Scanning alone removes the destination's leftovers, the prefixed files at both depths and the
  // prefixed link; NamesIn below checks the volume itself, not just the tree.
  ScanTrees(job);
  FileTree& sourceTree = SourceTree;
  FileTree& destinationTree = DestinationTree;

  EXPECT_EQ(Names(sourceTree), std::vector<std::string>{"keep.txt"});
  EXPECT_TRUE(Exists(Src(leftover))) << "the source is never written";
  EXPECT_EQ(Names(destinationTree), std::vector<std::string>{"deep/"});
  EXPECT_EQ(Names(Find(destinationTree, "deep/")->Children), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"deep"});
  EXPECT_EQ(NamesIn(Dst("deep")), std::vector<std::string>{"keep.txt"});
}
#endif

TEST_F(ScanTest, NonRecursiveScanReadsOnlyTheFirstLevel) {
  WriteFile(Src("dir/inner/file"), "x");
  WriteFile(Src("top"), "x");
  FaultFileSystem fs(Files());
  std::atomic<int> listings{0};
  fs.onList = [&](const std::string& path) {
    // Only listings under the source are counted, so a count of 1 means only the base was listed.
    listings += path.starts_with(job.Source) ? 1 : 0;
    return true;
  };
  ScopedFileSystem installed(fs);

  job.Recursive = 0;
  ScanTrees(job);
  FileTree& tree = SourceTree;

  EXPECT_EQ(Names(tree), (std::vector<std::string>{"dir/", "top"}));
  EXPECT_TRUE(Find(tree, "dir/")->Children.Nodes.empty());
  // Not reading a level is not a failure, so ListingFailed stays false.
  EXPECT_FALSE(Find(tree, "dir/")->Children.ListingFailed);
  EXPECT_EQ(listings.load(), 1);
}

TEST_F(ScanTest, FailedListingsAreReportedAndMarked) {
  WriteFile(Src("locked/never-seen"), "x");
  WriteFile(Src("broken/one"), "x");
  WriteFile(Src("broken/two"), "x");
  WriteFile(Src("broken/three"), "x");
  WriteFile(Src("fine/seen"), "x");
  FaultFileSystem fs(Files());
  // Refusing the listing makes locked/ fail before it yields any entry.
  fs.onList = [&](const std::string& path) { return path != Src("locked/"); };
  fs.breakListingOf = Src("broken/");
  // The listing of broken/ yields one entry and then fails; the tree keeps that one entry, as the
  // size check below shows.
  fs.breakAfter = 1;
  ScopedFileSystem installed(fs);

  // The run state is set up and the report opened before the scan, so that the READ DIR ERROR
  // lines are written; it is closed before being read.
  Run(job);
  OpenReport(job.Report, job.Source, job.Destination);
  ::ScanTrees(Run());
  FileTree& tree = Run().sourceTree;
  CloseReport();

  std::vector<std::string> entries = ReportEntries(report);
  // Sorting keeps the check independent of which failure was reported first.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "READ DIR ERROR Verzeichnis '" + Slashed(Src("broken/")) +
                             "' konnte nicht eingelesen werden. Wird übersprungen.",
                         "READ DIR ERROR Verzeichnis '" + Slashed(Src("locked/")) +
                             "' konnte nicht eingelesen werden. Wird übersprungen.",
                     }));
  // The scan goes on with the other entries; the failed lists are marked, not just empty.
  EXPECT_EQ(Names(tree), (std::vector<std::string>{"broken/", "fine/", "locked/"}));
  EXPECT_FALSE(tree.ListingFailed);
  EXPECT_TRUE(Find(tree, "locked/")->Children.ListingFailed);
  EXPECT_TRUE(Find(tree, "locked/")->Children.Nodes.empty());
  EXPECT_TRUE(Find(tree, "broken/")->Children.ListingFailed);
  EXPECT_EQ(Find(tree, "broken/")->Children.Nodes.size(), 1u);
  EXPECT_FALSE(Find(tree, "fine/")->Children.ListingFailed);
  EXPECT_EQ(Names(Find(tree, "fine/")->Children), std::vector<std::string>{"seen"});
}

TEST_F(ScanTest, UnreadableBaseGivesAnEmptyMarkedTree) {
  WriteFile(Src("file"), "x");
  FaultFileSystem fs(Files());
  // Every listing under the source fails, the base included, while the destination is still read.
  fs.onList = [&](const std::string& path) { return !path.starts_with(job.Source); };
  ScopedFileSystem installed(fs);

  Run(job);
  OpenReport(job.Report, job.Source, job.Destination);
  ::ScanTrees(Run());
  FileTree& tree = Run().sourceTree;
  CloseReport();

  // An empty list with ListingFailed set is what tells an unreadable base apart from an empty
  // directory.
  EXPECT_TRUE(tree.Nodes.empty());
  EXPECT_TRUE(tree.ListingFailed);
  EXPECT_EQ(ReportEntries(report),
            std::vector<std::string>{"READ DIR ERROR Verzeichnis '" + Slashed(job.Source) +
                                     "' konnte nicht eingelesen werden. Wird übersprungen."});
}

TEST_F(ScanTest, StopEndsEveryLevelAfterTheEntryAtHand) {
  for (int i = 0; i < 5; ++i)
    WriteFile(Src("only/f" + std::to_string(i)), "x");
  FaultFileSystem fs(Files());
  fs.onList = [&](const std::string& path) {
    // The cancel arrives while only/ is being listed; the listing still succeeds, but the scan
    // keeps just the entry at hand, so one of the five files stays.
    if (path == Src("only/"))
      RunStateWord().store(CancelRequested);
    return true;
  };
  ScopedFileSystem installed(fs);

  ScanTrees(job);
  FileTree& tree = SourceTree;

  ASSERT_EQ(tree.Nodes.size(), 1u);
  EXPECT_EQ(tree.Nodes[0].Children.Nodes.size(), 1u);
}

TEST_F(HostScanTest, FileBeyondFourGibibytesKeepsItsFullSize) {
  WriteFile(Src("huge"), "");
  // resize_file makes a sparse file of 5368709123 bytes without writing data; a size cut to 32
  // bits would read as 1073741827.
  std::filesystem::resize_file(Src("huge"), (int64_t{5} << 30) + 3);  // sparse

  ScanTrees(job);
  FileTree& tree = SourceTree;

  ASSERT_EQ(tree.Nodes.size(), 1u);
  EXPECT_EQ(tree.Nodes[0].Size, (int64_t{5} << 30) + 3);
}

TEST_F(ScanTest, ScanTreesReadsBothSidesWithTheJobsActions) {
  WriteFile(Src("s/file"), "x");
  WriteFile(Dst("d/file"), "x");
  for (int append : {0, 1}) {
    job.Append = append;
    // Both trees are scanned again for each Append value.
    ScanJob();
    EXPECT_EQ(Names(SourceTree), std::vector<std::string>{"s/"});
    EXPECT_EQ(SourceTree.Nodes[0].Action, NodeAction::New);
    EXPECT_EQ(SourceTree.Nodes[0].Children.Nodes[0].Action, NodeAction::New);
    // With Append the destination's extra entries are left alone (None); without it they and their
    // children are marked Delete.
    NodeAction expected = append ? NodeAction::None : NodeAction::Delete;
    EXPECT_EQ(Names(DestinationTree), std::vector<std::string>{"d/"});
    EXPECT_EQ(DestinationTree.Nodes[0].Action, expected);
    EXPECT_EQ(DestinationTree.Nodes[0].Children.Nodes[0].Action, expected);
  }
}

TEST_F(ScanTest, ScanThreadThatCannotStartMarksItsSide) {
  WriteFile(Src("file"), "x");
  WriteFile(Dst("file"), "x");
  // Making thread starts fail means neither side can be scanned.
  platform::SetThreadStartFailure(true);

  OpenReport(job.Report, job.Source, job.Destination);
  // ScanTrees reports the failure by returning false, marks both trees as failed and writes one
  // entry per base, the source first, since this list is not sorted.
  EXPECT_FALSE(ScanTrees(job));
  CloseReport();

  EXPECT_TRUE(SourceTree.ListingFailed);
  EXPECT_TRUE(DestinationTree.ListingFailed);
  EXPECT_EQ(ReportEntries(report), (std::vector<std::string>{
                                       "READ DIR ERROR Verzeichnis '" + Slashed(job.Source) +
                                           "' konnte nicht eingelesen werden. Wird übersprungen.",
                                       "READ DIR ERROR Verzeichnis '" + Slashed(job.Destination) +
                                           "' konnte nicht eingelesen werden. Wird übersprungen.",
                                   }));
}

}  // namespace
}  // namespace engine_test
