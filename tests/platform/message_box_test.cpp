/*
 * Checks how a message or a yes/no question reaches the user. With no handler set, a message
 * becomes one line "title: text" on standard error: each run of carriage returns and line feeds is
 * folded into one space, no space is doubled next to one already there, and breaks at either end
 * are dropped. A handler set through SetMessageHandler gets title and text unchanged instead, and
 * a question with no handler is answered no. StandardErrorOf captures what one writing function
 * prints, so each case is compared byte for byte.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace {

std::string StandardErrorOf(void (*write)(const std::string&, const std::string&),
                            const std::string& title, const std::string& text) {
  testing::internal::CaptureStderr();
  write(title, text);
  return testing::internal::GetCapturedStderr();
}

TEST(MessageBoxTest, AnUnseenMessageIsOneLineOnStandardError) {
  struct Case {
    std::string text;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"Es ging nicht.", "Sicharo: Es ging nicht.\n"},
      // The job store's message: a blank line in a box, one space here.
      {"Es ging nicht.\r\rDas Programm wird nun beendet.",
       "Sicharo: Es ging nicht. Das Programm wird nun beendet.\n"},
      {"a\r\nb\nc", "Sicharo: a b c\n"},
      {"\rvorne und hinten\r\r", "Sicharo: vorne und hinten\n"},
      {"schon Leerzeichen \rdavor", "Sicharo: schon Leerzeichen davor\n"},
      {"Umlaute bleiben: Änderung", "Sicharo: Umlaute bleiben: Änderung\n"},
      {"", "Sicharo: \n"},
  };
  for (const Case& c : cases) {
    // Standard error sent to a file carries the bytes of the host's code page.
    std::string line;
    // The expected lines are written in UTF-8 and converted first, so the umlaut case is compared
    // against the code page's bytes and not against UTF-8.
    platform::CodePageFromUtf8(c.line, line);
    EXPECT_EQ(StandardErrorOf(&platform::WriteMessageToStandardError, "Sicharo", c.text), line)
        << c.text;
  }
}

TEST(MessageBoxTest, ShowMessageUsesTheHandlerAndFallsBackToStandardError) {
  std::vector<std::string> shown;
  platform::SetMessageHandler([&](const std::string& title, const std::string& text) {
    shown.push_back(title + "|" + text);
  });
  EXPECT_EQ(StandardErrorOf(&platform::ShowMessage, "Sicharo", "eins\rzwei"), "");
  EXPECT_EQ(shown, std::vector<std::string>{"Sicharo|eins\rzwei"});

  // Clearing the handler with nullptr brings back the standard error path; shown still holds one
  // entry afterwards, so the old handler is no longer called.
  platform::SetMessageHandler(nullptr);
  EXPECT_EQ(StandardErrorOf(&platform::ShowMessage, "Sicharo", "eins\rzwei"),
            "Sicharo: eins zwei\n");
  EXPECT_EQ(shown.size(), 1u);
}

TEST(MessageBoxTest, AQuestionNobodyCanAnswerIsNo) {
  EXPECT_FALSE(platform::AskYesNo("Sicharo", "Weiter?"));
  platform::SetQuestionHandler([](const std::string&, const std::string&) { return true; });
  EXPECT_TRUE(platform::AskYesNo("Sicharo", "Weiter?"));
  platform::SetQuestionHandler(nullptr);
  EXPECT_FALSE(platform::AskYesNo("Sicharo", "Weiter?"));
}

}  // namespace
