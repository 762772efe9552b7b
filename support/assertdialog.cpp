/*
 * Builds an assert report from the message, registers and captured call stack and shows it in a
 * modal dialog, where it can be copied, saved or mailed. When remote asserts are enabled, the
 * asserting side writes its report to a text file and polls a response file on a timer. An answer
 * found there is posted as a button command. The answering side shows the other machine's text and
 * closes once that text file disappears. The dialog procedure routes window messages to the object
 * whose pointer arrived with the init message.
 */
#include "support/assertdialog.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/os/messagebox.h"
#include "platform/os/paths.h"
#include "support/assertlog.h"
#include "support/callstack.h"
#include "support/crashreport.h"
#include "support/libraryinit.h"
#include "support/mailreport.h"
#include "support/registrykey.h"
#include "support/remoteassert.h"
#include "support/shell.h"

namespace {

// Controls of template 129.
constexpr int32_t kReportText = 1007;
constexpr int32_t kDescription = 1008;
constexpr int32_t kCopy = 1004;
constexpr int32_t kSave = 1009;
constexpr int32_t kSaveAndMail = 1010;
constexpr int32_t kHelp = 1018;
constexpr int32_t kRemoteCheck = 1024;

constexpr uint32_t kRemoteTimer = 1234;
constexpr uint32_t kRemotePollMs = 500;

// Size of the report buffer; SaveMailCopy also caps the copied text below it.
constexpr size_t kReportSize = 53056;
constexpr size_t kCallStackSize = 5000;
constexpr size_t kDescriptionSize = 5000;
constexpr size_t kDescribeSystemSize = 4096;
// The parsed expression is cut to this many characters.
constexpr size_t kExpressionLength = 999;

// "(digits) : " at `at`: the line number of a located message. Returns the
// number and the length of the match.
std::optional<std::pair<int, size_t>> lineAt(std::string_view message, size_t at) {
  // at is the '(' position, so the digits start one past it.
  const char* digits = message.data() + at + 1;
  const char* end = message.data() + message.size();
  int line = 0;
  const auto [behind, error] = std::from_chars(digits, end, line);
  // Signed numbers are refused, so only plain digits count as a line number.
  if (error != std::errc{} || behind == digits || *digits == '-' || *digits == '+') {
    return std::nullopt;
  }
  const std::string_view tail(behind, static_cast<size_t>(end - behind));
  if (!tail.starts_with(") : ")) return std::nullopt;
  // For "foo.cpp(42) : x" with at 7, behind sits at 10, so the length is 10 + 4 - 7 = 7, which
  // covers "(42) : ".
  return std::make_pair(line, static_cast<size_t>(behind - message.data()) + 4 - at);
}

std::string productName() {
  const char* name = Vendrak_GetProductName();
  return name != nullptr ? name : "Unnamed product";
}

}  // namespace

namespace vendrak {

AssertLocation parseAssertMessage(std::string_view message) {
  // Each '(' is tried in turn, and the first one followed by "digits) : " gives the location. A
  // '(' at position 0 is skipped, since the file name would be empty.
  for (size_t open = message.find('('); open != std::string_view::npos;
       open = message.find('(', open + 1)) {
    const auto line = open > 0 ? lineAt(message, open) : std::nullopt;
    if (!line) continue;
    std::string_view text = message.substr(open + line->second);
    // "Assertion failed: expression": the expression is what follows the colon.
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
      // Skips the colon and the space after it, so "Assertion failed: x" leaves "x". The min
      // guards a colon at the very end.
      text.remove_prefix(std::min(text.size(), colon + 2));
    }
    text = text.substr(0, kExpressionLength);
    // Only one trailing newline is dropped.
    if (text.ends_with('\n')) text.remove_suffix(1);
    return {std::string(message.substr(0, open)), line->first, std::string(text)};
  }
  // Without a location, the file is empty, the line is 0 and the whole message becomes the
  // expression.
  return {"", 0, std::string(message)};
}

std::string assertReportText(std::string_view message, const VendrakAssertRegisters& registers,
                             const VendrakAssertCapture& capture) {
  const AssertLocation location = parseAssertMessage(message);
  std::vector<char> buffer(kReportSize);
  ReportText out(buffer.data(), buffer.size());
  out.appendf("Program: %s\nFile: %s\nLine: %d\n\nExpression: %s", os::programPath().c_str(),
              location.file.c_str(), location.line, location.expression.c_str());
  if (!location.expression.ends_with('\n')) out.append("\n");
  if (Vendrak_HasSourceLines()) {
    // The call stack is written into the free tail of the buffer, limited to kCallStackSize.
    const size_t room = std::min(kCallStackSize, out.room() + 1);
    out.commit(Vendrak_WriteCallStack(out.tail(), room, 8, capture.frameCount, capture.frames,
                                      capture.anchors, false));
  }
  out.append("\n\tSystem Configuration:\n\n");
  char description[kDescribeSystemSize];
  out.append(Vendrak_DescribeSystem(description, sizeof(description)));
  out.append("\n");
  appendAssertContext(out, registers, capture);
  return withCrLf(out.text());
}

}  // namespace vendrak

CVendrakAssertDialog::CVendrakAssertDialog() : m_capture(std::make_unique<VendrakAssertCapture>()) {
  // Reads the stored remote-assert setting, which defaults to enabled.
  ExchangeEnabled(true);
}

CVendrakAssertDialog::~CVendrakAssertDialog() = default;

void CVendrakAssertDialog::Init(const char* message, const VendrakAssertCapture& capture,
                                const VendrakAssertRegisters& registers) {
  m_message = message != nullptr ? message : "";
  *m_capture = capture;
  m_registers = registers;
}

void CVendrakAssertDialog::InitRemote(const char* remoteText, const char* remoteTextPath) {
  m_remoteText = remoteText != nullptr ? remoteText : "";
  // A path that cannot be converted becomes empty.
  m_remoteTextPath = os::nativePath(remoteTextPath != nullptr ? remoteTextPath : "").value_or("");
}

intptr_t CVendrakAssertDialog::DoModal() {
  intptr_t result = Vendrak_DialogBoxFromTemplate(VENDRAK_DIALOG_ASSERT, Vendrak_AssertDialogProc,
                                                  reinterpret_cast<intptr_t>(this));
  // -1 means the dialog could not be created. A plain message box shows the text, and its answer
  // is ignored in favour of ignore-once.
  if (result == -1) {
    os::messageBox(IsAnsweringRemote() ? m_remoteText : m_message, "Assert dialog failed to open",
                   os::kButtonsAbortRetryIgnore);
    result = VENDRAK_ASSERT_IGNORE_ONCE;
  }
  return result;
}

void CVendrakAssertDialog::ExchangeEnabled(bool reading) {
  CVendrakRegistryKey key(reading, "RemoteAssert", VENDRAK_LIBRARY_GROUP);
  key.Exchange("Enabled", m_remoteEnabled, true);
}

void CVendrakAssertDialog::SaveMailCopy(int32_t command) {
  const std::string title = "Assert triggered in '" + productName() + "'";
  std::string text = "\tAssert text:\n\n" + m_window->GetItemText(kReportText);
  // The text is kept below the report buffer size, and the description below its own limit.
  text.resize(std::min(text.size(), kReportSize - 1));
  std::string description = m_window->GetItemText(kDescription);
  description.resize(std::min(description.size(), kDescriptionSize - 1));
  if (!description.empty()) {
    text += "\n\tDescription of when assert occurs:\n\n" + description;
    if (!description.ends_with('\n')) text += "\n";
  }
  // Carriage returns are removed from the saved, mailed or copied text.
  std::erase(text, '\r');
  // Save only logs the report, SaveAndMail logs and mails it, and Copy only puts it on the
  // clipboard.
  if (command == kSave || command == kSaveAndMail) vendrak::logSavedReport(title, text);
  if (command == kSaveAndMail) {
    Vendrak_MailReport(Vendrak_GetMailRecipients(), title.c_str(), text.c_str());
  }
  if (command == kCopy) m_window->CopyToClipboard(text.c_str());
}

intptr_t CVendrakAssertDialog::OnMessage(uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case VENDRAK_WM_INITDIALOG: OnInitDialog(); return 1;
    case VENDRAK_WM_COMMAND:
      // The high word of wParam is the notification code and the low word is the control id.
      if ((wParam >> 16) == VENDRAK_BN_CLICKED) OnCommand(static_cast<int32_t>(wParam & 0xFFFF));
      return 1;
    case VENDRAK_WM_TIMER:
      // Only this dialog's own polling timer triggers a poll.
      if (wParam == kRemoteTimer) Vendrak_PollRemoteAssert(*this);
      return 1;
    case VENDRAK_WM_DESTROY: OnDestroy(); return 1;
    default: return 0;
  }
}

void CVendrakAssertDialog::OnInitDialog() {
  m_window->Activate();
  // When answering another machine, its text is shown, the remote checkbox is disabled, and
  // polling starts at once to notice that machine closing.
  if (IsAnsweringRemote()) {
    m_window->SetItemText(kReportText, m_remoteText.c_str());
    m_window->EnableItem(kRemoteCheck, false);
    m_window->SetTimer(kRemoteTimer, kRemotePollMs);
    m_timerId = kRemoteTimer;
  } else {
    m_window->ShowItem(VENDRAK_ASSERT_JUST_CLOSE, false);
    m_reportText = vendrak::assertReportText(m_message, m_registers, *m_capture);
    m_window->SetItemText(kReportText, m_reportText.c_str());
    // The report text must already be built, since the send writes exactly m_reportText to the
    // shared file.
    Vendrak_SendRemoteAssert(*this);
    m_window->SetCheck(kRemoteCheck, m_remoteEnabled);
  }
  m_window->Center();
}

void CVendrakAssertDialog::OnCommand(int32_t id) {
  switch (id) {
    case VENDRAK_ASSERT_IGNORE_ONCE:
    case VENDRAK_ASSERT_ABORT:
    case VENDRAK_ASSERT_DEBUG:
    case VENDRAK_ASSERT_IGNORE_ALWAYS:
    case VENDRAK_ASSERT_EXIT:
    case VENDRAK_ASSERT_TERMINATE:
    case VENDRAK_ASSERT_FATAL_EXIT:
    // These buttons end the dialog with their own id as its result.
    case VENDRAK_ASSERT_FATAL_APP_EXIT: m_window->EndDialog(id); break;
    case kCopy:
    case kSave:
    case kSaveAndMail: SaveMailCopy(id); break;
    case VENDRAK_ASSERT_DISABLE_ALL:
      // Answering another machine, the choice goes back to it.
      if (IsAnsweringRemote()) {
        m_window->EndDialog(id);
        break;
      }
      Vendrak_DisableAllAsserts();
      os::messageBox("All asserts disabled", "Assert", os::kButtonsOk);
      m_window->EndDialog(VENDRAK_ASSERT_IGNORE_ONCE);
      break;
    case kHelp: Vendrak_ShowHelpPage("library/extras/assertdialog.html"); break;
    case kRemoteCheck:
      // The toggle is saved at once. The send is attempted again, but it happens at most once per
      // dialog.
      m_remoteEnabled = !m_remoteEnabled;
      ExchangeEnabled(false);
      Vendrak_SendRemoteAssert(*this);
      break;
    case VENDRAK_ASSERT_JUST_CLOSE:
      // Locally this button is hidden, so it only acts when answering another machine.
      if (IsAnsweringRemote()) m_window->EndDialog(id);
      break;
    default: break;
  }
}

void CVendrakAssertDialog::OnDestroy() {
  if (m_timerId != 0) m_window->KillTimer(m_timerId);
  m_timerId = 0;
  // Removing the text file is what tells the answering machine that this dialog has closed.
  if (!m_textPath.empty()) unlink(m_textPath.c_str());
}

intptr_t Vendrak_AssertDialogProc(VendrakDialogWindow* window, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam) {
  // The dialog pointer arrives with the init message and is stored as window user data. Later
  // messages find it there, while messages before init get 0.
  if (message == VENDRAK_WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CVendrakAssertDialog*>(lParam);
    window->SetUserData(lParam);
    dialog->m_window = window;
  }
  auto* dialog = reinterpret_cast<CVendrakAssertDialog*>(window->GetUserData());
  return dialog != nullptr ? dialog->OnMessage(message, wParam, lParam) : 0;
}

void Vendrak_SendRemoteAssert(CVendrakAssertDialog& dialog) {
  // m_sent limits sending to one attempt per dialog, even if it fails.
  if (!dialog.m_remoteEnabled || dialog.m_sent) return;
  dialog.m_sent = true;
  const std::optional<vendrak::RemoteAssertFiles> files = vendrak::remoteAssertFiles();
  if (!files) return;
  // An old response file is removed first, so only an answer written after this text can be read.
  unlink(files->responsePath.c_str());
  // If the text cannot be written, no path is recorded and no timer starts.
  if (!vendrak::writeFreshFile(files->textPath, dialog.m_reportText)) return;
  // Ours from now on: removed when the dialog closes.
  dialog.m_textPath = files->textPath;
  dialog.m_responsePath = files->responsePath;
  dialog.m_window->SetTimer(kRemoteTimer, kRemotePollMs);
  dialog.m_timerId = kRemoteTimer;
}

void Vendrak_PollRemoteAssert(CVendrakAssertDialog& dialog) {
  if (dialog.IsAnsweringRemote()) {
    // The asserting machine closed its dialog and removed its text file.
    if (!vendrak::isReadable(dialog.m_remoteTextPath)) dialog.m_window->EndDialog(0);
    return;
  }
  // Polling stops after the first answer.
  if (!dialog.m_remoteEnabled || dialog.m_answered || dialog.m_responsePath.empty()) return;
  if (const std::optional<int> answer = vendrak::readRemoteAssertResponse(dialog.m_responsePath)) {
    dialog.m_answered = true;
    // The answer goes through OnCommand just like a button click.
    dialog.m_window->PostCommand(*answer);
  }
}

intptr_t Vendrak_RunRemoteAssertDialog(const char* remoteText, const char* remoteTextPath) {
  CVendrakAssertDialog dialog;
  dialog.InitRemote(remoteText, remoteTextPath);
  const intptr_t result = dialog.DoModal();
  // Just-close is reported to the caller as 0.
  return result == VENDRAK_ASSERT_JUST_CLOSE ? 0 : result;
}
