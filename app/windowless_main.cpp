// The entry point of the windowless starter that a scheduled task runs on Windows (a program
// without a console, built beside the program).
#include "platform/windowless_start.h"

int main() {
  return platform::StartWithoutConsoleWindow();
}
