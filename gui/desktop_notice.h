// A notice on the user's desktop, outside the program's windows: a few lines that stay to be seen
// after the program has ended (the desktop's notification service on Linux, a balloon of the
// notification area on Windows).
#pragma once

#include <string>
#include <vector>

namespace gui {

struct DesktopNotice {
  std::string title;
  std::string text;  // plain text, lines separated by "\n"
};

// Shows `notice` where a desktop session is there; where none is, nothing happens and nothing is
// said, and the call never waits long. True when the notice was handed to the desktop.
//
// Linux: the notification service on the user's session bus: $DBUS_SESSION_BUS_ADDRESS, or where
// that is unset (a cron job) the socket "bus" in $XDG_RUNTIME_DIR (by default
// /run/user/<uid>) when it is there. Each call on the bus waits at most kNoticeBusTimeoutMs.
// Neither host needs the window system open for it.
// Windows: a balloon of the notification area, shown by a short-lived process of the program's own
// file (IsNoticeProcess) started detached, so that the caller does not wait for it; only where
// the process has an interactive desktop.
bool ShowDesktopNotice(const DesktopNotice& notice);
inline constexpr int kNoticeBusTimeoutMs = 2000;

// The program started as the notice's own process: its first parameter is the internal switch
// below. Such a process shows the notice it was given for some seconds and ends (Windows; on
// other hosts it only ends). Its exit code is 0 when the notice was shown.
bool IsNoticeProcess(const std::vector<std::string>& parameters);
int RunNoticeProcess(const std::vector<std::string>& parameters);

// The parameters of the notice's own process that shows `notice` for `seconds`, and back.
inline constexpr char kNoticeSwitch[] = "--sicharo-notice";
std::vector<std::string> NoticeProcessParameters(const DesktopNotice& notice, int seconds);
bool ReadNoticeProcessParameters(const std::vector<std::string>& parameters, DesktopNotice& notice,
                                 int& seconds);

}  // namespace gui
