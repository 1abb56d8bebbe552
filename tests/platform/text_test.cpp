// Texts between UTF-8 and the host's code page of text files.
#include "platform/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Case {
  std::string utf8;
  std::string codePage;  // the text in the code page
  bool exact;            // every character has its form there
};

TEST(TextTest, TextsGoIntoTheCodePageAndBack) {
#ifdef _WIN32
  // The Windows build is tested with the ANSI code page of Western Europe (Windows-1252).
  ASSERT_FALSE(platform::CodePageIsUtf8());
  const std::vector<Case> cases = {
      {"", "", true},
      {"C:\\Daten\\Brief.txt", "C:\\Daten\\Brief.txt", true},
      {"Müller Größe Ärger",
       "M\xFCller Gr\xF6\xDF"
       "e \xC4rger",
       true},
      {"5 € – „Entwurf“",
       "5 \x80 \x96 \x84"
       "Entwurf\x93",
       true},
      // No best fit: a letter the code page lacks must not turn into another file's name.
      {"Ŝablono", "?ablono", false},
      {"Ωmega 日本", "?mega ??", false},
  };
#else
  ASSERT_TRUE(platform::CodePageIsUtf8());
  const std::vector<Case> cases = {
      {"", "", true},
      {"/home/anna/Müller € 日本", "/home/anna/Müller € 日本", true},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out = "old content";
    EXPECT_EQ(platform::CodePageFromUtf8(c.utf8, out), c.exact);
    EXPECT_EQ(out, c.codePage);
    if (c.exact) {
      EXPECT_EQ(platform::Utf8FromCodePage(c.codePage), c.utf8);
    }
  }
}

#ifdef _WIN32
TEST(TextTest, EveryByteOfTheCodePageReadsAsSomeCharacter) {
  // A job file written by another program may hold any byte; none may get lost on the way in.
  std::string all;
  for (int byte = 1; byte < 256; ++byte)
    all += static_cast<char>(byte);
  const std::string utf8 = platform::Utf8FromCodePage(all);
  std::string back;
  platform::CodePageFromUtf8(utf8, back);
  EXPECT_EQ(back.size(), all.size());
}
#endif

}  // namespace
