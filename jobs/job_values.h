// What a job's values may hold. A path key's value must come back from the job file as it was
// written: the reader cuts lines at CR and LF and trims blanks around a value, and the operating
// system ends a path at its first NUL. A numeric key's value is a whole number; every numeric key
// is read through ReadWholeNumber.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jobs/job.h"

// The ranges of the numeric keys: a value outside counts as the key's default.
inline constexpr int32_t kMostDeleteLimit = 100;  // 100: no limit
inline constexpr int32_t kMostVersionsDays = 100000;
inline constexpr int32_t kMostVersionsMin = 100000;

enum class PathValueProblem {
  None,
  NulCharacter,  // the path would end at it: another folder
  LineBreak,     // the rest would come back as a line of its own
  OuterBlanks,   // a space or tab at its start or end would be trimmed away: another path
};

// The first problem of `value` as a path key's value (an empty value has none). Without
// `blanksMatter`, blanks at its ends are no problem: a path held in memory means what it says.
PathValueProblem CheckPathValue(std::string_view value, bool blanksMatter = true);

// What is wrong, for a sentence that names the key first ("Ungültiger Wert für 'Source': ...").
const char* DescribePathProblem(PathValueProblem problem);

// The first of the job's path keys ("Source", "Destination", "Report") whose value has a problem,
// with that problem; nullptr when all are fine.
const char* FirstBadPathKey(const Job& job, PathValueProblem& problem, bool blanksMatter = true);

// Whether every path key of every job of `jobs`, and its texts "Versions" and "Exclude", have no
// problem.
bool AllPathsStorable(const JobList& jobs);

// `text` read as a whole number: an optional sign and decimal digits, nothing else; blanks around
// it are allowed. False for anything else (empty, "abc", "80abc") or a number beyond 32 bits.
bool ReadWholeNumber(std::string_view text, int32_t& number);

// The entry text for a numeric key whose value is not a whole number and counts as
// `usedInstead`: "Ungültiger Wert für 'DeleteLimit': 'abc' ist keine ganze Zahl. Es gilt 50."
std::string DescribeUnreadNumber(const UnreadValue& unread);
