// A first start as a user sees it: no job file yet, the main window with the configuration window
// over it; a job added with typed paths and applied; a run with the bar moving to its end and
// "Fertig"; "Beenden"; and the job file holding the job after the shutdown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "jobs/job_store.h"
#include "sicharo_version.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using ui_testing::UiTest;

using FirstStartTest = UiTest;

TEST_F(FirstStartTest, ConfigurationOverTheMainWindowThenAJobIsAddedRunAndKept) {
  TempDir dir;
  WriteFile(dir / "quelle/Briefe/Brief.txt", "Hallo");
  WriteFile(dir / "quelle/Notiz.txt", "Notiz");
  std::filesystem::create_directories(dir / "ziel");
  const std::string jobFile = dir / "sicharo.ini";

  // The start-up of a program without jobs.
  ASSERT_TRUE(store.OpenJobStore(jobFile));
  store.LoadJobs(jobs);
  ASSERT_TRUE(jobs.empty());
  BuildMainWindow(windows);
  OpenConfigWindow(windows.config);

  auto main = gui::QueryWindow(kMainWindow);
  auto config = gui::QueryWindow(kConfigWindow);
  ASSERT_TRUE(main && config);
  EXPECT_EQ(main->title, std::string(kNameAndVersion));
  EXPECT_EQ(config->title, std::string(kNameAndVersion) + " Konfiguration");
  EXPECT_EQ(std::make_pair(main->clientWidth, main->clientHeight), std::make_pair(400, 150));
  EXPECT_EQ(std::make_pair(config->clientWidth, config->clientHeight), std::make_pair(500, 370));
  EXPECT_TRUE(main->visible && config->visible);
  EXPECT_TRUE(config->keptAboveOwner);
  EXPECT_FALSE(main->enabled);

  // A job with typed paths, applied.
  ASSERT_TRUE(gui::TypeText(kConfigWindow, SourceField, dir / "quelle"));
  ASSERT_TRUE(gui::TypeText(kConfigWindow, DestinationField, dir / "ziel"));
  ASSERT_TRUE(gui::ClickControl(kConfigWindow, AddButton));
  ASSERT_TRUE(HandleUpTo(kConfigWindow, AddButton));
  ASSERT_TRUE(gui::ClickControl(kConfigWindow, ApplyButton));
  ASSERT_TRUE(HandleUpTo(kConfigWindow, ApplyButton));
  EXPECT_FALSE(gui::WindowExists(kConfigWindow));
  ASSERT_EQ(jobs.size(), 1u);

  // The run: the bar goes from 0 to its end, and "Fertig" appears.
  EXPECT_EQ(gui::QueryControl(kMainWindow, ProgressBar)->progress, 0);
  ASSERT_TRUE(gui::ClickControl(kMainWindow, StartButton));
  ASSERT_TRUE(HandleUpTo(kMainWindow, StartButton));
  ASSERT_TRUE(RunUntil([] { return Text(kMainWindow, StatusLine1Text) == "Fertig"; }, 30000));
  EXPECT_EQ(gui::QueryControl(kMainWindow, ProgressBar)->progress, 10000);
  EXPECT_EQ(Text(kMainWindow, JobText), "Auftrag 1 von 1");
  EXPECT_TRUE(Exists(dir / "ziel/Briefe/Brief.txt"));
  ASSERT_TRUE(RunUntil([this] { return !runs.HasWorker(); }));

  // "Beenden", and the shutdown writes the job file.
  ASSERT_TRUE(gui::ClickControl(kMainWindow, ExitButton));
  Settle();
  EXPECT_EQ(runs.State().load(), Quit);
  store.CloseJobStore();
  const std::string written = ReadFile(jobFile);
  EXPECT_NE(written.find("Source = " + dir / "quelle/"), std::string::npos) << written;
  EXPECT_NE(written.find("Destination = " + dir / "ziel/"), std::string::npos) << written;
}

}  // namespace
