// Jobs run on the in-memory file system with the rules of other hosts' file systems: names that
// are equal without regard to case, dates kept in 2-second or 100 ns steps. Each case mirrors a
// source into a destination, checks the destination's files, and runs the job once more, which
// must find nothing to do.
#include "engine_fixture.h"
#include "platform/ascii.h"
#include "support/memory_file_system.h"

namespace engine_test {
namespace {

using testing_support::HostRules;

struct Dated {
  std::string name;
  std::string content;
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
};

struct HostRuleCase {
  const char* what;
  HostRules rules;
  bool coarseDestination;  // the destination's volume is of the FAT family
  std::vector<Dated> source, destination;
  // "name=content" of the destination after the run (names in lower case where case is not
  // told apart, as either spelling will do).
  std::vector<std::string> expected;
  const char* disabled = nullptr;  // why the case is not run yet
};

std::ostream& operator<<(std::ostream& out, const HostRuleCase& row) {
  return out << row.what;
}

constexpr int64_t kT = 1'500'000'000;  // an even second

const HostRuleCase kCases[] = {
    {"a source name against another spelling in the destination, names ignoring case",
     testing_support::kNtfsRules,
     false,
     {{"a.txt", "neu", kT, 0}},
     {{"A.TXT", "alt", kT - 100, 0}},
     {"a.txt=neu"}},
    {"the same two names where case counts: the other spelling is deleted",
     testing_support::kLinuxRules,
     false,
     {{"a.txt", "neu", kT, 0}},
     {{"A.TXT", "alt", kT - 100, 0}},
     {"a.txt=neu"}},
    {"a folder against another spelling in the destination, names ignoring case",
     testing_support::kNtfsRules,
     false,
     {{"Ordner/f", "gleich", kT, 0}},
     {{"ORDNER/f", "gleich", kT, 0}},
     {"ordner=?"}},
    {"two source names that a destination ignoring case takes for one",
     testing_support::kNtfsRules,
     false,
     {{"a.txt", "eins", kT, 0}, {"A.TXT", "zwei", kT, 0}},
     {},
     {"a.txt=eins"},
     "engine fault: the second name's copy silently replaces the first's, again on every run"},
    {"a FAT date a second off the source's is the same date",
     testing_support::kFatRules,
     true,
     {{"f", "same", kT + 1, 700'000'000}},
     {{"f", "same", kT, 0}},
     {"f=same"}},
    {"a FAT date three seconds off is a change",
     testing_support::kFatRules,
     true,
     {{"f", "neu", kT + 3, 0}},
     {{"f", "alt", kT, 0}},
     {"f=neu"}},
    {"a copy on a 100 ns destination is up to date after the run",
     testing_support::kNtfsRules,
     false,
     {{"f", "x", kT, 123'456'789}},
     {},
     {"f=x"}},
    {"a date kept to 100 ns below the source's is the same date",
     testing_support::kNtfsRules,
     false,
     {{"f", "same", kT, 123'456'789}},
     {{"f", "same", kT, 123'456'700}},
     {"f=same"}},
};

class HostRulesTest : public EngineTest, public ::testing::WithParamInterface<HostRuleCase> {
 protected:
  HostRulesTest() : EngineTest(Backing::Memory) {}

  void SetUp() override {
    EngineTest::SetUp();
    // The source and the report on a Linux volume, the destination on one of the case's rules.
    RemoveAll(destination);
    ASSERT_TRUE(memory->MakeVolume(destination, GetParam().rules));
    if (GetParam().coarseDestination)
      timeRule = platform::TimeRule::Coarse;
  }

  void Put(const std::string& directory, const Dated& file) {
    const std::string path = directory + file.name;
    WriteFile(path, file.content);
    SetModifiedTime(path, file.seconds, file.nanoseconds);
  }

  std::vector<std::string> Destination() {
    std::vector<std::string> files;
    for (const std::string& name : NamesIn(job.Destination))
      files.push_back((GetParam().rules.namesIgnoreCase ? platform::LowerAscii(name) : name) + "=" +
                      testing_support::ReadWhole(*memory, job.Destination + name).value_or("?"));
    return files;
  }

  std::vector<std::string> Entries() { return ReportEntries(job.Report); }
};

TEST_P(HostRulesTest, AJobMirrorsOnceAndThenFindsNothingToDo) {
  const HostRuleCase& row = GetParam();
  if (row.disabled != nullptr)
    GTEST_SKIP() << row.disabled;
  for (const Dated& file : row.source)
    Put(job.Source, file);
  for (const Dated& file : row.destination)
    Put(job.Destination, file);
  unattended = true;
  RunJob();
  EXPECT_EQ(Destination(), row.expected);
  for (const std::string& entry : Entries())
    EXPECT_TRUE(entry.find("ERROR") == std::string::npos && !entry.starts_with("CANCEL")) << entry;

  testRunState.store(Running);  // an unattended run ends in Quit
  RunJob();
  EXPECT_EQ(Destination(), row.expected);
  EXPECT_EQ(Entries(), std::vector<std::string>()) << "the second run changed something";
}

INSTANTIATE_TEST_SUITE_P(Rows, HostRulesTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace engine_test
