// The Windows program end to end: sicharo.exe started as a process with a job file, as a user's
// scheduled task would start it.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logs/run_history.h"
#include "platform/text.h"
#include "platform/text_win32.h"

namespace {

namespace fs = std::filesystem;
using platform::win32::Utf8FromWide;
using platform::win32::WideFromUtf8;

// Builds the path from wide text, so that names with umlauts are not read through the ANSI code
// page, as a narrow std::string would be by std::filesystem on Windows.
fs::path PathOf(const std::string& utf8) {
  return fs::path(WideFromUtf8(utf8));
}

// The reverse of PathOf: the job texts below are put together in UTF-8 and only then turned into
// the code page, so each path must come out of fs::path as UTF-8.
std::string Utf8Of(const fs::path& path) {
  return Utf8FromWide(path.wstring());
}

// The bytes of a text in the ANSI code page (Windows-1252 in these tests).
std::string InCodePage(const std::string& utf8) {
  // If the text cannot be converted, the test is marked failed and shows the text, but it goes on
  // with whatever CodePageFromUtf8 left in `bytes`.
  std::string bytes;
  EXPECT_TRUE(platform::CodePageFromUtf8(utf8, bytes)) << utf8;
  return bytes;
}

// Binary mode keeps CR LF as written, so the line-end checks see the real bytes; a file that
// cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Creates the parent folders first, so a test can write a file deep in a tree in one call; the
// temporary stream is closed at the end of the statement, before the next step runs.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh directory for one test, as a full path, removed afterwards.
class ProgramTest : public testing::Test {
 protected:
  // The folder is named after the test and made absolute because the job files carry full paths
  // and the child runs with its own working directory; leftovers from an aborted earlier run are
  // removed first.
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::absolute(fs::path(L"program-test") / test->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // Errors are ignored so that a file still held open cannot make the teardown throw.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs sicharo.exe (or `programFile`) with `parameters` (each quoted) in `directory`; returns
  // its exit code.
  DWORD Run(const std::vector<std::string>& parameters, const fs::path& directory,
            const char* programFile = SICHARO_BINARY) {
    // Made absolute and given backslashes because the child starts in `directory`, not in the
    // test's working directory.
    std::wstring program = fs::absolute(fs::path(programFile)).make_preferred().wstring();
    // The program and each parameter are quoted so that blanks in paths survive the command line.
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& parameter : parameters)
      line += L" \"" + WideFromUtf8(parameter) + L"\"";
    // CREATE_ALWAYS empties the file on each run, so output_ holds only the last run's text.
    const fs::path output = root_ / L"output.txt";
    // The handle must be inheritable, and CreateProcessW below passes TRUE for inheriting handles,
    // or the child could not write to it.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // Standard output and error go to one file, so output_ mixes both in the order written;
    // standard input is none.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process = {};
    // CreateProcessW needs a writable command line, hence line.data(); the working directory
    // matters for files the program puts beside it, such as Error.log in root_.
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, directory.c_str(), &startup, &process);
    // The parent's copy is closed at once, also when the start failed; the child keeps its
    // inherited handle.
    CloseHandle(file);
    EXPECT_TRUE(started) << Utf8FromWide(line);
    // 255 is an exit code no test expects, so the caller's check fails as well.
    if (!started)
      return 255;
    // No timeout: a program that never ends holds the test.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    // If the exit code cannot be read, `code` stays 255.
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Read only after the process has ended, so everything it wrote is in the file.
    output_ = ReadBytes(output);
    return code;
  }

  fs::path root_;
  std::string output_;  // standard output and error of the last run
};

TEST_F(ProgramTest, ACodePageJobFileWithUmlautsMirrorsTheTreeAndReportsInTheCodePage) {
  const fs::path source = root_ / PathOf("Quelle Äpfel");
  const fs::path destination = root_ / PathOf("Ziel Übung");
  const fs::path report = root_ / PathOf("Bericht Größe.log");
  WriteBytes(source / PathOf("Müller.txt"), "Inhalt 1");
  WriteBytes(source / PathOf("Öl") / PathOf("Straße €.txt"), "Inhalt 2");
  fs::create_directories(destination);
  WriteBytes(destination / PathOf("alt.txt"), "weg damit");
  const fs::path jobFile = root_ / L"jobs.ini";
  // Source and destination end in a backslash, and the whole job file is turned into code page
  // bytes, as a user's editor would save it.
  const std::string jobs =
      InCodePage("[Job_1]\r\nSource = " + Utf8Of(source) + "\\\r\n" +
                 "Destination = " + Utf8Of(destination) + "\\\r\n" + "Report = " + Utf8Of(report) +
                 "\r\n" + "Recursive = 1\r\nAppend = 0\r\nWait = 0\r\n");
  WriteBytes(jobFile, jobs);

  // A clean unattended run ends with 0 and prints nothing.
  EXPECT_EQ(Run({"/s", "/f", Utf8Of(jobFile)}, root_), 0u) << output_;
  EXPECT_EQ(output_, "");
  EXPECT_EQ(ReadBytes(destination / PathOf("Müller.txt")), "Inhalt 1");
  EXPECT_EQ(ReadBytes(destination / PathOf("Öl") / PathOf("Straße €.txt")), "Inhalt 2");
  EXPECT_FALSE(fs::exists(destination / L"alt.txt"));
  // Comparing bytes shows that the program did not write the file back.
  EXPECT_EQ(ReadBytes(jobFile), jobs) << "an unchanged job file is not rewritten";

  const std::string log = ReadBytes(report);
  for (const char* entry :
       {"  NEW FILE         Müller.txt\r\n", "  NEW DIR          Öl\\\r\n",
        "  NEW FILE         Öl\\Straße €.txt\r\n", "  DELETE FILE      alt.txt\r\n"}) {
    // The report is in the code page, so each expected entry is converted before the search; the
    // kind is padded to a fixed column.
    EXPECT_NE(log.find(InCodePage(entry)), std::string::npos) << entry << "\n" << log;
  }
  // Every line ends in CR LF; nothing is UTF-8.
  for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1))
    EXPECT_TRUE(at > 0 && log[at - 1] == '\r') << at;
  // In UTF-8, Ä, Ö, Ü, ö, ü and ß all begin with this byte; a code page report holds each of them
  // as one other byte.
  EXPECT_EQ(log.find("\xC3"), std::string::npos);
}

TEST_F(ProgramTest, AMissingSourceCancelsTheJobWithExitCodeOne) {
  const fs::path destination = root_ / L"Ziel";
  fs::create_directories(destination);
  const fs::path report = root_ / L"Bericht.log";
  const fs::path jobFile = root_ / L"jobs.ini";
  // The source folder `fehlt` is never created.
  WriteBytes(jobFile, InCodePage("[Job_1]\r\nSource = " + Utf8Of(root_ / L"fehlt") + "\\\r\n" +
                                 "Destination = " + Utf8Of(destination) +
                                 "\\\r\nReport = " + Utf8Of(report) +
                                 "\r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n"));
  EXPECT_EQ(Run({"/s", "/f", Utf8Of(jobFile)}, root_), 1u) << output_;
  // The cancel is both a report entry and a line on standard error.
  EXPECT_NE(ReadBytes(report).find("  CANCEL "), std::string::npos) << ReadBytes(report);
  EXPECT_NE(output_.find("CANCEL"), std::string::npos) << output_;
}

// Each run appends a line per job to the job file's history in %LOCALAPPDATA%\Sicharo: UTF-8,
// whatever the code page, so that every path comes back as it was, and CR LF line ends.
TEST_F(ProgramTest, EachRunLeavesALineInTheJobFilesHistory) {
  const fs::path source = root_ / PathOf("Quelle Äpfel");
  const fs::path destination = root_ / PathOf("Ziel");
  WriteBytes(source / L"a.txt", "alpha");
  fs::create_directories(destination);
  const fs::path jobFile = root_ / PathOf("Aufträge.ini");
  const std::string jobs = InCodePage(
      "[Job_1]\r\nSource = " + Utf8Of(source) + "\\\r\n" + "Destination = " + Utf8Of(destination) +
      "\\\r\nReport = \r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n");
  WriteBytes(jobFile, jobs);
  // The history path is derived from the job file's name and lies in a Sicharo folder; it is UTF-8
  // text, so the umlaut is searched as UTF-8.
  const std::string history = HistoryPathFor(Utf8Of(jobFile));
  EXPECT_NE(history.find("\\Sicharo\\Aufträge-"), std::string::npos) << history;

  EXPECT_EQ(Run({"/s", "/f", Utf8Of(jobFile)}, root_), 0u) << output_;
  EXPECT_EQ(output_, "");
  // With the source gone, the second run fails with 1, and its history line says NotAvailable.
  fs::rename(source, root_ / L"weg");
  EXPECT_EQ(Run({"/s", "/f", Utf8Of(jobFile)}, root_), 1u) << output_;

  const std::vector<HistoryRecord> lines = ReadHistory(history);
  ASSERT_EQ(lines.size(), 2u) << ReadBytes(PathOf(history));
  EXPECT_EQ(lines[0].result, HistoryResult::Clean);
  EXPECT_EQ(lines[0].copied, 1);
  EXPECT_EQ(lines[1].result, HistoryResult::NotAvailable);
  for (const HistoryRecord& line : lines)
    EXPECT_EQ(line.source, Utf8Of(source) + "\\");
  const std::string text = ReadBytes(PathOf(history));
  EXPECT_NE(text.find("Quelle Äpfel"), std::string::npos) << text;
  // History lines end in CR LF here, as the comment above the test says.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << at;
  EXPECT_EQ(ReadBytes(jobFile), jobs);
}

// A scheduled task starts the windowless starter beside the program: the run gets the task's
// arguments as they stand (a job file in a folder with blanks), and the task its exit code.
TEST_F(ProgramTest, TheWindowlessStarterRunsTheJobsAndEndsWithTheRunsExitCode) {
  const fs::path source = root_ / PathOf("Quelle mit Blanks");
  const fs::path destination = root_ / L"Ziel";
  WriteBytes(source / L"a.txt", "alpha");
  fs::create_directories(destination);
  const fs::path jobFile = root_ / PathOf("Meine Aufträge") / L"jobs.ini";
  // Builds the job file for a given source; Append = 1 keeps earlier report text.
  auto jobs = [&](const fs::path& from) {
    return InCodePage("[Job_1]\r\nSource = " + Utf8Of(from) + "\\\r\nDestination = " +
                      Utf8Of(destination) + "\\\r\nReport = " + Utf8Of(root_ / L"Bericht.log") +
                      "\r\nRecursive = 1\r\nAppend = 1\r\nWait = 0\r\n");
  };
  WriteBytes(jobFile, jobs(source));
  // The starter is looked for in the folder of SICHARO_BINARY and started in place of it.
  const fs::path starter = fs::path(SICHARO_BINARY).parent_path() / L"sicharow.exe";
  const std::string starterPath = Utf8Of(starter);

  EXPECT_EQ(Run({"/s", "/z", "/f", Utf8Of(jobFile)}, root_, starterPath.c_str()), 0u);
  EXPECT_EQ(ReadBytes(destination / L"a.txt"), "alpha");
  // A source that is gone: the job is cancelled at once and the task sees exit code 1.
  WriteBytes(jobFile, jobs(root_ / L"fehlt"));
  // The cancel reaches the task as exit code 1 through the starter.
  EXPECT_EQ(Run({"/s", "/z", "/f", Utf8Of(jobFile)}, root_, starterPath.c_str()), 1u);
  EXPECT_NE(ReadBytes(root_ / L"Bericht.log").find("  CANCEL "), std::string::npos);
  // Each of the two runs through the starter left one history line.
  EXPECT_EQ(ReadHistory(HistoryPathFor(Utf8Of(jobFile))).size(), 2u);
  // A cancelled job leaves the destination as the first run made it.
  EXPECT_EQ(ReadBytes(destination / L"a.txt"), "alpha");
}

TEST_F(ProgramTest, AJobFileThatCanBeNeitherOpenedNorCreatedGivesErrorLogAndExitCodeTwo) {
  const fs::path jobFile = root_ / L"fehlt" / L"jobs.ini";
  // The folder `fehlt` does not exist, so the job file can be neither read nor created: exit code
  // 2.
  EXPECT_EQ(Run({"/s", "/f", Utf8Of(jobFile)}, root_), 2u) << output_;
  const std::string log = ReadBytes(root_ / L"Error.log");
  // The error log sits in the working directory and names the job file in the code page.
  EXPECT_NE(log.find(InCodePage(Utf8Of(jobFile))), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("\r\n")) << log;
  EXPECT_FALSE(fs::exists(jobFile));
  // Standard error tells why, and where the error log's line is; the line itself does not.
  EXPECT_NE(output_.find(" Grund: "), std::string::npos) << output_;
  EXPECT_NE(output_.find("Vermerkt in "), std::string::npos) << output_;
  EXPECT_NE(output_.find("Error.log Das Programm wird nun beendet."), std::string::npos) << output_;
  EXPECT_EQ(log.find("Grund"), std::string::npos) << log;
}

// A job that keeps versions: a replaced file is linked into the run folder (one file under two
// names, on NTFS), a deleted one moved there, and the default versions folder is hidden.
TEST_F(ProgramTest, AJobWithVersionsKeepsWhatItReplacesAndDeletesInAHiddenFolder) {
  const fs::path source = root_ / L"Quelle";
  const fs::path destination = root_ / L"Ziel";
  const fs::path report = root_ / L"Bericht.log";
  WriteBytes(source / L"a.txt", "a1");
  WriteBytes(source / L"b.txt", "b1");
  // These files stay the same in both runs, so nothing of them is kept.
  for (const wchar_t* name : {L"k1.txt", L"k2.txt", L"k3.txt"})
    WriteBytes(source / name, "k");
  fs::create_directories(destination);
  const fs::path jobFile = root_ / L"jobs.ini";
  WriteBytes(jobFile,
             InCodePage("[Job_1]\r\nSource = " + Utf8Of(source) + "\\\r\n" + "Destination = " +
                        Utf8Of(destination) + "\\\r\nReport = " + Utf8Of(report) +
                        "\r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n" + "Versions = 1\r\n"));
  // The first run only adds files, so it has nothing to keep and makes no versions folder.
  ASSERT_EQ(Run({"/s", "/f", Utf8Of(jobFile)}, root_), 0u) << output_;
  const fs::path versions = destination / L".sicharo-versionen";
  EXPECT_FALSE(fs::exists(versions));

  // A changed a.txt and a removed b.txt give the second run one file to replace and one to delete.
  WriteBytes(source / L"a.txt", "a2 longer");
  fs::remove(source / L"b.txt");
  ASSERT_EQ(Run({"/s", "/f", Utf8Of(jobFile)}, root_), 0u) << output_;
  EXPECT_EQ(ReadBytes(destination / L"a.txt"), "a2 longer");
  EXPECT_FALSE(fs::exists(destination / L"b.txt"));
  const DWORD attributes = GetFileAttributesW(versions.c_str());
  // INVALID_FILE_ATTRIBUTES means the folder is missing.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << attributes;
  std::vector<fs::path> runs;
  for (const auto& entry : fs::directory_iterator(versions))
    runs.push_back(entry.path());
  // One run folder holds both kept files of the second run.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(ReadBytes(runs[0] / L"a.txt"), "a1");
  EXPECT_EQ(ReadBytes(runs[0] / L"b.txt"), "b1");
  const std::string log = ReadBytes(report);
  // Each VERSIONED entry comes directly before the entry of what was done to the file.
  for (const char* entry : {"  VERSIONED        a.txt\r\n  MODIFIED FILE    a.txt\r\n",
                            "  VERSIONED        b.txt\r\n  DELETE FILE      b.txt\r\n"})
    EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
  EXPECT_NE(log.find("  Versionen: " + Utf8Of(runs[0]) + "\\\r\n"), std::string::npos) << log;
}

// These tests run without a display (as a scheduled task may): an unattended run goes on
// invisibly, an interactive start says why it cannot show its windows.
TEST_F(ProgramTest, AnInteractiveStartWithoutADisplaySaysSoAndHelpAndUnattendedRunsWork) {
  const fs::path jobFile = root_ / L"leer.ini";
  WriteBytes(jobFile, "");
  // Without /s the start is interactive and, with no display, ends with 3 and a note, without
  // writing Error.log.
  EXPECT_EQ(Run({"/f", Utf8Of(jobFile)}, root_), 3u);
  EXPECT_NE(output_.find(InCodePage("Keine Anzeige verfügbar")), std::string::npos) << output_;
  EXPECT_FALSE(fs::exists(root_ / L"Error.log"));

  // --help works without a display and names the settings file and the exit codes.
  EXPECT_EQ(Run({"--help"}, root_), 0u);
  EXPECT_NE(output_.find("%APPDATA%\\Sicharo\\sicharo.ini"), std::string::npos) << output_;
  EXPECT_NE(output_.find(InCodePage("Rückgabewerte")), std::string::npos) << output_;

  // /r with an empty job file ends at once, cleanly.
  EXPECT_EQ(Run({"/r", "/f", Utf8Of(jobFile)}, root_), 0u) << output_;
}

}  // namespace

// Versions: old run folders pruned with the newest kept; a relative versions folder refused.
TEST_F(ProgramTest, OldRunFoldersArePrunedAndARelativeVersionsFolderIsRefused) {
  const fs::path versions = root_ / L"Versionen";
  // Two old run folders named the way the program names its run folders.
  for (const wchar_t* old : {L"2019-05-01 101010", L"2020-05-01 101010"})
    WriteBytes(versions / old / L"a.txt", "alt");
  WriteBytes(root_ / L"Quelle" / L"a.txt", "neu");
  fs::create_directories(root_ / L"Ziel");
  fs::create_directories(root_ / L"Ziel2");
  const fs::path jobFile = root_ / L"jobs.ini";
  // One job group per call; versions settings are appended after it.
  auto group = [this](int id, const wchar_t* destination, const wchar_t* report) {
    return "[Job_" + std::to_string(id) + "]\r\nSource = " + Utf8Of(root_ / L"Quelle") +
           "\\\r\nDestination = " + Utf8Of(root_ / destination) +
           "\\\r\nReport = " + Utf8Of(root_ / report) +
           "\r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n";
  };
  // Job 1 has an absolute versions folder and keeps at least one run folder; job 2 gives only the
  // relative name Versionen.
  WriteBytes(jobFile, InCodePage(group(1, L"Ziel", L"Bericht1.log") +
                                 "Versions = " + Utf8Of(versions) + "\r\nVersionsMin = 1\r\n" +
                                 group(2, L"Ziel2", L"Bericht2.log") + "Versions = Versionen\r\n"));

  // Job 1 runs clean, but job 2's refusal makes the run's exit code 1.
  EXPECT_EQ(Run({"/s", "/f", Utf8Of(jobFile)}, root_), 1u) << output_;
  // The older run folder is pruned and the newer one kept; the report counts the one entry it
  // held.
  EXPECT_FALSE(fs::exists(versions / L"2019-05-01 101010"));
  EXPECT_EQ(ReadBytes(versions / L"2020-05-01 101010" / L"a.txt"), "alt");
  EXPECT_EQ(ReadBytes(root_ / L"Ziel" / L"a.txt"), "neu");
  EXPECT_NE(ReadBytes(root_ / L"Bericht1.log")
                .find("  PRUNED           " + Utf8Of(versions) + "\\2019-05-01 101010 (1 Eintrag)"),
            std::string::npos)
      << ReadBytes(root_ / L"Bericht1.log");
  // The refused job is cancelled before it copies anything, so Ziel2 stays empty.
  EXPECT_NE(ReadBytes(root_ / L"Bericht2.log")
                .find("  CANCEL           Der Versionsordner 'Versionen' ist kein absoluter Pfad."),
            std::string::npos)
      << ReadBytes(root_ / L"Bericht2.log");
  EXPECT_FALSE(fs::exists(root_ / L"Ziel2" / L"a.txt"));
}

namespace {

// "/n": what the run would write, printed, and nothing written: the destination and the report
// stay as they were; the run made afterwards writes the entries printed.
TEST_F(ProgramTest, APreviewPrintsTheRunsEntriesAndWritesNothing) {
  const fs::path source = root_ / L"Quelle";
  const fs::path destination = root_ / L"Ziel";
  const fs::path report = root_ / L"Bericht.log";
  WriteBytes(source / L"neu.txt", "neu");
  WriteBytes(source / L"ordner" / L"tief.txt", "tief");
  WriteBytes(destination / L"alt.txt", "alt");
  // An earlier report that the preview must leave alone.
  WriteBytes(report, "the last real report\r\n");
  const fs::path jobFile = root_ / L"jobs.ini";
  WriteBytes(jobFile, InCodePage("[Job_1]\r\nSource = " + Utf8Of(source) + "\\\r\n" +
                                 "Destination = " + Utf8Of(destination) +
                                 "\\\r\nReport = " + Utf8Of(report) +
                                 "\r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n"));
  // The write time shows that alt.txt was not even rewritten with the same bytes.
  const auto written = fs::last_write_time(destination / L"alt.txt");

  // The preview ends with 0 and prints the entries on standard output.
  EXPECT_EQ(Run({"/n", "/f", Utf8Of(jobFile)}, root_), 0u) << output_;
  // In the order of the names, as NTFS lists them.
  const std::vector<std::string> entries = {
      "  DELETE FILE      alt.txt", "  NEW FILE         neu.txt", "  NEW DIR          ordner\\",
      "  NEW FILE         ordner\\tief.txt"};
  // Each search starts where the last one matched, so the entries must appear in this order; once
  // one is missing, `at` is npos and every later search fails too.
  size_t at = 0;
  for (const std::string& entry : entries) {
    at = output_.find(entry, at);
    EXPECT_NE(at, std::string::npos) << entry << "\n" << output_;
  }
  EXPECT_EQ(ReadBytes(report), "the last real report\r\n");
  EXPECT_EQ(ReadBytes(destination / L"alt.txt"), "alt");
  EXPECT_EQ(fs::last_write_time(destination / L"alt.txt"), written);
  EXPECT_FALSE(fs::exists(destination / L"neu.txt"));
  EXPECT_FALSE(fs::exists(root_ / L"Error.log"));

  // The real run then writes the same entries to the report, in the same order, each ending in CR
  // LF.
  ASSERT_EQ(Run({"/s", "/f", Utf8Of(jobFile)}, root_), 0u) << output_;
  const std::string log = ReadBytes(report);
  at = 0;
  for (const std::string& entry : entries) {
    at = log.find(entry + "\r\n", at);
    EXPECT_NE(at, std::string::npos) << entry << "\n" << log;
  }
}

}  // namespace
