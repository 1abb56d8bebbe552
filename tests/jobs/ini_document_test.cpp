#include "jobs/ini_document.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

using Kind = IniEntryKind;

std::string InCodePage(const std::string& utf8) {
  std::string bytes;
  platform::CodePageFromUtf8(utf8, bytes);
  return bytes;
}

IniEntry Header(const std::string& name) {
  return {Kind::GroupHeader, name, ""};
}
IniEntry Comment(const std::string& text) {
  return {Kind::Comment, text, ""};
}
IniEntry Key(const std::string& key, const std::string& value) {
  return {Kind::KeyLine, key, value};
}

IniDocument Parsed(std::string_view bytes) {
  IniDocument document;
  document.Load(bytes);
  return document;
}

TEST(IniDocumentTest, ParsesEveryKindOfLine) {
  struct Case {
    const char* line;
    IniEntry entry;
  };
  const std::vector<Case> cases = {
      {";comment", Comment("comment")},
      {"; comment", Comment("comment")},
      {";  two blanks ", Comment(" two blanks ")},
      {"  \t; indented", Comment("indented")},
      {"[Job_1]", Header("Job_1")},
      {"[ spaced ] trailing text", Header(" spaced ")},
      {"[]", Header("")},
      {"[unclosed ", Header("unclosed ")},
      {"[a]b]", Header("a")},
      {"Key=Value", Key("Key", "Value")},
      {"Key \t=\t Value  ", Key("Key", "Value  ")},
      {"Key = a = b", Key("Key", "a = b")},
      {"Key = x ; not a comment", Key("Key", "x ; not a comment")},
      {"# not a comment", Key("# not a comment", "")},
      {"\tlonely word  ", Key("lonely word", "")},
      {"=value", Key("", "value")},
      {"Key =", Key("Key", "")},
  };
  for (const Case& c : cases) {
    IniDocument document = Parsed(c.line);
    ASSERT_EQ(document.Entries().size(), 1u) << c.line;
    EXPECT_EQ(document.Entries()[0], c.entry) << c.line;
  }
}

TEST(IniDocumentTest, CutsLinesAtEveryRunOfLineBreaksAndSkipsBlankLines) {
  IniDocument document = Parsed("[A]\rX=1\n\n \t \r\nY=2\r\r\n\n; c\n  Z=3");
  std::vector<IniEntry> expected = {Header("A"), Key("X", "1"), Key("Y", "2"), Comment("c"),
                                    Key("Z", "3")};
  EXPECT_EQ(document.Entries(), expected);
  EXPECT_FALSE(document.Utf8Mode());
  EXPECT_FALSE(document.Changed());
}

TEST(IniDocumentTest, WritesTheWrittenFormByteForByte) {
  IniDocument document = Parsed("[G]\n;c\nKey=\n  Other =  v \n");
  EXPECT_EQ(document.Serialize(), "[G]\r\n; c\r\nKey = \r\nOther = v \r\n");
  EXPECT_EQ(Parsed("").Serialize(), "");
  EXPECT_EQ(Parsed("\n \r\n").Serialize(), "");
}

TEST(IniDocumentTest, ByteOrderMarkSetsUtf8ModeAndIsWrittenWithAnEmptyLine) {
  IniDocument document = Parsed("\xEF\xBB\xBF[G]\nK=v");
  EXPECT_TRUE(document.Utf8Mode());
  EXPECT_EQ(document.Serialize(), "\xEF\xBB\xBF\r\n[G]\r\nK = v\r\n");
  EXPECT_EQ(Parsed("\xEF\xBB\xBF").Serialize(), "\xEF\xBB\xBF\r\n");
  // Two bytes of the mark are no mark.
  IniDocument shortMark = Parsed("\xEF\xBB");
  EXPECT_FALSE(shortMark.Utf8Mode());
}

// The mark counts only as the file's first bytes. At the start of a later line it is dropped, so
// the line reads as it looks, and loading, writing and loading again gives the same document: a
// written line that began with the mark would turn into one when it came first in the file.
TEST(IniDocumentTest, AByteOrderMarkAtTheStartOfALaterLineIsDroppedAndNeverWritten) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8Mode;
    std::vector<IniEntry> entries;
  };
  const std::string mark = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {"after an empty first line",
       "\r\n" + mark + "[Job_1]\r\nSource = /a/\r\n",
       false,
       {Header("Job_1"), Key("Source", "/a/")}},
      {"indented, and twice",
       "  " + mark + mark + " [Job_2]\nK=v",
       false,
       {Header("Job_2"), Key("K", "v")}},
      {"on a key line after the file's own mark",
       mark + "[G]\n" + mark + "Key=" + mark + "v",
       true,
       {Header("G"), Key("Key", mark + "v")}},
      {"alone on a line", "[G]\n" + mark + "\nK=v", false, {Header("G"), Key("K", "v")}},
  };
  for (const Case& c : cases) {
    IniDocument first = Parsed(c.bytes);
    EXPECT_EQ(first.Utf8Mode(), c.utf8Mode) << c.what;
    EXPECT_EQ(first.Entries(), c.entries) << c.what;
    EXPECT_FALSE(first.Changed()) << c.what;
    const std::string written = first.Serialize();
    EXPECT_EQ(written.starts_with(mark), c.utf8Mode) << c.what;
    IniDocument second = Parsed(written);
    EXPECT_EQ(second.Utf8Mode(), c.utf8Mode) << c.what;
    EXPECT_EQ(second.Entries(), c.entries) << c.what;
    EXPECT_EQ(second.Serialize(), written) << c.what;
  }
}

TEST(IniDocumentTest, MatchesKeysAndGroupsIgnoringTheCaseOfAsciiLettersOnly) {
  // The file is in the host's code page (UTF-8 here, Windows-1252 in the Windows tests).
  IniDocument document =
      Parsed(InCodePage("[job_1]\nSOURCE= /a/ \n\xC3\x84=upper\n[Other]\nSource=/b/\n"));
  document.SelectGroup("JOB_1");
  EXPECT_EQ(document.GetText("source", "-"), "/a/");
  // Only A to Z fold: the bytes of a lower-case umlaut differ from the upper-case one.
  EXPECT_EQ(document.GetText("\xC3\xA4", "-"), "-");
  EXPECT_EQ(document.GetText("\xC3\x84", "-"), "upper");

  document.SetText("Source", "/c/");
  EXPECT_EQ(
      document.Serialize(),
      InCodePage("[job_1]\r\nSource = /c/\r\n\xC3\x84 = upper\r\n[Other]\r\nSource = /b/\r\n"));
}

TEST(IniDocumentTest, ReadsNumbersAsSignedDecimalCutTo32Bits) {
  struct Case {
    const char* value;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"1", 1},
      {"-12abc", -12},
      {"+7", 7},
      {"yes", 0},
      {"", 0},
      {"-", 0},
      {"$10", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"4294967297", 1},
      {"12 34", 12},
  };
  for (const Case& c : cases) {
    IniDocument document = Parsed(std::string("[G]\nN=") + c.value);
    document.SelectGroup("G");
    EXPECT_EQ(document.GetNumber("N", 99), c.expected) << c.value;
  }
  IniDocument document = Parsed("[G]\nN=5");
  document.SelectGroup("G");
  EXPECT_EQ(document.GetNumber("Missing", 99), 99);
}

TEST(IniDocumentTest, ReadsLeadingNumbersWithRadixPrefixes) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"12", 12},
      {" \t7x", 7},
      {"+3", 3},
      {"-4", -4},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"%101", 5},
      {"%1021", 2},
      {"$", 0},
      {"%", 0},
      {"", 0},
      {"abc", 0},
      {"$FFFFFFFF", -1},
      {"$1FFFFFFFF", -1},
      {"4294967296", 0},
      {"99999999999", static_cast<int32_t>(99999999999LL & 0xFFFFFFFF)},
      {"$G", 0},
      {"1$2", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadLeadingNumber(c.text, true), c.expected) << c.text;
  EXPECT_EQ(ReadLeadingNumber("$1F", false), 0);
}

TEST(IniDocumentTest, LookupRunsFromTheCurrentGroupToTheNextHeaderSkippingComments) {
  IniDocument document = Parsed("K=top\n[A]\n;K=comment\nK=a\nK=second\n[B]\nOther=b\n");
  EXPECT_EQ(document.GetText("K", "-"), "top");  // no current group: the lines before the first
  document.SelectGroup("A");
  EXPECT_EQ(document.GetText("K", "-"), "a");
  document.SelectGroup("B");
  EXPECT_EQ(document.GetText("K", "-"), "-");
  EXPECT_EQ(document.GetText("Other", "-"), "b");
}

TEST(IniDocumentTest, WalksTheGroupsInDocumentOrder) {
  IniDocument document = Parsed("K=v\n[A]\n[B]\nX=1\n[A]\n");
  std::vector<std::string> names;
  document.RestartGroups();
  while (document.NextGroup())
    names.push_back(document.CurrentGroupName());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_FALSE(document.NextGroup());
}

TEST(IniDocumentTest, SelectingAMissingGroupReadsDefaultsAndTheFirstWriteCreatesIt) {
  IniDocument document = Parsed("Top=1\n[A]\nK=a\n");
  document.SelectGroup("A");
  document.SelectGroup("New");
  // The current group stays A, but reads give the defaults while the group is pending.
  EXPECT_EQ(document.GetText("K", "def"), "def");
  EXPECT_EQ(document.GetText("Top", "def"), "def");
  EXPECT_EQ(document.GetNumber("K", 42), 42);
  EXPECT_FALSE(document.Changed());

  document.SetText("K", "new");
  document.SetNumber("N", -3);
  EXPECT_TRUE(document.Changed());
  EXPECT_EQ(document.Serialize(), "Top = 1\r\n[A]\r\nK = a\r\n[New]\r\nK = new\r\nN = -3\r\n");
  EXPECT_EQ(document.GetText("K", "def"), "new");
}

TEST(IniDocumentTest, SetTextReplacesInPlaceOrAddsAtTheEndOfTheGroup) {
  IniDocument document = Parsed("[A]\nkey=old\n; note\nUnknown=x\n[B]\nK=b\n");
  document.SelectGroup("a");
  document.SetText("Key", "new");
  document.SetText("Added", "");
  EXPECT_EQ(document.Serialize(),
            "[A]\r\nKey = new\r\n; note\r\nUnknown = x\r\nAdded = \r\n[B]\r\nK = b\r\n");

  // With no current group, a new key goes before the first header.
  document.SelectGroup("");
  document.SetText("Top", "t");
  EXPECT_EQ(document.Entries()[0], Key("Top", "t"));
}

// Only the first line of the key in the current group goes, whatever the case of its letters;
// a key that is not there, or a group not made yet, changes nothing.
TEST(IniDocumentTest, RemoveKeyRemovesTheKeysFirstLineInTheCurrentGroupOnly) {
  IniDocument document = Parsed("[A]\nK=a\n; note\nk=again\n[B]\nK=b\n");
  document.SelectGroup("A");
  document.RemoveKey("Missing");
  document.SelectGroup("New");
  document.RemoveKey("K");
  EXPECT_FALSE(document.Changed());

  document.SelectGroup("A");
  document.RemoveKey("K");
  EXPECT_TRUE(document.Changed());
  EXPECT_EQ(document.Serialize(), "[A]\r\n; note\r\nk = again\r\n[B]\r\nK = b\r\n");
  document.RemoveKey("K");
  EXPECT_EQ(document.Serialize(), "[A]\r\n; note\r\n[B]\r\nK = b\r\n");
  EXPECT_EQ(document.GetText("K", "-"), "-");
  document.SelectGroup("B");
  EXPECT_EQ(document.GetText("K", "-"), "b");
}

TEST(IniDocumentTest, DropGroupRemovesEverythingUpToTheNextHeader) {
  IniDocument document = Parsed("[A]\nK=a\n[B]\n; inside B\nK=b\nJunk\n[C]\nK=c\n");
  document.DropGroup("missing");
  EXPECT_FALSE(document.Changed());

  document.SelectGroup("C");
  document.DropGroup("b");
  EXPECT_TRUE(document.Changed());
  EXPECT_EQ(document.Serialize(), "[A]\r\nK = a\r\n[C]\r\nK = c\r\n");
  // The current group is still C after the entries before it moved.
  EXPECT_EQ(document.GetText("K", "-"), "c");
  EXPECT_EQ(document.CurrentGroupName(), "C");

  document.DropGroup("C");
  EXPECT_EQ(document.CurrentGroupName(), "");
  EXPECT_EQ(document.Serialize(), "[A]\r\nK = a\r\n");
}

TEST(IniDocumentTest, ADocumentWithTheMarkPassesUtf8ThroughUnchanged) {
  IniDocument plain = Parsed(
      "\xEF\xBB\xBF[Gr\xC3\xBC\xC3\x9F"
      "e]\nK=\xE2\x82\xAC\n");
  plain.SelectGroup(
      "Gr\xC3\xBC\xC3\x9F"
      "e");
  EXPECT_EQ(plain.GetText("K", ""), "\xE2\x82\xAC");
}

}  // namespace

#ifdef _WIN32
// On Windows a job file without the byte-order mark is in the ANSI code page (Windows-1252 in the
// tests), and the program's texts are UTF-8.
TEST(IniDocumentTest, ACodePageJobFileReadsAsUtf8AndIsWrittenBackInItsOwnForm) {
  const std::string file =
      "[Job_1]\r\nSource = C:\\M\xFCller\\\r\nDestination = D:\\Sicherung \x80\\\r\n"
      "; Gr\xF6\xDF"
      "e\r\n";
  IniDocument document;
  document.Load(file);
  document.SelectGroup("Job_1");
  EXPECT_EQ(document.GetText("Source", ""), "C:\\Müller\\");
  EXPECT_EQ(document.GetText("Destination", ""), "D:\\Sicherung €\\");
  EXPECT_FALSE(document.Changed());
  EXPECT_EQ(document.Serialize(), file);  // unchanged: byte for byte

  // A text the code page holds is written in it.
  document.SetText("Report", "C:\\Berichte\\Änderungen.log");
  EXPECT_FALSE(document.Utf8Mode());
  EXPECT_EQ(document.Serialize(), file + "Report = C:\\Berichte\\\xC4nderungen.log\r\n");

  // One it cannot hold turns the whole document into UTF-8 with the mark, losing nothing.
  document.SelectGroup("Job_2");
  document.SetText("Source", "C:\\Ωmega\\");
  EXPECT_TRUE(document.Utf8Mode());
  EXPECT_EQ(
      document.Serialize(),
      "\xEF\xBB\xBF\r\n[Job_1]\r\nSource = C:\\Müller\\\r\nDestination = D:\\Sicherung €\\\r\n"
      "; Größe\r\nReport = C:\\Berichte\\Änderungen.log\r\n[Job_2]\r\nSource = C:\\Ωmega\\\r\n");
  document.SelectGroup("Job_1");
  EXPECT_EQ(document.GetText("Source", ""), "C:\\Müller\\");
}
#endif
