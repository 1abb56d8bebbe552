#include "logs/report_log.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "logs/date_mask.h"
#include "logs/log_file.h"
#include "platform/ascii.h"
#include "platform/file_system.h"

namespace {

constexpr size_t kRuleWidth = 64;
constexpr size_t kKindWidth = 15;

// What became of a job's report file.
enum class ReportFile { Open, Failed, Held };

// Opens the report file without emptying it, takes its lock without waiting, and only then
// empties it: a report that another run is writing is left as it is. A file that cannot be opened
// for reading and writing is tried for writing only.
platform::File CreateReportFile(platform::FileSystem& fs, const std::string& path,
                                ReportFile& outcome) {
  outcome = ReportFile::Failed;
  platform::File file = fs.Open(path, platform::OpenMode::Create);
  if (!file.IsOpen())
    file = fs.Open(path, platform::OpenMode::WriteOnly);
  if (!file.IsOpen())
    return file;
  if (!fs.Lock(file, platform::FileLock::Exclusive)) {
    outcome = ReportFile::Held;
    return platform::File();
  }
  if (!fs.Truncate(file, 0))
    return platform::File();
  outcome = ReportFile::Open;
  return file;
}

// A path as a line shows it: a NUL byte or a line break (which no folder name of a job file can
// hold, but a damaged value can) written as "\0", "\r", "\n", so that the line stays one line
// of text.
std::string Shown(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (char c : path) {
    if (c == '\0')
      shown += "\\0";
    else if (c == '\r')
      shown += "\\r";
    else if (c == '\n')
      shown += "\\n";
    else
      shown += c;
  }
  return shown;
}

}  // namespace

// Writes "sicharo: <about>: <text>" as one line to the trouble echo, when it is on.
void ReportLog::Echo(std::string_view about, std::string_view text) {
  if (echo_ == nullptr)
    return;
  std::string line = "sicharo: ";
  line += Shown(about);
  line += ": ";
  line += text;
  line += '\n';
  echo_(line);
}

bool ReportLog::Open(const std::string& path, const std::string& source,
                     const std::string& destination) {
  std::unique_lock<std::mutex> lock(mutex_);
  report_.reset();  // a report left open is flushed and closed first
  jobOpen_ = true;
  destination_ = destination;
  path_ = path;
  if (path.empty())
    return true;
  ReportFile outcome = ReportFile::Failed;
  platform::File file = CreateReportFile(fs_, path, outcome);
  if (!file.IsOpen()) {
    // The job runs without its report; an unattended run must not end as if all were well.
    lock.unlock();
    Echo(path, outcome == ReportFile::Held
                   ? "Die Logdatei wird von einem anderen Lauf benutzt und bleibt unverändert."
                   : "Die Logdatei konnte nicht angelegt werden.");
    return false;
  }
  report_.emplace(fs_, std::move(file));
  const std::string rule(kRuleWidth, '#');
  report_->WriteLine(rule);
  report_->WriteLine(" Sicharo Log");
  report_->WriteLine("");
  report_->WriteLine(" Quelle: " + Shown(source));
  report_->WriteLine(" Ziel  : " + Shown(destination));
  report_->WriteLine(rule);
  report_->WriteLine("");
  report_->WriteLine("  Start: " + FormatNow(kReportDateMask));
  report_->WriteLine("");
  report_->Flush();
  return true;
}

void ReportLog::Entry(std::string_view kind, std::string_view text) {
  std::string field = platform::UpperAscii(kind).substr(0, kKindWidth);
  field.resize(kKindWidth, ' ');
  std::string line;
  line.reserve(2 + kKindWidth + 2 + text.size());
  line += "  ";
  line += field;
  line += "  ";
  line += text;
  std::lock_guard<std::mutex> lock(mutex_);
  if (report_)
    report_->WriteLine(line);
}

void ReportLog::EchoEntry(std::string_view kind, std::string_view text) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!jobOpen_)
    return;
  const std::string destination = destination_;
  lock.unlock();
  Echo(destination, platform::UpperAscii(kind) + " " + std::string(text));
}

void ReportLog::EchoTrouble(std::string_view about, std::string_view text) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!jobOpen_)
    return;
  lock.unlock();
  Echo(about, text);
}

void ReportLog::Phase(std::string_view label) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!report_)
    return;
  std::string line = "  ";
  line += label;
  line += ' ';
  line += FormatNow(kReportDateMask);
  report_->WriteLine(line);
  report_->WriteLine("");
  report_->Flush();
}

bool ReportLog::Close(std::string_view versions) {
  std::unique_lock<std::mutex> lock(mutex_);
  jobOpen_ = false;
  if (!report_)
    return true;
  report_->WriteLine("");
  report_->WriteLine("  Ende: " + FormatNow(kReportDateMask));
  if (!versions.empty())
    report_->WriteLine("  Versionen: " + std::string(versions));
  report_->WriteLine("");
  report_->WriteLine(std::string(kRuleWidth, '-'));
  report_->Close();
  const bool incomplete = report_->WriteFailed();
  report_.reset();
  if (!incomplete)
    return true;
  const std::string path = path_;
  lock.unlock();
  Echo(path, "Die Logdatei konnte nicht vollständig geschrieben werden.");
  return false;
}
