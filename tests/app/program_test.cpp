// The program as a user starts it: exit codes, the files it leaves behind, unattended runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "sicharo_version.h"
#include "test_support.h"

using namespace testing_support;

namespace {

size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

TEST(ProgramTest, JobFileThatCannotBeCreatedWritesErrorLogAndExitsTwo) {
  TempDir dir;
  std::string jobFile = dir / "missing-dir/jobs.ini";
  ProcessResult result = RunSicharo({"/f", jobFile, "/r"}, dir.path());
  EXPECT_EQ(result.exitCode, 2) << result.output;
  std::string log = ReadFile(dir / "Error.log");
  std::string message = "Es konnte keine neue Datenbank unter '" + jobFile + "'erstellt werden.";
  EXPECT_EQ(
      log.rfind(
          "###########\r\n# Sicharo #\r\n###########\r\n\r\n" + std::string(160, '#') + "\r\n", 0),
      0u)
      << log;
  EXPECT_NE(log.find(" |                      | 0        | " + std::string(32, ' ') + " | 2 | " +
                     message + "\r\n"),
            std::string::npos)
      << log;
  // Without a window the message reaches standard error, with the reason and where the error
  // log's line is; the line itself keeps its wording.
  const std::string logPath = std::filesystem::canonical(dir.path()).string() + "/Error.log";
  EXPECT_NE(result.output.find(message + " Grund: No such file or directory Vermerkt in " +
                               logPath + " Das Programm wird nun beendet."),
            std::string::npos)
      << result.output;
  EXPECT_EQ(CountOf(log, "Grund"), 0u) << log;

  // An error log that cannot be written is named as such.
  TempDir held;
  std::filesystem::create_directory(held / "Error.log");
  result = RunSicharo({"/f", jobFile, "/r"}, held.path());
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find(std::filesystem::canonical(held.path()).string() +
                               "/Error.log konnte nicht geschrieben werden."),
            std::string::npos)
      << result.output;
}

TEST(ProgramTest, AutoRunWithoutJobsCreatesAnEmptyJobFileAndEndsAtOnce) {
  TempDir dir;
  for (const char* autoSwitch : {"/r", "/S"}) {
    std::string jobFile = dir / (std::string("new") + (autoSwitch[1] == 'r' ? "r" : "s") + ".ini");
    ProcessResult result = RunSicharo({"/f", jobFile, autoSwitch}, dir.path());
    EXPECT_EQ(result.exitCode, 0) << autoSwitch << result.output;
    EXPECT_TRUE(Exists(jobFile)) << autoSwitch;
    EXPECT_EQ(ReadFile(jobFile), "") << autoSwitch;
  }
  EXPECT_FALSE(Exists(dir / "Error.log"));
}

TEST(ProgramTest, HelpAndVersionPrintWithoutTouchingAnything) {
  TempDir dir;
  ProcessResult help = RunSicharo({"--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  for (const char* piece :
       {"/f", "/r", "/s", ".ini", "~/.config/sicharo/sicharo.ini", "[Job_1]", "Rückgabewerte"}) {
    EXPECT_NE(help.output.find(piece), std::string::npos) << piece;
  }
  ProcessResult version = RunSicharo({"--version"}, dir.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, std::string(kNameAndVersion) + "\n");
  // After "/f" the item is a file name, not a request for help.
  ProcessResult asFile = RunSicharo({"/f", "--help", "/r"}, dir.path());
  EXPECT_EQ(asFile.exitCode, 0);
  EXPECT_TRUE(Exists(dir / "--help"));
}

TEST(ProgramTest, InteractiveStartWithoutDisplaySaysSoAndEnds) {
  TempDir dir;
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", ""));
  ProcessResult result = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                        ShellQuote(SICHARO_BINARY) + " /f jobs.ini",
                                    dir.path());
  EXPECT_EQ(result.exitCode, 3) << result.output;
  EXPECT_NE(result.output.find("/s"), std::string::npos) << result.output;
  EXPECT_EQ(CountOf(result.output, "\n"), 1u) << result.output;
}

TEST(ProgramTest, UnattendedRunWithoutDisplayMirrorsAndReportsCleanly) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "alpha");
  WriteFile(dir / "src/sub/b.txt", "beta");
  WriteFile(dir / "dst/old.txt", "gone");
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log"));
  std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                    ShellQuote(SICHARO_BINARY) + " /s /f jobs.ini";

  ProcessResult first = RunCommand(run, dir.path());
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(dir / "dst/sub/b.txt"), "beta");
  EXPECT_FALSE(Exists(dir / "dst/old.txt"));
  std::string report = ReadFile(dir / "report.log");
  EXPECT_NE(report.find("  DELETE FILE      old.txt\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  NEW DIR          sub/\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  NEW FILE         sub/b.txt\r\n"), std::string::npos) << report;

  // The second run finds everything equal: no action entries at all.
  ProcessResult second = RunCommand(run, dir.path());
  EXPECT_EQ(second.exitCode, 0) << second.output;
  report = ReadFile(dir / "report.log");
  EXPECT_EQ(CountOf(report, "\r\n  Abgleichen: "), 1u);
  size_t afterCompare = report.find("\r\n", report.find("  Abgleichen: ") + 2);
  const std::string footerNext = "\r\n\r\n\r\n  Ende: ";
  EXPECT_EQ(report.substr(afterCompare, footerNext.size()), footerNext) << report;
}

TEST(ProgramTest, UnreadableSourceAsUnprivilegedUserIsReportedWithExitOne) {
  if (!testing_support::RunningAsRoot())
    GTEST_SKIP() << "needs root: files are handed to another user";
  TempDir dir;
  WriteFile(dir / "src/open.txt", "visible");
  WriteFile(dir / "src/closed/secret.txt", "hidden");
  WriteFile(dir / "dst/closed/kept.txt", "must stay");
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log"));
  // Everything belongs to the unprivileged user, but one source directory cannot be read.
  RunCommand("chown -R 65534:65534 " + ShellQuote(dir.path()) + " && chmod 000 " +
             ShellQuote(dir / "src/closed"));

  ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path(), true);
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(result.output, "sicharo: READ DIR ERROR: " + dir.path() +
                               "/src/closed/: Permission denied\n"
                               // After the run: the job has never run clean.
                               "sicharo: Auftrag 1: noch keine fehlerfreie Sicherung\n");
  std::string report = ReadFile(dir / "report.log");
  EXPECT_NE(report.find("  READ DIR ERROR   Verzeichnis '" + dir.path() +
                        "/src/closed/' konnte nicht eingelesen werden. Wird übersprungen.\r\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(ReadFile(dir / "dst/open.txt"), "visible");
  // Nothing below the counterpart of a directory that could not be listed is deleted.
  EXPECT_EQ(ReadFile(dir / "dst/closed/kept.txt"), "must stay");
}

// Items of the command line other than our switches are ignored, also those that the window
// toolkit would otherwise take for itself (and abort on, for a display that is not there).
TEST(ProgramTest, ToolkitOptionsOnTheCommandLineAreIgnoredLikeAnyOtherItem) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "alpha");
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", ""));
  fs::create_directories(dir / "dst");
  ProcessResult result = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                        ShellQuote(SICHARO_BINARY) +
                                        " /s /f jobs.ini -platform xcb -reverse -style nothing",
                                    dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "alpha");
}

// A named pipe where the job file or a report belongs is refused like any other file that cannot
// be opened: an unattended run never waits for somebody to open the pipe's other end.
TEST(ProgramTest, NamedPipeAsJobFileOrReportIsRefusedWithoutWaiting) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "alpha");
  fs::create_directories(dir / "dst");
  ASSERT_EQ(mkfifo((dir / "pipe.ini").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir / "report.log").c_str(), 0644), 0);
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log"));
  const std::string run = "timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                          ShellQuote(SICHARO_BINARY) + " /s /f ";

  ProcessResult pipeJobs = RunCommand(run + "pipe.ini", dir.path());
  EXPECT_EQ(pipeJobs.exitCode, 2) << pipeJobs.output;
  EXPECT_TRUE(Exists(dir / "Error.log"));

  // The job runs without its report, which the run counts as trouble.
  ProcessResult pipeReport = RunCommand(run + "jobs.ini", dir.path());
  EXPECT_EQ(pipeReport.exitCode, 1) << pipeReport.output;
  EXPECT_EQ(pipeReport.output,
            "sicharo: " + (dir / "report.log") + ": Die Logdatei konnte nicht angelegt werden.\n");
  EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "alpha");
}

// A deep tree is mirrored also where the soft limit of open files is low: the walk keeps a
// directory open on each side for every level.
TEST(ProgramTest, DeepTreeIsMirroredUnderALowOpenFileLimit) {
  TempDir dir;
  std::string chain;
  for (int level = 0; level < 150; ++level)
    chain += "d/";
  WriteFile(dir / ("src/" + chain + "deep.txt"), "bottom");
  fs::create_directories(dir / "dst");
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log"));
  ProcessResult result = RunCommand(
      "ulimit -Sn 64 && env -u DISPLAY -u WAYLAND_DISPLAY -u "
      "QT_QPA_PLATFORM " +
          ShellQuote(SICHARO_BINARY) + " /s /f jobs.ini",
      dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.output << ReadFile(dir / "report.log");
  EXPECT_EQ(ReadFile(dir / ("dst/" + chain + "deep.txt")), "bottom");
}

// An installed copy (the package's marker beside its data): root's run leaves nothing beside the
// program and takes no user's jobs away; a job file with jobs left there by an older version is
// not read, and an unattended run names it and where the jobs live now, ending with 1 when it has
// no jobs of its own.
TEST(ProgramTest, RootsRunOfAnInstalledProgramLeavesEveryUsersJobsAlone) {
  if (!testing_support::RunningAsRoot())
    GTEST_SKIP() << "needs root: files are handed to another user";
  TempDir dir;
  const std::string program = dir / "usr/bin/sicharo";
  std::filesystem::create_directories(dir / "usr/bin");
  std::filesystem::copy_file(SICHARO_BINARY, program);
  WriteFile(dir / "usr/share/sicharo/installed", "");
  const std::string rootHome = dir / "root";
  const std::string home = dir / "home/anna";
  WriteFile(dir / "src/a.txt", "alpha");
  const std::string userJobs = home + "/.config/sicharo/sicharo.ini";
  WriteFile(userJobs, JobFile(dir / "src/", home + "/dst/", ""));
  WriteFile(home + "/dst/.keep", "");
  RunCommand("chmod 0755 " + ShellQuote(dir / "usr") + " " + ShellQuote(dir / "usr/bin") +
             " && chown -R 65534:65534 " + ShellQuote(dir / "home"));
  const std::string clean =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME ";
  const std::string asRoot =
      clean + "HOME=" + ShellQuote(rootHome) + " " + ShellQuote(program) + " /s";
  const std::string asUser = clean + "HOME=" + ShellQuote(home) +
                             " setpriv --reuid=65534 --regid=65534 --clear-groups " +
                             ShellQuote(program) + " /s";

  ProcessResult root = RunCommand(asRoot, dir.path());
  EXPECT_EQ(root.exitCode, 0) << root.output;
  EXPECT_EQ(root.output, "");
  EXPECT_TRUE(Exists(rootHome + "/.config/sicharo/sicharo.ini"));
  EXPECT_FALSE(Exists(dir / "usr/bin/sicharo.ini"));
  ProcessResult user = RunCommand(asUser, home);
  EXPECT_EQ(user.exitCode, 0) << user.output;
  EXPECT_EQ(ReadFile(home + "/dst/a.txt"), "alpha");

  const std::string left = dir / "usr/bin/sicharo.ini";
  WriteFile(left, JobFile(dir / "src/", dir / "old-dst/", ""));
  root = RunCommand(asRoot, dir.path());
  EXPECT_EQ(root.exitCode, 1);
  EXPECT_EQ(root.output, "sicharo: Die Auftragsdatei " + left +
                             " neben dem Programm wird nicht mehr gelesen. Die Aufträge liegen "
                             "jetzt in " +
                             rootHome +
                             "/.config/sicharo/sicharo.ini; verschieben Sie die alte "
                             "Datei dorthin.\n");
  EXPECT_FALSE(Exists(dir / "old-dst"));
}

// An installed program lives in a folder that its users cannot write: without "/f" a user's job
// file is made in their settings folder, and the next start works from it.
TEST(ProgramTest, InstalledProgramKeepsAUsersJobFileInTheirSettingsFolder) {
  if (!testing_support::RunningAsRoot())
    GTEST_SKIP() << "needs root: files are handed to another user";
  TempDir dir;
  const std::string program = dir / "usr/bin/sicharo";
  std::filesystem::create_directories(dir / "usr/bin");
  std::filesystem::copy_file(SICHARO_BINARY, program);
  const std::string home = dir / "home/anna";
  WriteFile(dir / "src/a.txt", "alpha");
  WriteFile(home + "/dst/.keep", "");
  // Only the home folder belongs to the user; the program's folder stays root's.
  RunCommand("chmod 0755 " + ShellQuote(dir / "usr") + " " + ShellQuote(dir / "usr/bin") +
             " && chown -R 65534:65534 " + ShellQuote(dir / "home"));
  const std::string run =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME "
      "HOME=" +
      ShellQuote(home) + " setpriv --reuid=65534 --regid=65534 --clear-groups " +
      ShellQuote(program) + " /s";
  const std::string jobFile = home + "/.config/sicharo/sicharo.ini";

  ProcessResult first = RunCommand(run, home);
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(first.output, "");
  EXPECT_TRUE(Exists(jobFile));
  EXPECT_FALSE(Exists(dir / "usr/bin/sicharo.ini"));
  EXPECT_FALSE(Exists(home + "/Error.log"));

  WriteFile(jobFile, JobFile(dir / "src/", home + "/dst/", ""));
  RunCommand("chown 65534:65534 " + ShellQuote(jobFile));
  ProcessResult second = RunCommand(run, home);
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(ReadFile(home + "/dst/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(jobFile), JobFile(dir / "src/", home + "/dst/", ""));
}

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

// Folders keep their permissions in the backup, for a user whose bits stop them: a private
// folder stays private, and a folder its owner cannot write is filled and then closed again, on
// the first run and on a later one that adds a file to it.
TEST(ProgramTest, FolderPermissionsAreMirroredForAnUnprivilegedUser) {
  if (!testing_support::RunningAsRoot())
    GTEST_SKIP() << "needs root: files are handed to another user";
  TempDir dir;
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log"));
  RunCommand(
      "mkdir -p src dst && mkdir -m 700 src/private && echo s > src/private/secret && "
      "mkdir -m 755 src/ro && echo r > src/ro/inner.txt && chmod 555 src/ro && "
      "chown -R 65534:65534 .",
      dir.path());

  ProcessResult first = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path(), true);
  EXPECT_EQ(first.exitCode, 0) << first.output << ReadFile(dir / "report.log");
  EXPECT_EQ(ModeOf(dir / "dst/private"), 0700u);
  EXPECT_EQ(ModeOf(dir / "dst/ro"), 0555u);
  EXPECT_EQ(ReadFile(dir / "dst/ro/inner.txt"), "r\n");

  RunCommand("echo n > src/ro/new.txt && chown 65534:65534 src/ro/new.txt && chmod 750 src/private",
             dir.path());
  ProcessResult second = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path(), true);
  EXPECT_EQ(second.exitCode, 0) << second.output << ReadFile(dir / "report.log");
  EXPECT_EQ(ReadFile(dir / "dst/ro/new.txt"), "n\n");
  EXPECT_EQ(ModeOf(dir / "dst/ro"), 0555u);
  EXPECT_EQ(ModeOf(dir / "dst/private"), 0750u);
}

// "A" written at ..:00.1 and backed up, then "B" of the same size at ..:00.9: the second run
// copies it.
TEST(ProgramTest, AChangeWithinOneSecondReachesTheBackup) {
  TempDir dir;
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log"));
  RunCommand("mkdir -p src dst && echo A > src/f && touch -d '2024-05-01 10:00:00.1' src/f",
             dir.path());
  ProcessResult first = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  EXPECT_EQ(first.exitCode, 0) << first.output;
  ASSERT_EQ(ReadFile(dir / "dst/f"), "A\n");

  RunCommand("echo B > src/f && touch -d '2024-05-01 10:00:00.9' src/f", dir.path());
  ProcessResult second = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(ReadFile(dir / "dst/f"), "B\n");
  EXPECT_NE(ReadFile(dir / "report.log").find("  MODIFIED FILE    f\r\n"), std::string::npos);
}

// A backup file owned by another user cannot take the source's date: an error, not silence.
TEST(ProgramTest, DateThatCannotBeSetIsAnErrorWithExitOne) {
  if (!testing_support::RunningAsRoot())
    GTEST_SKIP() << "needs root: files are handed to another user";
  TempDir dir;
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log"));
  RunCommand(
      "mkdir -p src dst && echo same > src/f && echo same > dst/f && "
      "touch -d '2024-05-01 10:00:00' src/f && touch -d '2020-01-01 10:00:00' dst/f && "
      "chown -R 65534:65534 . && chown 0:0 dst/f",
      dir.path());
  ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path(), true);
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(result.output, "sicharo: ATTRIBUTE ERROR: " + (dir / "dst/f") +
                               ": Operation not permitted\n"
                               // After the run: the job has never run clean.
                               "sicharo: Auftrag 1: noch keine fehlerfreie Sicherung\n");
  EXPECT_NE(ReadFile(dir / "report.log").find("  ATTRIBUTE ERROR  f\r\n"), std::string::npos);
}
