#include "chooser/tests/selvidratest.h"

#include "platform/os/sync.h"
#include "support/libraryinit.h"

#include <spawn.h>
#include <sys/wait.h>
#include <QApplication>
#include <QWidget>

extern char** environ;

namespace selvidratest {
namespace {

TEST_F(ChooserTest, StartUpRunsTheDialogOnceAndOkStoresTheChoice) {
  setenv("SELVIDRA_MAIL_RECIPIENTS", "maintainers@example.invalid", 1);
  m_session->m_user->ClickInDialog(IDD_SELVIDRA_DIALOG, IDOK);
  EXPECT_FALSE(m_app.InitInstance());
  ASSERT_EQ(1u, m_session->m_user->m_dialogs.size());
  EXPECT_EQ(IDD_SELVIDRA_DIALOG, m_session->m_user->m_dialogs[0].templateId);
  EXPECT_EQ(nullptr, m_app.m_pMainWnd);
  EXPECT_STREQ("selvidra", Vendrak_GetProductName());
  // The support library's windows live in its UI context; the performance window
  // is made hidden, the memory status window only with "-memorystatus".
  EXPECT_TRUE(Vendrak_HasUiContext());
  QStringList titles;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) continue;
    titles << window->windowTitle();
  }
  EXPECT_TRUE(titles.contains("Vendrak Performance Monitoring"));
  EXPECT_FALSE(titles.contains("Vendrak Memory Status"));
  EXPECT_STREQ("maintainers@example.invalid", Vendrak_GetMailRecipients());
  const auto key = os::RegistryKey::open(kOptionsPath);
  ASSERT_TRUE(key);
  // On a default machine the first line is the Glide board's.
  EXPECT_EQ(4u, key->dword("RendererType"));
  EXPECT_EQ(0x1000Eu, key->dword("RendererPrefs"));
  EXPECT_EQ(0u, m_session->m_user->m_messageBoxes.count());
}

TEST_F(ChooserTest, ASecondInstanceEndsSilentlyWithoutItsDialog) {
  os::SingleInstanceLock running("Zorvanes");
  ASSERT_TRUE(running.acquired());
  EXPECT_FALSE(m_app.InitInstance());
  EXPECT_TRUE(m_session->m_user->m_dialogs.empty());
  EXPECT_EQ(0u, m_session->m_user->m_messageBoxes.count());
  EXPECT_FALSE(os::registryKeyExists(kOptionsPath));
}

TEST_F(ChooserTest, TheProgramStartedWhileOneRunsEndsAtOnce) {
  os::SingleInstanceLock running("Zorvanes");
  ASSERT_TRUE(running.acquired());
  // Were the start not refused, the dialog would wait for a user that never comes.
  const std::string program = std::string(VENDRAK_BINARY_DIR) + "/chooser/Selvidra";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ));
  int status = -1;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_FALSE(os::registryKeyExists(kOptionsPath));
}

}  // namespace
}  // namespace selvidratest
