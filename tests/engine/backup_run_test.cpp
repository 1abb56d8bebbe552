// The backup run: the availability test and questions, the order of a job's report lines and
// status texts, the end of a run, and cancellation in each phase.
#include "engine/backup_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/run_controller.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;

const std::string kUnavailable = "CANCEL Quell-/Zielverzeichnis nicht verfügbar.";
const std::string kInterrupted = "CANCEL Kopiervorgang unterbrochen";

// The cancel entry of a job whose folder `label` ("Quelle", "Ziel") at `path` cannot be opened,
// with the reason as POSIX words it.
std::string Missing(const std::string& label, const std::string& path, const char* reason) {
  return kUnavailable + " " + label + " '" + path + "': " + reason;
}

// The lines with the host's reason cut off after the folder on Windows, which words it otherwise.
std::vector<std::string> HostWorded(std::vector<std::string> lines) {
#ifdef _WIN32
  for (std::string& line : lines) {
    if (size_t at = line.rfind("': "); at != std::string::npos)
      line.resize(at + 3);
  }
#endif
  return lines;
}

class JobRunnerTest : public EngineTest {
 protected:
  JobRunnerTest() : EngineTest(Backing::Memory) {}
  explicit JobRunnerTest(Backing backing) : EngineTest(backing) {}
};

// The run summary counts each outcome where it happens, whatever the entry's wording, and only
// outcomes that leave an entry make a job count as troubled in the end-of-run line.
TEST_F(JobRunnerTest, RunSummaryCountsEachOutcomeOfTheRun) {
  struct Case {
    const char* what;
    int64_t errors, cancels, reportTrouble;
    const char* endLine;
  };
  for (const Case& c :
       {Case{"clean run", 0, 0, 0, ""},
        Case{"unreadable subdirectory", 1, 0, 0, "Fehler in Auftrag 1 – siehe Logdatei"},
        Case{"destination missing", 0, 1, 0, "Fehler in Auftrag 1 – siehe Logdatei"},
        Case{"report folder missing", 0, 0, 1, ""}, Case{"report close fails", 0, 0, 1, ""},
        Case{"leftover temporary file stays", 1, 0, 0, "Fehler in Auftrag 1 – siehe Logdatei"},
        Case{"setting not understood", 1, 0, 0, "Fehler in Auftrag 1 – siehe Logdatei"}}) {
    SCOPED_TRACE(c.what);
    ResetState();
    const std::string what = c.what;
    Job run = job;
    WriteFile(Src("sub/file"), "x");
    FaultFileSystem hooked(Files());
    if (what == "unreadable subdirectory")
      hooked.onList = [&](const std::string& path) { return path != Src("sub/"); };
    if (what == "destination missing")
      run.Destination = temp / "nowhere/";
    if (what == "report folder missing")
      run.Report = temp / "nowhere/report.log";
    if (what == "report close fails") {
      hooked.failIf = [&](const testing_support::FsCall& call) {
        return call.operation == "Close" && call.path == run.Report;
      };
    }
    const std::string leftover = Dst(std::string(kTemporaryPrefix) + "0123456789abcdef");
    if (what == "leftover temporary file stays") {
      WriteFile(leftover, "half a copy");
      hooked.onUnlink = [&](const std::string& path) { return path != leftover; };
    }
    if (what == "setting not understood")
      run.Unread.push_back(UnreadValue{"DeleteLimit", "80abc", 50});
    ScopedFileSystem installed(hooked);

    RunJobs({run});

    EXPECT_EQ(TheRunSummary.Errors.load(), c.errors);
    EXPECT_EQ(TheRunSummary.Cancels.load(), c.cancels);
    EXPECT_EQ(TheRunSummary.SkippedDeletions.load(), 0);
    EXPECT_EQ(TheRunSummary.ReportTrouble.load(), c.reportTrouble);
    EXPECT_EQ(TheRunSummary.HadTrouble(), c.errors + c.cancels + c.reportTrouble != 0);
    EXPECT_EQ(board.StatusLine2.Get(), c.endLine);
    if (what == "leftover temporary file stays") {
      EXPECT_EQ(ReportEntries(run.Report),
                std::vector<std::string>{"DEL FILE ERROR " + std::string(kTemporaryPrefix) +
                                         "0123456789abcdef"});
    }
    if (what == "setting not understood") {
      EXPECT_EQ(ReportEntries(run.Report),
                std::vector<std::string>{"CONFIG ERROR Ungültiger Wert für 'DeleteLimit': "
                                         "'80abc' ist keine ganze Zahl. Es gilt 50."});
    }
  }
}

// On the disk: the host's own drive roots and volumes.
class HostJobRunnerTest : public JobRunnerTest {
 protected:
  HostJobRunnerTest() : JobRunnerTest(Backing::Disk) {}
};

TEST_F(HostJobRunnerTest, AvailableDirectories) {
  WriteFile(temp / "file", "x");
  struct Case {
    std::string path;
    bool available;
  };
  std::vector<Case> cases = {
      {"", false},
      {source, true},
      {job.Source, true},
      {job.Source + platform::kPathSeparator + platform::kPathSeparator, true},
      {temp / "file", false},
      {temp / "file/", false},
      {temp / "missing/", false},
  };
#ifdef _WIN32
  // Drive roots with and without their backslash; a drive that does not exist.
  for (const char* root : {"C:\\", "C:", "Z:\\"})
    cases.push_back({root, true});
  cases.push_back({"Q:\\", false});
#else
  // Links made as on POSIX (Wine cannot show Windows links faithfully).
  fs::create_directory_symlink(source, temp / "link-to-dir");
  cases.push_back({"/", true});
  cases.push_back({temp / "link-to-dir/", true});
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(IsAvailableDirectory(platform::Fs(), c.path), c.available) << c.path;
  }
}

TEST_F(JobRunnerTest, UnavailableJobGetsOnlyItsCancelEntryAndTheRunGoesOn) {
  Job missing = job;
  missing.Source = temp / "missing/";
  Job second = OwnJob("second");
  WriteFile(second.Source + "file", "x");

  RunJobs({missing, second});

  std::vector<std::string> lines = ReportLines(report);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[4], " Ziel  : " + Slashed(job.Destination));
  // The missing folder and the reason follow the fixed text on the same line.
  EXPECT_EQ(
      HostWorded({lines[9]}),
      HostWorded(
          {"  CANCEL           " +
           Missing("Quelle", Slashed(missing.Source), "No such file or directory").substr(7)}));
  EXPECT_EQ(lines[13], std::string(64, '-'));
  EXPECT_EQ(ReportEntries(second.Report), std::vector<std::string>{"NEW FILE file"});
  EXPECT_EQ(board.StatusLine1.Get(), "Fertig");
}

TEST_F(JobRunnerTest, SkippedJobLeavesProgressAndStatusAsTheyWere) {
  job.Destination = temp / "file-not-directory";
  WriteFile(job.Destination, "x");
  AnswerQuestions([](const std::string&, const std::string&) {
    ADD_FAILURE() << "no question without the wait option";
    return false;
  });

  RunJob();

  EXPECT_EQ(HostWorded(ReportEntries(report)),
            HostWorded({Missing("Ziel", Slashed(job.Destination), "Not a directory")}));
  EXPECT_EQ(board.Progress.load(), 0);
  EXPECT_EQ(board.JobNumber.load(), 1);
}

// Before a job's footer its destination's volume is flushed once (not once per file), and only
// for a job that reached its synchronisation; a failed flush is the job's last entry.
TEST_F(JobRunnerTest, DestinationIsFlushedOncePerSynchronisedJobBeforeTheFooter) {
  WriteFile(Src("a"), "1");
  WriteFile(Src("b"), "2");
  Job missing = OwnJob("missing");
  missing.Source = temp / "nowhere/";
  std::vector<std::string> flushed;
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "flush fails" : "flush succeeds");
    RemoveAll(destination);
    MakeDirectories(destination);
    flushed.clear();
    FaultFileSystem hooked(Files());
    hooked.onFlushVolume = [&](const std::string& path) {
      flushed.push_back(path);
      return !fails;
    };
    CapturedEcho echo;
    {
      ScopedFileSystem installed(hooked);
      RunJobs({job, missing});
    }
    EXPECT_EQ(flushed, std::vector<std::string>{job.Destination});
    // A failed flush is an error like any other on the echo; the cancel keeps its own form.
    std::vector<std::string> echoed{"sicharo: " + missing.Destination + ": " +
                                    Missing("Quelle", missing.Source, "No such file or directory")};
    if (fails)
      echoed.insert(echoed.begin(), "sicharo: FLUSH ERROR: " + job.Destination + ": " +
                                        std::string(FaultFileSystem::kInjectedReason));
    EXPECT_EQ(HostWorded(echo.Lines()), HostWorded(echoed));
    std::vector<std::string> expected{"NEW FILE a", "NEW FILE b"};
    if (fails)
      expected.push_back("FLUSH ERROR " + Slashed(job.Destination));
    EXPECT_EQ(Sorted(ReportEntries(report)), Sorted(expected));
    if (fails) {
      EXPECT_EQ(ReportEntries(report).back(), "FLUSH ERROR " + Slashed(job.Destination));
    }
    EXPECT_EQ(ReportLines(report).back(), std::string(64, '-'));  // the footer follows
    EXPECT_EQ(
        HostWorded(ReportEntries(missing.Report)),
        HostWorded({Missing("Quelle", Slashed(missing.Source), "No such file or directory")}));
  }
}

// Only a job that wrote something to its destination flushes it: a run with nothing to do costs
// only the walk, while every kind of write, the comparison's date fix-up and the scan's removal of
// a leftover temporary file included, is flushed.
TEST_F(JobRunnerTest, DestinationIsFlushedOnlyWhenTheJobWroteToIt) {
  struct Case {
    const char* what;
    int flushes;
  };
  for (const Case& c :
       {Case{"nothing to do", 0}, Case{"a file copied", 1}, Case{"a file deleted", 1},
        Case{"a date corrected", 1}, Case{"a leftover temporary file removed", 1}}) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    RemoveAll(source);
    RemoveAll(destination);
    WriteFile(Src("same"), "same");
    WriteFile(Dst("same"), "same");
    SetModifiedTime(Src("same"), 1'400'000'000);
    SetModifiedTime(Dst("same"), what == "a date corrected" ? 1'300'000'000 : 1'400'000'000);
    if (what == "a file copied")
      WriteFile(Src("new"), "new");
    if (what == "a file deleted")
      WriteFile(Dst("gone"), "gone");
    if (what == "a leftover temporary file removed")
      WriteFile(Dst(std::string(kTemporaryPrefix) + "left"), "half");
    FaultFileSystem hooked(Files());
    {
      ScopedFileSystem installed(hooked);
      RunJob();
    }
    EXPECT_EQ(hooked.flushVolumeCalls.load(), c.flushes);
    EXPECT_EQ(NamesIn(destination), NamesIn(source));
  }
}

#ifndef _WIN32  // a loop mount; on Windows a mount point is a junction, which no walk enters
// A disk mounted inside the destination is a volume of its own: what the job wrote there is
// flushed too (once, however many files), and a failure to flush it is the job's FLUSH ERROR,
// naming the folder through which that volume was reached.
TEST_F(HostJobRunnerTest, EveryVolumeWrittenToIsFlushedOnce) {
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting needs root";
  const std::string image = temp / "disk.img";
  const std::string disk = Dst("disk");
  fs::create_directories(disk);
  const std::string quiet = " >/dev/null 2>&1";
  if (std::system(
          ("truncate -s 32M '" + image + "' && mkfs.ext4 -q -F '" + image + "'" + quiet).c_str()) !=
      0)
    GTEST_SKIP() << "no mkfs.ext4";
  if (std::system(("mount -o loop '" + image + "' '" + disk + "'" + quiet).c_str()) != 0)
    GTEST_SKIP() << "an ext4 image cannot be mounted here";
  struct Unmount {
    std::string disk;
    ~Unmount() { std::system(("umount '" + disk + "' >/dev/null 2>&1").c_str()); }
  } unmount{disk};
  const std::string diskPath = disk + "/";
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the disk's flush fails" : "both flushes succeed");
    for (const char* name : {"a", "b", "disk/c", "disk/d"})
      WriteFile(Src(name), std::string(name) + (fails ? " changed" : ""));  // another size
    std::vector<std::string> flushed;
    FaultFileSystem hooked;
    hooked.onFlushVolume = [&](const std::string& path) {
      flushed.push_back(path);
      return !(fails && path == diskPath);
    };
    CapturedEcho echo;
    {
      ScopedFileSystem installed(hooked);
      RunJob();
    }
    EXPECT_EQ(Sorted(flushed), Sorted({job.Destination, diskPath}));
    EXPECT_EQ(ReadFile(Dst("disk/d")), fails ? "disk/d changed" : "disk/d");
    if (fails) {
      EXPECT_EQ(ReportEntries(report).back(), "FLUSH ERROR " + diskPath);
      EXPECT_EQ(echo.Lines(),
                std::vector<std::string>{"sicharo: FLUSH ERROR: " + diskPath + ": " +
                                         std::string(FaultFileSystem::kInjectedReason)});
    }
  }
}
#endif

TEST_F(JobRunnerTest, WaitAsksUntilSourceAndThenDestinationAreThere) {
  job.Wait = 1;
  job.Source = temp / "later-src/";
  job.Destination = temp / "later-dst/";
  WriteFile(temp / "staged/file", "x");
  std::vector<std::string> asked;
  AnswerQuestions([&](const std::string& title, const std::string& text) {
    asked.push_back(title);
    if (title == "Quellverzeichnis nicht verfügbar") {
      EXPECT_EQ(text, "Bitte stellen Sie die Verbindung zum Quellverzeichnis " + job.Source +
                          " her. Mit dem Backup fortfahren ?");
      if (asked.size() == 2)  // the second Yes finds it there
        Rename(temp / "staged", temp / "later-src");
    } else {
      EXPECT_EQ(text, "Bitte stellen Sie die Verbindung zum Zielverzeichnis " + job.Destination +
                          " her. Mit dem Backup fortfahren ?");
      MakeDirectories(temp / "later-dst");
    }
    return true;
  });

  RunJob();

  EXPECT_EQ(asked, (std::vector<std::string>{"Quellverzeichnis nicht verfügbar",
                                             "Quellverzeichnis nicht verfügbar",
                                             "Zielverzeichnis nicht verfügbar"}));
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"NEW FILE file"});
}

// A scheduled run has nobody to ask: it looks for a missing directory again for a bounded time,
// then cancels the job and goes on with the next one; a directory that turns up in time is used.
TEST_F(JobRunnerTest, ScheduledRunWaitsABoundedTimeWithoutAsking) {
  job.Wait = 1;
  Job second = OwnJob("second");
  WriteFile(temp / "staged/file", "x");
  int questions = 0;
  AnswerQuestions([&](const std::string&, const std::string&) {
    ++questions;
    return true;
  });

  // Never there: the job ends with the usual entry once the time is up; the next job runs.
  job.Source = temp / "never/";
  waitLimit = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  RunJobs({job, second});
  EXPECT_GE(std::chrono::steady_clock::now() - start, waitLimit);
  EXPECT_EQ(HostWorded(ReportBody(report)),
            HostWorded({Missing("Quelle", Slashed(job.Source), "No such file or directory")}));
  EXPECT_EQ(ReportBody(second.Report), (std::vector<std::string>{"<Einlesen>", "<Abgleichen>"}));

  // Plugged in while the run waits: the job runs.
  job.Source = temp / "later/";
  waitLimit = std::chrono::minutes(5);
  std::thread plugIn([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Rename(temp / "staged", temp / "later");
  });
  RunJob();
  plugIn.join();
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"NEW FILE file"});
  EXPECT_EQ(questions, 0);
}

TEST_F(JobRunnerTest, NoSkipsTheRestOfTheRunWithoutFurtherQuestions) {
  JobList jobs;
  for (int i = 1; i <= 4; ++i) {
    Job j = OwnJob("job" + std::to_string(i));
    j.Wait = 1;
    jobs.push_back(j);
  }
  jobs[1].Source = temp / "missing/";
  int questions = 0;
  AnswerQuestions([&](const std::string&, const std::string&) {
    ++questions;
    return false;
  });

  RunJobs(jobs);

  EXPECT_EQ(questions, 1);
  EXPECT_EQ(ReportBody(jobs[0].Report), (std::vector<std::string>{"<Einlesen>", "<Abgleichen>"}));
  EXPECT_EQ(HostWorded(ReportBody(jobs[1].Report)),
            HostWorded({Missing("Quelle", Slashed(jobs[1].Source), "No such file or directory")}));
  for (int i = 2; i < 4; ++i)
    EXPECT_EQ(ReportBody(jobs[i].Report), std::vector<std::string>{kUnavailable}) << i;
  EXPECT_EQ(board.StatusLine1.Get(), "Fertig");
}

TEST_F(JobRunnerTest, QuestionNobodyAnswersCountsAsNo) {
  job.Wait = 1;
  job.Destination = temp / "missing/";

  RunJob();

  EXPECT_EQ(HostWorded(ReportBody(report)),
            HostWorded({Missing("Ziel", Slashed(job.Destination), "No such file or directory")}));
}

// A destination that is not there yet is made, one level and on the user's word alone, in a run
// started by hand when the folder it is to lie in exists; otherwise the job is cancelled with the
// missing folder named, and nothing is made.
TEST_F(JobRunnerTest, MissingDestinationIsMadeOnlyOnTheUsersWordInARunByHand) {
  struct Case {
    const char* what;
    const char* destination;  // below the work directory
    bool unattended;
    bool answer;
    bool asked;
  };
  const Case cases[] = {
      {"Yes", "new-yes", false, true, true},
      {"No", "new-no", false, false, true},
      {"unattended", "new-unattended", true, true, false},
      {"its folder missing too", "nowhere/new", false, true, false},
  };
  WriteFile(Src("file"), "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetState();
    unattended = c.unattended;
    const std::string place = temp / c.destination;
    job.Destination = place + platform::kPathSeparator;
    std::vector<std::string> asked;
    AnswerQuestions(
        [&](const std::string& title, const std::string& text, const platform::QuestionLook& look) {
          asked.push_back(title + ": " + text);
          EXPECT_EQ(look.defaultButton, platform::DefaultButton::No);
          return c.answer;
        });

    RunJob();

    const bool made = c.asked && c.answer;
    EXPECT_EQ(asked,
              c.asked ? std::vector<std::string>{"Zielverzeichnis nicht vorhanden: Das Ziel " +
                                                 job.Destination + " gibt es noch nicht. Anlegen ?"}
                      : std::vector<std::string>{});
    EXPECT_EQ(Exists(place), made);
    if (made) {
      EXPECT_EQ(ReportEntries(report),
                (std::vector<std::string>{"NEW DIR " + Slashed(job.Destination), "NEW FILE file"}));
      EXPECT_EQ(ReadFile(job.Destination + "file"), "x");
#ifndef _WIN32
      EXPECT_EQ(ModeOf(place), 0700u);  // open to its owner alone
#endif
    } else {
      EXPECT_EQ(
          HostWorded(ReportBody(report)),
          HostWorded({Missing("Ziel", Slashed(job.Destination), "No such file or directory")}));
    }
  }
  EXPECT_FALSE(Exists(temp / "nowhere"));
}

#ifndef _WIN32  // on Windows the in-memory file system keeps NTFS's rules, without links
// A link put in the place of a new destination while its question waits is neither followed nor
// replaced: the job is cancelled and the folder the link points to stays as it was.
TEST_F(JobRunnerTest, LinkPutInPlaceOfANewDestinationIsNotFollowed) {
  WriteFile(Src("file"), "x");
  WriteFile(temp / "elsewhere/kept", "k");
  const std::string place = temp / "new-dst";
  job.Destination = place + platform::kPathSeparator;
  AnswerQuestions([&](const std::string&, const std::string&) {
    MakeLink(temp / "elsewhere", place);
    return true;
  });

  RunJob();

  EXPECT_EQ(NamesIn(temp / "elsewhere"), std::vector<std::string>{"kept"});
  EXPECT_EQ(ReportBody(report),
            std::vector<std::string>{Missing("Ziel", job.Destination, "File exists")});
}
#endif

TEST_F(JobRunnerTest, PhasesInOrderWithTheirStatusTextsAndReportLines) {
  WriteFile(Src("unreadable/file"), "x");
  WriteFile(Dst("unreadable/kept"), "x");
  WriteFile(Src("touched"), "same");
  WriteFile(Dst("touched"), "same");
  SetModifiedTime(Dst("touched"), 1'000'000'000);
  WriteFile(Src("newdir/file"), "x");
  FaultFileSystem hooked(Files());
  std::mutex mutex;
  std::vector<std::string> seen;  // StatusLine1 at the first operation of each phase
  auto watch = [&](const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    std::string prefix = std::string(what) + ": ";
    if (std::none_of(seen.begin(), seen.end(),
                     [&](const std::string& item) { return item.starts_with(prefix); }))
      seen.push_back(prefix + board.StatusLine1.Get());
  };
  hooked.onList = [&](const std::string& path) {
    watch("list");
    return path != Src("unreadable/");
  };
  hooked.onOpenEntry = [&](const std::string&) {
    watch("read");
    return true;
  };
  hooked.onMakeDirectory = [&](const std::string&) {
    watch("create");
    return true;
  };
  ScopedFileSystem installed(hooked);

  RunJob();

  EXPECT_EQ(seen, (std::vector<std::string>{"list: Dateibäume einlesen ...",
                                            "read: Dateibäume abgleichen ...",
                                            "create: Dateien synchronisieren ..."}));
  EXPECT_EQ(ReportBody(report), (std::vector<std::string>{
                                    "READ DIR ERROR Verzeichnis '" + Slashed(Src("unreadable/")) +
                                        "' konnte nicht eingelesen werden. Wird übersprungen.",
                                    "<Einlesen>",
                                    "<Abgleichen>",
                                    "NEW DIR newdir/",
                                    "NEW FILE newdir/file",
                                }));
  StatusSnapshot status = board.Snapshot();
  EXPECT_EQ(status.JobNumber, 1);
  EXPECT_EQ(status.JobCount, 1);
  EXPECT_EQ(status.Source, job.Source);
  EXPECT_EQ(status.Destination, job.Destination);
  EXPECT_EQ(status.StatusLine1, "Fertig");
  EXPECT_EQ(status.StatusLine2, "Fehler in Auftrag 1 – siehe Logdatei");  // the unread directory
  EXPECT_EQ(status.Progress, 10000);
  EXPECT_TRUE(Exists(Dst("unreadable/kept")));
  EXPECT_EQ(RunStateWord().load(), Running);
}

// The end of a run counts the jobs that wrote an error or "CANCEL" entry, also a job without a
// report file, and each job once however many entries it wrote.
TEST_F(JobRunnerTest, RunEndCountsTheJobsWithTrouble) {
  Job clean = OwnJob("clean");
  WriteFile(clean.Source + "file", "x");
  Job failing = OwnJob("failing");
  failing.Report = "";
  WriteFile(failing.Source + "a", "x");
  WriteFile(failing.Source + "b", "x");
  Job missing = OwnJob("missing");
  missing.Source = temp / "nowhere/";
  FaultFileSystem hooked(Files());
  hooked.onOpenEntry = [&](const std::string& path) { return !path.starts_with(failing.Source); };
  ScopedFileSystem installed(hooked);

  struct Case {
    std::vector<Job> jobs;
    std::string line2;
  };
  for (const Case& c : std::vector<Case>{
           {{clean}, ""},
           {{clean, failing}, "Fehler in Auftrag 2 – siehe Logdatei"},
           {{missing, clean, failing}, "Fehler in Auftrag 1 und 3 – siehe Logdatei"},
           {{missing, missing, missing, clean, missing, missing},
            "Fehler in Auftrag 1, 2, 3, 5 und 6 – siehe Logdatei"},
           {{missing, missing, clean, missing, missing, missing, missing},
            "Fehler in Auftrag 1, 2, 4, 5 und 2 weiteren – siehe Logdatei"},
       }) {
    RunJobs(c.jobs);
    EXPECT_EQ(board.StatusLine1.Get(), "Fertig");
    EXPECT_EQ(board.StatusLine2.Get(), c.line2) << c.jobs.size() << " jobs";
  }
  EXPECT_FALSE(Exists(failing.Destination + "a"));
}

// Two backup runs on two threads at once, each with its own run state, status board, summary and
// sink, into two destinations: nothing of one reaches the other. The second is stopped as it
// begins its copies; the first runs to its end.
TEST_F(JobRunnerTest, TwoRunsSideBySideShareNothing) {
  Job other = OwnJob("other");
  for (int i = 0; i < 200; ++i) {
    WriteFile(Src("a/f" + std::to_string(i)), "first " + std::to_string(i));
    WriteFile(other.Source + "b/g" + std::to_string(i), "second " + std::to_string(i));
  }
  WriteFile(Dst("gone"), "x");

  struct World {
    std::atomic<int32_t> state{Running};
    StatusBoard board;
    RunSummary summary;
  } first, second;
  FaultFileSystem hooked(Files());
  // The second run's stop, from its own thread, as its first copy is opened.
  hooked.afterOpenEntry = [&](const std::string& path) {
    if (path.starts_with(other.Source))
      second.state.store(CancelRequested);
  };
  ScopedFileSystem installed(hooked);
  auto runOn = [&](World& world, const Job& of) {
    ReportSink sink(hooked, world.board, world.summary, nullptr);
    BackupRun(JobList{of},
              RunEnvironment{hooked, sink, world.state, true, "", VolumeFactsOfRuns(), {}, {}})
        .Run();
  };
  std::thread one([&] { runOn(first, job); });
  std::thread two([&] { runOn(second, other); });
  one.join();
  two.join();

  EXPECT_EQ(first.state.load(), Quit);
  EXPECT_EQ(first.board.StatusLine1.Get(), "Fertig");
  EXPECT_EQ(first.board.Source.Get(), job.Source);
  EXPECT_FALSE(first.summary.HadTrouble());
  EXPECT_EQ(second.state.load(), CancelRequested);
  EXPECT_EQ(second.board.Source.Get(), other.Source);
  EXPECT_EQ(second.summary.Cancels.load(), 1);
  EXPECT_EQ(second.summary.Errors.load(), 0);

  std::vector<std::string> entries = ReportEntries(report);
  EXPECT_EQ(entries.size(), 202u);  // "DELETE FILE gone", "NEW DIR a/" and 200 files
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "DELETE FILE gone"), 1);
  for (const std::string& entry : entries)
    EXPECT_EQ(entry.find("b/"), std::string::npos) << entry;
  EXPECT_EQ(NamesIn(destination), (std::vector<std::string>{"a"}));
  EXPECT_EQ(NamesIn(destination + "/a").size(), 200u);

  std::vector<std::string> otherEntries = ReportEntries(other.Report);
  ASSERT_FALSE(otherEntries.empty());
  EXPECT_EQ(otherEntries.back(), kInterrupted);
  for (const std::string& entry : otherEntries)
    EXPECT_EQ(entry.find("a/"), std::string::npos) << entry;
  EXPECT_FALSE(Exists(other.Destination + "a"));
  for (const std::string& name : NamesIn(other.Destination + "b"))
    EXPECT_EQ(ReadFile(other.Destination + "b/" + name), "second " + name.substr(1)) << name;
}

TEST_F(JobRunnerTest, AutoRunQuitsAtTheEndAndTheWorkerRunsOnItsOwnThread) {
  unattended = true;
  WriteFile(Src("file"), "x");
  RunController runs(platform::Fs(), nullptr);
  JobList jobs = {job};
  ASSERT_TRUE(runs.Start(jobs, "", unattended));
  jobs.clear();  // the run works on the copy it took at its start
  runs.JoinWorker();

  EXPECT_FALSE(runs.HasWorker());
  EXPECT_EQ(runs.State().load(), Quit);
  EXPECT_EQ(ReadFile(Dst("file")), "x");
}

TEST_F(JobRunnerTest, ScanThreadThatCannotStartStopsTheJobBeforeComparing) {
  WriteFile(Src("new"), "x");
  WriteFile(Dst("old"), "x");
  platform::SetThreadStartFailure(true);

  RunJob();

  EXPECT_EQ(ReportBody(report), (std::vector<std::string>{
                                    "READ DIR ERROR Verzeichnis '" + Slashed(job.Source) +
                                        "' konnte nicht eingelesen werden. Wird übersprungen.",
                                    "READ DIR ERROR Verzeichnis '" + Slashed(job.Destination) +
                                        "' konnte nicht eingelesen werden. Wird übersprungen.",
                                    "<Einlesen>",
                                    "<Abgleichen>",
                                }));
  EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"old"});
  EXPECT_EQ(board.StatusLine1.Get(), "Fertig");
}

TEST_F(JobRunnerTest, BaseDirectoriesWithoutTrailingSeparator) {
  job.Source = source;
  job.Destination = destination;
  WriteFile(Src("a/b"), "x");
  WriteFile(Dst("gone"), "x");

  RunJob();

  EXPECT_EQ(Sorted(ReportEntries(report)),
            (std::vector<std::string>{"DELETE FILE gone", "NEW DIR a/", "NEW FILE a/b"}));
  EXPECT_EQ(ReadFile(Dst("a/b")), "x");
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"dst", "report.log", "src"}));
}

// A stop in any phase: the job ends with its "CANCEL" entry and the footer, nothing is deleted
// or overwritten on the strength of incomplete trees, and no later job runs.
class CancelTest : public JobRunnerTest {
 protected:
  void SetUp() override {
    JobRunnerTest::SetUp();
    WriteFile(Src("sub/a"), "x");
    WriteFile(Src("touched"), "same");
    WriteFile(Dst("touched"), "same");
    SetModifiedTime(Dst("touched"), 1'000'000'000);
    WriteFile(Dst("only-in-destination"), "keep while unsure");
    WriteFile(Src("changed"), "new");
    WriteFile(Dst("changed"), "old");
  }

  void RunAndExpectStop(const std::vector<std::string>& expectedBody) {
    Job later = OwnJob("later");
    WriteFile(later.Source + "file", "x");
    RunJobs({job, later});
    EXPECT_EQ(ReportBody(report), expectedBody);
    std::vector<std::string> lines = ReportLines(report);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[lines.size() - 3].starts_with("  Ende: "));
    EXPECT_EQ(lines.back(), std::string(64, '-'));
    EXPECT_FALSE(Exists(later.Report));
    EXPECT_NE(board.StatusLine1.Get(), "Fertig");
    EXPECT_NE(board.Progress.load(), 10000);
    EXPECT_EQ(RunStateWord().load(), CancelRequested);
  }

  // The destination as the scan found it.
  void ExpectDestinationUntouched() {
    EXPECT_EQ(NamesIn(destination),
              (std::vector<std::string>{"changed", "only-in-destination", "touched"}));
    EXPECT_EQ(ReadFile(Dst("changed")), "old");
  }
};

TEST_F(CancelTest, DuringTheScan) {
  FaultFileSystem hooked(Files());
  hooked.onList = [&](const std::string& path) {
    if (path == Src("sub/"))
      RunStateWord().store(CancelRequested);
    return true;
  };
  ScopedFileSystem installed(hooked);

  RunAndExpectStop({"<Einlesen>", "<Abgleichen>", kInterrupted});

  ExpectDestinationUntouched();
}

TEST_F(CancelTest, DuringTheComparison) {
  FaultFileSystem hooked(Files());
  hooked.onOpenEntry = [&](const std::string&) {
    RunStateWord().store(CancelRequested);
    return true;
  };
  ScopedFileSystem installed(hooked);

  RunAndExpectStop({"<Einlesen>", "<Abgleichen>", kInterrupted});

  ExpectDestinationUntouched();
}

TEST_F(CancelTest, DuringTheSynchronisationAfterTheEntryAtHand) {
  // Left to do: a new directory with two files.
  RemoveAll(Dst("only-in-destination"));
  RemoveAll(Src("changed"));
  RemoveAll(Dst("changed"));
  WriteFile(Src("sub/b"), "x");
  FaultFileSystem hooked(Files());
  hooked.onRename = [&](const std::string&) {
    RunStateWord().store(CancelRequested);
    return true;
  };
  ScopedFileSystem installed(hooked);
  Job later = OwnJob("later");

  RunJobs({job, later});

  // The copy at hand is finished, then the walk ends at every level.
  std::vector<std::string> body = ReportBody(report);
  ASSERT_EQ(body.size(), 5u);
  EXPECT_EQ(body[2], "NEW DIR sub/");
  EXPECT_TRUE(body[3].starts_with("NEW FILE sub/")) << body[3];
  EXPECT_EQ(body[4], kInterrupted);
  EXPECT_EQ(NamesIn(Dst("sub")).size(), 1u);
  EXPECT_FALSE(Exists(later.Report));
  // Four entries in the tree: one file, the directory and one of its files were walked.
  EXPECT_EQ(board.Progress.load(), 7500);
}

TEST_F(CancelTest, WhileADirectoryIsBeingEmptiedItIsStillRemovedAndReported) {
  RemoveAll(source);
  MakeDirectories(source);
  WriteFile(Src("new"), "x");  // not empty: an empty source would keep everything
  RemoveAll(destination);
  WriteFile(Dst("olddir/one"), "x");
  WriteFile(Dst("olddir/two"), "x");
  FaultFileSystem hooked(Files());
  hooked.onUnlink = [&](const std::string&) {
    RunStateWord().store(CancelRequested);
    return true;
  };
  ScopedFileSystem installed(hooked);
  Job later = OwnJob("later");

  RunJobs({job, later});

  // What was done after the stop came is reported before the one "CANCEL" entry.
  std::vector<std::string> body = ReportBody(report);
  ASSERT_EQ(body.size(), 5u);
  EXPECT_TRUE(body[2].starts_with("DELETE FILE olddir/")) << body[2];
  EXPECT_EQ(body[3], "DELETE DIR olddir/");
  EXPECT_EQ(body[4], kInterrupted);
  EXPECT_EQ(TheRunSummary.Cancels.load(), 1);
  EXPECT_TRUE(NamesIn(destination).empty());
  EXPECT_FALSE(Exists(later.Report));
}

}  // namespace
}  // namespace engine_test
