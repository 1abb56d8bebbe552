// The program's one event loop.
#pragma once

struct MainWindow;

// Waits for each event of the program's windows, hands it to the handler of its window, and
// ends after the event that leaves RunState at Quit.
void RunMainLoop(MainWindow& windows);
