#pragma once
// CDialog: a dialog built from a registered template, modal through the modal
// hook. Controls are child windows reached by their ids.

#include "platform/afx/wnd.h"

#include <memory>
#include <vector>

class QDialog;
class CDialog;

// An edit control the user changed reaches its dialog as WM_COMMAND with EN_CHANGE;
// texts the program sets send nothing.
constexpr UINT EN_CHANGE = 0x0300;

// What DoDataExchange is asked to do: bind or read the controls (TRUE) or fill them.
class CDataExchange {
 public:
  CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate)
      : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  UINT GetTemplateID() const { return m_nIDTemplate; }
  // Creates the window, runs OnInitDialog, lets the modal hook (or the user)
  // answer, destroys the window and returns the result passed to EndDialog.
  virtual intptr_t DoModal();
  // A modeless dialog: creates the window from the template and runs
  // OnInitDialog; it shows when the template or the program says so.
  using CWnd::Create;
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  void EndDialog(int nResult);
  void SetDlgItemText(UINT nID, const char* text);
  // The bytes the control's text was set from while the user has not changed it;
  // a changed text in their encoding (os::qt::fromQt).
  std::string GetDlgItemText(UINT nID) const;
  // Check boxes: 1 checked, 0 not. Setting the state sends no notification.
  void CheckDlgButton(UINT nID, UINT nCheck);
  UINT IsDlgButtonChecked(UINT nID) const;
  // What a click on a button does: runs its command (IDOK, IDCANCEL or the
  // dialog's own).
  void ClickButton(UINT nID);
  bool IsEnded() const { return m_bEnded; }
  // Runs DoDataExchange; the base OnInitDialog does so with FALSE.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

 protected:
  virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }
  // TRUE: the first control in tab order that takes the keyboard gets the focus;
  // FALSE: the dialog has given it to a control of its choice.
  virtual BOOL OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
  }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  BOOL CreateFromTemplate();
  void focusFirstControl();
  void GiveLabelsTheirControls();
  void ConnectEditNotifications(QWidget* control, UINT nID);

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
  int m_nResult = IDCANCEL;
  bool m_bEnded = false;
  std::vector<std::unique_ptr<CWnd>> m_controls;
};
