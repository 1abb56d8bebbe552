// A job's exclusion rules: the patterns of its `Exclude` key, read once per job, and the test
// whether an entry of either tree is left out.
//
// Patterns are separated by "|"; blanks around each are trimmed. A pattern without a separator
// before its end matches an entry's name at any depth ("*.tmp", "Thumbs.db", "node_modules"); one
// with a separator before its end is anchored at the job's base ("/Downloads/",
// "Projekte/alt/*.iso"). A separator at its end restricts it to directories ("cache/"). Within a
// name "*" stands for any run of characters and "?" for one; a level of its own "**" stands for
// zero or more whole levels. The separator is "/" (on Windows "\" as well; elsewhere "\" is an
// ordinary character).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ExclusionRules {
 public:
  // No rules: nothing is left out.
  ExclusionRules() = default;

  // Reads `text`, the value of a job's `Exclude` key. False when a pattern is malformed;
  // `problem` then tells which and why (German, for the job's report), and the rules are empty.
  bool Read(std::string_view text, std::string& problem);

  // Letters compared regardless of their case (ASCII and Latin-1 letters), as on a file system
  // that ignores case; exact otherwise (the default).
  void IgnoreCase(bool ignore);
  bool IgnoresCase() const { return ignoreCase_; }

  bool Empty() const { return patterns_.empty(); }

  // Whether the entry `name` of the directory at `parentPath` (relative to the job's base, every
  // level ending in the host's separator; empty for the base itself) is left out. Safe to call
  // from several threads at once.
  bool Excludes(std::string_view parentPath, std::string_view name, bool isDirectory) const;

 private:
  // One level of a pattern, made ready for the case rule in force: most patterns are a name, a
  // suffix ("*.tmp") or a prefix ("~$*"), which need no glob.
  struct NameMatcher {
    enum class Kind : uint8_t { Literal, Suffix, Prefix, Glob };
    Kind kind = Kind::Glob;
    std::string text;  // the literal part, or the whole level for Glob; folded when case is ignored
    bool Matches(std::string_view name) const;
  };

  struct Pattern {
    std::vector<std::string> levels;    // of an anchored pattern; one name for an unanchored one
    std::vector<NameMatcher> matchers;  // one per level ("**" levels: unused)
    bool anchored = false;
    bool directoriesOnly = false;
    bool anyDepth = false;   // an anchored pattern with a "**" level
    size_t fixedLevels = 0;  // its levels other than "**"
  };

  // Makes every pattern's matchers ready for the case rule in force.
  void Prepare();
  // `levels` and a name are folded already when case is ignored.
  bool MatchesLevels(const Pattern& pattern, const std::vector<std::string_view>& levels) const;

  std::vector<Pattern> patterns_;
  bool ignoreCase_ = false;
};

// Whether two names are the same for rules that ignore case (ASCII and Latin-1 letters) or not.
bool SameName(std::string_view a, std::string_view b, bool ignoreCase);
