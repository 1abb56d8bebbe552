// The program from start to end: start-up, the main loop and the shutdown.
#pragma once

// Exit codes.
enum ExitCode : int {
  ExitClean = 0,         // the run was clean (or nothing was run)
  ExitRunTrouble = 1,    // an auto run wrote an error or a cancel entry
  ExitJobFileError = 2,  // the job file could be neither opened nor created
  ExitNoDisplay = 3,     // an interactive start where no display can be opened
};

// Runs the program with the process's arguments and returns its exit code.
int RunProgram(int argc, char** argv);
