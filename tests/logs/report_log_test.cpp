#include "logs/report_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "support/fault_file_system.h"
#include "test_support.h"

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kHashRule(64, '#');
const std::string kDashRule(64, '-');

// True when `text` has the form of `shape`, where "9" stands for any digit.
bool HasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i])
      return false;
  }
  return true;
}

// The report's text with every date and time replaced by "<time>".
std::string WithoutTimes(const std::string& text) {
  constexpr std::string_view kShape = "99.99.9999 99:99:99";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (HasShape(std::string_view(text).substr(i, kShape.size()), kShape)) {
      out += "<time>";
      i += kShape.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string Header(const std::string& source, const std::string& destination) {
  return kHashRule + "\r\n Sicharo Log\r\n\r\n Quelle: " + source + "\r\n Ziel  : " + destination +
         "\r\n" + kHashRule + "\r\n\r\n  Start: <time>\r\n\r\n";
}

const std::string kFooter = "\r\n  Ende: <time>\r\n\r\n" + kDashRule + "\r\n";

class ReportLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    job_.Source = "/daten/";
    job_.Destination = "/sicherung/daten/";
    job_.Report = dir_ / "report.log";
  }
  void TearDown() override {
    CloseReport();
    log_.reset();
    echo_ = nullptr;
    platform::SetFileSystem(nullptr);
  }

  // The report log under test, on the file system installed now; its echo goes to the one that
  // SetTroubleEcho gives.
  ReportLog& Log() {
    if (!log_ || logFs_ != &platform::Fs()) {
      logFs_ = &platform::Fs();
      log_ = std::make_unique<ReportLog>(platform::Fs(), [](std::string_view line) {
        if (TroubleEcho to = echo_.load())
          to(line);
      });
    }
    return *log_;
  }
  static void SetTroubleEcho(TroubleEcho to) { echo_ = to; }
  bool OpenReport(const std::string& path, const std::string& source,
                  const std::string& destination) {
    return Log().Open(path, source, destination);
  }
  void WriteReportEntry(std::string_view kind, std::string_view text) { Log().Entry(kind, text); }
  void WritePhaseLine(std::string_view label) { Log().Phase(label); }
  bool CloseReport() { return Log().Close(); }
  void EchoJobEntry(std::string_view kind, std::string_view text) { Log().EchoEntry(kind, text); }
  void EchoJobTrouble(std::string_view about, std::string_view text) {
    Log().EchoTrouble(about, text);
  }
  // The report as text: written in the host's code page of text files, read back as UTF-8.
  std::string Report() { return WithoutTimes(platform::Utf8FromCodePage(ReadFile(job_.Report))); }

  static inline std::atomic<TroubleEcho> echo_{nullptr};
  std::unique_ptr<ReportLog> log_;
  platform::FileSystem* logFs_ = nullptr;
  TempDir dir_;
  // What a job gives its report.
  struct {
    std::string Source, Destination, Report;
  } job_;
};

TEST_F(ReportLogTest, WritesHeaderEntriesPhaseLinesAndFooterFlushingAtTheGivenPoints) {
  WriteFile(job_.Report, std::string(10000, 'x'));  // an older report is replaced
  OpenReport(job_.Report, job_.Source, job_.Destination);
  const std::string header = Header("/daten/", "/sicherung/daten/");
  EXPECT_EQ(Report(), header);

  WriteReportEntry("READ DIR ERROR",
                   "Verzeichnis '/daten/Privat/' konnte nicht eingelesen werden. Wird "
                   "\xC3\xBC"
                   "bersprungen.");
  EXPECT_EQ(Report(), header);  // entries wait in the buffer
  WritePhaseLine("Einlesen:");
  const std::string scan =
      "  READ DIR ERROR   Verzeichnis '/daten/Privat/' konnte nicht eingelesen werden. Wird "
      "\xC3\xBC"
      "bersprungen.\r\n"
      "  Einlesen: <time>\r\n\r\n";
  EXPECT_EQ(Report(), header + scan);

  WritePhaseLine("Abgleichen:");
  WriteReportEntry("MODIFIED FILE", "Liste.txt");
  WriteReportEntry("new dir", "Briefe/");
  WriteReportEntry("NEW FILE", "Briefe/Brief.txt");
  CloseReport();
  EXPECT_EQ(Report(), header + scan +
                          "  Abgleichen: <time>\r\n\r\n"
                          "  MODIFIED FILE    Liste.txt\r\n"
                          "  NEW DIR          Briefe/\r\n"
                          "  NEW FILE         Briefe/Brief.txt\r\n" +
                          kFooter);

  // Closed: further calls change nothing.
  WriteReportEntry("NEW FILE", "late");
  WritePhaseLine("late:");
  CloseReport();
  EXPECT_EQ(ReadFile(job_.Report).find("late"), std::string::npos);
}

TEST_F(ReportLogTest, LaysTheKindIntoAFieldOfFifteenCharacters) {
  struct Case {
    std::string kind;
    std::string text;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"cancel", "Kopiervorgang unterbrochen", "  CANCEL           Kopiervorgang unterbrochen"},
      {"ABCDEFGHIJKLMNO", "t", "  ABCDEFGHIJKLMNO  t"},
      {"abcdefghijklmnop", "t", "  ABCDEFGHIJKLMNO  t"},
      {"DEL FILE ERROR", "", "  DEL FILE ERROR   "},
      {"\xC3\xA4rger", "x", "  \xC3\xA4RGER" + std::string(9, ' ') + "  x"},
      {"", "t", "  " + std::string(15, ' ') + "  t"},
  };
  OpenReport(job_.Report, job_.Source, job_.Destination);
  for (const Case& c : cases)
    WriteReportEntry(c.kind, c.text);
  CloseReport();
  std::string expected = Header("/daten/", "/sicherung/daten/");
  for (const Case& c : cases)
    expected += c.line + "\r\n";
  EXPECT_EQ(Report(), expected + kFooter);
}

TEST_F(ReportLogTest, ASkippedJobHasTheHeaderOneCancelEntryAndTheFooter) {
  OpenReport(job_.Report, job_.Source, job_.Destination);
  WriteReportEntry("CANCEL", "Quell-/Zielverzeichnis nicht verf\xC3\xBCgbar.");
  CloseReport();
  std::string text = platform::Utf8FromCodePage(ReadFile(job_.Report));
  EXPECT_TRUE(text.ends_with(kDashRule + "\r\n"));
  EXPECT_EQ(WithoutTimes(text), Header("/daten/", "/sicherung/daten/") +
                                    "  CANCEL           Quell-/Zielverzeichnis nicht "
                                    "verf\xC3\xBCgbar.\r\n" +
                                    kFooter);
}

TEST_F(ReportLogTest, NoReportPathOrAnUncreatableFileMeansNoReport) {
  job_.Report = "";
  OpenReport(job_.Report, job_.Source, job_.Destination);
  WriteReportEntry("NEW FILE", "x");
  CloseReport();
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  job_.Report = dir_ / "missing/report.log";
  OpenReport(job_.Report, job_.Source, job_.Destination);
  WriteReportEntry("NEW FILE", "x");
  CloseReport();
  EXPECT_FALSE(Exists(job_.Report));

  job_.Report = dir_.path();  // a directory
  OpenReport(job_.Report, job_.Source, job_.Destination);
  WritePhaseLine("Einlesen:");
  CloseReport();
  EXPECT_TRUE(std::filesystem::is_directory(job_.Report));
}

struct RefusingFileSystem : testing_support::FaultFileSystem {
  bool refuseCreate = true;
  bool refuseWriteOnly = false;
  RefusingFileSystem() {
    failIf = [this](const testing_support::FsCall& call) {
      return call.operation == "Open" &&
             ((refuseCreate && call.mode == platform::OpenMode::Create) ||
              (refuseWriteOnly && call.mode == platform::OpenMode::WriteOnly));
    };
  }
};

TEST_F(ReportLogTest, AFileThatCannotBeReplacedIsEmptiedThroughTheFallback) {
  // As a file that may be written but not read.
  WriteFile(job_.Report, std::string(5000, 'x'));
  RefusingFileSystem refusing;
  platform::SetFileSystem(&refusing);
  OpenReport(job_.Report, job_.Source, job_.Destination);
  CloseReport();
  EXPECT_EQ(Report(), Header("/daten/", "/sicherung/daten/") + kFooter);

  // When the fallback fails as well, the file is left alone.
  refusing.refuseWriteOnly = true;
  WriteFile(job_.Report, "old");
  OpenReport(job_.Report, job_.Source, job_.Destination);
  WriteReportEntry("NEW FILE", "x");
  CloseReport();
  EXPECT_EQ(ReadFile(job_.Report), "old");
}

// Two runs sharing one report file: the second finds it locked and must neither empty it nor
// write into it; its job has no report, which counts as trouble.
TEST_F(ReportLogTest, AReportHeldByAnotherRunIsLeftUntouched) {
  const std::string earlier =
      Header("/a/", "/b/") + "  NEW FILE         x\r\n" + std::string(3, '\0');
  WriteFile(job_.Report, earlier);
  {
    platform::File holder = platform::Fs().Open(job_.Report, platform::OpenMode::Read);
    ASSERT_TRUE(platform::Fs().Lock(holder, platform::FileLock::Exclusive));
    EXPECT_FALSE(OpenReport(job_.Report, job_.Source, job_.Destination));
    WriteReportEntry("NEW FILE", "y");
    WritePhaseLine("Einlesen:");
    EXPECT_TRUE(CloseReport());  // nothing was open
    EXPECT_EQ(ReadFile(job_.Report), earlier);
  }
  // Once the other run has let go, the next job writes its report as usual.
  EXPECT_TRUE(OpenReport(job_.Report, job_.Source, job_.Destination));
  EXPECT_TRUE(CloseReport());
  EXPECT_EQ(Report(), Header("/daten/", "/sicherung/daten/") + kFooter);
}

TEST_F(ReportLogTest, EntriesFromTwoThreadsAtOnceArriveAsWholeLines) {
  constexpr int kEntries = 3000;
  OpenReport(job_.Report, job_.Source, job_.Destination);
  auto writer = [this](const std::string& kind, const std::string& name) {
    for (int i = 0; i < kEntries; ++i) {
      // Texts of varying length, so that entries straddle the buffer's boundary.
      WriteReportEntry(kind,
                       name + std::to_string(i) + std::string(static_cast<size_t>(i % 97), '.'));
    }
  };
  std::thread source(writer, "READ DIR ERROR", "/quelle/");
  std::thread destination(writer, "read dir error", "/ziel/");
  source.join();
  destination.join();
  CloseReport();

  std::string text = Report();
  std::string header = Header("/daten/", "/sicherung/daten/");
  ASSERT_TRUE(text.starts_with(header));
  ASSERT_TRUE(text.ends_with(kFooter));
  std::string body = text.substr(header.size(), text.size() - header.size() - kFooter.size());

  const std::string prefix = "  READ DIR ERROR   ";
  int next[2] = {0, 0};
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = body.substr(pos, end - pos);
    pos = end + 2;
    // "  READ DIR ERROR   " + "/quelle/" or "/ziel/" + number + (number % 97) dots.
    ASSERT_TRUE(line.starts_with(prefix)) << line;
    std::string rest = line.substr(prefix.size());
    int which = rest.starts_with("/quelle/") ? 0 : rest.starts_with("/ziel/") ? 1 : -1;
    ASSERT_NE(which, -1) << line;
    rest = rest.substr(which == 0 ? 8 : 6);
    size_t digits = rest.find_first_not_of("0123456789");
    ASSERT_NE(digits, 0u) << line;
    int number = std::stoi(rest.substr(0, digits));
    std::string dots = digits == std::string::npos ? "" : rest.substr(digits);
    // Each thread's entries arrive in its own order, none lost, none torn.
    ASSERT_EQ(number, next[which]) << line;
    ASSERT_EQ(dots, std::string(static_cast<size_t>(number % 97), '.')) << line;
    ++next[which];
  }
  EXPECT_EQ(next[0], kEntries);
  EXPECT_EQ(next[1], kEntries);
}

// The trouble echo of unattended runs, collected in memory.
std::mutex echoMutex;
std::string echoed;

class TroubleEchoTest : public ReportLogTest {
 protected:
  void SetUp() override {
    ReportLogTest::SetUp();
    Echoed();
    SetTroubleEcho([](std::string_view line) {
      std::lock_guard<std::mutex> lock(echoMutex);
      echoed += line;
    });
  }
  void TearDown() override {
    SetTroubleEcho(nullptr);
    ReportLogTest::TearDown();
  }
  // What was echoed since the last call.
  static std::string Echoed() {
    std::lock_guard<std::mutex> lock(echoMutex);
    return std::exchange(echoed, std::string());
  }
};

// Entries are never echoed by themselves; what the caller echoes goes out while the job is open,
// with or without a report file, and not after its end.
TEST_F(TroubleEchoTest, EchoesWhatTheCallerEchoesWhileTheJobIsOpen) {
  const std::string prefix = "sicharo: /sicherung/daten/: ";
  for (bool withReport : {true, false}) {
    if (!withReport)
      job_.Report = "";
    OpenReport(job_.Report, job_.Source, job_.Destination);
    WriteReportEntry("cancel", "Quelle und Ziel überschneiden sich.");
    WriteReportEntry("FILECOPY ERROR", "b.txt");
    EchoJobEntry("cancel", "Quelle und Ziel überschneiden sich.");
    EchoJobTrouble("FILECOPY ERROR", "/daten/b.txt: Permission denied");
    CloseReport();
    // A cancel check after the job's end writes into no report and says nothing either.
    WriteReportEntry("CANCEL", "Kopiervorgang unterbrochen");
    EchoJobEntry("CANCEL", "Kopiervorgang unterbrochen");
    EchoJobTrouble("FLUSH ERROR", "/sicherung/daten/: Input/output error");
    EXPECT_EQ(Echoed(), prefix + "CANCEL Quelle und Ziel überschneiden sich.\n" +
                            "sicharo: FILECOPY ERROR: /daten/b.txt: Permission denied\n")
        << "report: " << withReport;
  }
}

TEST_F(TroubleEchoTest, AConfiguredReportThatIsMissingOrIncompleteIsEchoedOnce) {
  struct Case {
    const char* what;
    bool lock;
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing folder", false, dir_ / "missing/report.log",
       "Die Logdatei konnte nicht angelegt werden."},
      {"held by another run", true, dir_ / "held.log",
       "Die Logdatei wird von einem anderen Lauf benutzt und bleibt unverändert."},
  };
  for (const Case& c : cases) {
    job_.Report = c.path;
    platform::File holder;
    if (c.lock) {
      WriteFile(c.path, "theirs");
      holder = platform::Fs().Open(c.path, platform::OpenMode::Read);
      ASSERT_TRUE(platform::Fs().Lock(holder, platform::FileLock::Exclusive));
    }
    EXPECT_FALSE(OpenReport(job_.Report, job_.Source, job_.Destination)) << c.what;
    WritePhaseLine("Einlesen:");
    CloseReport();
    EXPECT_EQ(Echoed(), "sicharo: " + c.path + ": " + c.message + "\n") << c.what;
  }

  // A write that fails on the way (a full disk), or a close that says written data may be lost
  // (a network share): the report is incomplete.
  for (const char* failing : {"Write", "Close"}) {
    testing_support::FaultFileSystem fs;
    fs.failIf = [&](const testing_support::FsCall& call) { return call.operation == failing; };
    job_.Report = dir_ / "report.log";
    platform::SetFileSystem(&fs);
    EXPECT_TRUE(OpenReport(job_.Report, job_.Source, job_.Destination)) << failing;
    EXPECT_FALSE(CloseReport()) << failing;
    platform::SetFileSystem(nullptr);
    EXPECT_EQ(Echoed(), "sicharo: " + job_.Report +
                            ": Die Logdatei konnte nicht vollständig geschrieben werden.\n")
        << failing;
  }
}

}  // namespace

// A damaged value with a NUL byte or a line break stays one visible line in the header and on
// standard error.
TEST_F(TroubleEchoTest, ControlCharactersInAPathAreShownNotWritten) {
  const std::string destination = std::string("/sicherung/") + '\0' + "fotos/\r\n";
  OpenReport(job_.Report, job_.Source, destination);
  EchoJobEntry("CANCEL", "Ung\xC3\xBCltiger Wert");
  CloseReport();
  EXPECT_EQ(Echoed(), "sicharo: /sicherung/\\0fotos/\\r\\n: CANCEL Ung\xC3\xBCltiger Wert\n");
  const std::string text = platform::Utf8FromCodePage(ReadFile(job_.Report));
  EXPECT_NE(text.find(" Ziel  : /sicherung/\\0fotos/\\r\\n\r\n"), std::string::npos);
  EXPECT_EQ(text.find('\0'), std::string::npos);
}
