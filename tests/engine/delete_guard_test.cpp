// The guard against wiping the destination: an empty source, or deletions of a large share of
// the destination, are asked about in a run started by hand and skipped in an auto run.
#include "engine/delete_guard.h"

#include "engine_fixture.h"
#include "sicharo_version.h"

namespace engine_test {
namespace {

constexpr int64_t kSameTime = 1'600'000'000;
const std::string kTitle = std::string(kNameAndVersion);

std::string Skipped(int64_t deleted, int64_t total) {
  return "DELETE SKIPPED " + std::to_string(deleted) + " von " + std::to_string(total) +
         " Einträgen";
}

class DeleteGuardTest : public EngineTest {
 protected:
  DeleteGuardTest() : EngineTest(Backing::Memory) {}

  // A file on both sides with equal size and date: the comparison leaves it alone.
  void Equal(const std::string& relative) {
    WriteFile(Src(relative), "same");
    WriteFile(Dst(relative), "same");
    SetModifiedTime(Src(relative), kSameTime);
    SetModifiedTime(Dst(relative), kSameTime);
  }

  // Records every question with its look and gives `answer`.
  void Answer(bool answer) {
    AnswerQuestions([this, answer](const std::string& title, const std::string& text,
                                   const platform::QuestionLook& look) {
      const bool warnsAndDefaultsToNo = look.icon == platform::BoxIcon::Warning &&
                                        look.defaultButton == platform::DefaultButton::No;
      questions.push_back(title + "|" + text + (warnsAndDefaultsToNo ? "|warning, No" : "|"));
      return answer;
    });
  }

  // The question as recorded: it names the destination, warns, and Enter answers No.
  std::string Question(int64_t deleted, int64_t total) const {
    return "Im Ziel " + job.Destination + " würden " + std::to_string(deleted) + " von " +
           std::to_string(total) + " Einträgen gelöscht.\rTrotzdem löschen ?|warning, No";
  }

  std::vector<std::string> questions;
};

TEST_F(DeleteGuardTest, AnEmptySourceInAnAutoRunDeletesNothingAndSaysSo) {
  WriteFile(Dst("a"), "a");
  WriteFile(Dst("b"), "b");
  WriteFile(Dst("dir/c"), "c");
  WriteFile(Dst("dir/sub/d"), "d");
  MakeDirectories(Dst("empty"));
  const std::vector<std::string> before = EntriesBelow(destination);
  unattended = true;
  Answer(true);  // must not be asked: an auto run never deletes on such a scale

  RunJob();

  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(EntriesBelow(destination), before);
  EXPECT_EQ(ReportBody(report),
            (std::vector<std::string>{"<Einlesen>", "<Abgleichen>", Skipped(7, 7)}));
  EXPECT_TRUE(TheRunSummary.HadTrouble());
}

TEST_F(DeleteGuardTest, AskedWhenTheSourceIsEmptyOrTooLargeAShareWouldGo) {
  struct Case {
    const char* name;
    int kept;                 // equal files on both sides
    int deleted;              // entries only in the destination
    bool deletedInDirectory;  // those entries: one directory holding the rest
    int newFiles;             // files only in the source
    int32_t limit;
    bool guarded;
  };
  for (const Case& c : std::vector<Case>{
           {"nine of nine, source not empty", 0, 9, false, 1, 50, false},
           {"ten of nineteen", 9, 10, false, 1, 50, true},
           {"ten of twenty", 10, 10, false, 1, 50, false},
           {"everything below a deleted directory counts", 9, 10, true, 1, 50, true},
           {"limit 100 turns the share off", 0, 10, false, 1, 100, false},
           {"limit 100 keeps the empty-source rule", 0, 3, false, 0, 100, true},
           {"limit 0 with ten", 90, 10, false, 0, 0, true},
           {"limit 0 with nine", 90, 9, false, 0, 0, false},
       }) {
    SCOPED_TRACE(c.name);
    RemoveAll(source);
    RemoveAll(destination);
    MakeDirectories(source);
    MakeDirectories(destination);
    RemoveAll(report);
    ResetRunSummary();
    questions.clear();
    for (int i = 0; i < c.kept; ++i)
      Equal("kept" + std::to_string(i));
    const std::string prefix = c.deletedInDirectory ? "old/" : "";
    for (int i = 0; i < (c.deletedInDirectory ? c.deleted - 1 : c.deleted); ++i)
      WriteFile(Dst(prefix + "gone" + std::to_string(i)), "x");
    for (int i = 0; i < c.newFiles; ++i)
      WriteFile(Src("new" + std::to_string(i)), "n");
    const std::vector<std::string> before = EntriesBelow(destination);
    job.DeleteLimit = c.limit;
    Answer(false);

    RunJob();

    const int total = c.kept + c.deleted;
    std::vector<std::string> entries = ReportEntries(report);
    size_t newEntries = 0;
    for (const std::string& entry : entries)
      newEntries += entry.starts_with("NEW FILE new") ? 1 : 0;
    EXPECT_EQ(newEntries, static_cast<size_t>(c.newFiles));  // copies happen either way
    for (int i = 0; i < c.newFiles; ++i)
      EXPECT_TRUE(Exists(Dst("new" + std::to_string(i))));
    if (c.guarded) {
      EXPECT_EQ(questions, std::vector<std::string>{kTitle + "|" + Question(c.deleted, total)});
      ASSERT_FALSE(entries.empty());
      EXPECT_EQ(entries.front(), Skipped(c.deleted, total));
      std::vector<std::string> after = EntriesBelow(destination);
      for (const std::string& entry : before)
        EXPECT_TRUE(std::find(after.begin(), after.end(), entry) != after.end()) << entry;
    } else {
      EXPECT_TRUE(questions.empty());
      EXPECT_FALSE(Exists(Dst(prefix + "gone0")));
      EXPECT_EQ(EntriesBelow(destination).size(), static_cast<size_t>(c.kept + c.newFiles));
      EXPECT_FALSE(TheRunSummary.HadTrouble());
    }
  }
}

class DeleteGuardAnswerTest : public DeleteGuardTest {
 protected:
  // Ten files only in the destination, one changed file, one new one: 10 of 11 would go.
  void SetUp() override {
    DeleteGuardTest::SetUp();
    for (int i = 0; i < 10; ++i)
      WriteFile(Dst("gone" + std::to_string(i)), "x");
    WriteFile(Src("changed"), "new content");
    WriteFile(Dst("changed"), "old");
    WriteFile(Src("added"), "n");
  }
};

TEST_F(DeleteGuardAnswerTest, YesDeletesAsUsual) {
  Answer(true);

  RunJob();

  EXPECT_EQ(questions, std::vector<std::string>{kTitle + "|" + Question(10, 11)});
  EXPECT_EQ(NamesIn(destination), (std::vector<std::string>{"added", "changed"}));
  EXPECT_EQ(ReadFile(Dst("changed")), "new content");
  std::vector<std::string> entries = ReportEntries(report);
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const std::string& e) { return e.starts_with("DELETE FILE "); }),
            10);
  EXPECT_FALSE(TheRunSummary.HadTrouble());
}

// Versions change nothing of the count: the question stays, and says where the files would be
// kept.
TEST_F(DeleteGuardAnswerTest, WithVersionsTheQuestionSaysWhereTheFilesWouldBeKept) {
  job.Versions = "1";
  Answer(false);

  RunJob();

  const std::string folder = job.Destination + ".sicharo-versionen" + platform::kPathSeparator;
  EXPECT_EQ(questions, std::vector<std::string>{
                           kTitle + "|Im Ziel " + job.Destination +
                           " würden 10 von 11 Einträgen gelöscht.\rSie würden als Versionen in " +
                           folder + " aufbewahrt.\rTrotzdem löschen ?|warning, No"});
  // Nothing deleted; the versions folder holds the file that was replaced.
  EXPECT_EQ(NamesIn(destination).size(), 13u);
  EXPECT_TRUE(Exists(Dst(".sicharo-versionen")));
}

TEST_F(DeleteGuardAnswerTest, NoKeepsEverythingAndStillCopies) {
  Answer(false);

  RunJob();

  EXPECT_EQ(questions, std::vector<std::string>{kTitle + "|" + Question(10, 11)});
  EXPECT_EQ(NamesIn(destination).size(), 12u);
  EXPECT_EQ(ReadFile(Dst("changed")), "new content");
  EXPECT_EQ(ReportBody(report),
            (std::vector<std::string>{"<Einlesen>", "<Abgleichen>", Skipped(10, 11),
                                      "MODIFIED FILE changed", "NEW FILE added"}));
  EXPECT_TRUE(TheRunSummary.HadTrouble());
}

TEST_F(DeleteGuardAnswerTest, AStopRequestedWhileTheQuestionWaitsDeletesNothing) {
  AnswerQuestions([this](const std::string&, const std::string&) {
    RunStateWord().store(CancelRequested);  // the user cancels in the main window, then answers Yes
    return true;
  });

  RunJob();

  EXPECT_EQ(NamesIn(destination).size(), 11u);  // nothing deleted, nothing copied
  EXPECT_EQ(ReadFile(Dst("changed")), "old");
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"CANCEL Kopiervorgang unterbrochen"});
}

TEST_F(DeleteGuardTest, AnAdditiveJobIsNeverAsked) {
  for (int i = 0; i < 20; ++i)
    WriteFile(Dst("kept" + std::to_string(i)), "x");
  job.Append = 1;
  Answer(false);

  RunJob();

  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(NamesIn(destination).size(), 20u);
  EXPECT_EQ(ReportBody(report), (std::vector<std::string>{"<Einlesen>", "<Abgleichen>"}));
}

TEST_F(DeleteGuardTest, AnUnreadableSourceIsNotAskedAboutAndKeepsEverything) {
  for (int i = 0; i < 20; ++i)
    WriteFile(Dst("kept" + std::to_string(i)), "x");
  FaultFileSystem hooked(Files());
  hooked.onList = [&](const std::string& path) { return path != job.Source; };
  ScopedFileSystem installed(hooked);
  Answer(true);

  RunJob();

  EXPECT_TRUE(questions.empty());  // nothing would be deleted, so there is nothing to confirm
  EXPECT_EQ(NamesIn(destination).size(), 20u);
}

}  // namespace
}  // namespace engine_test
