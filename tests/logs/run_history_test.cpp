/*
 * Tests the per-job run history. FormatHistoryLine and ReadHistoryLine turn a HistoryRecord into
 * one tab-separated line and back. AppendHistory adds a line to a file that it creates with a
 * header and trims to a maximum number of records. ReadHistory reads the records back, skipping
 * the header and unreadable lines. HistoryPathFor picks the file for a job file, HistoryOfJob
 * picks a job's last and last clean run, and StaleNote turns those into a warning once the last
 * clean run is too old.
 */
#include "logs/run_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

#ifdef _WIN32
// AppendHistory ends lines with the host's line end, which Lines splits on.
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

// Each count gets its own value so that a field written in the wrong place shows up; paths go
// through HostPath to get the host's separators.
HistoryRecord Record(int32_t number, HistoryResult result = HistoryResult::Clean) {
  HistoryRecord record;
  record.start = {2026, 12, 12, 18, 30, 5};
  record.end = {2026, 12, 12, 18, 40, 0};
  record.jobNumber = number;
  record.source = testing_support::HostPath("/daten/quelle");
  record.destination = testing_support::HostPath("/sicherung/ziel");
  record.result = result;
  record.errors = 2;
  record.copied = 3;
  record.replaced = 4;
  record.deleted = 5;
  record.datesFixed = 6;
  record.versions = 7;
  record.excluded = 8;
  record.bytesCopied = 123456789012;
  record.report = testing_support::HostPath("/daten/bericht.log");
  return record;
}

std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = content.find(kEol, start)) != std::string::npos;
       start = end + kEol.size())
    lines.push_back(content.substr(start, end - start));
  // Content that does not end with a line end leaves a remainder, which fails here.
  EXPECT_EQ(start, content.size()) << "the last line has no line end";
  return lines;
}

TEST(RunHistoryFormat, ALineHoldsTheFieldsInOrderAndComesBackWhole) {
  HistoryRecord record = Record(2, HistoryResult::Errors);
  record.source = "/daten/quelle";  // without backslashes, which are escaped (below)
  record.destination = "/sicherung/ziel";
  record.report = "/daten/bericht.log";
  // The fields are start, end, job number, source, destination, result word, the seven counts in
  // record order, bytes copied and report; an Errors result is written as fehler.
  EXPECT_EQ(FormatHistoryLine(record), "2026-12-12 18:30:05\t2026-12-12 18:40:00\t2\t" +
                                           record.source + "\t" + record.destination +
                                           "\tfehler\t2\t3\t4\t5\t6\t7\t8\t123456789012\t" +
                                           record.report);
  // Every result has its own word, without blanks, and comes back as itself.
  std::set<std::string> words;
  for (HistoryResult result :
       {HistoryResult::Clean, HistoryResult::Errors, HistoryResult::Cancelled,
        HistoryResult::DeletionsSkipped, HistoryResult::FlushFailed, HistoryResult::NotAvailable}) {
    const std::string word = HistoryResultWord(result);
    EXPECT_EQ(word.find_first_of(" \t"), std::string::npos) << word;
    words.insert(word);
    HistoryRecord with = Record(1, result);
    EXPECT_EQ(ReadHistoryLine(FormatHistoryLine(with)), with) << word;
  }
  // Six distinct words show that no two results share a word.
  EXPECT_EQ(words.size(), 6u);
}

TEST(RunHistoryFormat, NoPathCanForgeALineOrAField) {
  // A folder name that holds what would otherwise end a field or a line, or look like an escape.
  const std::vector<std::string> paths = {
      "/a\tb",
      "/a\nb\r\nc",
      "/a\\tb\\\\",
      "C:\\Daten\\",
      "/x\t2026-12-12 18:30:05\t2026-12-12 "
      "18:40:00\t9\t/q\t/z\tfehlerfrei\t0\t0\t0\t0\t0\t0\t0\t0\t",
      "",
  };
  // Tabs, CR, LF and backslashes inside a path are escaped, so each line keeps exactly 14 tabs for
  // its 15 fields and no line break, and every path, the empty one included, reads back unchanged.
  for (const std::string& path : paths) {
    HistoryRecord record = Record(1);
    record.source = path;
    record.destination = path + "/ziel";
    record.report = path;
    const std::string line = FormatHistoryLine(record);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 14) << line;
    EXPECT_EQ(ReadHistoryLine(line), record) << line;
  }
}

TEST(RunHistoryFormat, WhatIsNotARecordLineGivesNothing) {
  const std::string good = FormatHistoryLine(Record(1));
  // Besides the marked cases: an empty line and the header line are not records, a trailing extra
  // field is refused, "gut" is no result word, and replacing the first "\t2\t", which is the error
  // count, makes that count negative.
  const std::vector<std::string> lines = {
      "",
      "Beginn\tEnde\tAuftrag\tQuelle\tZiel\tErgebnis\tFehler\tKopiert\tErsetzt\tGeloescht\t"
      "Datum_korrigiert\tVersionen\tAusgelassen\tBytes_kopiert\tBericht",
      good + "\textra",
      good.substr(0, good.rfind('\t')),                         // a field short
      "2026-12-12 18:30\t" + good.substr(good.find('\t') + 1),  // a time without seconds
      std::string(good).replace(good.find("fehlerfrei"), 10, "gut"),
      std::string(good).replace(good.find("\t2\t"), 3, "\t-2\t"),
      std::string(good).insert(good.find("quelle"), "\\x"),  // no escape
      good.substr(0, good.size() - 4) + "\\",                // a backslash at the end
  };
  for (const std::string& line : lines)
    EXPECT_FALSE(ReadHistoryLine(line)) << line;
  EXPECT_TRUE(ReadHistoryLine(good + "\r"));  // a CR LF line read as a line
}

class RunHistoryFile : public ::testing::Test {
 protected:
  TempDir dir_;
  // Folders that do not exist yet.
  std::string path_ = dir_ / "state/sicharo/job-0123abcd.tsv";
};

TEST_F(RunHistoryFile, ANewHistoryStartsWithItsHeaderAndLaterRunsAppendALineEach) {
  std::string reason;
  ASSERT_TRUE(AppendHistory(path_, Record(1), reason)) << reason;
  ASSERT_TRUE(AppendHistory(path_, Record(2, HistoryResult::Cancelled), reason)) << reason;
  // The header, then one line per append, each equal to what FormatHistoryLine gives.
  const std::vector<std::string> lines = Lines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("Beginn\tEnde\tAuftrag\tQuelle\tZiel\tErgebnis\t")) << lines[0];
  EXPECT_EQ(lines[1], FormatHistoryLine(Record(1)));
  EXPECT_EQ(lines[2], FormatHistoryLine(Record(2, HistoryResult::Cancelled)));
  EXPECT_EQ(ReadHistory(path_),
            (std::vector<HistoryRecord>{Record(1), Record(2, HistoryResult::Cancelled)}));
  // A history that does not exist reads as empty.
  EXPECT_TRUE(ReadHistory(dir_ / "none.tsv").empty());
}

TEST_F(RunHistoryFile, ALineCutShortStaysApartAndLinesOfEitherEndAreRead) {
  // A run that died while writing left half a line; another host's line ends are read as well.
  const std::string whole = FormatHistoryLine(Record(1));
  // A short header ended by CR LF, one record ended by CR LF, one ended by LF, and the first 30
  // characters of a record with no line end.
  WriteFile(path_, "Beginn\tEnde\r\n" + whole + "\r\n" + whole + "\n" + whole.substr(0, 30));
  std::string reason;
  ASSERT_TRUE(AppendHistory(path_, Record(3), reason)) << reason;
  // The appended line starts on a line of its own, so the fragment stays one unreadable line that
  // ReadHistory skips, and Record(3) reads back whole.
  EXPECT_EQ(ReadHistory(path_), (std::vector<HistoryRecord>{Record(1), Record(1), Record(3)}));
}

TEST_F(RunHistoryFile, OnlyTheNewestLinesAreKept) {
  std::string reason;
  for (int32_t number = 1; number <= 7; ++number)
    ASSERT_TRUE(AppendHistory(path_, Record(number), reason, 3)) << reason;
  const std::vector<std::string> lines = Lines(ReadFile(path_));
  // Keeping 3 records leaves the header and the records of runs 5 to 7.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("Beginn\t"));
  EXPECT_EQ(ReadHistory(path_), (std::vector<HistoryRecord>{Record(5), Record(6), Record(7)}));
  // A history without its header (cut by hand) gets it back when it is trimmed.
  WriteFile(path_, FormatHistoryLine(Record(1)) + kEol + FormatHistoryLine(Record(2)) + kEol +
                       FormatHistoryLine(Record(3)) + kEol);
  ASSERT_TRUE(AppendHistory(path_, Record(4), reason, 3)) << reason;
  EXPECT_TRUE(ReadFile(path_).starts_with("Beginn\t"));
  EXPECT_EQ(ReadHistory(path_), (std::vector<HistoryRecord>{Record(2), Record(3), Record(4)}));

  // A full history drops a tenth of its lines at once; the appends until it is full again leave
  // every byte before them as it was.
  std::filesystem::remove(path_);
  std::string before;
  for (int32_t number = 1; number <= 25; ++number) {
    ASSERT_TRUE(AppendHistory(path_, Record(number), reason, 20)) << reason;
    const std::string now = ReadFile(path_);
    // Runs 1 to 20 fill the history; run 21 trims it by two lines, a tenth of 20, to 19 records,
    // run 22 fills it again, and runs 23 and 25 trim the same way, so runs 7 to 25 remain.
    const bool trimmed = number == 21 || number == 23 || number == 25;
    // Without a trim, the earlier content must be an unchanged prefix of the new content.
    EXPECT_EQ(now.starts_with(before), !trimmed) << number;
    before = now;
  }
  std::vector<HistoryRecord> newest;
  for (int32_t number = 7; number <= 25; ++number)
    newest.push_back(Record(number));
  EXPECT_EQ(ReadHistory(path_), newest);
}

TEST_F(RunHistoryFile, WritersAtOnceNeitherTearNorLoseALine) {
  // Each writer opens the file for itself, as two runs do; the lock is the file's own. Writers are
  // threads, and on POSIX also processes.
  constexpr int32_t kEach = 150;
  constexpr int32_t kWriters = 4;
  const auto write = [&](int32_t writer, size_t keep) {
    std::string failure;
    for (int32_t i = 0; i < kEach; ++i) {
      HistoryRecord record = Record(writer * 1000 + i);
      // Lines grow from about 200 characters upward, so interleaved writes would show up as broken
      // records.
      record.source += std::string(static_cast<size_t>(200 + i), 'x');  // long lines
      std::string reason;
      if (!AppendHistory(path_, record, reason, keep))
        failure = reason;
    }
    return failure;
  };
  for (bool processes : {false, true}) {
#ifdef _WIN32
    if (processes)
      continue;
#endif
    // 1000 exceeds the 600 records of all writers and never trims; 100 forces trimming while the
    // other writers are appending.
    for (size_t keep : {size_t{1000}, size_t{100}}) {
      SCOPED_TRACE(std::string(processes ? "processes" : "threads") + ", keeping " +
                   std::to_string(keep));
      std::filesystem::remove(path_);
      std::vector<std::string> failures(kWriters);
      if (!processes) {
        std::vector<std::thread> writers;
        for (int32_t writer = 0; writer < kWriters; ++writer)
          writers.emplace_back([&, writer] { failures[size_t(writer)] = write(writer, keep); });
        for (std::thread& writer : writers)
          writer.join();
      }
#ifndef _WIN32
      if (processes) {
        std::vector<pid_t> children;
        for (int32_t writer = 0; writer < kWriters; ++writer) {
          const pid_t child = fork();
          if (child == 0)
            _exit(write(writer, keep).empty() ? 0 : 1);
          children.push_back(child);
        }
        for (size_t i = 0; i < children.size(); ++i) {
          int status = 0;
          waitpid(children[i], &status, 0);
          // A child that did not exit normally with status 0 counts as a failed writer.
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failures[i] = "writer failed";
        }
      }
#endif
      EXPECT_EQ(failures, std::vector<std::string>(kWriters));
      const std::vector<std::string> lines = Lines(ReadFile(path_));
      const std::vector<HistoryRecord> history = ReadHistory(path_);
      // Every line but the header is a whole record, and none is missing.
      const size_t expected = std::min<size_t>(kWriters * kEach, keep);
      // One header line plus 600 records, or plus 100 when only 100 are kept.
      EXPECT_EQ(lines.size(), expected + 1);
      ASSERT_EQ(history.size(), expected);
      // Each writer's lines stay in its order; with trimming, its newest ones are the ones kept.
      std::vector<int32_t> last = {-1, 999, 1999, 2999};
      for (const HistoryRecord& record : history) {
        // jobNumber / 1000 gives the writer.
        int32_t& before = last[static_cast<size_t>(record.jobNumber / 1000)];
        EXPECT_GT(record.jobNumber, before);
        before = record.jobNumber;
      }
      if (keep >= kWriters * kEach) {
        // Without trimming, the last record kept for each writer is that writer's final one, 149
        // above its base.
        EXPECT_EQ(last, (std::vector<int32_t>{kEach - 1, 1000 + kEach - 1, 2000 + kEach - 1,
                                              3000 + kEach - 1}));
      }
    }
  }
}

TEST_F(RunHistoryFile, AHistoryThatCannotBeWrittenSaysWhichAndWhy) {
  // Its folder is a file.
  WriteFile(dir_ / "state", "");
  std::string reason;
  // AppendHistory cannot create a folder below a file, so it fails and fills reason with the path,
  // a colon and a cause.
  EXPECT_FALSE(AppendHistory(path_, Record(1), reason));
  EXPECT_TRUE(reason.starts_with(path_ + ": ")) << reason;
  EXPECT_GT(reason.size(), path_.size() + 2) << reason;
}

TEST(RunHistoryPath, EachJobFileHasAHistoryOfItsOwnInTheStateFolder) {
  const std::string one = HistoryPathFor(testing_support::HostPath("/home/anna/a/sicharo.ini"));
  const std::string two = HistoryPathFor(testing_support::HostPath("/home/anna/b/sicharo.ini"));
  // Different job files get different histories, and the same path gives the same history again.
  EXPECT_NE(one, two);
  EXPECT_EQ(one, HistoryPathFor(testing_support::HostPath("/home/anna/a/sicharo.ini")));
  const std::string name = one.substr(one.find_last_of("/\\") + 1);
  EXPECT_TRUE(name.starts_with("sicharo-")) << name;
  // The name is the job file's stem, a dash, eight characters and .tsv.
  EXPECT_EQ(name.size(), std::string("sicharo-01234567.tsv").size()) << name;
#ifdef _WIN32
  // Paths that name one file as Windows compares them share it.
  EXPECT_EQ(HistoryPathFor("C:\\Daten\\Sicharo.ini").substr(0, one.rfind('\\')),
            HistoryPathFor("c:/daten//sicharo.ini").substr(0, one.rfind('\\')));
  EXPECT_NE(one.find("\\Sicharo\\"), std::string::npos) << one;
#endif
}

#ifndef _WIN32
// The environment is the host's own (POSIX only: the Windows folder comes from its own API).
TEST(RunHistoryPath, TheStateFolderFollowsXdgStateHomeWhenItIsAFullPath) {
  const char* savedState = std::getenv("XDG_STATE_HOME");
  const char* savedHome = std::getenv("HOME");
  // A pointer from getenv may not survive a later setenv, so copies are kept for the restore.
  const std::string keptState = savedState != nullptr ? savedState : "";
  const std::string keptHome = savedHome != nullptr ? savedHome : "";
  setenv("HOME", "/home/anna", 1);
  struct Case {
    const char* stateHome;
    std::string folder;
  };
  // Only an absolute XDG_STATE_HOME is used, with no doubled separator; a relative or empty value
  // falls back to HOME/.local/state.
  for (const Case& c : {Case{"/var/zustand/", "/var/zustand/sicharo/"},
                        Case{"relativ", "/home/anna/.local/state/sicharo/"},
                        Case{"", "/home/anna/.local/state/sicharo/"}}) {
    setenv("XDG_STATE_HOME", c.stateHome, 1);
    const std::string path = HistoryPathFor("/etc/sicharo/job.ini");
    EXPECT_TRUE(path.starts_with(c.folder + "job-")) << path;
    EXPECT_TRUE(path.ends_with(".tsv")) << path;
  }
  if (savedState != nullptr)
    setenv("XDG_STATE_HOME", keptState.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
  setenv("HOME", keptHome.c_str(), 1);
}
#endif

TEST(RunHistoryOfJob, AJobIsKnownByItsSourceAndDestination) {
  HistoryRecord clean = Record(1);
  HistoryRecord failed = Record(1, HistoryResult::Errors);
  failed.end.day = 13;
  HistoryRecord other = Record(1);
  other.destination += "2";
  other.end.day = 14;
  const std::vector<HistoryRecord> history = {clean, failed, other};
  // Only lines whose source and destination both match count; other ends later but has a different
  // destination.
  JobHistory of = HistoryOfJob(history, clean.source, clean.destination);
  // failed comes after clean and ends a day later, so it is the last run, while clean stays the
  // last clean one.
  EXPECT_EQ(of.last, failed);
  EXPECT_EQ(of.lastClean, clean);
  // The same folders spelt with a separator at the end.
  EXPECT_EQ(HistoryOfJob(history, clean.source + testing_support::HostPath("/"),
                         clean.destination + testing_support::HostPath("/"))
                .last,
            failed);
  // With source and destination swapped, no line matches.
  of = HistoryOfJob(history, clean.destination, clean.source);
  EXPECT_FALSE(of.last);
  EXPECT_FALSE(of.lastClean);
}

TEST(RunHistoryStale, AJobIsStaleOnceItsLastCleanRunIsOlderThanTheSetting) {
  HistoryRecord clean = Record(2);
  clean.end = {2026, 12, 1, 23, 59, 0};
  const JobHistory cleanOnce{Record(2, HistoryResult::Errors), clean};
  const JobHistory neverClean{Record(2, HistoryResult::Errors), std::nullopt};
  struct Case {
    JobHistory history;
    platform::LocalDateTime now;
    int32_t days;
    std::string note;
  };
  // The last clean run ended 2026-12-01 23:59:00. A note appears only when more than the setting's
  // days times 24 hours have passed, and it counts whole days rounded down: 8 days 23 hours 59
  // minutes still reads 8, and Dec 1 23:59 to Mar 1 00:00 is 30 + 31 + 28 days plus a minute, so
  // 89.
  const std::vector<Case> cases = {
      {cleanOnce, {2026, 12, 8, 23, 59, 0}, 7, ""},  // exactly seven days
      {cleanOnce,
       {2026, 12, 8, 23, 59, 1},
       7,
       "Auftrag 2: seit 7 Tagen keine fehlerfreie Sicherung"},
      {cleanOnce, {2026, 12, 9, 0, 1, 0}, 7, "Auftrag 2: seit 7 Tagen keine fehlerfreie Sicherung"},
      {cleanOnce,
       {2026, 12, 10, 23, 58, 0},
       7,
       "Auftrag 2: seit 8 Tagen keine fehlerfreie Sicherung"},
      {cleanOnce,
       {2026, 12, 2, 23, 59, 30},
       1,
       "Auftrag 2: seit 1 Tag keine fehlerfreie Sicherung"},
      {cleanOnce,
       {2027, 1, 1, 0, 0, 0},
       30,
       "Auftrag 2: seit 30 Tagen keine fehlerfreie Sicherung"},
      {cleanOnce,
       {2027, 3, 1, 0, 0, 0},
       89,
       "Auftrag 2: seit 89 Tagen keine fehlerfreie Sicherung"},  // over the year's end, February
      {cleanOnce, {2026, 11, 30, 0, 0, 0}, 7, ""},               // the clock went back
      {cleanOnce, {2027, 12, 1, 0, 0, 0}, 0, ""},                // 0: never
      {neverClean, {2026, 12, 1, 0, 0, 0}, 7, "Auftrag 2: noch keine fehlerfreie Sicherung"},
      {neverClean, {2026, 12, 1, 0, 0, 0}, 0, ""},
      {JobHistory{}, {2027, 12, 1, 0, 0, 0}, 7, ""},  // no line yet
  };
  // A setting of 0 turns the check off, a job that never ran clean gets a note of its own, and a
  // job with no line at all gets no note.
  for (const Case& c : cases)
    EXPECT_EQ(StaleNote(2, c.history, c.now, c.days), c.note)
        << c.now.year << "-" << c.now.month << "-" << c.now.day << " " << c.now.hour << ":"
        << c.now.minute << ":" << c.now.second << " after " << c.days;
}

}  // namespace
