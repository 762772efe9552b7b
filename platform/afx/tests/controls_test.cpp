#include "platform/afx/checklistbox.h"
#include "platform/afx/combobox.h"
#include "platform/afx/edit.h"
#include "platform/afx/listbox.h"
#include "platform/afx/resources.h"
#include "platform/afx/spinbutton.h"
#include "testsupport/qtsession.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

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

namespace {

constexpr UINT kSteppedTemplate = 312;
constexpr UINT kNumber = 1010;
constexpr UINT kArrows = 1011;
constexpr UINT kChecks = 1012;
constexpr UINT kPlainList = 1013;

class SteppedDialog : public CDialog {
 public:
  SteppedDialog() : CDialog(kSteppedTemplate, CWnd::GetDesktopWindow()) {
    MapMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
      notifications.push_back(wParam);
      return 0;
    });
  }
  std::vector<WPARAM> notifications;
};

class SteppedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    afx::RegisterDialog(kSteppedTemplate,
                        {"Stepped",
                         {300, 200},
                         {{afx::ControlKind::Edit, kNumber, "", {5, 5, 80, 25}},
                          {afx::ControlKind::Spin, kArrows, "", {80, 5, 96, 25}},
                          {afx::ControlKind::CheckListBox, kChecks, "", {5, 30, 295, 120}},
                          {afx::ControlKind::ListBox, kPlainList, "", {5, 125, 295, 190}}}});
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
    ASSERT_TRUE(m_dialog.Create(kSteppedTemplate));
  }
  void TearDown() override {
    m_dialog.DestroyWindow();
    m_session.reset();
  }

  QLineEdit* Number() {
    return qobject_cast<QLineEdit*>(m_dialog.GetDlgItem(kNumber)->GetWidget());
  }
  void ClickArrow(int which) {
    m_dialog.GetDlgItem(kArrows)->GetWidget()->findChildren<QToolButton*>().at(which)->click();
  }

  CWinApp m_app{"afxtest"};
  std::unique_ptr<testsupport::QtSession> m_session;
  SteppedDialog m_dialog;
};

TEST_F(SteppedTest, ArrowsStepTheBuddysNumberWithinTheRangeWhileTypedTextStaysFree) {
  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.Attach(m_dialog.GetDlgItem(kArrows)));
  EXPECT_FALSE(spin.Attach(m_dialog.GetDlgItem(kNumber)));
  ASSERT_TRUE(spin.Attach(m_dialog.GetDlgItem(kArrows)));
  EXPECT_EQ(spin.SetBuddy(m_dialog.GetDlgItem(kNumber)), nullptr);
  spin.SetRange32(100, -5);  // either order
  int lower = 0, upper = 0;
  spin.GetRange32(lower, upper);
  EXPECT_EQ(lower, -5);
  EXPECT_EQ(upper, 100);
  spin.SetPos32(40);
  EXPECT_EQ(Number()->text(), "40");
  EXPECT_TRUE(m_dialog.notifications.empty()) << "the program's own position tells nothing";

  const WPARAM changed = (WPARAM(EN_CHANGE) << 16) | kNumber;
  struct Case {
    const char* typed;  // nullptr: leave the text as it is
    int arrow;          // 0 up, 1 down, -1 the Up key in the edit
    const char* shown;
  };
  const Case cases[] = {
      {nullptr, 0, "41"},   {"150", -1, "100"}, {"99999999999999999999", 1, "99"},
      {"7 apples", 1, "6"}, {"abc", 0, "7"},    {"-5", 1, "-5"},
  };
  for (const Case& c : cases) {
    if (c.typed) Number()->setText(c.typed);
    m_dialog.notifications.clear();
    if (c.arrow < 0) {
      QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
      QApplication::sendEvent(Number(), &up);
    } else {
      ClickArrow(c.arrow);
    }
    EXPECT_EQ(Number()->text().toStdString(), c.shown) << (c.typed ? c.typed : "");
    EXPECT_EQ(m_dialog.notifications, std::vector<WPARAM>{changed}) << (c.typed ? c.typed : "");
  }
  Number()->setText("250");
  EXPECT_EQ(spin.GetPos32(), 100) << "typed text is read clamped";
  Number()->setText("x");
  EXPECT_EQ(spin.GetPos32(), -5) << "no number: the last position";
}

TEST_F(SteppedTest, CheckMarksTellOnlyTheUsersChanges) {
  CCheckListBox checks;
  EXPECT_FALSE(checks.Attach(m_dialog.GetDlgItem(kPlainList)));
  EXPECT_EQ(checks.AddString("x"), LB_ERR);
  ASSERT_TRUE(checks.Attach(m_dialog.GetDlgItem(kChecks)));
  EXPECT_EQ(checks.AddString("Archer"), 0);
  EXPECT_EQ(checks.AddString("Archer"), 1);
  checks.SetCheck(1, 1);
  checks.SetCheck(7, 1);
  EXPECT_EQ(checks.GetCheck(0), 0);
  EXPECT_EQ(checks.GetCheck(1), 1);
  EXPECT_EQ(checks.GetCheck(7), 0);
  EXPECT_TRUE(m_dialog.notifications.empty());

  auto* list = qobject_cast<QListWidget*>(m_dialog.GetDlgItem(kChecks)->GetWidget());
  list->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(checks.GetCheck(0), 1);
  EXPECT_EQ(m_dialog.notifications, std::vector<WPARAM>{(WPARAM(CLBN_CHKCHANGE) << 16) | kChecks});
}

}  // namespace
