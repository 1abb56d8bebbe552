// Small helpers shared by the tests: a temporary directory, whole-file reads and writes, and
// running the program as a child process (optionally as an unprivileged user; POSIX only).
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// Whether the tests run as root, as they do in CI: only root can hand files to another user and
// run a program as that user (setpriv), which some tests need to make a failure happen.
inline bool RunningAsRoot() {
#ifdef _WIN32
  return false;
#else
  return geteuid() == 0;
#endif
}

// Whether the Windows tests run under Wine, which cannot show everything a real Windows does.
inline bool RunningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// `path` written with "/" between its names, in the host's form ("\\" on Windows).
inline std::string HostPath(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

// A fresh directory below the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // A name of this process and a counter, made with the wide API (the path may hold any name).
    static std::atomic<int> counter{0};
    const fs::path made =
        fs::temp_directory_path() / ("sicharo-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    fs::remove_all(made, ec);
    path_ = fs::create_directories(made, ec) ? made.string() : "";
#else
    std::string pattern = (fs::temp_directory_path() / "sicharo-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    char* made = mkdtemp(buffer.data());
    path_ = made != nullptr ? made : "";
    if (made != nullptr)
      chmod(made, 0777);  // reachable for an unprivileged child process
#endif
  }
  ~TempDir() {
    std::error_code ec;
    // Make everything writable again so a test's read-only corners do not block the cleanup.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const {
    return path_;
  }
  // The path of `relative` ("/" between its names) inside the directory, in the host's form.
  std::string operator/(const std::string& relative) const {
    return HostPath(path_ + "/" + relative);
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

struct ProcessResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// The group of a recursive, mirroring job "Job_<id>" that never waits, as a job file holds it.
inline std::string JobGroup(int id, const std::string& source, const std::string& destination,
                            const std::string& report) {
  return "[Job_" + std::to_string(id) + "]\r\nSource = " + source +
         "\r\nDestination = " + destination + "\r\nReport = " + report +
         "\r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n";
}

// A job file with one such job, "Job_1".
inline std::string JobFile(const std::string& source, const std::string& destination,
                           const std::string& report) {
  return JobGroup(1, source, destination, report);
}

#ifndef _WIN32
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs a shell command line in `directory` and collects its output and exit code.
inline ProcessResult RunCommand(const std::string& commandLine, const std::string& directory = "") {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "text" + string&&.
  std::string full;
  if (!directory.empty()) {
    full += "cd ";
    full += ShellQuote(directory);
    full += " && ";
  }
  full += commandLine;
  full += " 2>&1";
  ProcessResult result;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr)
    return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, n);
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs the program with `arguments` in `directory`; as the unprivileged user "nobody" when
// `unprivileged` is set (so that permission bits stop it even when the tests run as root).
inline ProcessResult RunSicharo(const std::vector<std::string>& arguments,
                                const std::string& directory, bool unprivileged = false) {
  std::string line;
  if (unprivileged)
    line = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  line += ShellQuote(SICHARO_BINARY);
  for (const auto& a : arguments) {
    line += ' ';
    line += ShellQuote(a);
  }
  return RunCommand(line, directory);
}
#endif

}  // namespace testing_support
