/*
 * Tests StatusBoard by reading it back through Snapshot. One test fills the fields, calls
 * SetStatus and compares the whole snapshot. The other lets a writer thread keep replacing both
 * status lines and Progress while the test thread takes snapshots, each of which must hold only
 * whole, written texts.
 */
#include "engine/status_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class StatusBoardTest : public ::testing::Test {
 protected:
  StatusBoard board;
};

TEST_F(StatusBoardTest, SetStatusReplacesLineOneAndEmptiesLineTwo) {
  board.JobNumber = 2;
  board.JobCount = 3;
  board.Source.Set("/quelle/");
  board.Destination.Set("/ziel/");
  board.StatusLine2.Set("Briefe/Brief.txt");
  board.Progress = 3333;
  board.SetStatus("Dateien synchronisieren ...");

  // SetStatus left line two empty, although it held "Briefe/Brief.txt" just before.
  StatusSnapshot expected{2, 3, "/quelle/", "/ziel/", "Dateien synchronisieren ...", "", 3333};
  EXPECT_EQ(board.Snapshot(), expected);

  EXPECT_EQ(StatusBoard().Snapshot(), StatusSnapshot());
}

TEST_F(StatusBoardTest, AReaderSeesOnlyWholeTextsWhileTheWriterReplacesThem) {
  // Texts of different lengths, long ones beyond any small-string storage, so that a torn or
  // released text would show as a text that was never written.
  std::vector<std::string> texts;
  for (int i = 0; i < 16; ++i)
    texts.push_back(std::string(static_cast<size_t>(i * 37), static_cast<char>('a' + i)) + "/" +
                    std::to_string(i));
  // The empty text belongs to the set because SetStatus empties line two and a fresh board starts
  // empty.
  texts.push_back("");

  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; round < 20000; ++round) {
      const std::string& text = texts[static_cast<size_t>(round) % texts.size()];
      board.StatusLine2.Set(text);
      // Every hundredth round, 0, 100 and so on, also writes line one and so empties line two.
      if (round % 100 == 0)
        board.SetStatus(text);
      board.Progress = round % 10001;
    }
    done = true;
  });

  int snapshots = 0;
  // Reads on until the writer is done and at least 100 snapshots are checked, even if the writer
  // finished first.
  while (!done || snapshots < 100) {
    StatusSnapshot snapshot = board.Snapshot();
    ASSERT_NE(std::find(texts.begin(), texts.end(), snapshot.StatusLine2), texts.end())
        << snapshot.StatusLine2.size();
    ASSERT_NE(std::find(texts.begin(), texts.end(), snapshot.StatusLine1), texts.end())
        << snapshot.StatusLine1.size();
    ASSERT_GE(snapshot.Progress, 0);
    ASSERT_LE(snapshot.Progress, 10000);
    ++snapshots;
  }
  writer.join();
  // The last round is 19999, and 19999 % 17 is 7; it is no multiple of 100, so line two keeps
  // texts[7].
  EXPECT_EQ(board.Snapshot().StatusLine2, texts[(20000 - 1) % texts.size()]);
}

}  // namespace
