/*
 * Checks the error log that WriteErrorLog appends to Error.log in the working directory, and the
 * line that FormatErrorLogLine lays out. The fixture moves the working directory into a fresh
 * temporary folder for each test and moves it back afterwards. The tests cover the header of a new
 * or empty file, appending after earlier lines, fixed column widths with truncation, and a log
 * that is locked or is a directory.
 */
#include "logs/error_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Written only when the file is missing or empty: three banner lines, a blank line and a rule of
// 160 '#', each ended by CR LF.
const std::string kHeader =
    "###########\r\n"
    "# Sicharo #\r\n"
    "###########\r\n"
    "\r\n" +
    std::string(160, '#') + "\r\n";

const std::string kMessage =
    "Es konnte keine neue Datenbank unter '/daten/auftraege.ini'erstellt "
    "werden.";

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // WriteErrorLog takes no path, so it writes into the working directory; pointing that at the
    // temporary folder keeps the log there, and TearDown restores the directory.
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(previousDirectory_); }

  // The line of the store's one call, with the date and time of `dateTime`.
  static std::string StoreLine(const std::string& dateTime) {
    // The date, an origin field of 20 blanks, the number 0 padded to 8, a context field of 32
    // blanks, code 2 and the message, joined by " | ".
    return dateTime + " |                      | 0        | " + std::string(32, ' ') + " | 2 | " +
           kMessage + "\r\n";
  }

  TempDir dir_;
  std::string log_ = dir_ / "Error.log";
  std::filesystem::path previousDirectory_;
};

TEST_F(ErrorLogTest, ANewOrEmptyFileGetsTheHeaderAndALaterCallOnlyItsLine) {
  for (bool existsEmpty : {false, true}) {
    std::filesystem::remove(log_);
    if (existsEmpty)
      WriteFile(log_, "");
    WriteErrorLog("", kMessage, "", 0, 2);
    WriteErrorLog("", kMessage, "", 0, 2);
    std::string content = ReadFile(log_);
    ASSERT_TRUE(content.starts_with(kHeader)) << content;
    // The date is 17 characters like the placeholder, so the placeholder line gives the length of
    // each line, and each half of the rest holds one line.
    std::string lines = content.substr(kHeader.size());
    // Two lines, each beginning with the date and time of its call.
    ASSERT_EQ(lines.size(), 2 * StoreLine("99-99-99 99:99:99").size()) << lines;
    for (size_t line = 0; line < 2; ++line) {
      std::string text = lines.substr(line * lines.size() / 2, lines.size() / 2);
      std::string date = text.substr(0, 17);
      for (size_t i = 0; i < date.size(); ++i) {
        bool digit = date[i] >= '0' && date[i] <= '9';
        // Digits must stand exactly where the placeholder has a 9, and the separators must stand
        // everywhere else.
        EXPECT_EQ(digit, std::string_view("99-99-99 99:99:99")[i] == '9') << date;
      }
      EXPECT_EQ(text, StoreLine(date));
    }
  }
}

TEST_F(ErrorLogTest, AFileWithEarlierLinesGetsOneLineAtItsEnd) {
  WriteFile(log_, "older\r\n");
  WriteErrorLog("ctx", "msg", "", 0, 2);
  std::string content = ReadFile(log_);
  EXPECT_TRUE(content.starts_with("older\r\n"));
  EXPECT_EQ(content.find('#'), std::string::npos);
  EXPECT_TRUE(content.ends_with(" | msg\r\n"));
  // 7 bytes of the older line, 93 before the message, 3 for "msg" and 2 for CR LF, with no header
  // added.
  EXPECT_EQ(content.size(), 7u + 93 + 3 + 2);
}

TEST_F(ErrorLogTest, ColumnsHaveTheirFixedWidths) {
  struct Case {
    std::string context;
    std::string originPath;
    int32_t number;
    int32_t code;
    std::string expectedAfterDate;
  };
  const std::string date = "13-03-05 18:07:09";
  // The origin keeps only the file name without its last extension, cut to 20, and a dot in a
  // folder name is no extension; the context is cut to 32; the number is cut to 8 characters, so
  // -2147483648 shows as -2147483; the code is not padded.
  const std::vector<Case> cases = {
      {"", "", 0, 2, " |                      | 0        | " + std::string(32, ' ') + " | 2 | m"},
      {std::string(40, 'c'), "D:\\Quellen\\Modul.Haupt.txt", -12, 123,
       " | Modul.Haupt          | -12      | " + std::string(32, 'c') + " | 123 | m"},
      {"ctx", "/home/anna/Makefile", 12345678, -1,
       " | Makefile             | 12345678 | ctx" + std::string(29, ' ') + " | -1 | m"},
      {"", "/a/averyveryverylongfilename.cpp", -2147483647 - 1, 0,
       " | averyveryverylongfil | -2147483 | " + std::string(32, ' ') + " | 0 | m"},
      {"", "dir.d/noext", 0, 0,
       " | noext                | 0        | " + std::string(32, ' ') + " | 0 | m"},
  };
  for (const Case& c : cases) {
    std::string line = FormatErrorLogLine(date, c.context, "m", c.originPath, c.number, c.code);
    EXPECT_EQ(line, date + c.expectedAfterDate) << c.originPath;
  }
  // With a one-digit code the message begins at character 94.
  EXPECT_EQ(FormatErrorLogLine(date, "", "m", "", 0, 2).find('m'), 93u);
}

TEST_F(ErrorLogTest, WritesNothingWhenTheFileIsHeldOrCannotBeOpened) {
  WriteFile(log_, "held\r\n");
  {
    // An exclusive lock held through another handle makes WriteErrorLog leave the file as it was;
    // the handle closes at the end of the block, before the file is read.
    platform::File holder = platform::Fs().Open(log_, platform::OpenMode::ReadWrite);
    ASSERT_TRUE(platform::Fs().Lock(holder, platform::FileLock::Exclusive));
    WriteErrorLog("", kMessage, "", 0, 2);
  }
  EXPECT_EQ(ReadFile(log_), "held\r\n");

  std::filesystem::remove(log_);
  std::filesystem::create_directory(log_);
  WriteErrorLog("", kMessage, "", 0, 2);  // a directory of that name: nothing, no failure
  EXPECT_TRUE(std::filesystem::is_directory(log_));
}

}  // namespace
