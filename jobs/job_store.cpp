#include "jobs/job_store.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "jobs/ini_document.h"
#include "jobs/job_values.h"
#include "logs/error_log.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

constexpr std::string_view kJobGroupPrefix = "Job_";
constexpr int kMaxLinkHops = 40;
constexpr int kMaxTemporaryNames = 100;
constexpr int32_t kDefaultDeleteLimit = 50;
constexpr int32_t kDefaultVersionsDays = 30;
constexpr int32_t kDefaultVersionsMin = 3;

std::string JobGroupName(int32_t id) {
  return std::string(kJobGroupPrefix) + std::to_string(id);
}

// The Id in the name of a job group: the number after the prefix.
int32_t JobIdOfGroup(std::string_view name) {
  return ReadLeadingNumber(name.substr(kJobGroupPrefix.size()), true);
}

bool ReadWholeFile(platform::File& file, std::string& content) {
  platform::FileSystem& fs = platform::Fs();
  content.clear();
  if (!fs.Seek(file, 0))
    return false;
  char buffer[16384];
  for (;;) {
    size_t n = 0;
    if (!fs.Read(file, buffer, sizeof buffer, n))
      return false;
    if (n == 0)
      return true;
    content.append(buffer, n);
  }
}

// Opens the file in `mode`, takes `lock` when given, and reads it whole. Not open on any failure.
platform::File OpenAndRead(const std::string& path, platform::OpenMode mode,
                           std::optional<platform::FileLock> lock, std::string& content) {
  platform::FileSystem& fs = platform::Fs();
  platform::File file = fs.Open(path, mode);
  if (!file.IsOpen())
    return file;
  if ((lock && !fs.Lock(file, *lock)) || !ReadWholeFile(file, content))
    file.Close();
  return file;
}

}  // namespace

// Opens the job file at `path` in the first way that works and reads it whole into `content`:
// others may read the file while it is open, but not write it. An exclusive lock for reading and
// writing, else a shared one for reading, else reading without a lock; both give a read-only
// document. Last, the file is created (an existing one is never emptied here). False when the
// file could be neither opened nor created; `jobFile_` is then not open.
bool JobStore::OpenJobFile(const std::string& path, std::string& content, bool& readOnly) {
  using platform::FileLock;
  using platform::OpenMode;
  readOnly = false;
  if (path.empty())
    return false;
  jobFile_ = OpenAndRead(path, OpenMode::ReadWrite, FileLock::Exclusive, content);
  if (!jobFile_.IsOpen()) {
    readOnly = true;
    jobFile_ = OpenAndRead(path, OpenMode::Read, FileLock::Shared, content);
  }
  if (!jobFile_.IsOpen())
    jobFile_ = OpenAndRead(path, OpenMode::Read, std::nullopt, content);
  if (!jobFile_.IsOpen()) {
    readOnly = false;
    jobFile_ = OpenAndRead(path, OpenMode::Create, std::nullopt, content);
    if (jobFile_.IsOpen() && !platform::Fs().Lock(jobFile_, FileLock::Exclusive))
      readOnly = true;  // another instance created it in the meantime and holds it
  }
  return jobFile_.IsOpen();
}

namespace {

// The job file in the user's settings folder; empty when the host names no such folder.
std::string UserJobFilePath() {
  std::string folder = platform::UserConfigDirectory();
  if (folder.empty())
    return std::string();
  return folder + platform::kPathSeparator + platform::kProgramConfigFolder +
         platform::kPathSeparator + "sicharo.ini";
}

// Creates the folder `path` together with every missing folder above it. Failures show later,
// when the file in it cannot be created.
void MakeDirectories(const std::string& path) {
  platform::FileSystem& fs = platform::Fs();
  platform::FileStatus status;
  for (size_t end = path.find(platform::kPathSeparator, 1);;
       end = path.find(platform::kPathSeparator, end + 1)) {
    std::string folder = path.substr(0, end);
    if (!folder.empty() && !fs.StatusFollowingLinks(folder, status))
      static_cast<void>(fs.MakeDirectory(folder));  // opening the file says what went wrong
    if (end == std::string::npos)
      return;
  }
}

// The path that a replacement must be renamed to: a job file reached through symbolic links is
// replaced where it really lives, and the links stay.
std::string ReplacementTarget(const std::string& path) {
  platform::FileSystem& fs = platform::Fs();
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    platform::FileStatus status;
    std::string target;
    if (!fs.StatusOf(current, status) || status.kind != platform::EntryKind::Link ||
        !fs.ReadLink(current, target))
      return current;
    if (!target.empty() && !platform::IsAbsolutePath(target)) {
      size_t slash = current.rfind(platform::kPathSeparator);
      if (slash != std::string::npos)
        target = current.substr(0, slash + 1) + target;
    }
    current = std::move(target);
  }
  return current;
}

// Writes `text` to a new file beside `target` and renames it over `target`, with the attributes
// `attributes`; `replaced` tells whether that happened. On a failed write or rename the old file
// stays as it was and the new one is removed. Where no new file can be made beside it (a
// directory without write permission), the job file is rewritten in place through `jobFile`, its
// open handle.
platform::Result ReplaceFile(const std::string& target, const std::string& text,
                             std::optional<platform::FileAttributes> attributes,
                             platform::File& jobFile, bool& replaced) {
  platform::FileSystem& fs = platform::Fs();
  replaced = false;
  auto rewriteInPlace = [&]() -> platform::Result {
    platform::Result result = fs.Seek(jobFile, 0);
    if (result)
      result = fs.Write(jobFile, text.data(), text.size());
    if (result)
      result = fs.Truncate(jobFile, static_cast<int64_t>(text.size()));
    if (result)
      result = fs.Flush(jobFile);
    return result;
  };
  const size_t slash = target.rfind(platform::kPathSeparator);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  platform::Directory directory =
      fs.OpenDirectory(slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1));
  platform::AtomicFile replacement(
      fs, directory, name,
      [&](int attempt) {
        return name + ".sicharo-new" + (attempt > 0 ? std::to_string(attempt) : std::string());
      },
      kMaxTemporaryNames);
  if (!directory.IsOpen() || !replacement.Create(platform::FileAttributes::OwnerOnly(), false))
    return rewriteInPlace();
  platform::File& file = replacement.Out();
  platform::Result written = fs.Write(file, text.data(), text.size());
  if (written && attributes)
    static_cast<void>(fs.SetAttributes(file, *attributes));  // the text counts, not its bits
  // The new text is on the disk before it takes the job file's name, and the rename after it:
  // a power loss leaves the old file or the new one, never an empty one.
  if (written)
    written = fs.Flush(file);
  platform::Result closed = fs.Close(file);
  if (written && !closed)
    written = closed;
  if (!written)
    return written;  // the old file stays as it was; the new one is removed
  if (replacement.Commit(true)) {
    static_cast<void>(fs.FlushDirectoryOf(target));
    replaced = true;
    return platform::Result();
  }
  // A job file that cannot be replaced (a mount point of its own, a directory that lets us
  // create but not replace) is still rewritten where it is.
  replacement.Abandon();
  return rewriteInPlace();
}

}  // namespace

// Writes the document to the job file. After a replacement the store holds (and locks) the new
// file; where that cannot be had, it keeps the old handle, and later writes replace the file by
// its name again.
platform::Result JobStore::WriteDocument(bool keepOpen) {
  platform::FileSystem& fs = platform::Fs();
  std::optional<platform::FileAttributes> attributes;
  platform::FileStatus status;
  if (fs.Status(jobFile_, status))
    attributes = status.attributes;
  // The store's handle, and with it the lock, is kept until the new file is in place.
  bool replaced = false;
  platform::Result result = ReplaceFile(ReplacementTarget(jobFilePath_), document_.Serialize(),
                                        attributes, jobFile_, replaced);
  if (result && replaced && keepOpen) {
    platform::File reopened = fs.Open(jobFilePath_, platform::OpenMode::ReadWrite);
    if (reopened.IsOpen() && fs.Lock(reopened, platform::FileLock::Exclusive))
      jobFile_ = std::move(reopened);
  }
  return result;
}

namespace {

// Whether the file at `path` can be read and holds a job group.
bool HoldsJobs(const std::string& path) {
  std::string content;
  platform::File file = OpenAndRead(path, platform::OpenMode::Read, std::nullopt, content);
  if (!file.IsOpen())
    return false;
  IniDocument found;
  found.Load(content);
  found.RestartGroups();
  while (found.NextGroup()) {
    if (found.CurrentGroupName().starts_with(kJobGroupPrefix))
      return true;
  }
  return false;
}

// An Id for a new job of `jobs`: `wanted` unless it is 0 or another job holds it; then the next
// number above the largest Id, or the smallest free positive number when there is none above.
int32_t FreeId(const JobList& jobs, int64_t wanted) {
  auto held = [&](int64_t id) {
    return std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) { return job.Id == id; });
  };
  if (wanted != 0 && wanted <= INT32_MAX && !held(wanted))
    return static_cast<int32_t>(wanted);
  int32_t largest = 0;
  for (const Job& job : jobs)
    largest = std::max(largest, job.Id);
  if (largest < INT32_MAX)
    return largest + 1;
  int32_t id = 1;
  while (held(id))
    ++id;
  return id;
}

// A key of a job group beyond the six every group has: a job file without it is never rewritten
// for it. A value the user left as it was (`oldValue`, the value the job was loaded or last
// saved with; nullptr for a new job) leaves the key as it stands, present or not, and whatever
// spelling its value has; a value that differs from the key's default is written, and the
// default removes the key.
void WriteOptionKey(IniDocument& document, std::string_view key, const std::string& value,
                    const std::string& defaultValue, const std::string* oldValue) {
  if (oldValue != nullptr && *oldValue == value)
    return;
  if (value == defaultValue)
    document.RemoveKey(key);
  else
    document.SetText(key, value);
}

void WriteOptionKeys(IniDocument& document, const Job& job, const Job* old) {
  const Job defaults;
  auto number = [](int32_t n) { return std::to_string(n); };
  auto write = [&](std::string_view key, auto member, auto text) {
    const std::string oldValue = old != nullptr ? text(old->*member) : std::string();
    WriteOptionKey(document, key, text(job.*member), text(defaults.*member),
                   old != nullptr ? &oldValue : nullptr);
  };
  auto same = [](const std::string& s) { return s; };
  write("DeleteLimit", &Job::DeleteLimit, number);
  write("Versions", &Job::Versions, same);
  write("VersionsDays", &Job::VersionsDays, number);
  write("VersionsMin", &Job::VersionsMin, number);
  write("Exclude", &Job::Exclude, same);
  write("SkipMarked", &Job::SkipMarked, number);
}

const Job* FindJob(const JobList& jobs, int32_t id) {
  auto found = std::find_if(jobs.begin(), jobs.end(), [&](const Job& job) { return job.Id == id; });
  return found == jobs.end() ? nullptr : &*found;
}

}  // namespace

std::string DefaultJobFilePath(const std::string& programPath) {
  if (programPath.empty())
    return std::string();
  size_t nameStart = programPath.rfind(platform::kPathSeparator);
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = programPath.rfind('.');
  if (dot == std::string::npos || dot < nameStart)
    return programPath + ".ini";
  return programPath.substr(0, dot + 1) + "ini";
}

bool JobStore::OpenJobStore(const std::string& jobFileOption) {
  return OpenJobStore(jobFileOption, platform::ProgramPath());
}

bool JobStore::OpenJobStore(const std::string& jobFileOption, const std::string& programPath) {
  if (jobFile_.IsOpen())
    CloseJobStore();
  document_ = IniDocument();
  jobFileLeftBesideProgram_.clear();

  std::string content;
  bool readOnly = false;
  auto openUserJobFile = [&] {
    const std::string userPath = UserJobFilePath();
    if (userPath.empty())
      return;
    jobFilePath_ = userPath;
    MakeDirectories(jobFilePath_.substr(0, jobFilePath_.rfind(platform::kPathSeparator)));
    OpenJobFile(jobFilePath_, content, readOnly);
  };
  if (!jobFileOption.empty()) {
    jobFilePath_ = jobFileOption;
    OpenJobFile(jobFilePath_, content, readOnly);
  } else if (platform::IsInstalledProgram(programPath)) {
    // An installed program is shared by every user of the machine: a file beside it would be
    // one user's (root's, often) for all. Each user has his own.
    jobFilePath_.clear();
    openUserJobFile();
    const std::string besideProgram = DefaultJobFilePath(programPath);
    if (HoldsJobs(besideProgram))
      jobFileLeftBesideProgram_ = besideProgram;
  } else {
    // A copy in its own folder keeps its jobs beside itself when the file can be opened or
    // created there; else they lie in the user's settings folder.
    jobFilePath_ = DefaultJobFilePath(programPath);
    if (!OpenJobFile(jobFilePath_, content, readOnly))
      openUserJobFile();
  }
  if (!jobFile_.IsOpen()) {
    std::string message =
        "Es konnte keine neue Datenbank unter '" + jobFilePath_ + "'erstellt werden.";
    // The error log's line keeps its fixed wording; the box (or standard error) also tells why
    // and where that line is.
    const std::string reason = jobFile_.Why().reason;
    const std::string logPath = ErrorLogPath();
    const bool logged = WriteErrorLog("", message, "", 0, 2);
    std::string shown = message;
    if (!reason.empty())
      shown += "\rGrund: " + reason;
    shown +=
        logged ? "\rVermerkt in " + logPath : "\r" + logPath + " konnte nicht geschrieben werden.";
    platform::ShowMessage("Sicharo", shown + "\r\r" + "Das Programm wird nun beendet.");
    return false;
  }
  document_.Load(content);
  document_.SetReadOnly(readOnly);
  return true;
}

// The numeric key `key` of the current group: `defaultNumber` when it is missing or its number
// lies outside `lowest` to `highest`; a value that is not a whole number counts as the default
// too and is noted in `job.Unread`, so that the job's run says so.
int32_t JobStore::ReadNumberKey(Job& job, const char* key, int32_t defaultNumber, int32_t lowest,
                                int32_t highest) {
  // No value the reader keeps holds a line break: this default tells a missing key.
  constexpr std::string_view kMissing = "\n";
  const std::string text = document_.GetText(key, kMissing);
  if (text == kMissing)
    return defaultNumber;
  int32_t number = 0;
  if (!ReadWholeNumber(text, number)) {
    job.Unread.push_back(UnreadValue{key, text, defaultNumber});
    return defaultNumber;
  }
  return number < lowest || number > highest ? defaultNumber : number;
}

void JobStore::LoadJobs(JobList& list) {
  list.clear();
  document_.RestartGroups();
  while (document_.NextGroup()) {
    std::string name = document_.CurrentGroupName();
    if (!name.starts_with(kJobGroupPrefix))
      continue;
    Job job;
    job.Id = JobIdOfGroup(name);
    job.Source = document_.GetText("Source", "");
    job.Destination = document_.GetText("Destination", "");
    job.Report = document_.GetText("Report", "");
    job.Recursive = document_.GetNumber("Recursive", 1);
    job.Append = document_.GetNumber("Append", 0);
    job.Wait = document_.GetNumber("Wait", 0);
    job.DeleteLimit = ReadNumberKey(job, "DeleteLimit", kDefaultDeleteLimit, 0, kMostDeleteLimit);
    job.Versions = document_.GetText("Versions", "");
    job.VersionsDays =
        ReadNumberKey(job, "VersionsDays", kDefaultVersionsDays, 0, kMostVersionsDays);
    job.VersionsMin = ReadNumberKey(job, "VersionsMin", kDefaultVersionsMin, 0, kMostVersionsMin);
    job.Exclude = document_.GetText("Exclude", "");
    job.SkipMarked = document_.GetNumber("SkipMarked", 0);
    list.push_back(std::move(job));
  }
}

void JobStore::LoadSettings(ProgramSettings& settings) {
  settings = ProgramSettings();
  document_.SelectGroup(kSettingsGroup);
  int32_t days = 0;
  if (ReadWholeNumber(document_.GetText("WarnAfterDays", ""), days) && days >= 0 &&
      days <= kMostWarnAfterDays)
    settings.warnAfterDays = days;
  settings.afterRun = document_.GetText("AfterRun", "");
}

bool JobStore::SaveJobs(JobList& newJobs, const JobList& oldJobs) {
  if (!AllPathsStorable(newJobs))
    return false;
  // A job group written by hand under another spelling of its number ("Job_$1F", "Job_05") is
  // given the name under which its job is looked up below, so that it is updated (or removed) in
  // place instead of being left behind to come back as a second job at the next start.
  document_.RestartGroups();
  while (document_.NextGroup()) {
    std::string name = document_.CurrentGroupName();
    if (!name.starts_with(kJobGroupPrefix))
      continue;
    std::string canonical = JobGroupName(JobIdOfGroup(name));
    if (name != canonical)
      document_.RenameCurrentGroup(canonical);
  }
  for (const Job& old : oldJobs) {
    bool kept = std::any_of(newJobs.begin(), newJobs.end(),
                            [&](const Job& job) { return job.Id == old.Id; });
    if (!kept)
      document_.DropGroup(JobGroupName(old.Id));
  }
  int32_t previous = 0;
  for (Job& job : newJobs) {
    // The job as it stood before this save; a job that had no id yet has none.
    const Job* old = job.Id != 0 ? FindJob(oldJobs, job.Id) : nullptr;
    if (job.Id == 0) {
      job.Id = FreeId(newJobs, static_cast<int64_t>(previous) + 1);
      // A group that loaded as Id 0 (its name has no number) becomes the group of this job, so
      // that it does not load once more as a job of its own.
      // Only a group that was loaded as a job: the name's prefix is matched with its case.
      document_.RestartGroups();
      while (document_.NextGroup()) {
        if (document_.CurrentGroupName() == JobGroupName(0)) {
          document_.RenameCurrentGroup(JobGroupName(job.Id));
          break;
        }
      }
    }
    previous = job.Id;
    document_.SelectGroup(JobGroupName(job.Id));
    document_.SetText("Source", job.Source);
    document_.SetText("Destination", job.Destination);
    document_.SetText("Report", job.Report);
    document_.SetNumber("Recursive", job.Recursive);
    document_.SetNumber("Append", job.Append);
    document_.SetNumber("Wait", job.Wait);
    WriteOptionKeys(document_, job, old);
  }
  return true;
}

bool JobStore::WriteJobFile(std::string& reason) {
  reason.clear();
  if (!jobFile_.IsOpen() || !document_.Changed())
    return true;
  if (document_.ReadOnly()) {
    reason = jobFilePath_ +
             ": nur zum Lesen geöffnet (schreibgeschützt oder von einem anderen Sicharo belegt)";
    return false;
  }
  const platform::Result written = WriteDocument(true);
  if (!written) {
    reason = jobFilePath_ + ": " + written.Why().reason;
    return false;
  }
  document_.MarkWritten();
  return true;
}

void JobStore::CloseJobStore() {
  if (jobFile_.IsOpen() && document_.Changed() && !document_.ReadOnly())
    static_cast<void>(WriteDocument(false));  // at shutdown nobody is left to be told
  jobFile_.Close();
  document_ = IniDocument();
}
