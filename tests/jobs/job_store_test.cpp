#include "jobs/job_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "platform/process.h"
#include "support/fault_file_system.h"
#include "test_support.h"

namespace {

using testing_support::Exists;
using testing_support::HostPath;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The file that the program writes for the two jobs of the usage example.
const std::string kTwoJobs =
    "[Job_1]\r\n"
    "Source = /daten/\r\n"
    "Destination = /sicherung/daten/\r\n"
    "Report = /daten/Backup.log\r\n"
    "Recursive = 1\r\n"
    "Append = 0\r\n"
    "Wait = 0\r\n"
    "[Job_2]\r\n"
    "Source = /bilder/\r\n"
    "Destination = /sicherung/bilder/\r\n"
    "Report = \r\n"
    "Recursive = 1\r\n"
    "Append = 1\r\n"
    "Wait = 1\r\n";

Job MakeJob(int32_t id, const std::string& source, const std::string& destination,
            const std::string& report, int32_t recursive, int32_t append, int32_t wait) {
  Job job;
  job.Id = id;
  job.Source = source;
  job.Destination = destination;
  job.Report = report;
  job.Recursive = recursive;
  job.Append = append;
  job.Wait = wait;
  return job;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The box of a job file that can be neither opened nor created: the error log's message, then
// the reason `reason` (as POSIX words it) and the full path of the error log in the current
// directory.
void ExpectJobFileBox(const std::string& box, const std::string& message,
                      const std::string& reason) {
  const std::string end = "Error.log\r\rDas Programm wird nun beendet.";
#ifdef _WIN32
  // The host words the reason and spells the folder its own way.
  static_cast<void>(reason);
  EXPECT_TRUE(box.starts_with("Sicharo|" + message + "\rGrund: ")) << box;
  EXPECT_NE(box.find("\rVermerkt in "), std::string::npos) << box;
  EXPECT_TRUE(box.ends_with("\\" + end)) << box;
#else
  const std::string folder = std::filesystem::canonical(std::filesystem::current_path()).string();
  EXPECT_EQ(box,
            "Sicharo|" + message + "\rGrund: " + reason + "\rVermerkt in " + folder + "/" + end);
#endif
}

class JobStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());  // "Error.log" goes here
    platform::SetMessageHandler([this](const std::string& title, const std::string& text) {
      messages_.push_back(title + "|" + text);
    });
  }
  void TearDown() override {
    store_.CloseJobStore();
    platform::SetFileSystem(nullptr);
    platform::SetMessageHandler({});
    std::filesystem::current_path(previousDirectory_);
  }

  // Opens `path`, loads its jobs, applies `edit` to a working copy, saves and closes.
  template <typename Edit>
  JobList Apply(const std::string& path, Edit edit) {
    EXPECT_TRUE(store_.OpenJobStore(path));
    JobList jobs;
    store_.LoadJobs(jobs);
    JobList working = jobs;
    edit(working);
    store_.SaveJobs(working, jobs);
    store_.CloseJobStore();
    return working;
  }

  JobList Load(const std::string& path) {
    EXPECT_TRUE(store_.OpenJobStore(path));
    JobList jobs;
    store_.LoadJobs(jobs);
    store_.CloseJobStore();
    return jobs;
  }

  JobStore store_;
  TempDir dir_;
  std::string file_ = dir_ / "jobs.ini";
  std::filesystem::path previousDirectory_;
  std::vector<std::string> messages_;
};

TEST_F(JobStoreTest, MissingFileIsCreatedEmptyAndStaysEmptyWithoutChanges) {
  ASSERT_TRUE(store_.OpenJobStore(file_));
  EXPECT_EQ(store_.JobFilePath(), file_);
  EXPECT_TRUE(Exists(file_));
  EXPECT_FALSE(store_.IsReadOnly());
  JobList jobs = {MakeJob(9, "x", "y", "", 1, 0, 0)};
  store_.LoadJobs(jobs);
  EXPECT_TRUE(jobs.empty());
  store_.CloseJobStore();
  EXPECT_EQ(ReadFile(file_), "");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(JobStoreTest, TheWrittenFormLoadsAndIsLeftUntouchedWhenNothingChanged) {
  WriteFile(file_, kTwoJobs);
  ino_t before = InodeOf(file_);
  JobList jobs = Load(file_);
  JobList expected = {MakeJob(1, "/daten/", "/sicherung/daten/", "/daten/Backup.log", 1, 0, 0),
                      MakeJob(2, "/bilder/", "/sicherung/bilder/", "", 1, 1, 1)};
  EXPECT_EQ(jobs, expected);
  EXPECT_EQ(ReadFile(file_), kTwoJobs);
  EXPECT_EQ(InodeOf(file_), before);
}

TEST_F(JobStoreTest, AHandWrittenFileLoadsAndComesBackInTheWrittenFormAfterASave) {
  const std::string handWritten =
      "; my jobs\n"
      "\n"
      "[Settings]\n"
      "Colour=blue\n"
      "\n"
      "  [Job_1]\n"
      "\tSOURCE=/a/\n"
      "destination   =   /b/  \n"
      "  Recursive=yes\n"
      "Extra=kept ; with a semicolon\n"
      ";comment inside\n"
      "[job_7]\n"
      "Source=/lower/\n"
      "[Job_$1F]\n"
      "Source=/hex/\n"
      "Wait=2\n"
      "[Job_ %101]\n"
      "Source=/bin/\n"
      "[Job_-3x]\n"
      "[Job_99999999999]\n";
  WriteFile(file_, handWritten);
  ino_t before = InodeOf(file_);

  // Opening and closing without changes keeps every byte.
  JobList jobs = Load(file_);
  EXPECT_EQ(ReadFile(file_), handWritten);
  EXPECT_EQ(InodeOf(file_), before);

  const int32_t cut = static_cast<int32_t>(99999999999LL & 0xFFFFFFFF);
  JobList expected = {MakeJob(1, "/a/", "/b/", "", 0, 0, 0), MakeJob(31, "/hex/", "", "", 1, 0, 2),
                      MakeJob(5, "/bin/", "", "", 1, 0, 0), MakeJob(-3, "", "", "", 1, 0, 0),
                      MakeJob(cut, "", "", "", 1, 0, 0)};
  EXPECT_EQ(jobs, expected);

  // An Apply without any change still rewrites the file, in the written form. A job group named
  // with another spelling of its number is renamed in place rather than written a second time.
  Apply(file_, [](JobList&) {});
  EXPECT_EQ(ReadFile(file_),
            "; my jobs\r\n"
            "[Settings]\r\n"
            "Colour = blue\r\n"
            "[Job_1]\r\n"
            "Source = /a/\r\n"
            "Destination = /b/\r\n"
            "Recursive = 0\r\n"
            "Extra = kept ; with a semicolon\r\n"
            "; comment inside\r\n"
            "Report = \r\n"
            "Append = 0\r\n"
            "Wait = 0\r\n"
            "[job_7]\r\n"
            "Source = /lower/\r\n"
            "[Job_31]\r\n"
            "Source = /hex/\r\n"
            "Wait = 2\r\n"
            "Destination = \r\n"
            "Report = \r\n"
            "Recursive = 1\r\n"
            "Append = 0\r\n"
            "[Job_5]\r\n"
            "Source = /bin/\r\n"
            "Destination = \r\n"
            "Report = \r\n"
            "Recursive = 1\r\n"
            "Append = 0\r\n"
            "Wait = 0\r\n"
            "[Job_-3]\r\n"
            "Source = \r\n"
            "Destination = \r\n"
            "Report = \r\n"
            "Recursive = 1\r\n"
            "Append = 0\r\n"
            "Wait = 0\r\n"
            "[Job_1215752191]\r\n"
            "Source = \r\n"
            "Destination = \r\n"
            "Report = \r\n"
            "Recursive = 1\r\n"
            "Append = 0\r\n"
            "Wait = 0\r\n");
  EXPECT_EQ(Load(file_), expected);
}

TEST_F(JobStoreTest, JobsFromGroupsNamedWithoutTheirDecimalNumberAreNotDuplicatedOrRevived) {
  WriteFile(file_, "[Job_$2]\nSource=/two/\n[Job_x]\n; no number\nSource=/none/\n");
  JobList loaded = Load(file_);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1].Id, 0);

  JobList saved = Apply(file_, [](JobList& jobs) { jobs[0].Wait = 1; });
  EXPECT_EQ(saved[1].Id, 3);
  EXPECT_EQ(ReadFile(file_),
            "[Job_2]\r\nSource = /two/\r\nDestination = \r\nReport = \r\nRecursive = 1\r\n"
            "Append = 0\r\nWait = 1\r\n[Job_3]\r\n; no number\r\nSource = /none/\r\n"
            "Destination = \r\nReport = \r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n");
  EXPECT_EQ(Load(file_), saved);

  // A removed job does not come back from a group under another spelling.
  WriteFile(file_, "[Job_$2]\nSource=/two/\n[Job_x]\nSource=/none/\n");
  Apply(file_, [](JobList& jobs) { jobs.clear(); });
  EXPECT_EQ(ReadFile(file_), "");
}

TEST_F(JobStoreTest, SaveUpdatesGroupsInPlaceDropsRemovedOnesAndAppendsNewOnes) {
  WriteFile(
      file_,
      "[Job_1]\n; first\nSource=/one/\nMine=1\n[Other]\nX=y\n[Job_2]\n; gone\nSource=/two/\n");
  JobList saved = Apply(file_, [](JobList& jobs) {
    ASSERT_EQ(jobs.size(), 2u);
    jobs[0].Source = "/uno/";
    jobs[0].Wait = 1;
    jobs.erase(jobs.begin() + 1);
    jobs.push_back(MakeJob(0, "/new/", "/dest/", "/log", 0, 1, 0));
  });
  EXPECT_EQ(saved[1].Id, 2);  // the job before it plus one
  EXPECT_EQ(ReadFile(file_),
            "[Job_1]\r\n"
            "; first\r\n"
            "Source = /uno/\r\n"
            "Mine = 1\r\n"
            "Destination = \r\n"
            "Report = \r\n"
            "Recursive = 1\r\n"
            "Append = 0\r\n"
            "Wait = 1\r\n"
            "[Other]\r\n"
            "X = y\r\n"
            "[Job_2]\r\n"
            "Source = /new/\r\n"
            "Destination = /dest/\r\n"
            "Report = /log\r\n"
            "Recursive = 0\r\n"
            "Append = 1\r\n"
            "Wait = 0\r\n");
  EXPECT_EQ(Load(file_), saved);
}

// A value that is not a whole number counts as the default and is noted for the job's report; a
// number outside the range counts as the default silently.
TEST_F(JobStoreTest, DeleteLimitIsReadAsAWholeNumberAndFallsBackToFiftyOtherwise) {
  struct Case {
    const char* line;  // nullptr: no such key
    int32_t expected;
    const char* unread;  // the value noted as not understood; nullptr: none
  };
  for (const Case& c : std::vector<Case>{
           {nullptr, 50, nullptr},
           {"DeleteLimit=0", 0, nullptr},
           {"DeleteLimit=100", 100, nullptr},
           {"DeleteLimit=+30 ", 30, nullptr},
           {"DeleteLimit=101", 50, nullptr},
           {"DeleteLimit=-1", 50, nullptr},
           {"deletelimit = 30", 30, nullptr},
           {"DeleteLimit=abc", 50, "abc"},
           {"DeleteLimit=", 50, ""},
           {"DeleteLimit=80abc", 50, "80abc"},
           {"DeleteLimit=- 5", 50, "- 5"},
           {"DeleteLimit=4294967326", 50, "4294967326"},  // 30 in its low 32 bits
       }) {
    const std::string what = c.line != nullptr ? c.line : "(missing)";
    std::string text = "[Job_1]\nSource=/a/\n";
    if (c.line != nullptr)
      text += std::string(c.line) + "\n";
    WriteFile(file_, text);
    JobList jobs = Load(file_);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].DeleteLimit, c.expected) << what;
    std::vector<UnreadValue> unread;
    if (c.unread != nullptr)
      unread.push_back(UnreadValue{"DeleteLimit", c.unread, 50});
    EXPECT_EQ(jobs[0].Unread, unread) << what;
  }
}

// The program-wide settings live in a group of their own that holds no job; the whole-number
// rule of the job keys reads them, and the program never writes them.
TEST_F(JobStoreTest, ProgramSettingsAreReadFromTheirGroupAndNeverWritten) {
  struct Case {
    std::string text;
    int32_t warnAfterDays;
    std::string afterRun;
  };
  // A job's key of the same name is the job's, not the program's.
  const std::string job =
      "[Job_1]\r\nSource = /a/\r\nDestination = /b/\r\nReport = \r\nRecursive = 1\r\n"
      "Append = 0\r\nWait = 0\r\nWarnAfterDays = 3\r\n";
  for (const Case& c : std::vector<Case>{
           {job, 7, ""},
           {"[Sicharo]\r\nWarnAfterDays = 0\r\nAfterRun = /usr/bin/melden --lauf\r\n" + job, 0,
            "/usr/bin/melden --lauf"},
           {job + "[Sicharo]\r\nWarnAfterDays = +3650\r\n", 3650, ""},
           {job + "[Sicharo]\r\nWarnAfterDays = 3651\r\n", 7, ""},
           {job + "[Sicharo]\r\nWarnAfterDays = -1\r\n", 7, ""},
           {job + "[Sicharo]\r\nWarnAfterDays = 14 Tage\r\n", 7, ""},
           {job + "[Sicharo]\r\nWarnAfterDays = \r\n", 7, ""},
       }) {
    WriteFile(file_, c.text);
    ASSERT_TRUE(store_.OpenJobStore(file_));
    ProgramSettings settings;
    settings.warnAfterDays = 99;
    settings.afterRun = "left over";
    store_.LoadSettings(settings);
    EXPECT_EQ(settings.warnAfterDays, c.warnAfterDays) << c.text;
    EXPECT_EQ(settings.afterRun, c.afterRun) << c.text;
    // The group is no job, and a save of the jobs keeps it as it was written.
    JobList jobs;
    store_.LoadJobs(jobs);
    ASSERT_EQ(jobs.size(), 1u) << c.text;
    JobList working = jobs;
    working[0].Append = 1;
    EXPECT_TRUE(store_.SaveJobs(working, jobs));
    std::string reason;
    EXPECT_TRUE(store_.WriteJobFile(reason)) << reason;
    store_.CloseJobStore();
    std::string expected = c.text;
    expected.replace(expected.find("Append = 0"), 10, "Append = 1");
    EXPECT_EQ(ReadFile(file_), expected);
  }
}

// A path that would come back from the job file as another one (cut at a NUL, split at a line
// break, trimmed of blanks at its ends) is never taken into the document: the whole save is
// refused and the file keeps what it had.
TEST_F(JobStoreTest, ASaveOfAPathThatWouldNotComeBackAsItIsIsRefused) {
  for (const std::string& bad :
       {std::string("/bk/\0photos/", 12), std::string("/bk/\nphotos/"), std::string("/bk/\r/"),
        std::string(" /bk/"), std::string("/bk/\t")}) {
    for (int key = 0; key < 3; ++key) {
      SCOPED_TRACE("key " + std::to_string(key));
      WriteFile(file_, kTwoJobs);
      ASSERT_TRUE(store_.OpenJobStore(file_));
      JobList jobs;
      store_.LoadJobs(jobs);
      JobList working = jobs;
      working.push_back(MakeJob(0, "/neu/", "/ziel/", "", 1, 0, 0));
      std::string& value = key == 0   ? working[1].Source
                           : key == 1 ? working[1].Destination
                                      : working[1].Report;
      value = bad;
      EXPECT_FALSE(store_.SaveJobs(working, jobs));
      EXPECT_EQ(working[2].Id, 0);  // nothing was given out
      store_.CloseJobStore();
      EXPECT_EQ(ReadFile(file_), kTwoJobs);
    }
  }
  // Blanks inside a path are fine.
  Apply(file_, [](JobList& jobs) { jobs[0].Source = "/mit leer /"; });
  EXPECT_EQ(Load(file_)[0].Source, "/mit leer /");
}

TEST_F(JobStoreTest, ASaveKeepsAHandWrittenDeleteLimitAndWritesNoneForANewJob) {
  WriteFile(file_, "[Job_1]\nSource=/one/\nDeleteLimit=30\nWait=0\n");
  JobList saved = Apply(file_, [](JobList& jobs) {
    ASSERT_EQ(jobs.size(), 1u);
    jobs[0].Source = "/uno/";
    jobs.push_back(MakeJob(0, "/new/", "/dest/", "", 1, 0, 0));
  });
  EXPECT_EQ(ReadFile(file_),
            "[Job_1]\r\n"
            "Source = /uno/\r\n"
            "DeleteLimit = 30\r\n"
            "Wait = 0\r\n"
            "Destination = \r\n"
            "Report = \r\n"
            "Recursive = 1\r\n"
            "Append = 0\r\n"
            "[Job_2]\r\n"
            "Source = /new/\r\n"
            "Destination = /dest/\r\n"
            "Report = \r\n"
            "Recursive = 1\r\n"
            "Append = 0\r\n"
            "Wait = 0\r\n");
  JobList loaded = Load(file_);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].DeleteLimit, 30);
  EXPECT_EQ(loaded[1].DeleteLimit, 50);
  EXPECT_EQ(loaded, saved);
}

// The keys beyond the six of every group are written only when they say something: a value the
// user left as it was leaves its key as it stands (present with the default, present with a
// value not understood, or absent), a value that differs from the default is written at the end
// of the group, and a value changed back to the default removes the key.
TEST_F(JobStoreTest, OptionKeysAreWrittenOnlyWhenChangedAndRemovedWhenBackToTheDefault) {
  const std::string group1 =
      "[Job_1]\r\n"
      "Source = /daten/\r\n"
      "Destination = /sicherung/daten/\r\n"
      "Report = \r\n"
      "Recursive = 1\r\n"
      "Append = 0\r\n"
      "Wait = 0\r\n";
  // The defaults written by hand, and a value that is not a number.
  const std::string group2 =
      "[Job_2]\r\n"
      "Source = /bilder/\r\n"
      "Destination = /sicherung/bilder/\r\n"
      "Report = \r\n"
      "Recursive = 1\r\n"
      "Append = 0\r\n"
      "Wait = 0\r\n"
      "DeleteLimit = 50\r\n"
      "VersionsDays = abc\r\n"
      "Versions = /sicherung/versionen/\r\n"
      "SkipMarked = 0\r\n";
  const std::string file = group1 + group2;
  struct Case {
    const char* what;
    std::function<void(JobList&)> edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"untouched", [](JobList&) {}, file},
      {"other keys changed", [](JobList& jobs) { jobs[1].Source = "/fotos/"; },
       group1 + std::string(group2).replace(group2.find("/bilder/"), 8, "/fotos/")},
      {"set",
       [](JobList& jobs) {
         jobs[0].DeleteLimit = 100;
         jobs[0].Versions = std::string(1, '1');  // GCC 12 warns falsely (-Wrestrict) about = "1"
         jobs[0].VersionsDays = 0;
         jobs[0].VersionsMin = 5;
         jobs[0].Exclude = "*.tmp|/Downloads/";
         jobs[0].SkipMarked = 1;
       },
       group1 +
           "DeleteLimit = 100\r\nVersions = 1\r\nVersionsDays = 0\r\nVersionsMin = 5\r\n"
           "Exclude = *.tmp|/Downloads/\r\nSkipMarked = 1\r\n" +
           group2},
      {"back to the default",
       [](JobList& jobs) {
         jobs[1].Versions.clear();
         jobs[1].VersionsDays = 14;  // was not understood, counted as 30
       },
       group1 + std::string(group2).replace(group2.find("VersionsDays = abc\r\nVersions = "),
                                            std::string("VersionsDays = abc\r\nVersions = "
                                                        "/sicherung/versionen/\r\n")
                                                .size(),
                                            "VersionsDays = 14\r\n")},
      {"numbers changed in place",
       [](JobList& jobs) {
         jobs[1].VersionsDays = 14;
         jobs[1].DeleteLimit = 60;
       },
       group1 + std::string(group2)
                    .replace(group2.find("DeleteLimit = 50"), 16, "DeleteLimit = 60")
                    .replace(group2.find("VersionsDays = abc"), 18, "VersionsDays = 14")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file_, file);
    JobList saved = Apply(file_, c.edit);
    EXPECT_EQ(ReadFile(file_), c.expected);
    JobList loaded = Load(file_);
    for (Job& job : saved)
      job.Unread = loaded[static_cast<size_t>(&job - saved.data())].Unread;
    EXPECT_EQ(loaded, saved);
  }

  // Changed and back again in a second save of the same run: the key goes.
  WriteFile(file_, file);
  ASSERT_TRUE(store_.OpenJobStore(file_));
  JobList jobs;
  store_.LoadJobs(jobs);
  JobList working = jobs;
  working[0].VersionsMin = 7;
  ASSERT_TRUE(store_.SaveJobs(working, jobs));
  jobs = working;
  working[0].VersionsMin = 3;
  ASSERT_TRUE(store_.SaveJobs(working, jobs));
  store_.CloseJobStore();
  EXPECT_EQ(ReadFile(file_), file);
}

// A new job writes only the options that differ from their defaults, after its six keys.
TEST_F(JobStoreTest, ANewJobWritesOnlyItsOptionsThatAreNotTheDefault) {
  Apply(file_, [](JobList& jobs) {
    jobs.push_back(MakeJob(0, "/a/", "/b/", "", 1, 0, 0));
    Job versioned = MakeJob(0, "/c/", "/d/", "", 1, 0, 0);
    versioned.Versions = "/d/alt/";
    versioned.VersionsMin = 0;
    versioned.Exclude = "cache/";
    jobs.push_back(versioned);
  });
  EXPECT_EQ(ReadFile(file_),
            "[Job_1]\r\nSource = /a/\r\nDestination = /b/\r\nReport = \r\nRecursive = 1\r\n"
            "Append = 0\r\nWait = 0\r\n"
            "[Job_2]\r\nSource = /c/\r\nDestination = /d/\r\nReport = \r\nRecursive = 1\r\n"
            "Append = 0\r\nWait = 0\r\nVersions = /d/alt/\r\nVersionsMin = 0\r\n"
            "Exclude = cache/\r\n");
}

// Option texts with a line break or a NUL would break the job file apart: refused like a path.
TEST_F(JobStoreTest, ASaveOfAnOptionTextThatWouldNotComeBackAsItIsIsRefused) {
  WriteFile(file_, kTwoJobs);
  for (const std::string& bad : {std::string("*.tmp\n[Job_9]"), std::string("a\0b", 3)}) {
    for (std::string Job::*key : {&Job::Exclude, &Job::Versions}) {
      ASSERT_TRUE(store_.OpenJobStore(file_));
      JobList jobs;
      store_.LoadJobs(jobs);
      JobList working = jobs;
      working[0].*key = bad;
      EXPECT_FALSE(store_.SaveJobs(working, jobs));
      store_.CloseJobStore();
      EXPECT_EQ(ReadFile(file_), kTwoJobs);
    }
  }
}

TEST_F(JobStoreTest, ALowerCasePrefixGroupIsNoJobButIsFoundWhenTheSameIdIsSaved) {
  WriteFile(file_, "[job_1]\nSource=/old/\nNote=x\n");
  JobList saved = Apply(file_, [](JobList& jobs) {
    EXPECT_TRUE(jobs.empty());
    jobs.push_back(MakeJob(0, "/new/", "/d/", "", 1, 0, 0));
  });
  EXPECT_EQ(ReadFile(file_),
            "[job_1]\r\nSource = /new/\r\nNote = x\r\nDestination = /d/\r\nReport = \r\n"
            "Recursive = 1\r\nAppend = 0\r\nWait = 0\r\n");
  EXPECT_TRUE(Load(file_).empty());
  EXPECT_EQ(saved[0].Id, 1);

  // A lower-case group without a number is no job either, and no new job takes it over.
  WriteFile(file_, "[job_0]\nNote=x\n");
  Apply(file_, [](JobList& jobs) { jobs.push_back(MakeJob(0, "/new/", "/d/", "", 1, 0, 0)); });
  EXPECT_EQ(ReadFile(file_),
            "[job_0]\r\nNote = x\r\n[Job_1]\r\nSource = /new/\r\nDestination = /d/\r\n"
            "Report = \r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n");
}

TEST_F(JobStoreTest, ByteOrderMarkIsKeptAlsoWhenTheLastJobIsRemoved) {
  WriteFile(file_, "\xEF\xBB\xBF[Job_1]\nSource=/\xC3\xA4/\n");
  JobList jobs = Load(file_);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Source, "/\xC3\xA4/");

  Apply(file_, [](JobList& list) { list[0].Append = 1; });
  EXPECT_EQ(ReadFile(file_),
            "\xEF\xBB\xBF\r\n[Job_1]\r\nSource = /\xC3\xA4/\r\nDestination = \r\nReport = \r\n"
            "Recursive = 1\r\nAppend = 1\r\nWait = 0\r\n");

  Apply(file_, [](JobList& list) { list.clear(); });
  EXPECT_EQ(ReadFile(file_), "\xEF\xBB\xBF\r\n");

  WriteFile(file_, "[Job_1]\n");
  Apply(file_, [](JobList& list) { list.clear(); });
  EXPECT_EQ(ReadFile(file_), "");
}

TEST_F(JobStoreTest, NewIdsNeverCollideWithIdsOfTheList) {
  struct Case {
    std::vector<int32_t> ids;       // 0: a new job
    std::vector<int32_t> expected;  // after the save
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, {1, 2, 3}},
      {{4, 0}, {4, 5}},
      {{2, 1, 0}, {2, 1, 3}},        // previous + 1 is taken: above the largest
      {{0, 1}, {2, 1}},              // taken by a later job
      {{5, 0, 6, 0}, {5, 7, 6, 8}},  // previous + 1 of the second new job (7) is taken by now
      {{-1, 0}, {-1, 1}},            // previous + 1 would be 0, which means "not stored"
      {{-5, 0}, {-5, -4}},
      {{INT_MAX, 0, 1}, {INT_MAX, 2, 1}},  // nothing above the largest: the smallest free one
  };
  for (const Case& c : cases) {
    JobList jobs;
    for (size_t i = 0; i < c.ids.size(); ++i)
      jobs.push_back(MakeJob(c.ids[i], "/s" + std::to_string(i) + "/", "/d/", "", 1, 0, 0));
    std::filesystem::remove(file_);
    ASSERT_TRUE(store_.OpenJobStore(file_));
    store_.SaveJobs(jobs, JobList());
    store_.CloseJobStore();
    std::vector<int32_t> ids;
    for (const Job& job : jobs)
      ids.push_back(job.Id);
    EXPECT_EQ(ids, c.expected);
    // Every job has a group of its own, so all of them come back.
    EXPECT_EQ(Load(file_), jobs);
  }
}

TEST_F(JobStoreTest, ASecondOpenerGetsReadOnlyAndWritesNothing) {
  struct Case {
    platform::OpenMode mode;
    platform::FileLock lock;
  };
  // The first holder: a running instance (exclusive lock) or a reader (shared lock).
  const std::vector<Case> cases = {{platform::OpenMode::ReadWrite, platform::FileLock::Exclusive},
                                   {platform::OpenMode::Read, platform::FileLock::Shared}};
  for (const Case& c : cases) {
    WriteFile(file_, kTwoJobs);
    platform::File holder = platform::Fs().Open(file_, c.mode);
    ASSERT_TRUE(platform::Fs().Lock(holder, c.lock));

    ASSERT_TRUE(store_.OpenJobStore(file_));
    EXPECT_TRUE(store_.IsReadOnly());
    JobList jobs;
    store_.LoadJobs(jobs);
    EXPECT_EQ(jobs.size(), 2u);
    JobList working;
    store_.SaveJobs(working, jobs);
    // Applied changes cannot be written, and the apply says why.
    std::string reason;
    EXPECT_FALSE(store_.WriteJobFile(reason));
    EXPECT_EQ(reason, file_ +
                          ": nur zum Lesen geöffnet (schreibgeschützt oder von einem anderen "
                          "Sicharo belegt)");
    store_.CloseJobStore();
    EXPECT_EQ(ReadFile(file_), kTwoJobs);
  }
}

// Written at once (at "Übernehmen"): the file holds the jobs while the program runs, the store
// holds the new file as it held the old one, and the close has nothing left to write.
TEST_F(JobStoreTest, WritingAtOnceLeavesTheNewFileOnDiskAndHeld) {
  WriteFile(file_, kTwoJobs);
  ASSERT_TRUE(store_.OpenJobStore(file_));
  JobList jobs;
  store_.LoadJobs(jobs);
  JobList working = {jobs[1]};
  store_.SaveJobs(working, jobs);
  std::string reason;
  EXPECT_TRUE(store_.WriteJobFile(reason)) << reason;
  const std::string written = kTwoJobs.substr(kTwoJobs.find("[Job_2]"));
  EXPECT_EQ(ReadFile(file_), written);
  platform::File other = platform::Fs().Open(file_, platform::OpenMode::Read);
  EXPECT_FALSE(platform::Fs().Lock(other, platform::FileLock::Shared));
  const ino_t after = InodeOf(file_);
  store_.CloseJobStore();
  EXPECT_EQ(InodeOf(file_), after);
  EXPECT_EQ(ReadFile(file_), written);
  EXPECT_EQ(DirectoryNames(dir_.path()), (std::vector<std::string>{"jobs.ini"}));
}

TEST_F(JobStoreTest, TheStoreHoldsAnExclusiveLockUntilItIsClosed) {
  WriteFile(file_, kTwoJobs);
  ASSERT_TRUE(store_.OpenJobStore(file_));
  platform::File other = platform::Fs().Open(file_, platform::OpenMode::Read);
  EXPECT_FALSE(platform::Fs().Lock(other, platform::FileLock::Shared));
  store_.CloseJobStore();
  EXPECT_TRUE(platform::Fs().Lock(other, platform::FileLock::Shared));
}

// The shared fault-injecting file system, set up to fail the job store's steps one by one.
struct FailingFileSystem : testing_support::FaultFileSystem {
  bool failRename = false;
  bool failWrite = false;
  bool failReadWriteOpen = false;
  bool failCreate = false;
  bool failFlush = false;
  bool failClose = false;
  FailingFileSystem() {
    recordCalls = true;
    failIf = [this](const testing_support::FsCall& call) {
      return (failReadWriteOpen && call.operation == "Open" &&
              call.mode == platform::OpenMode::ReadWrite) ||
             (failCreate && call.operation == "CreateIn") ||
             (failRename && call.operation == "RenameIn") ||
             (failWrite && call.operation == "Write") || (failFlush && call.operation == "Flush") ||
             (failClose && call.operation == "Close");
    };
  }
  // The writing calls, in order, with their paths.
  std::vector<std::string> WritingCalls() const {
    std::vector<std::string> writing;
    for (const std::string& call : Calls()) {
      const std::string operation = call.substr(0, call.find(' '));
      for (const char* kind : {"Write", "Flush", "Close", "RenameIn", "FlushDirectoryOf"}) {
        if (operation == kind)
          writing.push_back(call);
      }
    }
    return writing;
  }
};

TEST_F(JobStoreTest, AFileThatOpensOnlyForReadingIsReadOnly) {
  // As a file without write permission, or on a read-only medium.
  WriteFile(file_, kTwoJobs);
  FailingFileSystem failing;
  failing.failReadWriteOpen = true;
  platform::SetFileSystem(&failing);
  JobList saved = Apply(file_, [](JobList& jobs) { jobs.clear(); });
  platform::SetFileSystem(nullptr);
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(ReadFile(file_), kTwoJobs);
}

// A failed write (a full disk), or a new file that cannot be brought to the disk, leaves the old
// file as it was; a replacement that cannot be renamed into place (a job file that is a mount
// point of its own) is written in place instead. None leaves a new file behind.
TEST_F(JobStoreTest, AFailedWriteKeepsTheOldFileAndAFailedRenameRewritesInPlace) {
  struct Case {
    const char* name;
    bool failRename, failWrite, failFlush, failClose;
    bool rewrittenInPlace;
  };
  for (const Case& c : {Case{"rename fails", true, false, false, false, true},
                        Case{"write fails", false, true, false, false, false},
                        Case{"flush fails", false, false, true, false, false},
                        Case{"close fails", false, false, false, true, false}}) {
    SCOPED_TRACE(c.name);
    WriteFile(file_, kTwoJobs);
    const ino_t before = InodeOf(file_);
    FailingFileSystem failing;
    failing.failRename = c.failRename;
    failing.failWrite = c.failWrite;
    failing.failFlush = c.failFlush;
    failing.failClose = c.failClose;
    ASSERT_TRUE(store_.OpenJobStore(file_));
    JobList jobs;
    store_.LoadJobs(jobs);
    JobList working;
    store_.SaveJobs(working, jobs);
    platform::SetFileSystem(&failing);
    store_.CloseJobStore();
    platform::SetFileSystem(nullptr);
    EXPECT_EQ(ReadFile(file_), c.rewrittenInPlace ? "" : kTwoJobs);
    EXPECT_EQ(InodeOf(file_), before);
    EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"jobs.ini"});
  }
}

// The new file is on the disk before it takes the job file's name, and the rename after that.
TEST_F(JobStoreTest, TheNewFileIsFlushedBeforeItIsRenamedAndItsDirectoryAfter) {
  WriteFile(file_, kTwoJobs);
  FailingFileSystem recording;
  platform::SetFileSystem(&recording);
  Apply(file_, [](JobList& jobs) { jobs.pop_back(); });
  platform::SetFileSystem(nullptr);
  EXPECT_EQ(ReadFile(file_), kTwoJobs.substr(0, kTwoJobs.find("[Job_2]")));
  const std::string temporary = file_ + ".sicharo-new";
#ifdef _WIN32
  // Windows replaces no file that is open, and the job file is open until it is rewritten: the
  // rename fails and the file is rewritten where it is.
  EXPECT_EQ(
      recording.WritingCalls(),
      (std::vector<std::string>{"Write " + temporary, "Flush " + temporary, "Close " + temporary,
                                "RenameIn " + file_, "Write " + file_, "Flush " + file_}));
#else
  EXPECT_EQ(
      recording.WritingCalls(),
      (std::vector<std::string>{"Write " + temporary, "Flush " + temporary, "Close " + temporary,
                                "RenameIn " + file_, "FlushDirectoryOf " + file_}));
#endif
}

TEST_F(JobStoreTest, WithoutRoomForANewFileBesideItTheFileIsRewrittenInPlace) {
  // As in a directory without write permission.
  WriteFile(file_, kTwoJobs);
  ino_t before = InodeOf(file_);
  FailingFileSystem failing;
  failing.failCreate = true;
  platform::SetFileSystem(&failing);
  Apply(file_, [](JobList& jobs) { jobs.pop_back(); });
  platform::SetFileSystem(nullptr);
  EXPECT_EQ(ReadFile(file_), kTwoJobs.substr(0, kTwoJobs.find("[Job_2]")));
  EXPECT_EQ(InodeOf(file_), before);
}

// Permission bits and symbolic links are POSIX matters (Wine cannot show Windows links).
#ifndef _WIN32
TEST_F(JobStoreTest, RewritingKeepsPermissionBitsAndSymbolicLinks) {
  std::string real = dir_ / "real/jobs.ini";
  WriteFile(real, kTwoJobs);
  chmod(real.c_str(), 0640);
  std::filesystem::create_symlink("real/jobs.ini", file_);

  Apply(file_, [](JobList& jobs) { jobs.pop_back(); });

  EXPECT_TRUE(std::filesystem::is_symlink(file_));
  EXPECT_EQ(ReadFile(real), kTwoJobs.substr(0, kTwoJobs.find("[Job_2]")));
  struct stat st {};
  stat(real.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(DirectoryNames(dir_ / "real"), std::vector<std::string>{"jobs.ini"});
}
#endif

TEST_F(JobStoreTest, AFileThatCanBeNeitherOpenedNorCreatedIsReportedAndRefused) {
  std::string path = dir_ / "missing/jobs.ini";
  EXPECT_FALSE(store_.OpenJobStore(path));
  const std::string message = "Es konnte keine neue Datenbank unter '" + path + "'erstellt werden.";
  ASSERT_EQ(messages_.size(), 1u);
  ExpectJobFileBox(messages_[0], message, "No such file or directory");
  std::string log = ReadFile(dir_ / "Error.log");
  EXPECT_TRUE(log.ends_with(" |                      | 0        | " + std::string(32, ' ') +
                            " | 2 | " + message + "\r\n"))
      << log;
  EXPECT_FALSE(Exists(path));
  store_.CloseJobStore();  // harmless on a store that is not open
}

TEST_F(JobStoreTest, TheDefaultJobFileLiesBesideTheProgram) {
  struct Case {
    const char* program;
    const char* jobFile;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/sicharo", "/usr/bin/sicharo.ini"},
      {"/opt/x.exe", "/opt/x.ini"},
      {"/opt/a.b.c", "/opt/a.b.ini"},
      {"/dir.d/prog", "/dir.d/prog.ini"},
      {"/opt/prog.", "/opt/prog.ini"},
      {"prog", "prog.ini"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultJobFilePath(HostPath(c.program)), HostPath(c.jobFile)) << c.program;

  std::string program = platform::ProgramPath();
#ifdef _WIN32
  EXPECT_TRUE(program.ends_with("\\test_jobs.exe")) << program;
  std::string expected = program.substr(0, program.size() - 3) + "ini";
#else
  EXPECT_TRUE(program.ends_with("/test_jobs")) << program;
  std::string expected = program + ".ini";
#endif
  EXPECT_EQ(DefaultJobFilePath(program), expected);
  // The store takes that place for a copy in its own folder; shown on a program path of this
  // test's own, as other tests of this program, running at the same time, look at the file beside
  // the real one.
#ifdef _WIN32
  const std::string copy = dir_ / "own/test_jobs.exe";
#else
  const std::string copy = dir_ / "own/test_jobs";
#endif
  std::filesystem::create_directories(dir_ / "own");
  ASSERT_TRUE(store_.OpenJobStore("", copy));
  EXPECT_EQ(store_.JobFilePath(), DefaultJobFilePath(copy));
  store_.CloseJobStore();
  EXPECT_TRUE(Exists(DefaultJobFilePath(copy)));
}

// The variable that names the user's settings folder.
#ifdef _WIN32
constexpr const char* kConfigFolderVariable = "APPDATA";
#else
constexpr const char* kConfigFolderVariable = "XDG_CONFIG_HOME";
#endif

// Sets or removes environment variables for the life of the object and restores them after.
class ScopedEnvironment {
 public:
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    Put(name, value);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      Put(it->name, it->wasSet ? it->value.c_str() : nullptr);
  }

 private:
  static void Put(const std::string& name, const char* value) {
#ifdef _WIN32
    // The C runtime's copy and the process's own, which the host backend reads.
    _putenv_s(name.c_str(), value != nullptr ? value : "");
    SetEnvironmentVariableA(name.c_str(), value);
#else
    if (value != nullptr)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
#endif
  }

  struct Saved {
    std::string name;
    bool wasSet;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// As a folder that the user cannot write: every open of one path fails.
struct RefusingFileSystem : testing_support::FaultFileSystem {
  explicit RefusingFileSystem(std::string refused) {
    failIf = [refused](const testing_support::FsCall& call) {
      return call.operation == "Open" && call.path == refused;
    };
  }
};

TEST_F(JobStoreTest, WhenTheFileBesideTheProgramCannotBeMadeTheUsersSettingsFolderHoldsIt) {
  const std::string besideProgram = DefaultJobFilePath(platform::ProgramPath());
  const bool existed = Exists(besideProgram);
  struct Case {
    const char* name;
    std::string configHome;
    bool setConfigHome;
    std::string home;
    std::string expected;
  };
#ifdef _WIN32
  // %APPDATA% is the folder; its own "Sicharo" folder is made in it.
  const char* kFolderVariable = kConfigFolderVariable;
  const std::vector<Case> cases = {
      {"APPDATA, missing folders", dir_ / "cfg/deep", true, dir_ / "unused",
       dir_ / "cfg/deep/Sicharo/sicharo.ini"},
      {"APPDATA with its separator", dir_ / "cfg2/", true, dir_ / "unused",
       dir_ / "cfg2/Sicharo/sicharo.ini"},
  };
#else
  const char* kFolderVariable = kConfigFolderVariable;
  const std::vector<Case> cases = {
      {"XDG_CONFIG_HOME, missing folders", dir_ / "cfg/deep/", true, dir_ / "unused",
       dir_ / "cfg/deep/sicharo/sicharo.ini"},
      {"no XDG_CONFIG_HOME", "", false, dir_ / "home", dir_ / "home/.config/sicharo/sicharo.ini"},
      {"empty XDG_CONFIG_HOME", "", true, dir_ / "home2",
       dir_ / "home2/.config/sicharo/sicharo.ini"},
      {"relative XDG_CONFIG_HOME", "cfg", true, dir_ / "home3",
       dir_ / "home3/.config/sicharo/sicharo.ini"},
  };
#endif
  RefusingFileSystem refusing(besideProgram);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment environment;
    environment.Set(kFolderVariable, c.setConfigHome ? c.configHome.c_str() : nullptr);
    environment.Set("HOME", c.home.c_str());
    platform::SetFileSystem(&refusing);
    JobList saved = Apply("", [](JobList& jobs) {
      EXPECT_TRUE(jobs.empty());
      jobs.push_back(MakeJob(0, "/daten/", "/sicherung/daten/", "/daten/Backup.log", 1, 0, 0));
    });
    EXPECT_EQ(store_.JobFilePath(), c.expected);
    // The next start finds the job there.
    EXPECT_EQ(Load(""), saved);
    platform::SetFileSystem(nullptr);
    EXPECT_EQ(ReadFile(c.expected), kTwoJobs.substr(0, kTwoJobs.find("[Job_2]")));
    EXPECT_TRUE(messages_.empty());
  }
  EXPECT_EQ(Exists(besideProgram), existed);
  EXPECT_FALSE(Exists(dir_ / "cfg/sicharo")) << "a relative XDG_CONFIG_HOME was used";
  EXPECT_FALSE(Exists(dir_ / "unused"));
}

// An installed program uses the user's job file and never uses or creates one beside itself; a job
// file with jobs that an older version left there is named, so that the start can say where the
// jobs live now. A copy that runs from its own folder keeps its jobs beside itself.
TEST_F(JobStoreTest, AnInstalledProgramUsesTheUsersJobFileAndACopyInItsOwnFolderItsOwn) {
#ifdef _WIN32
  // Installed: in a "Program Files" folder of the host, whatever the case of its letters.
  const std::string programFiles = std::getenv("ProgramFiles") ? std::getenv("ProgramFiles") : "";
  const std::string programFilesX86 =
      std::getenv("ProgramFiles(x86)") ? std::getenv("ProgramFiles(x86)") : "";
  ASSERT_FALSE(programFiles.empty());
  std::string lowerCase = programFiles;
  for (char& c : lowerCase)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Installed {
    std::string program;
    bool installed;
  };
  std::vector<Installed> table = {
      {programFiles + "\\Sicharo\\sicharo.exe", true},
      {lowerCase + "\\Sicharo\\sicharo.exe", true},
      {programFiles + "x\\Sicharo\\sicharo.exe", false},
      {dir_ / "portable/sicharo.exe", false},
  };
  if (!programFilesX86.empty())
    table.push_back({programFilesX86 + "\\Sicharo\\sicharo.exe", true});
  for (const Installed& c : table)
    EXPECT_EQ(platform::IsInstalledProgram(c.program), c.installed) << c.program;
  // The folder of an installed copy, made here for the file an older version left beside it.
  const std::string installedFolder =
      programFiles + "\\sicharo-test-" + std::to_string(GetCurrentProcessId());
  const std::string installed = installedFolder + "\\sicharo.exe";
  const std::string portable = dir_ / "portable/sicharo.exe";
  std::filesystem::create_directories(dir_ / "portable");
  std::filesystem::create_directories(installedFolder);
  struct RemoveFolder {
    std::string folder;
    ~RemoveFolder() {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } removeFolder{installedFolder};
#else
  // Installed: the package's marker lies in the share folder beside the program's bin folder.
  const std::string installed = dir_ / "root/usr/bin/sicharo";
  WriteFile(dir_ / "root/usr/share/sicharo/installed", "");
  std::filesystem::create_directories(dir_ / "root/usr/bin");
  const std::string portable = dir_ / "portable/sicharo";
  std::filesystem::create_directories(dir_ / "portable");
  EXPECT_FALSE(platform::IsInstalledProgram(dir_ / "root/sicharo"));
#endif
  const std::string userFile =
      dir_ / ("cfg/" + std::string(platform::kProgramConfigFolder) + "/sicharo.ini");
  const std::string option = dir_ / "given.ini";
  ScopedEnvironment environment;
  environment.Set(kConfigFolderVariable, (dir_ / "cfg").c_str());
  struct Case {
    const char* name;
    std::string program;
    std::string option;
    std::optional<std::string> besideProgram;  // the file beside the program before the start
    std::string expected;
    bool leftBehind;
  };
  const std::vector<Case> cases = {
      {"a copy in its own folder", portable, "", std::nullopt, DefaultJobFilePath(portable), false},
      {"installed", installed, "", std::nullopt, userFile, false},
      {"installed, jobs beside it", installed, "", kTwoJobs, userFile, true},
      {"installed, an empty file beside it", installed, "", "", userFile, false},
      {"installed, a given job file", installed, option, kTwoJobs, option, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string beside = DefaultJobFilePath(c.program);
    std::filesystem::remove(beside);
    if (c.besideProgram)
      WriteFile(beside, *c.besideProgram);
    ASSERT_TRUE(store_.OpenJobStore(c.option, c.program));
    EXPECT_EQ(store_.JobFilePath(), c.expected);
    EXPECT_EQ(store_.JobFileLeftBesideProgram(), c.leftBehind ? beside : "");
    store_.CloseJobStore();
    EXPECT_TRUE(Exists(c.expected));
    if (c.besideProgram) {
      EXPECT_EQ(ReadFile(beside), *c.besideProgram);
    } else if (c.program == installed) {
      EXPECT_FALSE(Exists(beside));
    }
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(JobStoreTest, TheLastPathTriedIsReportedAndAGivenJobFileHasNoFallback) {
  const std::string besideProgram = DefaultJobFilePath(platform::ProgramPath());
  const std::string blocked = dir_ / "blocked/sicharo/sicharo.ini";
  struct Case {
    const char* name;
    std::string option;
    std::string configHome;
    std::string reported;
    const char* reason;
  };
  WriteFile(dir_ / "a-file", "");
  const std::vector<Case> cases = {
      // A regular file where the settings folder should be made.
      {"the fallback fails too", "", dir_ / "a-file/cfg",
       dir_ / ("a-file/cfg/" + std::string(platform::kProgramConfigFolder) + "/sicharo.ini"),
       "Not a directory"},
      {"a given job file", dir_ / "missing/jobs.ini", dir_ / "cfg", dir_ / "missing/jobs.ini",
       "No such file or directory"},
  };
  RefusingFileSystem refusing(besideProgram);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    ScopedEnvironment environment;
    environment.Set(kConfigFolderVariable, c.configHome.c_str());
    platform::SetFileSystem(&refusing);
    EXPECT_FALSE(store_.OpenJobStore(c.option));
    platform::SetFileSystem(nullptr);
    const std::string message =
        "Es konnte keine neue Datenbank unter '" + c.reported + "'erstellt werden.";
    ASSERT_EQ(messages_.size(), 1u);
    ExpectJobFileBox(messages_[0], message, c.reason);
    EXPECT_TRUE(ReadFile(dir_ / "Error.log").ends_with(" | 2 | " + message + "\r\n"));
  }
  EXPECT_FALSE(Exists(dir_ / "cfg"));
}

}  // namespace
