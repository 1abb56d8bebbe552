#include "logs/report_log.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "logs/date_mask.h"
#include "logs/log_file.h"
#include "platform/file_system.h"

namespace {

constexpr size_t kRuleWidth = 64;
constexpr size_t kKindWidth = 15;

// The open report. The mutex keeps each operation whole, so that entries written by the two
// scanner threads at the same moment arrive as two whole lines.
std::mutex reportMutex;
std::optional<LogFile> report;
std::atomic<bool> hadTrouble{false};
std::atomic<uint64_t> troubleCount{0};  // never reset: readers take differences

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Creates the file anew; when that fails, empties an existing file opened for writing only.
platform::File CreateReportFile(const std::string& path) {
  platform::FileSystem& fs = platform::Fs();
  platform::File file = fs.Open(path, platform::OpenMode::CreateTruncate);
  if (!file.IsOpen()) {
    file = fs.Open(path, platform::OpenMode::WriteOnly);
    if (file.IsOpen() && !fs.Truncate(file, 0))
      file.Close();
  }
  if (file.IsOpen()) {
    // Keeps other writers out while the job runs. When someone else holds the lock the report is
    // still written: losing the report would be worse than sharing the file.
    fs.Lock(file, platform::FileLock::Exclusive);
  }
  return file;
}

}  // namespace

void OpenReport(const Job& job) {
  std::lock_guard<std::mutex> lock(reportMutex);
  report.reset();  // a report left open is flushed and closed first
  if (job.Report.empty())
    return;
  platform::File file = CreateReportFile(job.Report);
  if (!file.IsOpen())
    return;
  report.emplace(std::move(file));
  const std::string rule(kRuleWidth, '#');
  report->WriteLine(rule);
  report->WriteLine(" Sicharo Log");
  report->WriteLine("");
  report->WriteLine(" Quelle: " + job.Source);
  report->WriteLine(" Ziel  : " + job.Destination);
  report->WriteLine(rule);
  report->WriteLine("");
  report->WriteLine("  Start: " + FormatNow(kReportDateMask));
  report->WriteLine("");
  report->Flush();
}

void WriteReportEntry(std::string_view kind, std::string_view text) {
  std::string upper = UpperAscii(kind);
  if (upper.ends_with("ERROR") || upper == "CANCEL") {
    hadTrouble.store(true);
    troubleCount.fetch_add(1);
  }
  std::string field = upper.substr(0, kKindWidth);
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

void CloseReport() {
  std::lock_guard<std::mutex> lock(reportMutex);
  if (!report)
    return;
  report->WriteLine("");
  report->WriteLine("  Ende: " + FormatNow(kReportDateMask));
  report->WriteLine("");
  report->WriteLine(std::string(kRuleWidth, '-'));
  report.reset();  // flushes and closes
}

bool ReportHadTrouble() {
  return hadTrouble.load();
}

void ResetReportTrouble() {
  hadTrouble.store(false);
}

uint64_t ReportTroubleCount() {
  return troubleCount.load();
}
