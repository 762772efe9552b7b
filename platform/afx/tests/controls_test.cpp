#include "afxtestapp.h"
#include "platform/afx/edit.h"
#include "platform/afx/listbox.h"
#include "platform/afx/resources.h"

#include <QListWidget>

namespace {

constexpr UINT kTemplate = 310;
constexpr UINT kList = 1000;
constexpr UINT kNotes = 1001;

// A dialog that binds both controls and records the list's notifications.
class ControlsDialog : public CDialog {
 public:
  ControlsDialog() : CDialog(kTemplate) {
    MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
      notifications.push_back(wParam);
      return 0;
    });
  }
  CListBox list;
  CEdit notes;
  std::vector<WPARAM> notifications;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, kList, list);
    DDX_Control(pDX, kNotes, notes);
  }
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    afx::RegisterDialog(kTemplate,
                        {"Controls",
                         {300, 200},
                         {{afx::ControlKind::ListBox, kList, "", {5, 5, 295, 80}},
                          {afx::ControlKind::ReadOnlyMultiLineEdit, kNotes, "", {5, 85, 295, 160}},
                          {afx::ControlKind::Button, IDCANCEL, "Cancel", {110, 165, 180, 190}}}});
    session = std::make_unique<afxtest::QtSession>(&app);
  }
  void TearDown() override { session.reset(); }

  // Runs the dialog with the user's moves.
  void Run(ControlsDialog& dialog, std::function<void()> play) {
    struct User : afx::ModalHook {
      std::function<void()> play;
      intptr_t RunDialog(CDialog&) override {
        play();
        return 0;
      }
      intptr_t RunFileDialog(CFileDialog&) override { return IDCANCEL; }
    } user;
    user.play = std::move(play);
    afx::ModalHook* previous = afx::SetModalHook(&user);
    dialog.DoModal();
    afx::SetModalHook(previous);
  }

  CWinApp app{"afxtest"};
  std::unique_ptr<afxtest::QtSession> session;
};

TEST_F(ControlsTest, TheListBoxKeepsItsLinesAndAnswersLbErrOutsideThem) {
  ControlsDialog dialog;
  Run(dialog, [&] {
    EXPECT_EQ(0, dialog.list.AddString("first"));
    EXPECT_EQ(1, dialog.list.AddString("caf\xE9"));
    EXPECT_EQ(LB_ERR, dialog.list.GetCurSel());
    EXPECT_EQ(1, dialog.list.SetCurSel(1));
    EXPECT_EQ(1, dialog.list.GetCurSel());
    EXPECT_EQ("caf\xE9", dialog.list.GetText(1));
    EXPECT_EQ(LB_ERR, dialog.list.SetCurSel(2));
    EXPECT_EQ(LB_ERR, dialog.list.GetCurSel());
    EXPECT_EQ("", dialog.list.GetText(5));
    dialog.ClickButton(IDCANCEL);
  });
}

TEST_F(ControlsTest, ADoubleClickReachesTheDialogAsACommandNotification) {
  ControlsDialog dialog;
  Run(dialog, [&] {
    dialog.list.AddString("only");
    auto* widget = qobject_cast<QListWidget*>(dialog.GetDlgItem(kList)->GetWidget());
    ASSERT_NE(nullptr, widget);
    emit widget->itemDoubleClicked(widget->item(0));
    dialog.ClickButton(IDCANCEL);
  });
  EXPECT_EQ(std::vector<WPARAM>{(WPARAM(LBN_DBLCLK) << 16) | kList}, dialog.notifications);
}

TEST_F(ControlsTest, TheNotesAreReadOnlyLatin1TextWithCrLfLineEnds) {
  ControlsDialog dialog;
  Run(dialog, [&] {
    dialog.notes.SetWindowText("one\r\ntwo\nno-break\xA0space");
    EXPECT_EQ("one\ntwo\nno-break\xA0space", dialog.notes.GetWindowText());
    EXPECT_EQ(dialog.notes.GetWindowText(), dialog.GetDlgItemText(kNotes));
    auto* widget = dialog.GetDlgItem(kNotes)->GetWidget();
    EXPECT_TRUE(widget->property("readOnly").toBool());
    dialog.ClickButton(IDCANCEL);
  });
}

}  // namespace
