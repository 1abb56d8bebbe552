// The program's one event loop.
#pragma once

struct MainWindow;

// Waits for each event of the program's windows, hands it to the handler of its window, and
// ends after the event that leaves the run state at Quit. In an `unattended` run a stop request
// from outside is also said on standard error.
void RunMainLoop(MainWindow& windows, bool unattended);
