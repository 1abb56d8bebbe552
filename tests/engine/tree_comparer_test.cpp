// The tree comparison: partners, the actions it decides, when files are read, and what it keeps.
#include "engine/tree_comparer.h"

#include <algorithm>
#include <set>

#include "engine/content_comparison.h"
#include "engine_fixture.h"
#include "platform/clock.h"

namespace engine_test {
namespace {

const TreeNode& Node(const FileTree& tree, const std::string& name, NodeKind kind) {
  for (const TreeNode& node : tree.Nodes) {
    if (Slashed(std::string(node.Name)) == name && node.Kind == kind)
      return node;
  }
  static const TreeNode missing;
  ADD_FAILURE() << "no node " << name;
  return missing;
}

std::vector<std::string> NamesInOrder(const FileTree& tree) {
  std::vector<std::string> names;
  for (const TreeNode& node : tree.Nodes)
    names.push_back(Slashed(std::string(node.Name)));
  return names;
}

// Every node of the tree whose action is Delete, by relative path.
void CollectDeletes(const FileTree& tree, const std::string& path, std::vector<std::string>& out) {
  for (const TreeNode& node : tree.Nodes) {
    if (node.Action == NodeAction::Delete)
      out.push_back(path + Slashed(std::string(node.Name)));
    CollectDeletes(node.Children, path + Slashed(std::string(node.Name)), out);
  }
}

std::vector<std::string> Deletes(const FileTree& tree) {
  std::vector<std::string> out;
  CollectDeletes(tree, "", out);
  std::sort(out.begin(), out.end());
  return out;
}

class CompareTest : public EngineTest {
 protected:
  CompareTest() : EngineTest(Backing::Memory) {}

  void Compare() {
    ScanJob();
    CompareTrees(SourceTree, DestinationTree);
  }
};

TEST_F(CompareTest, FilePairsAreReadOnlyWhenSizeMatchesAndDateDiffers) {
  struct Case {
    std::string name, sourceContent, destinationContent;
    int64_t sourceTime, destinationTime;
    NodeAction expected;
    bool read;
  };
  const int64_t t1 = 1'500'000'000, t2 = 1'600'000'000;
  const std::vector<Case> cases = {
      {"same", "abc", "abc", t1, t1, NodeAction::None, false},
      // Size and date decide alone: content is not looked at.
      {"same-size-and-date", "abc", "xyz", t1, t1, NodeAction::None, false},
      {"other-size", "abcd", "abc", t1, t2, NodeAction::Modified, false},
      {"touched", "abc", "abc", t1, t2, NodeAction::None, true},
      {"changed", "abc", "xyz", t1, t2, NodeAction::Modified, true},
      // Different content with the same CRC-32 (0xDE7A3F03): only the bytes themselves tell.
      {"crc32-twin", "Brief", "\x03t\x18\xbeg", t1, t2, NodeAction::Modified, true},
  };
  for (const Case& c : cases) {
    WriteFile(Src(c.name), c.sourceContent);
    WriteFile(Dst(c.name), c.destinationContent);
    SetModifiedTime(Src(c.name), c.sourceTime, 250'000'000);
    SetModifiedTime(Dst(c.name), c.destinationTime, 250'000'000);
  }
  FaultFileSystem fs(Files());
  std::mutex mutex;
  std::multiset<std::string> opened;
  fs.onOpenEntry = [&](const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    opened.insert(path);
    return true;
  };
  ScopedFileSystem installed(fs);

  Compare();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Node(DestinationTree, c.name, NodeKind::File).Action, c.expected);
    EXPECT_EQ(opened.count(Src(c.name)), c.read ? 1u : 0u);
    EXPECT_EQ(opened.count(Dst(c.name)), c.read ? 1u : 0u);
  }
  // Equal content with another date: the destination gets the source's date, to the second.
  EXPECT_EQ(StatusOf(Dst("touched")).modifiedSeconds, t1);
  EXPECT_EQ(StatusOf(Dst("changed")).modifiedSeconds, t2);
  EXPECT_TRUE(SourceTree.Nodes.empty());

  // The next run finds the stamped pair equal without opening it.
  opened.clear();
  Compare();
  EXPECT_EQ(Node(DestinationTree, "touched", NodeKind::File).Action, NodeAction::None);
  EXPECT_EQ(opened.count(Dst("touched")), 0u);
}

// A destination with coarse times (the FAT family): dates a 2-second step or a daylight-saving
// hour apart count as the same, so neither file is read; beyond that the content decides as
// anywhere. Such a destination keeps no permission bits: none are set.
TEST_F(CompareTest, CoarseTimeDestinationToleratesItsStepsAndTheHourShift) {
  struct Case {
    std::string name, destinationContent;
    int64_t apart;  // destination minus source, seconds
    NodeAction expected;
    bool read;
  };
  const int64_t t = 1'500'000'001;
  const std::vector<Case> cases = {
      {"odd-second", "abc", -1, NodeAction::None, false},
      {"rounded-up", "abc", 2, NodeAction::None, false},
      {"summer-time", "abc", 3600, NodeAction::None, false},
      {"winter-time", "abc", -3600 - 1, NodeAction::None, false},
      // Within the tolerance a same-size change is not seen: the price of the rule.
      {"changed-within-step", "xyz", 2, NodeAction::None, false},
      {"changed", "xyz", 3, NodeAction::Modified, true},
      {"changed-two-hours", "xyz", 7200, NodeAction::Modified, true},
      {"touched", "abc", -10, NodeAction::None, true},
  };
  for (const Case& c : cases) {
    WriteFile(Src(c.name), "abc");
    WriteFile(Dst(c.name), c.destinationContent);
    SetMode(Src(c.name), 0644);
    SetMode(Dst(c.name), 0700);
    SetModifiedTime(Src(c.name), t);
    SetModifiedTime(Dst(c.name), t + c.apart);
  }
  timeRule = platform::TimeRule::Coarse;
  FaultFileSystem fs(Files());
  std::mutex mutex;
  std::multiset<std::string> opened;
  fs.onOpenEntry = [&](const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    opened.insert(path);
    return true;
  };
  std::atomic<int> chmods{0};
  fs.onSetAttributes = [&](const std::string&) {
    ++chmods;
    return true;
  };
  ScopedFileSystem installed(fs);

  Compare();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Node(DestinationTree, c.name, NodeKind::File).Action, c.expected);
    EXPECT_EQ(opened.count(Dst(c.name)), c.read ? 1u : 0u);
  }
  EXPECT_EQ(StatusOf(Dst("touched")).modifiedSeconds, t);
  EXPECT_EQ(chmods.load(), 0);
}

// Metadata that the comparison brings up to date on a destination file without copying it and
// without an entry: permission bits of a pair equal in size and date (or found equal in content),
// and the source's full modification time after an equal-content comparison. A pair whose dates
// agree to the nanosecond is equal.
// Permission bits are a POSIX matter.
#ifndef _WIN32
TEST_F(CompareTest, MetadataOfEqualFilesCatchesUpWithoutACopy) {
  struct Case {
    const char* name;
    std::string sourceContent, destinationContent;
    mode_t sourceMode, destinationMode;
    int64_t sourceSeconds;
    long sourceNanoseconds;
    int64_t destinationSeconds;
    bool chmodFails;
    int chmodCalls;
    mode_t expectedMode;
    int64_t expectedSeconds;
    long expectedNanoseconds;
    NodeAction expectedAction;
  };
  const int64_t t = 1'400'000'000;
  for (const Case& c : std::vector<Case>{
           {"made private in the source", "same", "same", 0600, 0644, t, 0, t, false, 1, 0600, t, 0,
            NodeAction::None},
           {"equal bits: no chmod", "same", "same", 0640, 0640, t, 0, t, false, 0, 0640, t, 0,
            NodeAction::None},
           {"a host that cannot keep them is left alone", "same", "same", 0600, 0644, t, 0, t, true,
            1, 0644, t, 0, NodeAction::None},
           {"copy whose bits were never set", "same", "same", 0755, 0600, t, 0, t, false, 1, 0755,
            t, 0, NodeAction::None},
           {"date stamp keeps the nanoseconds", "same", "same", 0644, 0644, t, 123'456'789, t - 60,
            false, 0, 0644, t, 123'456'789, NodeAction::None},
           {"date stamp and bits together", "same", "same", 0600, 0644, t, 5, t + 1, false, 1, 0600,
            t, 5, NodeAction::None},
           {"different content is copied, not fixed", "newer", "older", 0600, 0644, t, 5, t + 1,
            false, 0, 0644, t + 1, 0, NodeAction::Modified},
       }) {
    SCOPED_TRACE(c.name);
    RemoveAll(source);
    RemoveAll(destination);
    WriteFile(Src("f"), c.sourceContent);
    WriteFile(Dst("f"), c.destinationContent);
    ASSERT_TRUE(SetMode(Src("f"), c.sourceMode));
    ASSERT_TRUE(SetMode(Dst("f"), c.destinationMode));
    SetModifiedTime(Src("f"), c.sourceSeconds, c.sourceNanoseconds);
    SetModifiedTime(Dst("f"), c.destinationSeconds);
    // A directory and a link with other bits on the two sides are left as they are here (the
    // synchronizer catches up a directory's).
    MakeDirectories(Src("dir"));
    MakeDirectories(Dst("dir"));
    ASSERT_TRUE(SetMode(Src("dir"), 0700));
    MakeLink("f", Src("link"));
    MakeLink("f", Dst("link"));
    std::atomic<int> chmods{0};
    FaultFileSystem hooked(Files());
    hooked.onSetAttributes = [&](const std::string&) {
      ++chmods;
      return !c.chmodFails;
    };
    ScopedFileSystem installed(hooked);

    Compare();

    EXPECT_EQ(Node(DestinationTree, "f", NodeKind::File).Action, c.expectedAction);
    EXPECT_EQ(chmods.load(), c.chmodCalls);
    const platform::FileStatus st = StatusOf(Dst("f"));
    EXPECT_EQ(ModeOf(Dst("f")), c.expectedMode);
    EXPECT_EQ(st.modifiedSeconds, c.expectedSeconds);
    EXPECT_EQ(st.modifiedNanoseconds, c.expectedNanoseconds);
    EXPECT_EQ(ModeOf(Dst("dir")), 0755u);
  }
}
#endif

TEST_F(CompareTest, PairThatCannotBeReadCountsAsDifferent) {
  const std::string content(2 * kContentBlock + 1, 'c');  // more than one read block
  WriteFile(Src("pair"), content);
  WriteFile(Dst("pair"), content);
  SetModifiedTime(Src("pair"), 1'500'000'000);
  struct Case {
    const char* name;
    bool sourceOpens, destinationOpens;
    int failingRead;  // the number of the Read call that fails; 0: none
  };
  // Both files are read block by block in turn, the source's first.
  for (const Case& c :
       {Case{"source unreadable", false, true, 0}, Case{"destination unreadable", true, false, 0},
        Case{"neither readable", false, false, 0}, Case{"source read fails", true, true, 1},
        Case{"destination read fails", true, true, 2},
        Case{"source read breaks off", true, true, 3},
        Case{"destination read breaks off", true, true, 4}}) {
    SCOPED_TRACE(c.name);
    SetModifiedTime(Dst("pair"), 1'600'000'000);
    FaultFileSystem fs(Files());
    fs.onOpenEntry = [&](const std::string& path) {
      return path == Src("pair") ? c.sourceOpens : c.destinationOpens;
    };
    if (c.failingRead != 0)
      fs.onRead = [&](int call) { return call != c.failingRead; };
    ScopedFileSystem installed(fs);

    Compare();

    EXPECT_EQ(Node(DestinationTree, "pair", NodeKind::File).Action, NodeAction::Modified);
    EXPECT_EQ(StatusOf(Dst("pair")).modifiedSeconds, 1'600'000'000) << "not stamped";
  }
}

TEST_F(CompareTest, PartnersNeedKindAndExactNameAndUnmatchedSourceNodesComeLastInSourceOrder) {
  // Enough entries for the partner index of longer lists, with pairs that must not match.
  for (int i = 0; i < 30; ++i) {
    if (i % 3 != 0)
      WriteFile(Src("file" + std::to_string(i)), "x");
    if (i % 3 != 1)
      WriteFile(Dst("file" + std::to_string(i)), "x");
  }
  WriteFile(Src("Readme"), "new");
  WriteFile(Dst("README"), "old");
  WriteFile(Src("Data/inner"), "x");
  WriteFile(Dst("data/inner"), "x");
  WriteFile(Src("x"), "file in the source");
  WriteFile(Dst("x/inner"), "directory in the destination");
  WriteFile(Src("y/inner"), "directory in the source");
  WriteFile(Dst("y"), "file in the destination");
  WriteFile(Src("both/inner"), "x");
  WriteFile(Dst("both/inner"), "x");
  WriteFile(Dst("both/extra"), "x");

  ScanJob();
  const std::vector<std::string> destinationOrder = NamesInOrder(DestinationTree);
  const std::vector<std::string> sourceOrder = NamesInOrder(SourceTree);
  const std::set<std::string> destinationNames(destinationOrder.begin(), destinationOrder.end());
  const std::set<std::string> sourceNames(sourceOrder.begin(), sourceOrder.end());
  std::vector<std::string> expectedOrder = destinationOrder;
  for (const std::string& name : sourceOrder) {
    if (!destinationNames.count(name))
      expectedOrder.push_back(name);
  }
  CompareTrees(SourceTree, DestinationTree);

  EXPECT_EQ(NamesInOrder(DestinationTree), expectedOrder);
  for (size_t i = 0; i < DestinationTree.Nodes.size(); ++i) {
    const TreeNode& node = DestinationTree.Nodes[i];
    SCOPED_TRACE(node.Name);
    if (i >= destinationOrder.size())
      EXPECT_EQ(node.Action, NodeAction::New);
    else if (sourceNames.count(Slashed(std::string(node.Name))))
      EXPECT_EQ(node.Action, NodeAction::None);
    else
      EXPECT_EQ(node.Action, NodeAction::Delete);
  }
  EXPECT_EQ(Node(DestinationTree, "README", NodeKind::File).Action, NodeAction::Delete);
  EXPECT_EQ(Node(DestinationTree, "Readme", NodeKind::File).Action, NodeAction::New);
  EXPECT_EQ(Node(DestinationTree, "x/", NodeKind::Directory).Action, NodeAction::Delete);
  EXPECT_EQ(Node(DestinationTree, "x", NodeKind::File).Action, NodeAction::New);
  const TreeNode& newDirectory = Node(DestinationTree, "y/", NodeKind::Directory);
  EXPECT_EQ(newDirectory.Action, NodeAction::New);
  ASSERT_EQ(newDirectory.Children.Nodes.size(), 1u);
  EXPECT_EQ(newDirectory.Children.Nodes[0].Action, NodeAction::New);
  const TreeNode& both = Node(DestinationTree, "both/", NodeKind::Directory);
  EXPECT_EQ(both.Action, NodeAction::None);
  EXPECT_EQ(Node(both.Children, "inner", NodeKind::File).Action, NodeAction::None);
  EXPECT_EQ(Node(both.Children, "extra", NodeKind::File).Action, NodeAction::Delete);
  EXPECT_TRUE(SourceTree.Nodes.empty());
}

// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(CompareTest, LinksAreComparedByTheirTargetAndNeverMatchADirectory) {
  MakeLink("target-a", Src("same"));
  MakeLink("target-a", Dst("same"));
  MakeLink("target-a", Src("moved"));
  MakeLink("target-b", Dst("moved"));
  WriteFile(Src("dir/file"), "x");
  WriteFile(temp / "elsewhere/file", "x");
  MakeLink(temp / "elsewhere", Dst("dir"));

  Compare();

  EXPECT_EQ(Node(DestinationTree, "same", NodeKind::Link).Action, NodeAction::None);
  EXPECT_EQ(Node(DestinationTree, "moved", NodeKind::Link).Action, NodeAction::Modified);
  EXPECT_EQ(Node(DestinationTree, "dir", NodeKind::Link).Action, NodeAction::Delete);
  EXPECT_EQ(Node(DestinationTree, "dir/", NodeKind::Directory).Action, NodeAction::New);
}
#endif

TEST_F(CompareTest, AdditiveJobKeepsWhatHasNoPartner) {
  job.Append = 1;
  WriteFile(Src("shared"), "new content");
  WriteFile(Dst("shared"), "old");
  WriteFile(Dst("only-here/file"), "x");

  Compare();

  EXPECT_EQ(Node(DestinationTree, "shared", NodeKind::File).Action, NodeAction::Modified);
  EXPECT_EQ(Node(DestinationTree, "only-here/", NodeKind::Directory).Action, NodeAction::None);
  EXPECT_TRUE(Deletes(DestinationTree).empty());
}

TEST_F(CompareTest, NothingBelowASourceDirectoryThatCouldNotBeReadIsMarkedForDeletion) {
  WriteFile(Src("locked/a"), "x");
  WriteFile(Dst("locked/a"), "x");
  WriteFile(Dst("locked/deeper/b"), "x");
  for (const char* name : {"a", "b", "c"}) {
    WriteFile(Src(std::string("broken/") + name), "x");
    WriteFile(Dst(std::string("broken/") + name), "x");
  }
  WriteFile(Dst("broken/only-here"), "x");
  WriteFile(Src("readable/kept"), "x");
  WriteFile(Dst("readable/kept"), "x");
  WriteFile(Dst("readable/gone"), "x");
  WriteFile(Dst("gone"), "x");
  FaultFileSystem fs(Files());
  fs.onList = [&](const std::string& path) { return path != Src("locked/"); };
  fs.breakListingOf = Src("broken/");
  fs.breakAfter = 1;
  ScopedFileSystem installed(fs);

  Compare();

  // Only what a complete listing shows to be gone is deleted.
  EXPECT_EQ(Deletes(DestinationTree), (std::vector<std::string>{"gone", "readable/gone"}));
}

TEST_F(CompareTest, UnreadableSourceBaseDeletesNothing) {
  WriteFile(Dst("a"), "x");
  WriteFile(Dst("dir/b"), "x");
  FaultFileSystem fs(Files());
  fs.onList = [&](const std::string& path) { return path != job.Source; };
  ScopedFileSystem installed(fs);

  Compare();

  EXPECT_TRUE(Deletes(DestinationTree).empty());
}

TEST_F(CompareTest, StopEndsTheComparisonAfterTheNodeAtHand) {
  for (const char* name : {"a", "b", "c"}) {
    WriteFile(Src(name), "abc");
    WriteFile(Dst(name), "abc");
    SetModifiedTime(Src(name), 1'500'000'000);
  }
  FaultFileSystem fs(Files());
  fs.onOpenEntry = [this](const std::string&) {
    RunStateWord().store(CancelRequested);
    return true;
  };
  ScopedFileSystem installed(fs);

  Compare();

  // One pair was compared; the others keep their scanned action, and the source stays.
  EXPECT_EQ(Deletes(DestinationTree).size(), 2u);
  EXPECT_EQ(SourceTree.Nodes.size(), 3u);
}

TEST_F(CompareTest, DateStamp) {
  WriteFile(Src("check"), "123456789");
  platform::Directory directory = platform::Fs().OpenDirectory(job.Source);

  // A date that is stamped and read back gives the same value, to the host's step (1 ns here,
  // 100 ns on Windows).
  EXPECT_TRUE(platform::Fs().SetModifiedIn(directory, "check", 1'234'567'890, 123'456'789));
  EXPECT_FALSE(platform::Fs().SetModifiedIn(directory, "missing", 1'234'567'890, 0));
  EXPECT_EQ(StatusOf(Src("check")).modifiedSeconds, 1'234'567'890);
  EXPECT_EQ(StatusOf(Src("check")).modifiedNanoseconds, 123'456'789 - 123'456'789 % kTimeStep);
  job.Recursive = 0;
  ScanTrees(job);
  EXPECT_EQ(Node(SourceTree, "check", NodeKind::File).Date,
            ToLocalSeconds(1'234'567'890, platform::CurrentUtcOffsetSeconds()));
}

// The fix-ups walk the destination through open directories: a directory on the way that has
// become a link since the scan stops them, and nothing outside is stamped or changed.
// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(CompareTest, FixUpsNeverGoThroughADirectoryThatBecameALink) {
  for (bool sameDate : {true, false}) {
    SCOPED_TRACE(sameDate ? "attributes only" : "content compared");
    RemoveAll(destination);
    RemoveAll(temp / "elsewhere");
    WriteFile(Src("sub/deep"), "x");
    WriteFile(Dst("sub/deep"), "x");
    ASSERT_TRUE(SetMode(Src("sub/deep"), 0600));
    ASSERT_TRUE(SetMode(Dst("sub/deep"), 0644));
    SetModifiedTime(Src("sub/deep"), 1'234'567'890);
    SetModifiedTime(Dst("sub/deep"), sameDate ? 1'234'567'890 : 1'000'000'000);
    ScanJob();
    WriteFile(temp / "elsewhere/deep", "x");
    ASSERT_TRUE(SetMode(temp / "elsewhere/deep", 0644));
    SetModifiedTime(temp / "elsewhere/deep", 1'000'000'000);
    Rename(Dst("sub"), Dst("gone"));
    MakeLink(temp / "elsewhere", Dst("sub"));

    CompareTrees(SourceTree, DestinationTree);

    EXPECT_EQ(StatusOf(temp / "elsewhere/deep").modifiedSeconds, 1'000'000'000);
    EXPECT_EQ(ModeOf(temp / "elsewhere/deep"), 0644u);
  }
}
#endif

}  // namespace
}  // namespace engine_test
