/*
 * Parses the Exclude text into patterns, prepares one matcher per level for the case rule in
 * force, and tests entries against them. Read splits on "|", checks each pattern and ends with
 * Prepare; IgnoreCase prepares again, so the two can come in either order. Excludes folds the name
 * once, tests unanchored patterns by name alone, and splits the parent path into levels only for
 * an anchored pattern that passes the depth and last-name checks. Folding keeps byte lengths, so
 * folded and plain text line up.
 */
#include "engine/exclusion_rules.h"

#include <algorithm>

#include "platform/path.h"

namespace {

constexpr std::string_view kBlanks = " \t";

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The byte after the UTF-8 character that starts at `at`.
size_t NextCharacter(std::string_view text, size_t at) {
  ++at;
  // Skips UTF-8 continuation bytes (10xxxxxx), so "?" and a star's retry step over a whole
  // character, not one byte.
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
    ++at;
  return at;
}

// `text` with its ASCII and Latin-1 capitals (U+00C0 to U+00DE but the sign U+00D7) made small;
// every other byte stays. The length does not change.
void FoldCase(std::string_view text, std::string& out) {
  out.assign(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97)
        out[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
}

// "*" and "?" within one name; every other character stands for itself.
bool Glob(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t starP = std::string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    // A star records where it stood in pattern and name; on a later mismatch the star takes one
    // more character of the name and matching resumes just after it.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n = NextCharacter(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP;
      starN = NextCharacter(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace

bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
  // Folding keeps the length, so names of different sizes are never equal and the plain comparison
  // already says so.
  if (!ignoreCase || a.size() != b.size())
    return a == b;
  std::string foldedA;
  std::string foldedB;
  FoldCase(a, foldedA);
  FoldCase(b, foldedB);
  return foldedA == foldedB;
}

bool ExclusionRules::Read(std::string_view text, std::string& problem) {
  patterns_.clear();
  problem.clear();
  if (Trimmed(text).empty())
    return true;
  size_t number = 0;
  // The bound includes text.size(), so a text ending in "|" yields one last empty piece, and
  // "a||b" stops at piece 2 as empty.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('|', start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view written = Trimmed(text.substr(start, end - start));
    start = end + 1;
    ++number;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "text" + string&&.
    std::string quoted = "'";
    quoted += written;
    quoted += "': ";
    if (written.empty()) {
      problem = "Muster ";
      problem += std::to_string(number);
      problem += " ist leer.";
      break;
    }
    Pattern pattern;
    std::string_view body = written;
    // The trailing separator is taken first, so "/" alone becomes directories-only with an empty
    // body and is refused as naming nothing.
    if (IsSeparator(body.back())) {
      pattern.directoriesOnly = true;
      body.remove_suffix(1);
    }
    if (!body.empty() && IsSeparator(body.front())) {
      pattern.anchored = true;
      body.remove_prefix(1);
    }
    if (body.empty()) {
      problem = quoted + "nennt keinen Namen.";
      break;
    }
    for (size_t from = 0; from <= body.size();) {
      size_t to = from;
      while (to < body.size() && !IsSeparator(body[to]))
        ++to;
      pattern.levels.emplace_back(body.substr(from, to - from));
      from = to + 1;
    }
    // Any inner separator anchors the pattern, so "Projekte/alt" is anchored even without a
    // leading one.
    if (pattern.levels.size() > 1)
      pattern.anchored = true;
    for (const std::string& level : pattern.levels) {
      if (level.empty())
        problem = quoted + "enthält eine leere Ebene (zwei Trennzeichen hintereinander).";
      else if (level == "." || level == "..")
        problem = quoted + "'.' und '..' sind keine Namen.";
      else if (level == "**")
        pattern.anyDepth = true;
      else if (level.find("**") != std::string::npos)
        problem = quoted + "'**' steht nur für ganze Ebenen, nicht innerhalb eines Namens.";
      else
        ++pattern.fixedLevels;
      if (!problem.empty())
        break;
    }
    // A pattern made only of "**" levels would match every entry.
    if (problem.empty() && pattern.fixedLevels == 0)
      problem = quoted + "schließt alles aus.";
    if (!problem.empty())
      break;
    patterns_.push_back(std::move(pattern));
  }
  if (problem.empty()) {
    Prepare();
    return true;
  }
  // A single bad pattern discards the ones read before it as well.
  patterns_.clear();
  return false;
}

void ExclusionRules::IgnoreCase(bool ignore) {
  ignoreCase_ = ignore;
  Prepare();
}

void ExclusionRules::Prepare() {
  for (Pattern& pattern : patterns_) {
    pattern.matchers.clear();
    for (const std::string& level : pattern.levels) {
      NameMatcher matcher;
      if (ignoreCase_)
        FoldCase(level, matcher.text);
      else
        matcher.text = level;
      const std::string& text = matcher.text;
      const size_t stars = static_cast<size_t>(std::count(text.begin(), text.end(), '*'));
      const bool questions = text.find('?') != std::string::npos;
      // Only a level with no "?" and one star at an end avoids the glob: "*.tmp" becomes Suffix
      // ".tmp", "~$*" Prefix "~$", "a*b" stays Glob; a lone "*" becomes Suffix with empty text and
      // matches every name.
      if (!questions && stars == 0) {
        matcher.kind = NameMatcher::Kind::Literal;
      } else if (!questions && stars == 1 && text.front() == '*') {
        matcher.kind = NameMatcher::Kind::Suffix;
        matcher.text.erase(0, 1);
      } else if (!questions && stars == 1 && text.back() == '*') {
        matcher.kind = NameMatcher::Kind::Prefix;
        matcher.text.pop_back();
      }
      pattern.matchers.push_back(std::move(matcher));
    }
  }
}

bool ExclusionRules::NameMatcher::Matches(std::string_view name) const {
  switch (kind) {
    case Kind::Literal:
      return name == text;
    case Kind::Suffix:
      return name.ends_with(text);
    case Kind::Prefix:
      return name.starts_with(text);
    case Kind::Glob:
      return Glob(text, name);
  }
  return false;
}

namespace {

// Whether the levels of a pattern from `p` on match the path's levels from `l` on.
template <typename MatchLevel>
bool MatchFrom(const std::vector<std::string>& pattern, size_t p,
               const std::vector<std::string_view>& levels, size_t l,
               const MatchLevel& matchLevel) {
  if (p == pattern.size())
    return l == levels.size();
  // "**" tries every split point, zero levels first: ["**","x"] against a, b, x fails at k=0 and
  // k=1 and matches at k=2.
  if (pattern[p] == "**") {
    for (size_t k = l; k <= levels.size(); ++k) {
      if (MatchFrom(pattern, p + 1, levels, k, matchLevel))
        return true;
    }
    return false;
  }
  return l < levels.size() && matchLevel(p, levels[l]) &&
         MatchFrom(pattern, p + 1, levels, l + 1, matchLevel);
}

}  // namespace

bool ExclusionRules::MatchesLevels(const Pattern& pattern,
                                   const std::vector<std::string_view>& levels) const {
  if (pattern.anyDepth ? levels.size() < pattern.fixedLevels : levels.size() != pattern.fixedLevels)
    return false;
  // Matchers are indexed like levels, "**" included, so p picks the matching one.
  return MatchFrom(pattern.levels, 0, levels, 0, [&pattern](size_t p, std::string_view n) {
    return pattern.matchers[p].Matches(n);
  });
}

bool ExclusionRules::Excludes(std::string_view parentPath, std::string_view entryName,
                              bool isDirectory) const {
  // Folded once for every pattern, when case is ignored.
  std::string foldedName;
  std::string foldedParent;
  std::string_view name = entryName;
  if (ignoreCase_) {
    FoldCase(entryName, foldedName);
    name = foldedName;
  }
  std::vector<std::string_view> levels;
  size_t depth = 0;  // the entry's levels below the base; 0 until an anchored pattern asks
  for (const Pattern& pattern : patterns_) {
    if (pattern.directoriesOnly && !isDirectory)
      continue;
    if (!pattern.anchored) {
      if (pattern.matchers.front().Matches(name))
        return true;
      continue;
    }
    // Cheap refusals first: the depth, and the last level against the name.
    if (depth == 0)
      depth = 1 + static_cast<size_t>(
                      std::count(parentPath.begin(), parentPath.end(), platform::kPathSeparator));
    if (pattern.anyDepth ? depth < pattern.fixedLevels : depth != pattern.fixedLevels)
      continue;
    // A final "**" has no matcher to test the name with, so only the full walk decides.
    if (pattern.levels.back() != "**" && !pattern.matchers.back().Matches(name))
      continue;
    // The levels are built once per call, from the folded parent when case is ignored, and the
    // name closes them.
    if (levels.empty()) {
      std::string_view parent = parentPath;
      if (ignoreCase_) {
        FoldCase(parentPath, foldedParent);
        parent = foldedParent;
      }
      for (size_t from = 0; from < parent.size();) {
        const size_t to = parent.find(platform::kPathSeparator, from);
        if (to == std::string_view::npos)
          break;
        levels.push_back(parent.substr(from, to - from));
        from = to + 1;
      }
      levels.push_back(name);
    }
    if (MatchesLevels(pattern, levels))
      return true;
  }
  return false;
}
