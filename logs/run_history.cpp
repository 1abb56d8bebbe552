#include "logs/run_history.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "logs/error_log.h"
#include "platform/decimal_digits.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

// The header line: the column names, in the order of the fields.
constexpr std::string_view kHeader =
    "Beginn\tEnde\tAuftrag\tQuelle\tZiel\tErgebnis\tFehler\tKopiert\tErsetzt\tGeloescht\t"
    "Datum_korrigiert\tVersionen\tAusgelassen\tBytes_kopiert\tBericht";
constexpr size_t kFields = 15;

#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

// How long a run waits for another that is writing the history: far longer than one append and
// trimming take, short enough that a hung holder does not hold the run up for long.
constexpr int32_t kWriteLockWait = 30000;
// A reader waits less: what it shows is only a view.
constexpr int32_t kReadLockWait = 2000;

constexpr std::array<HistoryResult, 6> kResults = {
    HistoryResult::Clean,       HistoryResult::Errors,
    HistoryResult::Cancelled,   HistoryResult::DeletionsSkipped,
    HistoryResult::FlushFailed, HistoryResult::NotAvailable};

// `value` in `width` digits with leading zeros (its last ones when it has more).
std::string Digits(int value, size_t width) {
  std::string text(width, '0');
  for (size_t i = width; i > 0 && value > 0; --i, value /= 10)
    text[i - 1] = static_cast<char>('0' + value % 10);
  return text;
}

std::string FormatTime(const platform::LocalDateTime& time) {
  return Digits(time.year, 4) + "-" + Digits(time.month, 2) + "-" + Digits(time.day, 2) + " " +
         Digits(time.hour, 2) + ":" + Digits(time.minute, 2) + ":" + Digits(time.second, 2);
}

bool ReadTime(std::string_view text, platform::LocalDateTime& time) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return false;
  int64_t fields[6];
  const size_t starts[6] = {0, 5, 8, 11, 14, 17};
  const size_t widths[6] = {4, 2, 2, 2, 2, 2};
  for (size_t i = 0; i < 6; ++i) {
    if (!platform::ReadDecimalDigits(text.substr(starts[i], widths[i]), fields[i]))
      return false;
  }
  if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 || fields[3] > 23 ||
      fields[4] > 59 || fields[5] > 60)
    return false;
  time = {static_cast<int>(fields[0]), static_cast<int>(fields[1]), static_cast<int>(fields[2]),
          static_cast<int>(fields[3]), static_cast<int>(fields[4]), static_cast<int>(fields[5])};
  return true;
}

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The text of an escaped field; false for a backslash that starts no escape.
bool Unescaped(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size())
      return false;
    switch (text[i]) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return false;
    }
  }
  return true;
}

// The lines of `content` without their line ends (LF or CR LF); a last line without one counts.
std::vector<std::string_view> SplitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    content.remove_prefix(end + 1);
  }
  return lines;
}

// Reads the whole of the open `file` from its start into `content`.
platform::Result ReadWhole(platform::FileSystem& fs, platform::File& file, std::string& content) {
  content.clear();
  if (platform::Result at = fs.Seek(file, 0); !at)
    return at;
  char buffer[65536];
  for (;;) {
    size_t count = 0;
    if (platform::Result read = fs.Read(file, buffer, sizeof buffer, count); !read)
      return read;
    if (count == 0)
      return platform::Result();
    content.append(buffer, count);
  }
}

// Makes the folder `path` with every missing folder above it; a failure shows when the file in it
// cannot be opened.
void MakeFolders(platform::FileSystem& fs, const std::string& path) {
  platform::FileStatus status;
  for (size_t end = path.find(platform::kPathSeparator, 1);;
       end = path.find(platform::kPathSeparator, end + 1)) {
    const std::string folder = path.substr(0, end);
    if (!folder.empty() && !fs.StatusFollowingLinks(folder, status))
      static_cast<void>(fs.MakeDirectory(folder));
    if (end == std::string::npos)
      return;
  }
}

std::string Why(const std::string& path, const platform::Failure& failure) {
  return path + ": " +
         (failure.reason.empty() ? std::string("unbekannter Fehler") : failure.reason);
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The local date-time as seconds on one scale, as the wall clock reads it.
int64_t WallSeconds(const platform::LocalDateTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * 86400 + time.hour * 3600 +
         time.minute * 60 + time.second;
}

}  // namespace

const char* HistoryResultWord(HistoryResult result) {
  switch (result) {
    case HistoryResult::Clean:
      return "fehlerfrei";
    case HistoryResult::Errors:
      return "fehler";
    case HistoryResult::Cancelled:
      return "abgebrochen";
    case HistoryResult::DeletionsSkipped:
      return "loeschen-ausgelassen";
    case HistoryResult::FlushFailed:
      return "flush-fehler";
    case HistoryResult::NotAvailable:
      return "nicht-verfuegbar";
  }
  return "fehler";
}

std::string FormatHistoryLine(const HistoryRecord& record) {
  std::string line = FormatTime(record.start);
  const auto field = [&line](std::string_view text) {
    line += '\t';
    line += text;
  };
  field(FormatTime(record.end));
  field(std::to_string(record.jobNumber));
  field(Escaped(record.source));
  field(Escaped(record.destination));
  field(HistoryResultWord(record.result));
  for (int64_t count : {record.errors, record.copied, record.replaced, record.deleted,
                        record.datesFixed, record.versions, record.excluded, record.bytesCopied})
    field(std::to_string(count));
  field(Escaped(record.report));
  return line;
}

std::optional<HistoryRecord> ReadHistoryLine(const std::string& line) {
  std::vector<std::string_view> fields;
  std::string_view rest = line;
  if (!rest.empty() && rest.back() == '\r')
    rest.remove_suffix(1);
  for (;;) {
    const size_t tab = rest.find('\t');
    fields.push_back(rest.substr(0, tab));
    if (tab == std::string_view::npos)
      break;
    rest.remove_prefix(tab + 1);
  }
  if (fields.size() != kFields)
    return std::nullopt;
  HistoryRecord record;
  int64_t number = 0;
  if (!ReadTime(fields[0], record.start) || !ReadTime(fields[1], record.end) ||
      !platform::ReadDecimalDigits(fields[2], number) || number > INT32_MAX ||
      !Unescaped(fields[3], record.source) || !Unescaped(fields[4], record.destination) ||
      !Unescaped(fields[14], record.report))
    return std::nullopt;
  record.jobNumber = static_cast<int32_t>(number);
  bool known = false;
  for (HistoryResult result : kResults) {
    if (fields[5] == HistoryResultWord(result)) {
      record.result = result;
      known = true;
    }
  }
  if (!known)
    return std::nullopt;
  int64_t* counts[] = {&record.errors,     &record.copied,   &record.replaced, &record.deleted,
                       &record.datesFixed, &record.versions, &record.excluded, &record.bytesCopied};
  for (size_t i = 0; i < 8; ++i) {
    if (!platform::ReadDecimalDigits(fields[6 + i], *counts[i]))
      return std::nullopt;
  }
  return record;
}

std::vector<HistoryRecord> ReadHistory(const std::string& historyPath) {
  std::vector<HistoryRecord> history;
  if (historyPath.empty())
    return history;
  platform::FileSystem& fs = platform::Fs();
  platform::File file = fs.Open(historyPath, platform::OpenMode::Read);
  if (!file.IsOpen())
    return history;
  // A writer's trimming is waited for; a holder that does not let go leaves the file as it is.
  static_cast<void>(platform::LockWaiting(fs, file, platform::FileLock::Shared, kReadLockWait));
  std::string content;
  if (!ReadWhole(fs, file, content))
    return history;
  for (std::string_view line : SplitLines(content)) {
    if (std::optional<HistoryRecord> record = ReadHistoryLine(std::string(line)))
      history.push_back(std::move(*record));
  }
  return history;
}

bool AppendHistory(const std::string& historyPath, const HistoryRecord& record, std::string& reason,
                   size_t keepLines) {
  platform::FileSystem& fs = platform::Fs();
  const size_t slash = historyPath.rfind(platform::kPathSeparator);
  if (slash != std::string::npos && slash > 0)
    MakeFolders(fs, historyPath.substr(0, slash));
  platform::File file = fs.Open(historyPath, platform::OpenMode::CreateShared);
  if (!file.IsOpen()) {
    reason = Why(historyPath, file.Why());
    return false;
  }
  if (platform::Result locked =
          platform::LockWaiting(fs, file, platform::FileLock::Exclusive, kWriteLockWait);
      !locked) {
    reason = Why(historyPath, locked.Why());
    return false;
  }
  std::string content;
  if (platform::Result read = ReadWhole(fs, file, content); !read) {
    reason = Why(historyPath, read.Why());
    return false;
  }
  const std::string line = FormatHistoryLine(record);
  std::vector<std::string_view> lines = SplitLines(content);
  const bool hasHeader = !lines.empty() && lines.front() == kHeader;
  const size_t kept = lines.size() - (hasHeader ? 1 : 0);
  platform::Result written;
  if (content.empty() || (keepLines > 0 && kept >= keepLines)) {
    // A new history, or one that is full: rewritten in place, the header first, the oldest tenth
    // of the lines dropped, so that the runs that follow only append again. The lock stays on
    // this one file, which every writer opens.
    std::string whole(kHeader);
    whole += kLineEnd;
    const size_t step = std::max<size_t>(1, keepLines / 10);
    const size_t keep = keepLines > step ? keepLines - step : 0;
    for (size_t i = lines.size() - std::min(kept, keep); i < lines.size(); ++i) {
      whole += lines[i];
      whole += kLineEnd;
    }
    whole += line;
    whole += kLineEnd;
    written = fs.Seek(file, 0);
    if (written)
      written = fs.Write(file, whole.data(), whole.size());
    if (written)
      written = fs.Truncate(file, static_cast<int64_t>(whole.size()));
  } else {
    // A last line cut short (a run that died while writing) stays a line of its own.
    std::string tail = content.back() == '\n' ? std::string() : std::string(kLineEnd);
    tail += line;
    tail += kLineEnd;
    written = fs.SeekToEnd(file);
    if (written)
      written = fs.Write(file, tail.data(), tail.size());
  }
  if (written)
    written = fs.Close(file);
  if (!written) {
    reason = Why(historyPath, written.Why());
    return false;
  }
  return true;
}

std::string HistoryPathFor(const std::string& given) {
  // A job file named from the current directory is named by its full path.
  std::string jobFilePath = given;
  if (!platform::IsAbsolutePath(jobFilePath)) {
    platform::FileSystem& fs = platform::Fs();
    platform::Directory here = fs.OpenDirectory(".");
    std::string folder;
    if (here.IsOpen() && fs.RealPathOf(here, folder))
      jobFilePath = platform::WithSeparator(folder) + jobFilePath;
  }
  // FNV-1a (32 bits) of the full path as the host compares paths.
  uint32_t hash = 2166136261u;
  for (unsigned char c : platform::ComparablePath(jobFilePath)) {
    hash ^= c;
    hash *= 16777619u;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name = BaseNameWithoutExtension(jobFilePath) + "-";
  for (int shift = 28; shift >= 0; shift -= 4)
    name += kHex[(hash >> shift) & 0xF];
  name += ".tsv";
  const std::string state = platform::UserStateDirectory();
  if (!state.empty())
    return state + platform::kPathSeparator + platform::kProgramConfigFolder +
           platform::kPathSeparator + name;
  // A host that names no state folder: beside the job file.
  const size_t slash = jobFilePath.rfind(platform::kPathSeparator);
  return (slash == std::string::npos ? std::string() : jobFilePath.substr(0, slash + 1)) + name;
}

JobHistory HistoryOfJob(const std::vector<HistoryRecord>& history, const std::string& source,
                        const std::string& destination) {
  JobHistory of;
  const std::string wantedSource = platform::ComparablePath(source);
  const std::string wantedDestination = platform::ComparablePath(destination);
  for (const HistoryRecord& record : history) {
    if (platform::ComparablePath(record.source) != wantedSource ||
        platform::ComparablePath(record.destination) != wantedDestination)
      continue;
    of.last = record;
    if (record.result == HistoryResult::Clean)
      of.lastClean = record;
  }
  return of;
}

std::string StaleNote(int32_t jobNumber, const JobHistory& history,
                      const platform::LocalDateTime& now, int32_t warnAfterDays) {
  if (warnAfterDays <= 0 || !history.last)
    return std::string();
  const std::string job = "Auftrag " + std::to_string(jobNumber) + ": ";
  if (!history.lastClean)
    return job + "noch keine fehlerfreie Sicherung";
  const int64_t elapsed = WallSeconds(now) - WallSeconds(history.lastClean->end);
  if (elapsed <= int64_t{warnAfterDays} * 86400)
    return std::string();
  const int64_t days = elapsed / 86400;
  return job + "seit " + std::to_string(days) + (days == 1 ? " Tag" : " Tagen") +
         " keine fehlerfreie Sicherung";
}
