/*
 * Checks the values a job keeps in its job file: path keys against what would not come back
 * unchanged after a write and a read, and numeric text against a strict whole-number form.
 * CheckPathValue finds the first problem of one value; FirstBadPathKey applies it to the three
 * path keys in a fixed order, and AllPathsStorable applies it to every job of a list, together
 * with its texts Versions and Exclude. DescribePathProblem and DescribeUnreadNumber turn a problem
 * into the German sentence shown to the user.
 */
#include "jobs/job_values.h"

#include <limits>
#include <utility>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// The checks run in this order, so a value with both a NUL and a line break reports NulCharacter;
// an empty value passes every check.
PathValueProblem CheckPathValue(std::string_view value, bool blanksMatter) {
  if (value.find('\0') != std::string_view::npos)
    return PathValueProblem::NulCharacter;
  if (value.find_first_of("\r\n") != std::string_view::npos)
    return PathValueProblem::LineBreak;
  if (blanksMatter && !value.empty() && (IsBlank(value.front()) || IsBlank(value.back())))
    return PathValueProblem::OuterBlanks;
  return PathValueProblem::None;
}

const char* DescribePathProblem(PathValueProblem problem) {
  switch (problem) {
    case PathValueProblem::None:
      break;
    case PathValueProblem::NulCharacter:
      return "enthält ein Nullzeichen.";
    case PathValueProblem::LineBreak:
      return "enthält einen Zeilenumbruch.";
    case PathValueProblem::OuterBlanks:
      return "beginnt oder endet mit einem Leerzeichen.";
  }
  // Reached for None, and for any value outside the listed cases: an empty text.
  return "";
}

// `problem` is overwritten for each key, so when every key passes it ends as None.
const char* FirstBadPathKey(const Job& job, PathValueProblem& problem, bool blanksMatter) {
  for (auto [key, value] : {std::pair<const char*, const std::string*>{"Source", &job.Source},
                            {"Destination", &job.Destination},
                            {"Report", &job.Report}}) {
    problem = CheckPathValue(*value, blanksMatter);
    if (problem != PathValueProblem::None)
      return key;
  }
  return nullptr;
}

bool AllPathsStorable(const JobList& jobs) {
  PathValueProblem problem = PathValueProblem::None;
  for (const Job& job : jobs) {
    if (FirstBadPathKey(job, problem) != nullptr)
      return false;
    // The texts of the options come back trimmed as well: the versions folder is a path, and
    // the patterns are trimmed when they are read.
    for (const std::string* text : {&job.Versions, &job.Exclude}) {
      if (CheckPathValue(*text) != PathValueProblem::None)
        return false;
    }
  }
  return true;
}

// Example: " -2147483648 " is trimmed, its sign taken, and its ten digits give 2147483648, which
// then fits once negated; "+2147483648" fails at the final check. On false, `number` is left as it
// was.
bool ReadWholeNumber(std::string_view text, int32_t& number) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty())
    return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
    // One above the largest int32 is let through so that the lowest int32 can be read; the bound
    // also stops a long run of digits from overflowing the int64.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
      return false;
  }
  if (negative)
    value = -value;
  if (value > std::numeric_limits<int32_t>::max())
    return false;
  number = static_cast<int32_t>(value);
  return true;
}

std::string DescribeUnreadNumber(const UnreadValue& unread) {
  return "Ungültiger Wert für '" + unread.key + "': '" + unread.value +
         "' ist keine ganze Zahl. Es gilt " + std::to_string(unread.usedInstead) + ".";
}
