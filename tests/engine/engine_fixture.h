// Shared by the engine tests: a source and a destination directory with a job over them, on the
// disk or on the in-memory file system, the fault-injecting file system, and report parsing.
#pragma once

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/backup_run.h"
#include "engine/file_tree.h"
#include "engine/job_guard.h"
#include "engine/job_run.h"
#include "engine/report_sink.h"
#include "engine/run_control.h"
#include "engine/run_summary.h"
#include "engine/status_board.h"
#include "engine/synchronizer.h"
#include "engine/tree_comparer.h"
#include "engine/tree_scanner.h"
#include "jobs/job.h"
#include "logs/report_log.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/volume.h"
#include "support/fault_file_system.h"
#include "support/memory_file_system.h"
#include "test_support.h"

// Names in test messages.
inline std::ostream& operator<<(std::ostream& out, const NodeName& name) {
  return out << name.view();
}

namespace engine_test {

using testing_support::Exists;
using testing_support::HostPath;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using testing_support::FaultFileSystem;
using testing_support::MemoryFileSystem;
using testing_support::ScopedFileSystem;

// Takes the trouble echo of the fixture's runs while it lives.
class CapturedEcho {
 public:
  CapturedEcho() {
    Lines();
    active_ = true;
  }
  ~CapturedEcho() { active_ = false; }
  CapturedEcho(const CapturedEcho&) = delete;
  CapturedEcho& operator=(const CapturedEcho&) = delete;

  // The lines echoed since the last call, each without its "\n".
  static std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text_.substr(start, end - start));
    text_.clear();
    return lines;
  }

  // The echo the fixture's runs get: kept while a CapturedEcho lives.
  static void Add(std::string_view line) {
    if (!active_)
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    text_ += line;
  }

 private:
  static inline std::atomic<bool> active_{false};
  static inline std::mutex mutex_;
  static inline std::string text_;
};

// `path` with "/" between its names, as the tests write their expectations.
inline std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), platform::kPathSeparator, '/');
  return path;
}

// The lines of a report's text, without their CR LF, as UTF-8 (the report is in the host's code
// page) and with "/" between names (the host's separator is "\\" on Windows).
inline std::vector<std::string> ReportLinesOf(const std::string& content) {
  std::string text = Slashed(platform::Utf8FromCodePage(content));
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The lines of a report file on the disk.
inline std::vector<std::string> ReportLines(const std::string& path) {
  return ReportLinesOf(ReadFile(path));
}

// What a report holds between its header and its footer (which begins with "  Ende: " or with one
// of the lines before it: what was left out, the run folder of the versions): "KIND text" for each
// entry (the kind field trimmed), "<Einlesen>" and "<Abgleichen>" for the phase lines.
inline std::vector<std::string> ReportBodyOf(const std::vector<std::string>& lines) {
  std::vector<std::string> body;
  bool inBody = false;
  for (const std::string& line : lines) {
    if (line.starts_with("  Start: ")) {
      inBody = true;
    } else if (line.starts_with("  Ende: ") || line.starts_with("  Ausgelassen: ") ||
               line.starts_with("  Versionen: ")) {
      break;
    } else if (inBody && !line.empty()) {
      if (line.starts_with("  Einlesen: ")) {
        body.push_back("<Einlesen>");
      } else if (line.starts_with("  Abgleichen: ")) {
        body.push_back("<Abgleichen>");
      } else {
        std::string kind = line.substr(2, 15);
        kind.erase(kind.find_last_not_of(' ') + 1);
        body.push_back(kind + " " + line.substr(19));
      }
    }
  }
  return body;
}

inline std::vector<std::string> ReportBody(const std::string& path) {
  return ReportBodyOf(ReportLines(path));
}

// The entries only, without the phase lines.
inline std::vector<std::string> ReportEntriesOf(std::vector<std::string> body) {
  std::vector<std::string> entries;
  for (std::string& item : body) {
    if (item.front() != '<')
      entries.push_back(std::move(item));
  }
  return entries;
}
inline std::vector<std::string> ReportEntries(const std::string& path) {
  return ReportEntriesOf(ReportBody(path));
}

inline void SetModifiedTime(const std::string& path, int64_t seconds, long nanoseconds = 0) {
#ifdef _WIN32
  const std::wstring wide = std::filesystem::path(path).wstring();
  HANDLE handle = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
  const int64_t ticks = 116'444'736'000'000'000LL + seconds * 10'000'000LL + nanoseconds / 100;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  const BOOL set = SetFileTime(handle, nullptr, nullptr, &time);
  CloseHandle(handle);
  ASSERT_TRUE(set) << path;
#else
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
#endif
}

// The step of a file's modification time in nanoseconds.
#ifdef _WIN32
inline constexpr int32_t kTimeStep = 100;
#else
inline constexpr int32_t kTimeStep = 1;
#endif

// The status of the entry at `path` itself, as the host's file system gives it.
inline platform::FileStatus StatusOf(const std::string& path) {
  platform::FileStatus status;
  static_cast<void>(platform::HostFileSystem().StatusOf(path, status));
  return status;
}

#ifndef _WIN32
inline struct stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}
#endif

inline std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// The names in a directory, sorted.
inline std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Where the fixture's files lie: on the disk, or on the in-memory file system.
enum class Backing { Disk, Memory };

// The rules of the fixture's in-memory file system: those of the host's usual one.
#ifdef _WIN32
inline constexpr testing_support::HostRules kMemoryRules = testing_support::kNtfsRules;
#else
inline constexpr testing_support::HostRules kMemoryRules = testing_support::kLinuxRules;
#endif

// The directory the fixture's files lie below: a fresh temporary directory on the disk, or one
// on the in-memory file system.
class WorkDir {
 public:
  explicit WorkDir(Backing backing) {
    if (backing == Backing::Disk) {
      disk_.emplace();
      path_ = disk_->path();
    } else {
      path_ = MemoryFileSystem::Root() + "sicharo-test";
    }
  }

  const std::string& path() const { return path_; }
  // The path of `relative` ("/" between its names) inside the directory, in the host's form.
  std::string operator/(const std::string& relative) const {
    return HostPath(path_ + "/" + relative);
  }

 private:
  std::optional<TempDir> disk_;
  std::string path_;
};

// A source and a destination directory below a work directory, and one job over them with its
// report beside them. Each test has a run world of its own: the run state, the status board and
// the summary; runs work on the file system installed at the moment they start. A suite made with
// Backing::Memory has its files on an in-memory file system, installed for the test's runs; the
// fixture's file helpers (WriteFile, ReadFile, NamesIn, ...) take the place of the host's in the
// tests' bodies and work on whichever file system holds the files.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : EngineTest(Backing::Disk) {}
  explicit EngineTest(Backing backing)
      : memory(backing == Backing::Memory ? std::make_unique<MemoryFileSystem>(kMemoryRules)
                                          : nullptr),
        temp(backing) {}

  void SetUp() override {
    if (memory != nullptr)
      platform::SetFileSystem(memory.get());
    source = temp / "src";
    destination = temp / "dst";
    report = temp / "report.log";
    MakeDirectories(source);
    MakeDirectories(destination);
    job.Id = 1;
    job.Source = source + platform::kPathSeparator;
    job.Destination = destination + platform::kPathSeparator;
    job.Report = report;
    job.Recursive = 1;
  }
  void TearDown() override {
    run_.reset();
    environment_.reset();
    sink_.reset();
    platform::SetThreadStartFailure(false);
    if (memory != nullptr)
      platform::SetFileSystem(nullptr);
  }

  // The file system that holds the fixture's files: the in-memory one or the host's. A test's
  // fault-injecting file system wraps it.
  platform::FileSystem& Files() { return memory != nullptr ? *memory : platform::HostFileSystem(); }

  // The file helpers of the tests, on the file system that holds the fixture's files.
  void WriteFile(const std::string& path, const std::string& content) {
    if (memory == nullptr)
      return testing_support::WriteFile(path, content);
    EXPECT_TRUE(testing_support::WriteWhole(*memory, path, content)) << path;
  }
  std::string ReadFile(const std::string& path) {
    if (memory == nullptr)
      return testing_support::ReadFile(path);
    return testing_support::ReadWhole(*memory, path).value_or("");
  }
  bool Exists(const std::string& path) {
    if (memory == nullptr)
      return testing_support::Exists(path);
    platform::FileStatus status;
    return static_cast<bool>(memory->StatusOf(path, status));
  }
  // The names in a directory, sorted.
  std::vector<std::string> NamesIn(const std::string& directory) {
    if (memory == nullptr)
      return engine_test::NamesIn(directory);
    return testing_support::NamesIn(*memory, directory);
  }
  // Sets the modification time of the entry at `path` itself (a link's own).
  void SetModifiedTime(const std::string& path, int64_t seconds, long nanoseconds = 0) {
    if (memory == nullptr)
      return engine_test::SetModifiedTime(path, seconds, nanoseconds);
    const auto [parent, name] = Split(path);
    platform::Directory directory = memory->OpenDirectory(parent);
    ASSERT_TRUE(memory->SetModifiedIn(directory, name, seconds, static_cast<int32_t>(nanoseconds)))
        << path;
  }
  // The status of the entry at `path` itself.
  platform::FileStatus StatusOf(const std::string& path) {
    platform::FileStatus status;
    static_cast<void>(Files().StatusOf(path, status));
    return status;
  }
  std::vector<std::string> ReportLines(const std::string& path) {
    return ReportLinesOf(ReadFile(path));
  }
  std::vector<std::string> ReportBody(const std::string& path) {
    return ReportBodyOf(ReportLines(path));
  }
  std::vector<std::string> ReportEntries(const std::string& path) {
    return ReportEntriesOf(ReportBody(path));
  }
  // Makes the directory `path` and what is missing above it.
  void MakeDirectories(const std::string& path) {
    if (memory == nullptr) {
      std::error_code ec;
      std::filesystem::create_directories(path, ec);
      return;
    }
    EXPECT_TRUE(testing_support::MakeDirectories(*memory, path)) << path;
  }
  // Removes the entry at `path` with everything below it; nothing when there is none.
  void RemoveAll(const std::string& path) {
    if (memory == nullptr) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
      return;
    }
    platform::FileStatus status;
    if (!memory->StatusOf(path, status))
      return;
    const auto [parent, name] = Split(path);
    platform::Directory directory = memory->OpenDirectory(parent);
    const platform::Result removed = status.kind == platform::EntryKind::Directory
                                         ? memory->RemoveTreeIn(directory, name, {})
                                         : memory->UnlinkIn(directory, name);
    EXPECT_TRUE(removed) << path << ": " << removed.Why().reason;
  }
  // Sets the permission bits of the entry at `path` as chmod does (on Windows: only whether it is
  // read-only); true when set.
  bool SetMode(const std::string& path, int mode) {
    if (memory == nullptr)
      return ::chmod(path.c_str(), mode) == 0;
    platform::FileStatus status;
    if (!memory->StatusOf(path, status))
      return false;
#ifdef _WIN32
    uint16_t bits = status.attributes.native & ~FILE_ATTRIBUTE_READONLY;
    if ((mode & 0200) == 0)
      bits |= FILE_ATTRIBUTE_READONLY;
#else
    const uint16_t bits = static_cast<uint16_t>(mode & 07777);
#endif
    const auto [parent, name] = Split(path);
    platform::Directory directory = memory->OpenDirectory(parent);
    return static_cast<bool>(memory->SetAttributesIn(directory, name, {bits}));
  }
  // Sets the host's own attribute value of the entry at `path` (on Windows its flags).
  bool SetNativeAttributes(const std::string& path, uint16_t native) {
    const auto [parent, name] = Split(path);
    platform::Directory directory = Files().OpenDirectory(parent);
    return static_cast<bool>(Files().SetAttributesIn(directory, name, {native}));
  }
  // The target of the link at `path`.
  std::string ReadLink(const std::string& path) {
    std::string target;
    EXPECT_TRUE(Files().ReadLink(path, target)) << path;
    return target;
  }
  // The permission bits of the entry at `path` itself.
  uint32_t ModeOf(const std::string& path) {
    return StatusOf(path).attributes.native & 07777u;
  }
  // Makes a symbolic link at `path` to `target`.
  void MakeLink(const std::string& target, const std::string& path) {
    if (memory == nullptr) {
      std::error_code ec;
      std::filesystem::create_symlink(target, path, ec);
      EXPECT_FALSE(ec) << path << ": " << ec.message();
      return;
    }
    const auto [parent, name] = Split(path);
    platform::Directory directory = memory->OpenDirectory(parent);
    EXPECT_TRUE(memory->MakeLinkIn(target, directory, name)) << path;
  }
  // Gives the entry at `from` the name `to` in the same directory (replacing what has it).
  void Rename(const std::string& from, const std::string& to) {
    if (memory == nullptr) {
      std::error_code ec;
      std::filesystem::rename(from, to, ec);
      EXPECT_FALSE(ec) << from << ": " << ec.message();
      return;
    }
    const auto [parent, name] = Split(from);
    const auto [toParent, toName] = Split(to);
    ASSERT_EQ(parent, toParent) << "a rename within one directory";
    platform::Directory directory = memory->OpenDirectory(parent);
    EXPECT_TRUE(memory->RenameIn(directory, name, toName, true)) << from;
  }
  // Every entry below `directory` (links not followed), as sorted relative paths with "/"
  // between their names; those of directories end in "/".
  std::vector<std::string> EntriesBelow(const std::string& directory) {
    std::vector<std::string> entries;
    AddEntriesBelow(directory, "", entries);
    return Sorted(std::move(entries));
  }

  // A test's next case starts as the test did: running, nothing counted, no trees, no job run.
  void ResetState() {
    testRunState = Running;
    ResetRunSummary();
    ClearTree(SourceTree);
    ClearTree(DestinationTree);
    run_.reset();
  }

  // Counts nothing again.
  void ResetRunSummary() {
    TheRunSummary.Errors = 0;
    TheRunSummary.Cancels = 0;
    TheRunSummary.SkippedDeletions = 0;
    TheRunSummary.ReportTrouble = 0;
    TheRunSummary.HistoryTrouble = 0;
    TheRunSummary.Records.clear();
  }

  // Who answers the questions of the fixture's runs from now on (the user's boxes stand in
  // otherwise).
  void AnswerQuestions(platform::QuestionHandler handler) {
    questions = std::move(handler);
  }
  void AnswerQuestions(std::function<bool(const std::string&, const std::string&)> handler) {
    questions = [handler = std::move(handler)](const std::string& title, const std::string& text,
                                               const platform::QuestionLook&) {
      return handler(title, text);
    };
  }

  // The run state word the fixture's runs read.
  std::atomic<int32_t>& RunStateWord() {
    return testRunState;
  }

  // The environment of a run that starts now.
  RunEnvironment Environment() {
    // One sink for the test, made anew only for another file system.
    if (!sink_ || sinkFs_ != &platform::Fs()) {
      sinkFs_ = &platform::Fs();
      sink_ =
          std::make_unique<ReportSink>(platform::Fs(), board, TheRunSummary, &CapturedEcho::Add);
    }
    RunEnvironment environment{platform::Fs(), *sink_, testRunState, unattended,
                               jobFilePath,    {},     {},           {}};
    environment.historyPath = historyPath;
    environment.waitLimit = waitLimit;
    environment.volumeFacts = VolumeFactsOfRuns();
    environment.ask = questions;
    environment.mountMatch = mountMatch;
    if (!mountMatch && memory != nullptr) {
      // The in-memory file system has no mounts of its own but its volumes.
      environment.mountMatch = [this](const std::string& one, const std::string& other) {
        platform::FileStatus first, second;
        if (!memory->StatusFollowingLinks(one, first) ||
            !memory->StatusFollowingLinks(other, second))
          return platform::MountMatch::Unknown;
        return first.identity.volume == second.identity.volume ? platform::MountMatch::Same
                                                               : platform::MountMatch::Different;
      };
    }
    return environment;
  }

  // The destination's volume as the fixture's runs see it: the host's answers, with the test's
  // time rule and date step; on the in-memory file system (which is not the host's to tell)
  // exact dates in its rules' step. Empty (the host's own) when nothing is to be changed.
  std::function<VolumeFacts(const std::string&)> VolumeFactsOfRuns() {
    if (!timeRule && !dateStep && memory == nullptr)
      return {};
    return [this](const std::string& directory) {
      VolumeFacts facts;
      if (memory != nullptr) {
        facts.dateStepOfType = kMemoryRules.dateStep;
        facts.namesIgnoreCase = memory->RulesAt(directory).namesIgnoreCase;
      } else
        facts = HostVolumeFacts(directory);
      if (timeRule)
        facts.timeRule = *timeRule;
      if (dateStep)
        facts.dateStepOfType = *dateStep;
      return facts;
    };
  }

  // Runs the backup over `jobs` (default: the fixture's job) on this thread.
  void RunJobs(const JobList& jobs) {
    BackupRun(jobs, Environment()).Run();
  }
  void RunJob() {
    RunJobs({job});
  }

  // The job run of `job` for the steps the tests call one by one: its bases opened and their
  // chains taken, its own files taken, its volume learnt, as the backup run does before a scan.
  JobRun& Run(const Job& of) {
    run_.reset();
    environment_.reset();
    environment_.emplace(Environment());
    run_ = std::make_unique<JobRun>(runJob_ = of, *environment_);
    std::string why;
    OpenJobBases(run_->fs, run_->job, run_->bases, why);
    for (JobBase* base : {&run_->bases.source, &run_->bases.destination}) {
      if (base->directory.IsOpen())
        static_cast<void>(run_->fs.IdentityChainOf(base->directory, base->chain));
    }
    run_->ownFiles.Take(run_->fs, run_->job.Report, jobFilePath);
    run_->LearnVolume();
    return *run_;
  }
  // The job run made last, or one of the fixture's job.
  JobRun& Run() {
    return run_ ? *run_ : Run(job);
  }

  // Reads both trees of `of` (default: the fixture's job) into SourceTree and DestinationTree, as
  // the backup run does before comparing: true when both were read.
  bool ScanTrees(const Job& of) {
    JobRun& run = Run(of);
    const ScanOutcome outcome = ::ScanTrees(run);
    SourceTree = std::move(run.sourceTree);
    DestinationTree = std::move(run.destinationTree);
    return outcome == ScanOutcome::Read;
  }
  void ScanJob() {
    ASSERT_TRUE(ScanTrees(job));
  }

  // The comparison of `from` with `to` on the job run made last.
  std::vector<CatchUpFailure> CompareTrees(FileTree& from, FileTree& to) {
    JobRun& run = Run();
    run.sourceTree = std::move(from);
    run.destinationTree = std::move(to);
    std::vector<CatchUpFailure> failures = ::CompareTrees(run);
    from = std::move(run.sourceTree);
    to = std::move(run.destinationTree);
    return failures;
  }
  void StartSyncProgress(int64_t total) {
    Run().StartProgress(total);
  }
  // The report of the job run made last, for the steps called one by one.
  void OpenReport(const std::string& path, const std::string& from, const std::string& to) {
    Run().sink.OpenJob(path, from, to);
  }
  void CloseReport() {
    Run().sink.CloseJob();
  }
  // The synchronisation of `list` on the job run made last, as the backup run makes it: 0 when
  // walked to its end, 1 when a stop ended it (with the job's "CANCEL" entry).
  int32_t SyncTree(FileTree& list) {
    if (::SyncTree(Run(), list))
      return 0;
    Run().WriteStopEntry();
    return 1;
  }

  // Another job, "Job_2", over directories of its own ("<name>-src/", "<name>-dst/", made here)
  // with its own report ("<name>.log"); otherwise as `job`.
  Job OwnJob(const std::string& name) {
    Job other = job;
    other.Id = 2;
    other.Source = temp / (name + "-src/");
    other.Destination = temp / (name + "-dst/");
    other.Report = temp / (name + ".log");
    MakeDirectories(other.Source);
    MakeDirectories(other.Destination);
    return other;
  }

  // Full paths in the host's form of `relative`, which has "/" between its names.
  std::string Src(const std::string& relative) const {
    return HostPath(source + "/" + relative);
  }
  std::string Dst(const std::string& relative) const {
    return HostPath(destination + "/" + relative);
  }

  // The run world of the test, in place of the program's.
  std::atomic<int32_t> testRunState{Running};
  platform::QuestionHandler questions;
  StatusBoard board;
  RunSummary TheRunSummary;
  FileTree SourceTree;
  FileTree DestinationTree;

  std::unique_ptr<MemoryFileSystem> memory;  // holds the files when the suite is on memory
  WorkDir temp;
  std::string source, destination, report;
  Job job;
  bool unattended = false;  // how RunJobs runs: as "/r" does, or as the Start button does
  std::string jobFilePath;  // the job file RunJobs names to the run (empty: none)
  std::string historyPath;  // the run history RunJobs appends to (empty: none)
  // How long RunJobs waits for a missing directory without asking, as a scheduled run does
  // (zero: it asks).
  std::chrono::milliseconds waitLimit{0};
  // The destination's time rule and date step as the runs see them; the host's when not set.
  std::optional<platform::TimeRule> timeRule;
  std::optional<int32_t> dateStep;
  // Whether two directories share a mount, as the runs see it; the host's (or, on the in-memory
  // file system, its volumes') answer when empty.
  std::function<platform::MountMatch(const std::string&, const std::string&)> mountMatch;

 private:
  // The directory that holds the entry at `path` and the entry's name in it.
  static std::pair<std::string, std::string> Split(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 &&
           (trimmed.back() == '/' || trimmed.back() == platform::kPathSeparator))
      trimmed.pop_back();
    const size_t slash = trimmed.find_last_of(std::string("/") + platform::kPathSeparator);
    if (slash == std::string::npos)
      return {"", trimmed};
    return {trimmed.substr(0, slash + 1), trimmed.substr(slash + 1)};
  }

  void AddEntriesBelow(const std::string& directory, const std::string& prefix,
                       std::vector<std::string>& entries) {
    for (const std::string& name : NamesIn(directory)) {
      const std::string path = platform::WithSeparator(directory) + name;
      if (StatusOf(path).kind == platform::EntryKind::Directory) {
        entries.push_back(prefix + name + "/");
        AddEntriesBelow(path, prefix + name + "/", entries);
      } else {
        entries.push_back(prefix + name);
      }
    }
  }

  std::unique_ptr<ReportSink> sink_;
  platform::FileSystem* sinkFs_ = nullptr;
  std::optional<RunEnvironment> environment_;
  Job runJob_;
  std::unique_ptr<JobRun> run_;
};

}  // namespace engine_test
