// The toolkit's own texts on Qt: the buttons it puts into boxes and dialogs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <utility>

#include "ui_test_support.h"

namespace {

using ui_testing::UiTest;

// The buttons that the toolkit puts into boxes and dialogs speak German like the rest.
TEST_F(UiTest, ToolkitButtonsOfBoxesAndDialogsAreGerman) {
  for (auto [english, german] :
       {std::pair{"&Yes", "&Ja"}, std::pair{"&No", "&Nein"}, std::pair{"Cancel", "Abbrechen"}}) {
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", english).toStdString(), german);
  }
}

}  // namespace
