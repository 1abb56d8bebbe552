/*
 * Translates a job file's Schedule to and from the XML of a Windows Task Scheduler task, and keeps
 * that task in step through a TaskService. TaskXml writes the task definition, and
 * ScheduleFromTaskXml reads back only the shapes it writes, using a small string-search reader
 * rather than an XML parser. Apply registers the task in the kTaskFolder folder and removes the
 * root copy; when the folder is refused, it falls back to a differently named task in the root.
 * Read looks in the same two places in the same order. Find guards every read, replacement and
 * delete by checking that a task's arguments name this job file.
 */
#include "platform/task_scheduler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

namespace platform {

namespace {

// Escapes the five XML special characters so paths, user names and text go into element content
// unchanged. Every other byte, UTF-8 included, is copied as it is.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Encodes one code point as one to four UTF-8 bytes; for example, 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Undoes XmlEscaped and also decodes numeric references, so "&#x41;" and "&#65;" both give "A". A
// '&' with no later ';' is copied as it is, and an unknown entity is kept whole with its '&' and
// ';'.
std::string XmlUnescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
    if (end == std::string_view::npos) {
      out += text[i];
      continue;
    }
    const std::string_view entity = text.substr(i + 1, end - i - 1);
    if (entity == "amp")
      out += '&';
    else if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      const std::string digits(entity.substr(hex ? 2 : 1));
      AppendUtf8(out, std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
    } else {
      out += text.substr(i, end - i + 1);
    }
    // Jumps to the ';' so the loop's increment resumes just after the reference.
    i = end;
  }
  return out;
}

// The elements named `tag` (with or without attributes, at any depth): their inner text.
std::vector<std::string> Elements(std::string_view xml, std::string_view tag) {
  std::vector<std::string> found;
  std::string open = "<";
  open += tag;
  std::string close = "</";
  close += tag;
  close += '>';
  size_t at = 0;
  while ((at = xml.find(open, at)) != std::string_view::npos) {
    const size_t after = at + open.size();
    // The character after the name must end it, so a search for "Trigger" does not stop at
    // "<Triggers>".
    if (after >= xml.size() || (xml[after] != '>' && xml[after] != ' ' && xml[after] != '/')) {
      at = after;
      continue;
    }
    const size_t start = xml.find('>', after);
    if (start == std::string_view::npos)
      break;
    if (xml[start - 1] == '/') {  // an empty element
      found.emplace_back();
      at = start + 1;
      continue;
    }
    const size_t end = xml.find(close, start + 1);
    if (end == std::string_view::npos)
      break;
    // The inner text runs to the first closing tag of that name and keeps any child elements as
    // raw text.
    found.emplace_back(xml.substr(start + 1, end - start - 1));
    at = end + close.size();
  }
  return found;
}

// Strips blanks, tabs and line breaks at both ends; text that is all blanks gives an empty string.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The only element `tag` in `xml`, trimmed and unescaped; false when there is none or several.
bool OneText(std::string_view xml, std::string_view tag, std::string& text) {
  const std::vector<std::string> found = Elements(xml, tag);
  if (found.size() != 1)
    return false;
  text = XmlUnescaped(Trimmed(found[0]));
  return true;
}

// "PT6H", "PT360M" or "PT5H60M": whole hours; 0 for anything else.
int32_t WholeHours(std::string_view interval) {
  if (interval.substr(0, 2) != "PT" || interval.size() < 4)
    return 0;
  // Each number is built digit by digit and added when 'H' or 'M' follows. "PT5H60M" gives 300 +
  // 60 = 360 minutes, which is 6 hours. "PT90M" is not whole hours and gives 0, as does a trailing
  // number with no unit.
  long minutes = 0;
  long number = -1;
  for (char c : interval.substr(2)) {
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number) * 10 + (c - '0');
      // Caps each number long before it could overflow; an interval with such a number gives 0.
      if (number > 100000)
        return 0;
    } else if ((c == 'H' || c == 'M') && number >= 0) {
      minutes += c == 'H' ? number * 60 : number;
      number = -1;
    } else {
      return 0;
    }
  }
  return number < 0 && minutes > 0 && minutes % 60 == 0 ? static_cast<int32_t>(minutes / 60) : 0;
}

}  // namespace

// Replaces path separators and the other listed characters with '_', so "C:\Jobs\a.job" becomes
// "C__Jobs_a.job" and different paths can share one name.
std::string TaskNameFor(const std::string& jobFilePath) {
  std::string name = jobFilePath;
  for (char& c : name) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      c = '_';
  }
  return name;
}

// The name used in the root folder when kTaskFolder cannot be used, so the task name carries the
// folder's name instead.
std::string RootTaskNameFor(const std::string& jobFilePath) {
  return std::string(kTaskFolder) + " \xE2\x80\x93 " + TaskNameFor(jobFilePath);
}

std::string TaskArguments(const std::string& jobFilePath) {
  // Quoted as the program splits its own command line: everything between the quotes, blanks and
  // backslashes included, is the item. A Windows path holds no quote.
  return std::string("/s ") + kScheduledSwitch + " /f \"" + jobFilePath + "\"";
}

// Builds a version 1.2 task definition with one trigger, an interactive-token principal at least
// privilege, and one Exec action that runs programPath with TaskArguments.
std::string TaskXml(const std::string& programPath, const std::string& jobFilePath,
                    const std::string& user, const Schedule& schedule) {
  std::string trigger;
  char start[32];
  if (schedule.kind == ScheduleKind::AtLogon) {
    trigger = "    <LogonTrigger>\n      <Enabled>true</Enabled>\n      <UserId>" +
              XmlEscaped(user) + "</UserId>\n    </LogonTrigger>\n";
  } else {
    // Hourly schedules start at 00:00 and daily ones at the chosen time. The date part of the
    // start boundary is fixed, since only the time of day is read back.
    const bool hourly = schedule.kind == ScheduleKind::EveryHours;
    std::snprintf(start, sizeof start, "2020-01-01T%02d:%02d:00",
                  hourly ? 0 : static_cast<int>(schedule.hour),
                  hourly ? 0 : static_cast<int>(schedule.minute));
    trigger = "    <CalendarTrigger>\n";
    // Every 24 hours from midnight is the daily run at midnight.
    if (hourly && schedule.hours < 24)
      trigger += "      <Repetition>\n        <Interval>PT" + std::to_string(schedule.hours) +
                 "H</Interval>\n        <Duration>P1D</Duration>\n        "
                 "<StopAtDurationEnd>false</StopAtDurationEnd>\n      </Repetition>\n";
    // For hours = 6 the Repetition holds PT6H for P1D on a daily trigger, so runs come at 0, 6, 12
    // and 18 o'clock, and ScheduleFromTaskXml reads this back as EveryHours 6.
    trigger += std::string("      <StartBoundary>") + start +
               "</StartBoundary>\n      <Enabled>true</Enabled>\n      <ScheduleByDay>\n        "
               "<DaysInterval>1</DaysInterval>\n      </ScheduleByDay>\n    </CalendarTrigger>\n";
  }
  // Declared UTF-16 because the text reaches the Task Scheduler as the wide BSTR that RegisterTask
  // builds from it.
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
         "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
         "  <RegistrationInfo>\n    <Description>" +
         XmlEscaped("Sicharo: unbeaufsichtigter Lauf aller Aufträge aus " + jobFilePath) +
         "</Description>\n  </RegistrationInfo>\n  <Triggers>\n" + trigger +
         "  </Triggers>\n  <Principals>\n    <Principal id=\"Author\">\n      <UserId>" +
         XmlEscaped(user) +
         "</UserId>\n      <LogonType>InteractiveToken</LogonType>\n"
         "      <RunLevel>LeastPrivilege</RunLevel>\n    </Principal>\n  </Principals>\n"
         "  <Settings>\n    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
         "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
         "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
         "    <StartWhenAvailable>true</StartWhenAvailable>\n"
         // No time limit: the Task Scheduler would end a first backup of a large tree after its
         // default of three days, and it would never finish.
         "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n"
         "    <Enabled>true</Enabled>\n  </Settings>\n"
         "  <Actions Context=\"Author\">\n    <Exec>\n      <Command>" +
         XmlEscaped(programPath) + "</Command>\n      <Arguments>" +
         XmlEscaped(TaskArguments(jobFilePath)) +
         "</Arguments>\n    </Exec>\n  </Actions>\n</Task>\n";
}

// Accepts only what TaskXml writes: exactly one logon or calendar trigger, and none of the other
// listed kinds. A calendar trigger must repeat every day. With a repetition, it must start at
// 00:00 and repeat every 1 to 23 whole hours. A start of "2020-01-01T07:30:00" with no Interval
// reads as Daily 7:30.
bool ScheduleFromTaskXml(const std::string& xml, Schedule& schedule, std::string& why) {
  // Set before any check, so each false return below carries this text.
  why = "Die Aufgabe hat einen Zeitplan, den Sicharo nicht anbietet; „OK“ ersetzt ihn.";
  std::string triggers;
  if (!OneText(xml, "Triggers", triggers))
    return false;
  const std::vector<std::string> logon = Elements(triggers, "LogonTrigger");
  const std::vector<std::string> calendar = Elements(triggers, "CalendarTrigger");
  if (logon.size() + calendar.size() != 1 || Elements(triggers, "TimeTrigger").size() != 0 ||
      Elements(triggers, "BootTrigger").size() != 0 || Elements(triggers, "EventTrigger").size())
    return false;
  std::string text;
  // The logon trigger's content, such as its UserId, is not checked.
  if (!logon.empty()) {
    schedule = Schedule{ScheduleKind::AtLogon};
    return true;
  }
  const std::string& trigger = calendar[0];
  if (!OneText(trigger, "DaysInterval", text) || text != "1" ||
      !OneText(trigger, "StartBoundary", text))
    return false;
  int hour = 0;
  int minute = 0;
  const size_t t = text.find('T');
  if (t == std::string::npos || std::sscanf(text.c_str() + t + 1, "%d:%d", &hour, &minute) != 2 ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return false;
  std::string interval;
  if (!OneText(trigger, "Interval", interval)) {
    schedule = Schedule{ScheduleKind::Daily, hour, minute};
    return true;
  }
  // A repetition that starts at any time other than midnight, or lasts 24 hours or more, is not
  // one TaskXml writes.
  const int32_t hours = WholeHours(interval);
  if (hours < 1 || hours > 23 || hour != 0 || minute != 0)
    return false;
  schedule = Schedule{ScheduleKind::EveryHours, 0, 0, hours};
  return true;
}

// catchesUp and runsLoggedOut match the StartWhenAvailable setting and the interactive-token logon
// that TaskXml writes.
SchedulerFacts TaskScheduler::Facts() {
  SchedulerFacts facts;
  facts.catchesUp = true;
  facts.atLogon = true;
  facts.runsLoggedOut = false;
  // Short lines: the dialog shows each on one line of its own. The task is in the folder or,
  // where that was refused, in the root as "Sicharo – …": both begin with the name.
  facts.how = "Eine Aufgabe der Windows-Aufgabenplanung startet die Läufe.";
  facts.advice = "Zu finden unter „Sicharo“ in der Aufgabenplanungsbibliothek.";
  return facts;
}

TaskCall TaskScheduler::Find(const std::string& folder, const std::string& name,
                             const std::string& jobFilePath, std::string& xml, std::string& why) {
  // Every result other than Done and Missing becomes Failed, so Refused from Find means only a
  // task that runs another job file.
  const TaskCall call = service_.ReadTask(folder, name, xml, why);
  if (call != TaskCall::Done)
    return call == TaskCall::Missing ? TaskCall::Missing : TaskCall::Failed;
  // A task whose name fits but which runs another job file (its path differs only where a task
  // name holds "_") is not this job file's.
  std::string arguments;
  // Compares the unescaped Arguments with the string TaskXml would write for this job file. A task
  // without an Arguments element counts as foreign too.
  if (!OneText(xml, "Arguments", arguments) ||
      !EqualsIgnoringAsciiCase(arguments, TaskArguments(jobFilePath))) {
    why = "Die Aufgabe „" + name +
          "“ gehört nicht zu dieser Auftragsdatei; Sicharo lässt sie "
          "unverändert.";
    return TaskCall::Refused;
  }
  return TaskCall::Done;
}

bool TaskScheduler::Read(const std::string& jobFilePath, Schedule& schedule, std::string& why) {
  // Reset first, so a job file with no task in either place reads as the default Schedule and
  // returns true.
  schedule = Schedule{};
  std::string xml;
  // The folder is tried before the root name, the same order in which Apply places the task.
  TaskCall call = Find(kTaskFolder, TaskNameFor(jobFilePath), jobFilePath, xml, why);
  if (call == TaskCall::Missing)
    call = Find("", RootTaskNameFor(jobFilePath), jobFilePath, xml, why);
  if (call == TaskCall::Missing)
    return true;
  if (call != TaskCall::Done)
    return false;
  return ScheduleFromTaskXml(xml, schedule, why);
}

// Deletes the task only when Find confirms it runs this job file. A task that is absent, before or
// during the delete, counts as removed.
bool TaskScheduler::Remove(const std::string& folder, const std::string& name,
                           const std::string& jobFilePath, std::string& why) {
  std::string xml;
  const TaskCall found = Find(folder, name, jobFilePath, xml, why);
  if (found == TaskCall::Missing)
    return true;
  if (found != TaskCall::Done)
    return false;
  const TaskCall call = service_.DeleteTask(folder, name, why);
  return call == TaskCall::Done || call == TaskCall::Missing;
}

bool TaskScheduler::Apply(const std::string& programPath, const std::string& jobFilePath,
                          const Schedule& schedule, std::string& why) {
  const std::string name = TaskNameFor(jobFilePath);
  const std::string rootName = RootTaskNameFor(jobFilePath);
  // Removing the schedule removes the task from both places. && stops at the first failure, and
  // why keeps that failure's text.
  if (schedule.kind == ScheduleKind::None)
    return Remove(kTaskFolder, name, jobFilePath, why) && Remove("", rootName, jobFilePath, why);

  // The Task Scheduler puts in the value of an environment variable for "%name%" in a command or
  // its arguments, with no way to write "%" itself.
  for (const std::string* path : {&programPath, &jobFilePath}) {
    if (path->find('"') != std::string::npos) {
      why = "Der Pfad " + *path +
            " enthält ein Anführungszeichen, das die Aufgabe nicht "
            "weitergeben kann.";
      return false;
    }
    // A single '%' cannot form a %name% pair, so only two or more are refused.
    if (std::count(path->begin(), path->end(), '%') >= 2) {
      why = "Der Pfad " + *path +
            " enthält „%“, das die Aufgabenplanung als Umgebungsvariable "
            "liest; bitte einen Pfad ohne „%“ wählen.";
      return false;
    }
  }
  // When CurrentUser fails, its empty result still goes into the XML as an empty UserId.
  const std::string xml = TaskXml(programPath, jobFilePath, service_.CurrentUser(), schedule);
  std::string existing;
  // The folder first; the root folder where a new folder, or a task in it, is refused.
  TaskCall call = service_.MakeFolder(kTaskFolder, why);
  // Registering in the folder removes any root copy left from an earlier fallback, so only one
  // task remains.
  if (call == TaskCall::Done) {
    call = Find(kTaskFolder, name, jobFilePath, existing, why);
    if (call == TaskCall::Done || call == TaskCall::Missing)
      call = service_.RegisterTask(kTaskFolder, name, xml, why);
    if (call == TaskCall::Done)
      return Remove("", rootName, jobFilePath, why);
  }
  // Only a refusal with nothing read falls back to the root. existing stays empty when MakeFolder,
  // or RegisterTask for a new task, was refused. It holds XML when Find met another job file's
  // task, or when replacing a found task was refused.
  if (call != TaskCall::Refused || !existing.empty())
    return false;
  // Here too, a root task that runs another job file is left untouched, and Apply returns false.
  call = Find("", rootName, jobFilePath, existing, why);
  if (call == TaskCall::Done || call == TaskCall::Missing)
    call = service_.RegisterTask("", rootName, xml, why);
  return call == TaskCall::Done;
}

}  // namespace platform
