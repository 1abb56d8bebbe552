// The desktop notice on Windows: what it needs of the host, so that a test can stand in for it,
// and the limits of the notification area's balloon. Only the Win32 backend and its tests include
// it.
#pragma once

#include <string>
#include <vector>

#include "gui/desktop_notice.h"

namespace gui::win32 {

// What showing a notice needs of the host.
class NoticeHost {
 public:
  virtual ~NoticeHost() = default;
  // Whether the process runs on a desktop the user sees (not in the hidden window station of a
  // service or of a task that runs whether the user is logged on or not).
  virtual bool InteractiveDesktop() = 0;
  // Starts the program's own file with `parameters`, detached: without a console, without any of
  // the caller's handles (a script reading its output does not wait for it) and out of its job
  // where the job allows it; true when it started.
  virtual bool StartDetached(const std::vector<std::string>& parameters) = 0;
};

// The host itself.
NoticeHost& HostForNotices();

// ShowDesktopNotice through `host`: where the desktop is interactive, the notice fitted to the
// balloon is handed to a process of the program's own that shows it for kBalloonSeconds.
bool ShowDesktopNoticeThrough(NoticeHost& host, const DesktopNotice& notice);

// The balloon holds at most this many UTF-16 units of title and text; a longer one is cut at its
// last whole line that fits (or within the line) and ends with "…".
inline constexpr size_t kBalloonTitleUnits = 63;
inline constexpr size_t kBalloonTextUnits = 255;
inline constexpr int kBalloonSeconds = 20;
DesktopNotice FittedToBalloon(const DesktopNotice& notice);

}  // namespace gui::win32
