/*
 * Tests the date masks and LogFile, which gathers writes in a 4096-byte buffer and hands them to
 * the file system only when a write does not fit, on Flush and on Close. A write larger than the
 * buffer goes straight to the file once the buffered bytes have gone first. A failed write sets
 * WriteFailed, and no later successful write clears it.
 */
#include "logs/log_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/date_mask.h"
#include "support/fault_file_system.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

TEST(DateMaskTest, FormatsEveryFieldWithLeadingZeros) {
  struct Case {
    platform::LocalDateTime time;
    std::string_view mask;
    std::string expected;
  };
  // The short year shows 2013 as 13 and 2000 as 00, and the long year pads 987 to 0987. In the
  // last mask only the hour code %hh is replaced, giving 01 followed by the third h; everything
  // else, single and doubled percent signs included, is copied as it stands.
  const std::vector<Case> cases = {
      {{2013, 3, 5, 18, 7, 9}, kReportDateMask, "05.03.2013 18:07:09"},
      {{2013, 3, 5, 18, 7, 9}, kErrorLogDateMask, "13-03-05 18:07:09"},
      {{2000, 12, 31, 0, 0, 0}, kErrorLogDateMask, "00-12-31 00:00:00"},
      {{987, 1, 1, 23, 59, 59}, kReportDateMask, "01.01.0987 23:59:59"},
      {{2024, 2, 9, 1, 2, 3}, "%x %% 100% %hhh %y", "%x %% 100% 01h %y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(c.mask, c.time), c.expected) << c.mask;
  // Whatever the current time is, the masks fill to fixed lengths of 19 and 17 characters.
  EXPECT_EQ(FormatNow(kReportDateMask).size(), 19u);
  EXPECT_EQ(FormatNow(kErrorLogDateMask).size(), 17u);
}

class LogFileTest : public ::testing::Test {
 protected:
  platform::File Create() { return platform::Fs().Open(path_, platform::OpenMode::CreateTruncate); }
  size_t OnDisk() { return ReadFile(path_).size(); }
  // A test may install its own file system; nullptr restores the default so that later tests do
  // not run on it.
  void TearDown() override { platform::SetFileSystem(nullptr); }

  TempDir dir_;
  std::string path_ = dir_ / "log.txt";
};

TEST_F(LogFileTest, HandsTheBufferOverOnlyWhenAWriteDoesNotFitOrOnFlushAndClose) {
  LogFile log(platform::Fs(), Create());
  ASSERT_TRUE(log.IsOpen());
  log.Write(std::string(4000, 'a'));
  EXPECT_EQ(OnDisk(), 0u);
  log.WriteLine(std::string(94, 'b'));  // 4096 bytes: fills the buffer exactly
  EXPECT_EQ(OnDisk(), 0u);
  log.Write("c");  // does not fit: the full buffer goes first
  EXPECT_EQ(OnDisk(), 4096u);
  log.Write(std::string(5000, 'd'));  // too large for any buffer: straight to the file
  EXPECT_EQ(OnDisk(), 4096u + 1 + 5000);
  log.Write("e");
  log.Flush();
  EXPECT_EQ(OnDisk(), 4096u + 1 + 5000 + 1);
  log.WriteLine("f");
  log.Close();
  // A second Close is allowed and changes nothing.
  log.Close();
  std::string content = ReadFile(path_);
  // Offset 4000 is where the b line starts; the c that waited in the buffer comes before the d
  // block written directly, and 98 = 94 + 2 + 1 + 1.
  EXPECT_EQ(content.substr(4000, 98), std::string(94, 'b') + "\r\nc" + "d");
  EXPECT_TRUE(content.ends_with("de" + std::string("f\r\n")));
}

// Fails every write while `failing` is set, as a full disk would.
struct FailingWrites : testing_support::FaultFileSystem {
  bool failing = false;
  FailingWrites() {
    failIf = [this](const testing_support::FsCall& call) {
      return failing && call.operation == "Write";
    };
  }
};

TEST_F(LogFileTest, AFailedWriteMarksTheFileForGoodWhicheverWayTheBytesLeave) {
  struct Case {
    const char* way;
    void (*leave)(LogFile&);
  };
  // Once "lost\r\n" (6 bytes) is buffered, 4091 more would make 4097 and not fit, so the buffer is
  // handed over and that write fails; 4091 alone would still fit, unlike 5000, which bypasses the
  // buffer.
  const std::vector<Case> cases = {
      {"flush", [](LogFile& log) { log.Flush(); }},
      {"close", [](LogFile& log) { log.Close(); }},
      {"a write too large for the buffer", [](LogFile& log) { log.Write(std::string(5000, 'x')); }},
      {"a write that does not fit", [](LogFile& log) { log.Write(std::string(4091, 'y')); }},
  };
  FailingWrites fs;
  platform::SetFileSystem(&fs);
  for (const Case& c : cases) {
    fs.failing = false;
    LogFile log(platform::Fs(), Create());
    log.WriteLine("before");
    log.Flush();
    EXPECT_FALSE(log.WriteFailed()) << c.way;
    log.WriteLine("lost");
    fs.failing = true;
    c.leave(log);
    EXPECT_TRUE(log.WriteFailed()) << c.way;
    fs.failing = false;
    log.WriteLine("after");
    log.Flush();
    EXPECT_TRUE(log.WriteFailed()) << c.way << ": a later write that works does not clear it";
  }
}

}  // namespace
