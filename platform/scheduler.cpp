// The texts of the Linux scheduler: unit files, crontab lines and their marks.
#include "platform/scheduler.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/decimal_digits.h"

namespace platform {

namespace {

// Zero-padded to two digits, so 3 becomes "03". ScheduleFromTimer reads back exactly these
// two-character fields.
std::string TwoDigits(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
  return text;
}

// Only Daily and EveryHours carry numbers to check. None, AtLogon and any other kind pass, and
// CrontabLine still turns those into an empty line.
bool ValidSchedule(const Schedule& schedule) {
  switch (schedule.kind) {
    case ScheduleKind::Daily:
      return schedule.hour >= 0 && schedule.hour < 24 && schedule.minute >= 0 &&
             schedule.minute < 60;
    case ScheduleKind::EveryHours:
      return schedule.hours >= 1 && schedule.hours <= 24;
    default:
      return true;
  }
}

// A whole number of one or two digits in 0..limit-1.
bool ReadSmallNumber(std::string_view text, int32_t limit, int32_t& value) {
  // Text longer than two characters fails before parsing, so "003" is rejected. With limit 25,
  // "24" gives 24 and "25" fails.
  int64_t number = 0;
  if (text.size() > 2 || !ReadDecimalDigits(text, number) || number >= limit)
    return false;
  value = static_cast<int32_t>(number);
  return true;
}

// Closes and reopens the single quotes around a quote and around "%", so the percent stands
// escaped outside the quotes. Traced: a%b' becomes 'a'\%'b'\'''.
std::string ShellQuoted(std::string_view item) {
  std::string quoted = "'";
  for (char c : item) {
    if (c == '\'')
      quoted += "'\\''";
    else if (c == '%')
      quoted += "'\\%'";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string CrontabMark(std::string_view jobFilePath) {
  // The leading space makes IsMarked match the name only as a trailing comment after a blank.
  return " # " + ScheduleName(jobFilePath);
}

// The lines of `text`, each with its line break (the last one may have none).
std::vector<std::string_view> Lines(std::string_view text) {
  // "a\nb" gives "a\n" and "b". An empty text gives no lines, and a final line break adds no empty
  // line after it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::string_view WithoutBreak(std::string_view line) {
  // Takes off one "\n" and then one "\r", so CRLF lines compare like LF lines.
  if (!line.empty() && line.back() == '\n')
    line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  return line;
}

bool IsMarked(std::string_view line, std::string_view mark) {
  line = WithoutBreak(line);
  // Only the end of the line is compared, so any times and command before the mark are accepted.
  return line.size() >= mark.size() && line.substr(line.size() - mark.size()) == mark;
}

// The value of the first `key=` line of a unit file's text, blanks around it taken off.
bool UnitValue(std::string_view text, std::string_view key, std::string& value) {
  for (std::string_view line : Lines(text)) {
    line = WithoutBreak(line);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
    // Leading blanks are skipped, but no blank may stand between the key and "=". "OnCalendar="
    // yields an empty value. Sections are not checked, so the first match in any section wins.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      line.remove_prefix(key.size() + 1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
      value = std::string(line);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ScheduleName(std::string_view jobFilePath) {
  // 64-bit FNV-1a over the path's bytes; unsigned overflow wraps. The same path text always gives
  // the same name, and that name is how units and crontab lines are found again. Two spellings of
  // one path give two names.
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : jobFilePath) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[32];
  // %016llx gives exactly 16 lowercase hex digits, so the name is 24 characters and fits in 32
  // with its terminator.
  std::snprintf(text, sizeof text, "sicharo-%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool QuoteForUnitFile(std::string_view item, std::string& quoted) {
  quoted.assign(1, '"');
  for (char c : item) {
    // A control character ends the quoting with false, and `quoted` is left part-built.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return false;
    if (c == '\\' || c == '"')
      quoted += '\\';
    // "%" and "$" are doubled inside the quotes, so a$b becomes a$$b.
    if (c == '%' || c == '$')
      quoted += c;
    quoted += c;
  }
  quoted += '"';
  return true;
}

std::string EscapeUnitSpecifiers(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // Control characters become spaces instead of failing, because this text only goes into
    // Description= and the mark comment. A line break there would start a new unit line.
    if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
    if (c == '%')
      escaped += '%';
    escaped += c;
  }
  return escaped;
}

bool UnitCommandLine(std::string_view programPath, std::string_view jobFilePath,
                     std::string& line) {
  std::string program;
  std::string jobFile;
  if (!QuoteForUnitFile(programPath, program) || !QuoteForUnitFile(jobFilePath, jobFile))
    return false;
  // Built before the branch because both forms end with the same switches and the same quoted job
  // file.
  const std::string arguments = std::string(" /s ") + kScheduledSwitch + " /f " + jobFile;
  // systemd takes no quote, backslash or "$" in the name of the program it starts (only "%" is
  // expanded there); such a path is handed to the shell, which starts it.
  if (programPath.find_first_of("\"'\\$") == std::string_view::npos) {
    // Only "%" needs doubling in a name started directly. Traced: /opt/x%y becomes "/opt/x%%y"
    // followed by the arguments.
    std::string name;
    for (char c : programPath)
      name += c == '%' ? "%%" : std::string(1, c);
    line = "\"" + name + "\"" + arguments;
  } else {
    // systemd turns $$ into $ and \" into ", so sh runs exec "$0" "$@". The quoted program path
    // becomes $0, and the switches and job file become the further arguments.
    line = "/bin/sh -c \"exec \\\"$$0\\\" \\\"$$@\\\"\" " + program + arguments;
  }
  return true;
}

bool CrontabCommandLine(std::string_view programPath, std::string_view jobFilePath,
                        std::string& line) {
  // Only control characters make a path unusable here. Quotes and "%" are handled by ShellQuoted.
  for (std::string_view path : {programPath, jobFilePath})
    for (char c : path)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        return false;
  line = ShellQuoted(programPath) + " /s " + kScheduledSwitch + " /f " + ShellQuoted(jobFilePath);
  return true;
}

bool ServiceUnitText(std::string_view programPath, std::string_view jobFilePath,
                     const Schedule& schedule, std::string& text) {
  std::string command;
  if (!UnitCommandLine(programPath, jobFilePath, command))
    return false;
  // The mark is the first line, which is what IsMarkedUnit checks in the POSIX scheduler. The path
  // appears escaped both there and in Description=.
  text = std::string(kUnitMark) + " for the job file: " + EscapeUnitSpecifiers(jobFilePath) +
         "\n[Unit]\nDescription=Sicharo: " + EscapeUnitSpecifiers(jobFilePath) +
         "\n\n[Service]\nType=exec\nExecStart=" + command + "\n";
  // Only AtLogon installs the service itself. For Daily and EveryHours, the timer's [Install]
  // section is what gets enabled.
  if (schedule.kind == ScheduleKind::AtLogon)
    text += "\n[Install]\nWantedBy=default.target\n";
  return true;
}

std::string OnCalendarValue(const Schedule& schedule) {
  if (schedule.kind == ScheduleKind::Daily)
    return "*-*-* " + TwoDigits(schedule.hour) + ":" + TwoDigits(schedule.minute) + ":00";
  // Every kind other than Daily is written as an hourly step, so callers pass only Daily or
  // EveryHours. Traced: hours 6 gives "*-*-* 0/6:00:00".
  return "*-*-* 0/" + std::to_string(schedule.hours) + ":00:00";
}

std::string TimerUnitText(std::string_view jobFilePath, const Schedule& schedule) {
  return std::string(kUnitMark) + " for the job file: " + EscapeUnitSpecifiers(jobFilePath) +
         "\n[Unit]\nDescription=Sicharo: " + EscapeUnitSpecifiers(jobFilePath) +
         "\n\n[Timer]\nOnCalendar=" + OnCalendarValue(schedule) +
         "\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n";
}

bool ScheduleFromTimer(std::string_view timerText, Schedule& schedule) {
  std::string value;
  // Only values starting with "*-*-* " qualify. The time part begins at character 6.
  if (!UnitValue(timerText, "OnCalendar", value) || value.rfind("*-*-* ", 0) != 0)
    return false;
  const std::string_view time = std::string_view(value).substr(6);
  Schedule read;
  // An EveryHours value needs "0/", at least one digit and ":00:00". Traced: "0/12:00:00" has size
  // 10, so the digits are substr(2, 2), which is "12".
  if (time.rfind("0/", 0) == 0 && time.size() > 8 && time.substr(time.size() - 6) == ":00:00") {
    read.kind = ScheduleKind::EveryHours;
    if (!ReadSmallNumber(time.substr(2, time.size() - 8), 25, read.hours) || read.hours < 1)
      return false;
  } else {
    read.kind = ScheduleKind::Daily;
    // A Daily value must be exactly "HH:MM:00". Traced: "03:05:00" gives hour 3 and minute 5.
    if (time.size() != 8 || time.substr(5) != ":00" || time[2] != ':' ||
        !ReadSmallNumber(time.substr(0, 2), 24, read.hour) ||
        !ReadSmallNumber(time.substr(3, 2), 60, read.minute))
      return false;
  }
  // `schedule` changes only on success.
  schedule = read;
  return true;
}

bool ServiceStartsAtLogon(std::string_view serviceText) {
  std::string value;
  // Only the exact value counts, so a WantedBy= that lists more than one target is not read as a
  // run at logon.
  return UnitValue(serviceText, "WantedBy", value) && value == "default.target";
}

std::string CrontabLine(std::string_view programPath, std::string_view jobFilePath,
                        const Schedule& schedule) {
  std::string command;
  // An empty result means there is no line: an invalid schedule, a path with a control character,
  // or a kind without cron times.
  if (!ValidSchedule(schedule) || !CrontabCommandLine(programPath, jobFilePath, command))
    return {};
  std::string times;
  if (schedule.kind == ScheduleKind::Daily)
    times = std::to_string(schedule.minute) + " " + std::to_string(schedule.hour) + " * * *";
  else if (schedule.kind == ScheduleKind::EveryHours)
    times = "0 */" + std::to_string(schedule.hours) + " * * *";
  else
    return {};
  return times + " " + command + CrontabMark(jobFilePath);
}

bool ScheduleFromCrontab(std::string_view crontab, std::string_view jobFilePath,
                         Schedule& schedule) {
  const std::string mark = CrontabMark(jobFilePath);
  // Only the first marked line is read; later marked lines are not looked at.
  for (std::string_view line : Lines(crontab)) {
    if (!IsMarked(line, mark))
      continue;
    std::vector<std::string_view> fields;
    std::string_view rest = WithoutBreak(line);
    // Takes the first five blank-separated fields. A line that ends before a blank follows the
    // fifth field fails the whole read.
    while (fields.size() < 5) {
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
      const size_t end = rest.find_first_of(" \t");
      if (rest.empty() || end == std::string_view::npos)
        return false;
      fields.push_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    // Day, month and weekday must all be "*".
    if (fields[2] != "*" || fields[3] != "*" || fields[4] != "*")
      return false;
    Schedule read;
    // EveryHours needs minute "0". Otherwise the first two fields are read as minute and hour,
    // each one or two digits long.
    if (fields[1].rfind("*/", 0) == 0) {
      read.kind = ScheduleKind::EveryHours;
      if (fields[0] != "0" || !ReadSmallNumber(fields[1].substr(2), 25, read.hours) ||
          read.hours < 1)
        return false;
    } else {
      read.kind = ScheduleKind::Daily;
      if (!ReadSmallNumber(fields[0], 60, read.minute) ||
          !ReadSmallNumber(fields[1], 24, read.hour))
        return false;
    }
    schedule = read;
    return true;
  }
  // A crontab with no marked line is a success with None, not a failure.
  schedule = Schedule{};
  return true;
}

std::string ReplaceCrontabLine(std::string_view crontab, std::string_view jobFilePath,
                               std::string_view line) {
  const std::string mark = CrontabMark(jobFilePath);
  std::string result;
  // An empty `line` counts as already placed, so marked lines are only removed.
  bool placed = line.empty();
  for (std::string_view existing : Lines(crontab)) {
    if (!IsMarked(existing, mark)) {
      result += existing;
      continue;
    }
    // The first marked line is replaced by `line` in place, and every later marked line is
    // dropped.
    if (!placed) {
      result += line;
      result += '\n';
      placed = true;
    }
  }
  if (!placed) {
    // A last line without a break gets one, so the added line is not joined to it.
    if (!result.empty() && result.back() != '\n')
      result += '\n';
    result += line;
    result += '\n';
  }
  return result;
}

}  // namespace platform
