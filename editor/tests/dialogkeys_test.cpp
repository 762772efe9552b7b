// The editor's dialogs as a user at the keyboard meets them, in the whole main window
// headless: each dialog opens from the map or the menu, and the user types at once
// and presses Enter, the keys delivered to the dialog's window as the window system
// delivers them.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "editor/tests/landrithframetest.h"
#include "mapmodel/scenarioscript.h"
#include "testsupport/keyboard.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <string>

namespace {

class DialogKeysTest : public LandrithFrameTest {
 protected:
  void SetUp() override {
    // The start-up Scenario dialog, as the user types a width into it.
    m_playScenario = [](CDialog& dialog) { typeAndEnter(dialog, "3"); };
    Start();
    theScenarioScript.Clear();
    ASSERT_NE(nullptr, g_pLandrithView);
    map().SetZoom(1.0f);
    g_pLandrithView->MapReplaced(TRUE);
    Settle();
  }
  void TearDown() override {
    theScenarioScript.Clear();
    LandrithFrameTest::TearDown();
  }

  static void typeAndEnter(CDialog& dialog, const std::string& text) {
    testsupport::typeIntoWindow(dialog.GetWidget(), text);
    testsupport::pressKeyInWindow(dialog.GetWidget(), Qt::Key_Return);
  }
  MapData& map() const { return *g_pLandrithView->GetMap(); }

  // The middle of a cell, in the map view's client pixels at zoom 1.
  static QPoint atCell(int x, int z) { return QPoint(x * 16 + 8, z * 16 + 8); }
  static void mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QWidget* area = g_pLandrithView->GetClientWidget();
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, area->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
  }
  static void click(QPoint at, Qt::MouseButton button) {
    mouse(QEvent::MouseButtonPress, button, at);
    mouse(QEvent::MouseButtonRelease, button, at);
  }
};

TEST_F(DialogKeysTest, TheStartUpScenarioDialogTookTheWidthTyped) {
  EXPECT_EQ(3 * MapData::kCellsPerUnit, map().Width());
}

// Typing a new trigger's name and pressing Enter names the trigger; the properties of
// an existing one show its name selected, so typing replaces it.
TEST_F(DialogKeysTest, ATriggerIsNamedAsTyped) {
  g_pItemView->Tree().SelectItem(g_pItemView->TreeItemOf(g_pItemView->Catalog().TriggerItem()));
  m_user->PlayInDialog(IDD_TRIGGER_PROPERTIES,
                       [](CDialog& dialog) { typeAndEnter(dialog, "North gate"); });
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, atCell(2, 2));
  mouse(QEvent::MouseMove, Qt::NoButton, atCell(5, 4));
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, atCell(5, 4));
  ASSERT_EQ(1u, theScenarioScript.triggers.size());
  EXPECT_EQ("North gate", std::string(theScenarioScript.triggers[0].name));

  m_user->PlayInDialog(IDD_TRIGGER_PROPERTIES,
                       [](CDialog& dialog) { typeAndEnter(dialog, "South gate"); });
  m_user->PickInMenu(ID_TRIGGER_PROPERTIES);
  click(atCell(3, 3), Qt::RightButton);
  ASSERT_EQ(1u, theScenarioScript.triggers.size());
  EXPECT_EQ("South gate", std::string(theScenarioScript.triggers[0].name));
}

TEST_F(DialogKeysTest, TheResizeDialogTakesTheWidthTyped) {
  m_user->PlayInDialog(IDD_RESIZE, [](CDialog& dialog) { typeAndEnter(dialog, "5"); });
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_SCENARIO_RESIZE));
  EXPECT_EQ(5 * MapData::kCellsPerUnit, map().Width());
}

}  // namespace
