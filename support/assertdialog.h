#pragma once
// The assert dialog (template 129): the report with its call stack, system
// description, registers and stack dump; the tester's description; copy, save
// and mail; the buttons that ignore, debug or abort; and the remote-assert
// exchange through a shared folder, in which a tester at another machine answers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/assertreport.h"
#include "support/dialogtemplates.h"

class CVendrakAssertDialog {
 public:
  CVendrakAssertDialog();
  ~CVendrakAssertDialog();
  CVendrakAssertDialog(const CVendrakAssertDialog&) = delete;
  CVendrakAssertDialog& operator=(const CVendrakAssertDialog&) = delete;

  // A local assert: its message, stack and registers.
  void Init(const char* message, const VendrakAssertCapture& capture,
            const VendrakAssertRegisters& registers);
  // The assert of another machine: its report text and the path of its text file.
  void InitRemote(const char* remoteText, const char* remoteTextPath);

  // Shows the dialog and returns the button that ended it. When it cannot be
  // shown, the message goes to a message box and the result is "&Ignore Once".
  intptr_t DoModal();
  // Reads or writes the "Enabled" value of the "RemoteAssert" settings.
  void ExchangeEnabled(bool reading);
  // "&Copy" (1004), "&Save" (1009), "Save && &Mail" (1010).
  void SaveMailCopy(int32_t command);
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

  bool IsAnsweringRemote() const { return !m_remoteTextPath.empty(); }

 private:
  friend intptr_t Vendrak_AssertDialogProc(VendrakDialogWindow* window, uint32_t message,
                                           uintptr_t wParam, intptr_t lParam);
  friend void Vendrak_SendRemoteAssert(CVendrakAssertDialog& dialog);
  friend void Vendrak_PollRemoteAssert(CVendrakAssertDialog& dialog);

  void OnInitDialog();
  void OnCommand(int32_t id);
  void OnDestroy();

  bool m_answered = false;
  VendrakDialogWindow* m_window = nullptr;
  std::string m_message;
  std::string m_reportText;  // CR LF line ends, as the other machine reads it
  std::unique_ptr<VendrakAssertCapture> m_capture;
  VendrakAssertRegisters m_registers;
  uint32_t m_timerId = 0;
  std::string m_responsePath;
  std::string m_textPath;
  std::string m_remoteText;
  std::string m_remoteTextPath;
  bool m_remoteEnabled = true;
  bool m_sent = false;
};

// The dialog procedure: at creation it keeps the object with the window and the
// window in the object, then hands every message to OnMessage.
intptr_t Vendrak_AssertDialogProc(VendrakDialogWindow* window, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam);

// The asserting side: writes the report to this machine's text file in the
// shared folder and starts polling for the answer (remote asserts enabled, not
// sent yet).
void Vendrak_SendRemoteAssert(CVendrakAssertDialog& dialog);
// Every 500 ms: takes the answer from the response file, or (answering another
// machine) ends the dialog once that machine's text file is gone.
void Vendrak_PollRemoteAssert(CVendrakAssertDialog& dialog);

// Shows the assert of another machine; "&Just close" gives 0.
intptr_t Vendrak_RunRemoteAssertDialog(const char* remoteText, const char* remoteTextPath);

namespace vendrak {

// A message "file(line) : text" split into its parts; the expression is the text
// behind its first colon, without a closing line end. Any other message is the
// expression whole, with no file and line 0.
struct AssertLocation {
  std::string file;
  int line = 0;
  std::string expression;
};
AssertLocation parseAssertMessage(std::string_view message);

// The dialog's report text, with CR LF line ends.
std::string assertReportText(std::string_view message, const VendrakAssertRegisters& registers,
                             const VendrakAssertCapture& capture);

}  // namespace vendrak
