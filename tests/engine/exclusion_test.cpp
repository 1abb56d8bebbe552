// Entries left out by a job's rules and by markers: the patterns themselves, and what a run does
// with what they leave out on both sides.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/exclusion_rules.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

// `path` with the host's separator in place of "/".
std::string Host(std::string path) {
  std::replace(path.begin(), path.end(), '/', platform::kPathSeparator);
  return path;
}

struct MatchCase {
  const char* patterns;
  const char* path;   // relative to the base, "/" between names; a directory's ends in "/"
  bool exact;         // left out when letters are compared exactly
  bool ignoringCase;  // left out when their case does not count
};

const MatchCase kMatchCases[] = {
    // A name at any depth, files and directories alike.
    {"*.tmp", "a.tmp", true, true},
    {"*.tmp", "deep/er/a.tmp", true, true},
    {"*.tmp", "a.tmp.txt", false, false},
    {"*.tmp", "x.tmp/", true, true},
    {"Thumbs.db", "Bilder/Thumbs.db", true, true},
    {"Thumbs.db", "Bilder/thumbs.DB", false, true},
    {"node_modules", "web/node_modules/", true, true},
    {"?.log", "a.log", true, true},
    {"?.log", "ab.log", false, false},
    {"?.log", "\xC3\xA4.log", true, true},  // one character of two bytes
    {"*ÄRGER*", "großer ärger.txt", false, true},
    {"a*b*c", "axxbyyc", true, true},
    {"a*b*c", "axxbyy", false, false},
    // A separator at the end: directories only.
    {"cache/", "x/cache/", true, true},
    {"cache/", "x/cache", false, false},
    {"Cache/", "cache/", false, true},
    // A separator before the end anchors at the base.
    {"/Downloads/", "Downloads/", true, true},
    {"/Downloads/", "home/Downloads/", false, false},
    {"/Downloads/", "Downloads", false, false},
    {"/Downloads", "Downloads", true, true},
    {"Projekte/alt/*.iso", "Projekte/alt/x.iso", true, true},
    {"Projekte/alt/*.iso", "Projekte/alt/sub/x.iso", false, false},
    {"Projekte/alt/*.iso", "a/Projekte/alt/x.iso", false, false},
    {"Projekte/alt/*.iso", "projekte/ALT/x.ISO", false, true},
    // "**": zero or more whole levels.
    {"**/build/", "build/", true, true},
    {"**/build/", "a/b/build/", true, true},
    {"src/**/gen", "src/gen", true, true},
    {"src/**/gen", "src/a/b/gen", true, true},
    {"src/**/gen", "other/a/gen", false, false},
    {"/a/**", "a/", true, true},
    {"/a/**", "b/", false, false},
    // Blanks around a pattern are trimmed; several patterns.
    {"  *.bak |\t*.tmp  ", "x.tmp", true, true},
    {"  *.bak |\t*.tmp  ", "x.bak", true, true},
    {"*.bak|*.tmp", "x.txt", false, false},
    // Empty rules leave nothing out.
    {"", "a.tmp", false, false},
    {"   ", "a.tmp", false, false},
#ifdef _WIN32
    {"Projekte\\alt\\*.iso", "Projekte/alt/x.iso", true, true},
    {"cache\\", "cache/", true, true},
#else
    // "\" is an ordinary character.
    {"a\\b", "a\\b", true, true},
    {"a\\b", "a/b", false, false},
#endif
};

TEST(ExclusionRulesTest, PatternsMatchByDepthAnchorKindAndCase) {
  for (const MatchCase& row : kMatchCases) {
    std::string path = row.path;
    const bool isDirectory = path.back() == '/';
    if (isDirectory)
      path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : Host(path.substr(0, slash + 1));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    ExclusionRules rules;
    std::string problem;
    ASSERT_TRUE(rules.Read(row.patterns, problem)) << row.patterns << ": " << problem;
    EXPECT_EQ(rules.Excludes(parent, name, isDirectory), row.exact)
        << "'" << row.patterns << "' on " << row.path << ", exact";
    rules.IgnoreCase(true);
    EXPECT_EQ(rules.Excludes(parent, name, isDirectory), row.ignoringCase)
        << "'" << row.patterns << "' on " << row.path << ", ignoring case";
  }
}

TEST(ExclusionRulesTest, MalformedPatternsAreRefusedWithTheirReason) {
  const struct {
    const char* patterns;
    const char* problem;
  } cases[] = {
      {"*.tmp||*.bak", "Muster 2 ist leer."},
      {"*.tmp|", "Muster 2 ist leer."},
      {"| *.tmp", "Muster 1 ist leer."},
      {"a**b", "'a**b': '**' steht nur für ganze Ebenen, nicht innerhalb eines Namens."},
      {"src/**.c", "'src/**.c': '**' steht nur"},
      {"a//b", "'a//b': enthält eine leere Ebene"},
      {"/", "'/': nennt keinen Namen."},
      {"../x", "'../x': '.' und '..' sind keine Namen."},
      {"**", "'**': schließt alles aus."},
      {"/**/", "'/**/': schließt alles aus."},
  };
  for (const auto& row : cases) {
    ExclusionRules rules;
    std::string problem;
    EXPECT_FALSE(rules.Read(row.patterns, problem)) << row.patterns;
    EXPECT_TRUE(problem.starts_with(row.problem)) << row.patterns << ": " << problem;
    EXPECT_TRUE(rules.Empty()) << row.patterns;
  }
}

class ExclusionTest : public EngineTest {
 protected:
  ExclusionTest() : EngineTest(Backing::Memory) {}

  // The footer's line of the job's report that tells what was left out; empty when none.
  std::string LeftOutLine() {
    for (const std::string& line : ReportLines(report)) {
      if (line.starts_with("  Ausgelassen: "))
        return line;
    }
    return "";
  }
};

// Left out in the source: not copied. Left out in the destination: neither deleted nor replaced,
// and not counted for the deletion limit; what the rules do not name is mirrored as before.
TEST_F(ExclusionTest, LeftOutEntriesAreNeitherCopiedNorDeletedNorReplaced) {
  WriteFile(Src("keep.txt"), "new");
  WriteFile(Src("a.tmp"), "tmp");
  WriteFile(Src("cache/x.txt"), "x");
  WriteFile(Src("Downloads/big.iso"), "iso");
  WriteFile(Src("docs/Downloads/note.txt"), "note");
  WriteFile(Src("changed.tmp"), "source's");
  WriteFile(Dst("changed.tmp"), "destination's own");
  WriteFile(Dst("old.tmp"), "old");
  WriteFile(Dst("gone.txt"), "gone");
  // Ten deletions would otherwise need the user's word: excluded entries count for nothing.
  for (int i = 0; i < 12; ++i)
    WriteFile(Dst("cache/c" + std::to_string(i)), "c");
  WriteFile(Dst("Downloads/mine.iso"), "mine");
  job.Exclude = "*.tmp | cache/ | /Downloads/";
  job.DeleteLimit = 50;
  unattended = true;

  RunJob();

  EXPECT_EQ(EntriesBelow(destination), (std::vector<std::string>{"Downloads/",
                                                                 "Downloads/mine.iso",
                                                                 "cache/",
                                                                 "cache/c0",
                                                                 "cache/c1",
                                                                 "cache/c10",
                                                                 "cache/c11",
                                                                 "cache/c2",
                                                                 "cache/c3",
                                                                 "cache/c4",
                                                                 "cache/c5",
                                                                 "cache/c6",
                                                                 "cache/c7",
                                                                 "cache/c8",
                                                                 "cache/c9",
                                                                 "changed.tmp",
                                                                 "docs/",
                                                                 "docs/Downloads/",
                                                                 "docs/Downloads/note.txt",
                                                                 "keep.txt",
                                                                 "old.tmp"}));
  EXPECT_EQ(ReadFile(Dst("changed.tmp")), "destination's own");
  EXPECT_EQ(
      Sorted(ReportEntries(report)),
      (std::vector<std::string>{"DELETE FILE gone.txt", "NEW DIR docs/", "NEW DIR docs/Downloads/",
                                "NEW FILE docs/Downloads/note.txt", "NEW FILE keep.txt"}));
  EXPECT_EQ(LeftOutLine(), "  Ausgelassen: 4 in der Quelle, 4 im Ziel");
  EXPECT_EQ(TheRunSummary.TroubleEntries(), 0);

  // A job without rules has no such line.
  job.Exclude = "";
  job.Append = 1;
  RunJob();
  EXPECT_EQ(LeftOutLine(), "");
}

// A directory gone from the source that holds a left-out entry is emptied of everything else and
// kept, without an entry; one that holds none is deleted as before. Also when the scan did not
// read it (a job that is not recursive).
TEST_F(ExclusionTest, ADirectoryGoneFromTheSourceKeepsItsLeftOutEntries) {
  for (int32_t recursive : {1, 0}) {
    SCOPED_TRACE(recursive);
    ResetState();
    RemoveAll(destination);
    MakeDirectories(destination);
    WriteFile(Dst("old/a.txt"), "a");
    WriteFile(Dst("old/keep.tmp"), "keep");
    WriteFile(Dst("old/sub/b.txt"), "b");
    WriteFile(Dst("old/sub/deeper/c.tmp"), "c");
    WriteFile(Dst("old/sub/plain/d.txt"), "d");
    WriteFile(Dst("gone/e.txt"), "e");
    WriteFile(Src("stays.txt"), "s");
    job.Exclude = "*.tmp";
    job.Recursive = recursive;
    RunJob();

    EXPECT_EQ(EntriesBelow(destination),
              (std::vector<std::string>{"old/", "old/keep.tmp", "old/sub/", "old/sub/deeper/",
                                        "old/sub/deeper/c.tmp", "stays.txt"}));
    const std::vector<std::string> entries = ReportEntries(report);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "DELETE DIR gone/"), entries.end());
    for (const std::string& entry : entries) {
      EXPECT_FALSE(entry.starts_with("DELETE DIR old/") && entry != "DELETE DIR old/sub/plain/")
          << entry;
      EXPECT_FALSE(entry.find("ERROR") != std::string::npos) << entry;
    }
  }
}

// A left-out directory is not read at all, on either side: no listing, no open, nothing below it.
TEST_F(ExclusionTest, ALeftOutDirectoryIsNotRead) {
  WriteFile(Src("build/obj/a.o"), "a");
  WriteFile(Src("build/b.o"), "b");
  WriteFile(Src("main.c"), "m");
  WriteFile(Dst("build/old.o"), "old");
  job.Exclude = "/build/";
  FaultFileSystem hooked(Files());
  hooked.recordCalls = true;
  ScopedFileSystem installed(hooked);

  RunJob();

  for (const std::string& call : hooked.Calls()) {
    EXPECT_EQ(call.find(Host("/build/")), std::string::npos) << call;
    EXPECT_FALSE(call.ends_with(Host("/build"))) << call;
  }
  EXPECT_EQ(ReportEntries(report), (std::vector<std::string>{"NEW FILE main.c"}));
  EXPECT_EQ(ReadFile(Dst("build/old.o")), "old");
}

// Letter case: one rule for both trees, regardless of case when either side's file system ignores
// it.
TEST_F(ExclusionTest, CaseCountsUnlessASideIgnoresIt) {
  RemoveAll(destination);
  ASSERT_TRUE(memory->MakeVolume(destination, testing_support::kFatRules));
  WriteFile(Src("Photo.JPG"), "p");
  WriteFile(Src("note.txt"), "n");
  job.Exclude = "*.jpg";
  unattended = true;
  RunJob();
  EXPECT_EQ(NamesIn(destination), (std::vector<std::string>{"note.txt"}));

  // Both sides exact (on Windows no side is).
  RemoveAll(destination);
  MakeDirectories(destination);
  ResetState();
  RunJob();
#ifdef _WIN32
  EXPECT_EQ(NamesIn(destination), (std::vector<std::string>{"note.txt"}));
#else
  EXPECT_EQ(NamesIn(destination), (std::vector<std::string>{"Photo.JPG", "note.txt"}));
#endif
}

// A pattern that cannot be meant as written stops the job before anything is read or changed.
TEST_F(ExclusionTest, AMalformedPatternCancelsTheJobWithItsEntry) {
  WriteFile(Src("new.txt"), "n");
  WriteFile(Dst("gone.txt"), "g");
  job.Exclude = "*.tmp||cache/";
  unattended = true;
  CapturedEcho echo;

  RunJob();

  EXPECT_EQ(ReportEntries(report),
            (std::vector<std::string>{"CANCEL Ungültiger Wert für 'Exclude': Muster 2 ist leer."}));
  EXPECT_EQ(NamesIn(destination), (std::vector<std::string>{"gone.txt"}));
  EXPECT_EQ(TheRunSummary.Cancels.load(), 1);
}

// Marked directories: left out with their markers' signature, their destination counterparts kept
// whole; a marker listed after a subdirectory still keeps that subdirectory unread.
TEST_F(ExclusionTest, MarkedDirectoriesAreLeftOutAndTheirCounterpartsKept) {
  WriteFile(Src("cache/CACHEDIR.TAG"), "Signature: 8a477f597d28d172789f06886806bc55\n# a cache\n");
  WriteFile(Src("cache/Alpha/deep.bin"), "d");  // listed before the tag
  WriteFile(Src("cache/data.bin"), "d");
  WriteFile(Src("private/.nobackup"), "");
  WriteFile(Src("private/secret.txt"), "s");
  WriteFile(Src("fake/CACHEDIR.TAG"), "Signature: not the one\n");
  WriteFile(Src("fake/kept.txt"), "k");
  WriteFile(Src("plain.txt"), "p");
  WriteFile(Dst("cache/old.bin"), "o");
  WriteFile(Dst("private/mine.txt"), "m");
  job.SkipMarked = 1;
  FaultFileSystem hooked(Files());
  hooked.recordCalls = true;
  ScopedFileSystem installed(hooked);

  RunJob();

  for (const std::string& call : hooked.Calls()) {
    EXPECT_EQ(call.find(Host("cache/Alpha")), std::string::npos) << call;
    EXPECT_EQ(call.find(Host("private/secret")), std::string::npos) << call;
  }
  EXPECT_EQ(
      EntriesBelow(destination),
      (std::vector<std::string>{"cache/", "cache/old.bin", "fake/", "fake/CACHEDIR.TAG",
                                "fake/kept.txt", "plain.txt", "private/", "private/mine.txt"}));
  EXPECT_EQ(LeftOutLine(), "  Ausgelassen: 2 in der Quelle, 2 im Ziel");

  // Without the key the markers mean nothing.
  job.SkipMarked = 0;
  ResetState();
  RunJob();
  EXPECT_TRUE(Exists(Dst("cache/Alpha/deep.bin")));
  EXPECT_TRUE(Exists(Dst("private/secret.txt")));
  EXPECT_FALSE(Exists(Dst("private/mine.txt")));
}

}  // namespace
}  // namespace engine_test
