// Copies in parallel: small files are filled on the copy threads while the walk goes on, yet
// every entry comes in the walk's order, a failure on a copy thread is reported where the file
// stands, and a stop leaves no half file and no temporary file behind.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "engine/copy_pool.h"
#include "engine/synchronizer.h"
#include "engine/tree_comparer.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

const std::string kInterrupted = "CANCEL Kopiervorgang unterbrochen";

// The entries a walk of `list` writes when every action succeeds, in the walk's order.
void EntriesInWalkOrder(const FileTree& list, const std::string& path,
                        std::vector<std::string>& entries) {
  for (const TreeNode& node : list.Nodes) {
    const std::string here = path + std::string(node.Name.view());
    if (node.Kind == NodeKind::Directory) {
      if (node.Action == NodeAction::New)
        entries.push_back("NEW DIR " + here);
      if (node.Action != NodeAction::Modified)
        EntriesInWalkOrder(node.Children, here, entries);
      if (node.Action == NodeAction::Delete)
        entries.push_back("DELETE DIR " + here);
      continue;
    }
    switch (node.Action) {
      case NodeAction::New:
        entries.push_back("NEW FILE " + here);
        break;
      case NodeAction::Modified:
        entries.push_back("MODIFIED FILE " + here);
        break;
      case NodeAction::Delete:
        entries.push_back("DELETE FILE " + here);
        break;
      case NodeAction::None:
        break;
    }
  }
}

// Lets a copy thread wait, never longer than a generous limit, until another one has come.
class Meeting {
 public:
  // Counts one arrival; the first waits for the second. False when it waited in vain.
  bool Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_ >= 2; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

class ParallelCopyTest : public EngineTest {
 protected:
  ParallelCopyTest() : EngineTest(Backing::Memory) {}

  // Every regular file below `root` by relative path, with its content.
  std::map<std::string, std::string> FilesBelow(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const std::string& entry : EntriesBelow(root)) {
      if (StatusOf(HostPath(root + "/" + entry)).kind == platform::EntryKind::File)
        files[entry] = ReadFile(HostPath(root + "/" + entry));
    }
    return files;
  }

  bool HasTemporaryBelow(const std::string& root) {
    for (std::string entry : EntriesBelow(root)) {
      if (entry.ends_with('/'))
        entry.pop_back();
      if (IsTemporaryName(entry.substr(entry.find_last_of('/') + 1)))
        return true;
    }
    return false;
  }

  // Reads and compares both trees; the entries the walk is to write, in its order.
  std::vector<std::string> Prepare() {
    ScanJob();
    CompareTrees(SourceTree, DestinationTree);
    StartSyncProgress(CountNodes(DestinationTree));
    std::vector<std::string> expected;
    EntriesInWalkOrder(DestinationTree, "", expected);
    for (std::string& entry : expected)
      entry = Slashed(entry);  // as ReportEntries gives them
    return expected;
  }

  int32_t Sync() {
    OpenReport(job.Report, job.Source, job.Destination);
    const int32_t result = SyncTree(DestinationTree);
    CloseReport();
    return result;
  }
};

// Deletions, a modified file, a directory made and filled with small files and a large one, a
// nested new directory: the first small copy in "fill/" waits until a second one has begun, so
// later copies end first, and the entries still come in the walk's order. A failure, whether on a
// copy thread or on the walk's own, is reported at the file's place and nothing else changes.
TEST_F(ParallelCopyTest, EntriesComeInTheWalksOrderWhateverOrderTheCopiesEndIn) {
  struct Case {
    const char* name;
    std::string failing;  // relative path whose copy fails, or empty
    bool atPlacing;       // fails when it is put in place rather than when it is read
  };
  const Case cases[] = {{"no failure", "", false},
                        {"a copy thread cannot read its source", "fill/s3", false},
                        {"a filled copy cannot be named", "fill/s5", true},
                        {"the large copy on the walk's thread fails", "fill/big", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    RemoveAll(source);
    RemoveAll(destination);
    for (int i = 1; i <= 8; ++i)
      WriteFile(Src("fill/s" + std::to_string(i)), std::string(20'000 + i, char('a' + i)));
    WriteFile(Src("fill/big"), std::string((1 << 20) + 4096, 'B'));
    WriteFile(Src("newdir/inner/t1"), "t1");
    WriteFile(Src("newdir/t2"), "t2");
    WriteFile(Src("keep.txt"), "same");
    WriteFile(Dst("keep.txt"), "same");
    SetModifiedTime(Src("keep.txt"), 1'400'000'000);
    SetModifiedTime(Dst("keep.txt"), 1'400'000'000);
    WriteFile(Src("changed.txt"), "new content");
    WriteFile(Dst("changed.txt"), "old");
    WriteFile(Dst("gone.txt"), "x");
    WriteFile(Dst("gonedir/x"), "x");
    WriteFile(Dst("gonedir/deeper/y"), "y");

    Meeting meeting;
    std::atomic<bool> metInTime{true};
    std::atomic<int> smallOpens{0};
    FaultFileSystem hooked(Files());
    hooked.afterOpenEntry = [&](const std::string& path) {
      if (path.starts_with(Src("fill/s")) && smallOpens.fetch_add(1) < 2 && !meeting.Arrive())
        metInTime.store(false);
    };
    if (!c.failing.empty() && !c.atPlacing)
      hooked.onOpenEntry = [&](const std::string& path) { return path != Src(c.failing); };
    if (c.atPlacing)
      hooked.onRename = [&](const std::string& path) { return path != Dst(c.failing); };
    ScopedFileSystem installed(hooked);
    CapturedEcho echo;

    std::vector<std::string> expected = Prepare();
    for (std::string& entry : expected) {
      if (!c.failing.empty() && entry == "NEW FILE " + c.failing)
        entry = "FILECOPY ERROR " + c.failing;
    }
    EXPECT_EQ(Sync(), 0);

    EXPECT_TRUE(metInTime.load()) << "two copies never ran side by side";
    EXPECT_EQ(ReportEntries(report), expected);
    std::map<std::string, std::string> wanted = FilesBelow(source);
    if (!c.failing.empty()) {
      wanted.erase(c.failing);
      const std::string reason(FaultFileSystem::kInjectedReason);
      EXPECT_EQ(echo.Lines(), std::vector<std::string>{
                                  "sicharo: FILECOPY ERROR: " +
                                  (c.atPlacing ? Dst(c.failing) : Src(c.failing)) + ": " + reason});
    }
    EXPECT_EQ(FilesBelow(destination), wanted);
    EXPECT_FALSE(HasTemporaryBelow(destination));
    EXPECT_EQ(board.Progress.load(), 10000);
  }
}

// A stop while copies are under way: the entries written are the walk's first ones, then the
// one "CANCEL"; every file in the destination is whole and has its entry, and no temporary file
// is left, whether the stop comes as a copy thread opens a file or while it writes one.
TEST_F(ParallelCopyTest, StopDuringParallelCopiesLeavesNoHalfFileAndNoTemporaryFile) {
  struct Case {
    const char* name;
    bool whileWriting;  // else as the third small file is opened
  };
  for (const Case& c :
       {Case{"as a copy thread opens a file", false}, Case{"while a copy thread writes", true}}) {
    SCOPED_TRACE(c.name);
    ResetState();
    RemoveAll(source);
    RemoveAll(destination);
    MakeDirectories(destination);
    for (int i = 1; i <= 24; ++i)
      WriteFile(Src("fill/s" + std::to_string(i)), std::string(200'000 + i, char('a' + i % 26)));
    WriteFile(Src("later/t"), "t");
    WriteFile(Dst("keep.txt"), "stays");
    WriteFile(Src("keep.txt"), "stays");
    SetModifiedTime(Src("keep.txt"), 1'400'000'000);
    SetModifiedTime(Dst("keep.txt"), 1'400'000'000);

    std::atomic<int> opens{0};
    FaultFileSystem hooked(Files());
    hooked.copyRangeUnsupported = c.whileWriting;  // block by block: many writes per copy
    hooked.afterOpenEntry = [&](const std::string& path) {
      if (!c.whileWriting && path.starts_with(Src("fill/")) && opens.fetch_add(1) == 2)
        RunStateWord().store(CancelRequested);
    };
    hooked.onWrite = [&](int call) {
      if (c.whileWriting && call == 5)
        RunStateWord().store(CancelRequested);
      return true;
    };
    ScopedFileSystem installed(hooked);

    const std::vector<std::string> expected = Prepare();
    EXPECT_EQ(Sync(), 1);

    std::vector<std::string> entries = ReportEntries(report);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), kInterrupted);
    entries.pop_back();
    ASSERT_LT(entries.size(), expected.size());
    EXPECT_EQ(entries, std::vector<std::string>(
                           expected.begin(), expected.begin() + static_cast<long>(entries.size())));
    if (!c.whileWriting) {
      // The stop came as the third copy began: at most that one is placed after the stop.
      EXPECT_LE(entries.size(), 4u);  // "NEW DIR fill/" and up to three files
    }
    std::set<std::string> reported;
    for (const std::string& entry : entries) {
      if (entry.starts_with("NEW FILE "))
        reported.insert(entry.substr(9));
    }
    std::map<std::string, std::string> files = FilesBelow(destination);
    const std::map<std::string, std::string> sourceFiles = FilesBelow(source);
    files.erase("keep.txt");
    std::set<std::string> present;
    for (const auto& [path, content] : files) {
      present.insert(path);
      EXPECT_EQ(content, sourceFiles.at(path)) << path;
    }
    EXPECT_EQ(present, reported);
    EXPECT_FALSE(HasTemporaryBelow(destination));
  }
}

// Deletions that wait behind a copy still under way after the walk has left their directory, and
// the one above it, are carried out in their own directory, in their turn. Each "x<n>/" holds a
// modified file and a directory with a deletion only; the first copy waits until the copy of
// "late.txt", which the walk reaches only after leaving every "x<n>/", has begun. (Whatever order
// the directories are listed in, in some "x<n>/" the deletion almost surely comes after the copy.)
TEST_F(ParallelCopyTest, ActionsWaitingAfterTheWalkLeftTheirDirectoryWorkInIt) {
  for (int i = 1; i <= 20; ++i) {
    std::string x = "x";
    x += std::to_string(i);
    x += '/';
    WriteFile(Src(x + "m"), "new content " + x);
    WriteFile(Dst(x + "m"), "old");
    WriteFile(Src(x + "d/keep"), "keep");
    WriteFile(Dst(x + "d/keep"), "keep");
    SetModifiedTime(Src(x + "d/keep"), 1'400'000'000);
    SetModifiedTime(Dst(x + "d/keep"), 1'400'000'000);
    WriteFile(Dst(x + "d/gone"), "gone");
  }
  WriteFile(Src("late.txt"), "late");
  Meeting meeting;
  std::atomic<bool> metInTime{true};
  std::atomic<bool> waited{false};
  FaultFileSystem hooked(Files());
  hooked.afterOpenEntry = [&](const std::string& path) {
    const bool first = path.starts_with(Src("x")) && !waited.exchange(true);
    if ((first || path == Src("late.txt")) && !meeting.Arrive())
      metInTime.store(false);
  };
  ScopedFileSystem installed(hooked);

  const std::vector<std::string> expected = Prepare();
  EXPECT_EQ(Sync(), 0);

  EXPECT_TRUE(metInTime.load());
  EXPECT_EQ(ReportEntries(report), expected);
  EXPECT_EQ(FilesBelow(destination), FilesBelow(source));
  EXPECT_FALSE(HasTemporaryBelow(destination));
}

// The pool itself: a dropped task's work never runs, and dropping waits for the work under way.
TEST(CopyPoolTest, DroppedTasksNeverRunAndTasksUnderWayAreWaitedFor) {
  CopyPool pool(2);
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  bool released = false;
  std::atomic<int> ended{0}, droppedRan{0};
  auto blocking = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    ++started;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    ended.fetch_add(1);
  };
  CopyPool::Ticket first = pool.Submit(blocking);
  CopyPool::Ticket second = pool.Submit(blocking);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return started == 2; }));
  }
  std::vector<CopyPool::Ticket> queued;
  for (int i = 0; i < 3; ++i)
    queued.push_back(pool.Submit([&] { droppedRan.fetch_add(1); }));
  // Released only once the queued tasks are seen dropped, so nothing depends on timing.
  std::thread releaser([&] {
    while (!pool.IsDone(queued.back()))
      std::this_thread::yield();
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  });
  pool.DropPending();
  EXPECT_EQ(ended.load(), 2);
  releaser.join();
  EXPECT_TRUE(pool.IsDone(first));
  EXPECT_TRUE(pool.IsDone(second));
  EXPECT_EQ(droppedRan.load(), 0);
  // The pool goes on taking work after a drop.
  CopyPool::Ticket after = pool.Submit([&] { ended.fetch_add(1); });
  pool.Wait(after);
  EXPECT_EQ(ended.load(), 3);
}

}  // namespace
}  // namespace engine_test
