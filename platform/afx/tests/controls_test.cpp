#include "platform/afx/combobox.h"
#include "platform/afx/edit.h"
#include "platform/afx/listbox.h"
#include "platform/afx/resources.h"
#include "testsupport/qtsession.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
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
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
  }
  void TearDown() override { m_session.reset(); }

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

  CWinApp m_app{"afxtest"};
  std::unique_ptr<testsupport::QtSession> m_session;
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

namespace {

constexpr UINT kChoicesTemplate = 311;
constexpr UINT kCheck = 1002;
constexpr UINT kCombo = 1003;
constexpr UINT kSorted = 1004;
constexpr UINT kLabel = 1005;

class ChoicesDialog : public CDialog {
 public:
  ChoicesDialog() : CDialog(kChoicesTemplate, CWnd::GetDesktopWindow()) {
    MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
      notifications.push_back(wParam);
      return 0;
    });
    MapCommand(kCheck, [this] { notifications.push_back(kCheck); });
  }
  std::vector<WPARAM> notifications;
};

class ChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    afx::RegisterDialog(kChoicesTemplate,
                        {"Choices",
                         {300, 200},
                         {{afx::ControlKind::CheckBox, kCheck, "&Check", {5, 5, 150, 25}},
                          {afx::ControlKind::Static, kLabel, "Event &1:", {5, 30, 60, 50}},
                          {afx::ControlKind::DropDownList, kCombo, "", {65, 30, 295, 50}},
                          {afx::ControlKind::SortedListBox, kSorted, "", {5, 55, 295, 190}}}});
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
  }
  void TearDown() override { m_session.reset(); }

  CWinApp m_app{"afxtest"};
  std::unique_ptr<testsupport::QtSession> m_session;
};

TEST_F(ChoicesTest, AModelessDialogOwnedByTheDesktopStandsAlone) {
  ChoicesDialog dialog;
  ASSERT_TRUE(dialog.Create(kChoicesTemplate, CWnd::GetDesktopWindow()));
  EXPECT_TRUE(dialog.GetWidget()->isWindow());
  EXPECT_EQ(dialog.GetWidget()->parentWidget(), nullptr);
  EXPECT_FALSE(dialog.IsWindowVisible()) << "shown when the program says so";
  auto* label = qobject_cast<QLabel*>(dialog.GetDlgItem(kLabel)->GetWidget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->buddy(), dialog.GetDlgItem(kCombo)->GetWidget());
  dialog.DestroyWindow();
}

TEST_F(ChoicesTest, ChecksListsAndDropDownsTellOnlyTheUsersChoices) {
  ChoicesDialog dialog;
  ASSERT_TRUE(dialog.Create(kChoicesTemplate));
  CComboBox combo;
  CListBox sorted;
  ASSERT_TRUE(combo.Attach(dialog.GetDlgItem(kCombo)));
  ASSERT_TRUE(sorted.Attach(dialog.GetDlgItem(kSorted)));

  dialog.CheckDlgButton(kCheck, 1);
  EXPECT_EQ(dialog.IsDlgButtonChecked(kCheck), 1u);
  EXPECT_EQ(combo.AddString("Clockticks"), 0);
  EXPECT_EQ(combo.AddString("Divides"), 1);
  EXPECT_EQ(combo.SetCurSel(1), 1);
  EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "Divides");
  EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
  EXPECT_EQ(sorted.AddString("render"), 0);
  EXPECT_EQ(sorted.AddString("Audio"), 0);
  EXPECT_EQ(sorted.AddString("load"), 1);
  EXPECT_EQ(sorted.GetText(2), "render");
  EXPECT_EQ(sorted.FindStringExact(-1, "LOAD"), 1);
  EXPECT_EQ(sorted.FindStringExact(-1, "missing"), LB_ERR);
  sorted.SetCurSel(2);
  EXPECT_TRUE(dialog.notifications.empty()) << "the program's own changes tell nothing";

  qobject_cast<QAbstractButton*>(dialog.GetDlgItem(kCheck)->GetWidget())->click();
  qobject_cast<QComboBox*>(dialog.GetDlgItem(kCombo)->GetWidget())->setCurrentIndex(0);
  qobject_cast<QListWidget*>(dialog.GetDlgItem(kSorted)->GetWidget())->setCurrentRow(0);
  EXPECT_EQ(dialog.IsDlgButtonChecked(kCheck), 0u);
  const std::vector<WPARAM> expected{kCheck, (WPARAM(CBN_SELCHANGE) << 16) | kCombo,
                                     (WPARAM(LBN_SELCHANGE) << 16) | kSorted};
  EXPECT_EQ(dialog.notifications, expected);
  sorted.ResetContent();
  combo.ResetContent();
  EXPECT_EQ(sorted.GetCount(), 0);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  dialog.DestroyWindow();
}

}  // namespace
