/*
 * Tests modal dialogs built from a registered template: SetUp registers kTemplate (a label, an
 * edit and OK and Cancel buttons) and starts a QtSession whose scripted user answers each DoModal.
 * Each test scripts the user's action before calling DoModal, since DoModal only returns once the
 * dialog has ended. NameDialog fills the edit in OnInitDialog and records both controls' text in
 * OnOK, so seenOnOk shows what the controls held when OK ran.
 */
#include "platform/afx/dialog.h"
#include "platform/afx/resources.h"
#include "testsupport/keyboard.h"
#include "testsupport/qtsession.h"

#include <gtest/gtest.h>
#include <QWidget>

namespace {

constexpr UINT kTemplate = 300;
constexpr UINT kEdit = 1000;
constexpr UINT kLabel = 1001;

class NameDialog : public CDialog {
 public:
  NameDialog() : CDialog(kTemplate) {}
  std::string seenOnOk;
  bool editEnabled = true;

 protected:
  BOOL OnInitDialog() override {
    SetDlgItemText(kEdit, "first");
    // editEnabled has to be set before DoModal, because it is read here while the dialog is built.
    GetDlgItem(kEdit)->EnableWindow(editEnabled);
    return TRUE;
  }
  void OnOK() override {
    // Reads the controls before CDialog::OnOK ends the dialog; for example "first" + "/" + "Label"
    // gives "first/Label".
    seenOnOk = GetDlgItemText(kEdit) + "/" + GetDlgItemText(kLabel);
    CDialog::OnOK();
  }
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    afx::RegisterDialog(kTemplate,
                        {"Name",
                         {200, 100},
                         {{afx::ControlKind::Static, kLabel, "Label", {5, 5, 60, 25}},
                          {afx::ControlKind::Edit, kEdit, "", {65, 5, 190, 25}},
                          {afx::ControlKind::DefButton, IDOK, "OK", {20, 60, 90, 85}},
                          {afx::ControlKind::Button, IDCANCEL, "Cancel", {110, 60, 180, 85}}}});
    // Created only after the template is registered; TearDown resets it before m_app is destroyed.
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
  }
  void TearDown() override { m_session.reset(); }

  CWinApp m_app{"afxtest"};
  std::unique_ptr<testsupport::QtSession> m_session;
};

TEST_F(DialogTest, TheScriptedUserClicksAButtonAndTheDialogSeesItsControls) {
  m_session->m_user->ClickInDialog(kTemplate, IDOK);
  NameDialog dialog;
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ("first/Label", dialog.seenOnOk);
  ASSERT_EQ(1u, m_session->m_user->m_dialogs.size());
  EXPECT_EQ(kTemplate, m_session->m_user->m_dialogs[0].templateId);
  EXPECT_EQ("Name", m_session->m_user->m_dialogs[0].title);
  // The dialog object remains after DoModal returns, but its window is gone.
  EXPECT_FALSE(dialog.IsWindow());
}

TEST_F(DialogTest, WithoutAnAnswerTheDialogIsCancelledAndAMissingTemplateFails) {
  NameDialog dialog;
  // Nothing is scripted, so the dialog is cancelled and OnOK never runs.
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ("", dialog.seenOnOk);
  CDialog missing(999);
  // Template 999 is not registered, and DoModal reports this as -1.
  EXPECT_EQ(-1, missing.DoModal());
}

// The user types at once after the dialog opens: the keys reach the first control in
// tab order that takes them (its text selected, so typing replaces it), and Enter is
// the default button.
TEST_F(DialogTest, TheKeyboardGoesToTheFirstControlThatTakesIt) {
  struct Case {
    bool editEnabled;
    const char* seenOnOk;
  };
  const Case cases[] = {{true, "Gate/Label"},
                        // The label takes no keys; with the edit disabled the first
                        // button has them, and the typed letters go nowhere.
                        {false, "first/Label"}};
  for (const Case& c : cases) {
    // The script runs once the dialog is shown, so the keys arrive after OnInitDialog has put
    // "first" in the edit.
    m_session->m_user->PlayInDialog(kTemplate, [](CDialog& shown) {
      testsupport::typeIntoWindow(shown.GetWidget(), "Gate");
      testsupport::pressKeyInWindow(shown.GetWidget(), Qt::Key_Return);
    });
    NameDialog dialog;
    dialog.editEnabled = c.editEnabled;
    EXPECT_EQ(IDOK, dialog.DoModal()) << c.editEnabled;
    EXPECT_EQ(c.seenOnOk, dialog.seenOnOk);
  }
}

}  // namespace
