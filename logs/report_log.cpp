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

// The open report. The mutex keeps each operation whole, so that entries written by the two
// scanner threads at the same moment arrive as two whole lines.
std::mutex reportMutex;
std::optional<LogFile> report;
std::atomic<TroubleEcho> troubleEcho{nullptr};
// The job between OpenReport and CloseReport, also when it has no report file: its entries of
// trouble are echoed, those written after CloseReport (a second cancel check) are not.
bool jobOpen = false;
std::string jobDestination;
std::string reportPath;  // of the open report file

// What became of a job's report file.
enum class ReportFile { Open, Failed, Held };

// Opens the report file without emptying it, takes its lock without waiting, and only then
// empties it: a report that another run is writing is left as it is. A file that cannot be opened
// for reading and writing is tried for writing only.
platform::File CreateReportFile(const std::string& path, ReportFile& outcome) {
  platform::FileSystem& fs = platform::Fs();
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

// Writes "sicharo: <about>: <text>" as one line to the trouble echo, when it is on.
void Echo(std::string_view about, std::string_view text) {
  const TroubleEcho to = troubleEcho.load();
  if (to == nullptr)
    return;
  std::string line = "sicharo: ";
  line += Shown(about);
  line += ": ";
  line += text;
  line += '\n';
  to(line);
}

}  // namespace

bool OpenReport(const std::string& path, const std::string& source,
                const std::string& destination) {
  std::unique_lock<std::mutex> lock(reportMutex);
  report.reset();  // a report left open is flushed and closed first
  jobOpen = true;
  jobDestination = destination;
  reportPath = path;
  if (path.empty())
    return true;
  ReportFile outcome = ReportFile::Failed;
  platform::File file = CreateReportFile(path, outcome);
  if (!file.IsOpen()) {
    // The job runs without its report; an unattended run must not end as if all were well.
    lock.unlock();
    Echo(path, outcome == ReportFile::Held
                   ? "Die Logdatei wird von einem anderen Lauf benutzt und bleibt unverändert."
                   : "Die Logdatei konnte nicht angelegt werden.");
    return false;
  }
  report.emplace(std::move(file));
  const std::string rule(kRuleWidth, '#');
  report->WriteLine(rule);
  report->WriteLine(" Sicharo Log");
  report->WriteLine("");
  report->WriteLine(" Quelle: " + Shown(source));
  report->WriteLine(" Ziel  : " + Shown(destination));
  report->WriteLine(rule);
  report->WriteLine("");
  report->WriteLine("  Start: " + FormatNow(kReportDateMask));
  report->WriteLine("");
  report->Flush();
  return true;
}

void WriteReportEntry(std::string_view kind, std::string_view text) {
  std::string field = platform::UpperAscii(kind).substr(0, kKindWidth);
  field.resize(kKindWidth, ' ');
  std::string line;
  line.reserve(2 + kKindWidth + 2 + text.size());
  line += "  ";
  line += field;
  line += "  ";
  line += text;
  std::lock_guard<std::mutex> lock(reportMutex);
  if (report)
    report->WriteLine(line);
}

void EchoJobEntry(std::string_view kind, std::string_view text) {
  std::unique_lock<std::mutex> lock(reportMutex);
  if (!jobOpen)
    return;
  const std::string destination = jobDestination;
  lock.unlock();
  Echo(destination, platform::UpperAscii(kind) + " " + std::string(text));
}

void EchoJobTrouble(std::string_view about, std::string_view text) {
  std::unique_lock<std::mutex> lock(reportMutex);
  if (!jobOpen)
    return;
  lock.unlock();
  Echo(about, text);
}

void WritePhaseLine(std::string_view label) {
  std::lock_guard<std::mutex> lock(reportMutex);
  if (!report)
    return;
  std::string line = "  ";
  line += label;
  line += ' ';
  line += FormatNow(kReportDateMask);
  report->WriteLine(line);
  report->WriteLine("");
  report->Flush();
}

bool CloseReport() {
  std::unique_lock<std::mutex> lock(reportMutex);
  jobOpen = false;
  if (!report)
    return true;
  report->WriteLine("");
  report->WriteLine("  Ende: " + FormatNow(kReportDateMask));
  report->WriteLine("");
  report->WriteLine(std::string(kRuleWidth, '-'));
  report->Close();
  const bool incomplete = report->WriteFailed();
  report.reset();
  if (!incomplete)
    return true;
  const std::string path = reportPath;
  lock.unlock();
  Echo(path, "Die Logdatei konnte nicht vollständig geschrieben werden.");
  return false;
}

void SetTroubleEcho(TroubleEcho to) {
  troubleEcho.store(to);
}
