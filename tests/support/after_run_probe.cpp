// A stand-in for a user's `AfterRun` command, for the tests: writes the variables the program
// gives it to the file argv[1] ("NAME=value" a line, a line break inside a value as "|"), waits
// argv[3] milliseconds when given, and ends with exit code argv[2].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3)
    return 100;
  if (FILE* out = std::fopen(argv[1], "wb")) {
    for (const char* name : {"SICHARO_EXIT_CODE", "SICHARO_HISTORY", "SICHARO_JOB_FILE",
                             "SICHARO_REPORTS", "SICHARO_FAILED_JOBS"}) {
      const char* value = std::getenv(name);
      std::string line = std::string(name) + (value != nullptr ? "=" : " unset");
      for (const char* c = value; c != nullptr && *c != '\0'; ++c)
        line += *c == '\n' ? '|' : *c;
      std::fprintf(out, "%s\n", line.c_str());
    }
    std::fclose(out);
  }
  if (argc > 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
  return std::atoi(argv[2]);
}
