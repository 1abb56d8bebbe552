/*
 * Appends one line of fixed-width columns to the error log "Error.log" in the current directory,
 * and builds that line. WriteErrorLog opens or creates the file, takes an exclusive lock, and
 * reads its size. A file that is still empty gets the title block first; otherwise writing starts
 * at the end. Column cuts or pads each field, and FormatErrorLogLine joins the fields with " | ".
 */
#include "logs/error_log.h"

#include <string>

#include "logs/date_mask.h"
#include "logs/log_file.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace {

constexpr std::string_view kTitle = "# Sicharo #";
constexpr size_t kRuleWidth = 160;
constexpr std::string_view kColumnSeparator = " | ";

// `text` cut to `width` bytes, or filled with blanks on the right up to `width`.
std::string Column(std::string_view text, size_t width) {
  // Example: Column("abc", 5) gives "abc  ", and Column("abcdef", 5) gives "abcde".
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string BaseNameWithoutExtension(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The dot is looked for only in the file name, so a dot in a folder name is ignored: "x.tar.gz"
  // gives "x.tar", and "a.b/c" gives "c".
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos)
    name = name.substr(0, dot);
  return std::string(name);
}

std::string FormatErrorLogLine(std::string_view dateTime, std::string_view context,
                               std::string_view message, std::string_view originPath,
                               int32_t number, int32_t code) {
  // The width of 17 fits the error log's date mask exactly, as in "13-03-05 18:07:09". Code and
  // message are not padded, since they end the line.
  std::string line = Column(dateTime, 17);
  line += kColumnSeparator;
  line += Column(BaseNameWithoutExtension(originPath), 20);
  line += kColumnSeparator;
  line += Column(std::to_string(number), 8);
  line += kColumnSeparator;
  line += Column(context, 32);
  line += kColumnSeparator;
  line += std::to_string(code);
  line += kColumnSeparator;
  line += message;
  return line;
}

bool WriteErrorLog(std::string_view context, std::string_view message, std::string_view originPath,
                   int32_t number, int32_t code) {
  std::string dateTime = FormatNow(kErrorLogDateMask);
  platform::FileSystem& fs = platform::Fs();
  platform::File file = fs.Open(kErrorLogName, platform::OpenMode::Create);
  if (!file.IsOpen())
    return false;
  // Another writer holds the file: write nothing rather than mix lines.
  if (!fs.Lock(file, platform::FileLock::Exclusive))
    return false;
  platform::FileStatus status;
  if (!fs.Status(file, status))
    return false;
  // The size is read only after the lock is held, so two writers cannot both find the file empty
  // and both write the title.
  bool empty = status.size == 0;
  if (!empty && !fs.SeekToEnd(file))
    return false;

  LogFile log(fs, std::move(file));
  if (empty) {
    // The rule is exactly as wide as the title, 11 "#" characters.
    std::string rule(kTitle.size(), '#');
    log.WriteLine(rule);
    log.WriteLine(kTitle);
    log.WriteLine(rule);
    log.WriteLine("");
    log.WriteLine(std::string(kRuleWidth, '#'));
  }
  log.WriteLine(FormatErrorLogLine(dateTime, context, message, originPath, number, code));
  log.Close();
  return true;
}

std::string ErrorLogPath() {
  platform::FileSystem& fs = platform::Fs();
  platform::Directory here = fs.OpenDirectory(".");
  std::string folder;
  // When the directory cannot be opened or its real path cannot be found, the bare name is
  // returned, which still names the file relative to the current directory.
  if (!here.IsOpen() || !fs.RealPathOf(here, folder))
    return kErrorLogName;
  return platform::WithSeparator(folder) + kErrorLogName;
}
