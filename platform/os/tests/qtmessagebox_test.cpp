#include "platform/os/qt/qtmessagebox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/os/messagebox.h"

namespace os {
namespace {

class QtMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { qt::installMessageBoxes(); }
  void TearDown() override { setMessageBoxBackend(nullptr); }

  // Plays the user: clicks the button with `label` on the next box that appears
  // and remembers what it showed.
  void answerNextBox(const QString& label) {
    auto* timer = new QTimer(&m_app);
    QObject::connect(timer, &QTimer::timeout, [this, timer, label] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      m_seenText = box->text();
      m_seenTitle = box->windowTitle();
      m_seenIcon = box->icon();
      for (QAbstractButton* button : box->buttons())
        if (button->text().remove('&') == label) button->click();
      timer->deleteLater();
    });
    timer->start(5);
  }

  int m_argc = 1;
  char m_name[8] = "test";
  char* m_argv[1] = {m_name};
  QApplication m_app{m_argc, m_argv};
  QString m_seenText, m_seenTitle;
  QMessageBox::Icon m_seenIcon = QMessageBox::NoIcon;
};

TEST_F(QtMessageBoxTest, OnTheGuiThreadTheBoxRunsInPlace) {
  answerNextBox("No");
  EXPECT_EQ(messageBox("Continue? \xE9", "Warning", kButtonsYesNo | kIconQuestion), kAnswerNo);
  EXPECT_EQ(m_seenText, QString::fromUtf8("Continue? \xC3\xA9"));  // shown as Latin-1
  EXPECT_EQ(m_seenTitle, "Warning");
  EXPECT_EQ(m_seenIcon, QMessageBox::Question);
}

TEST_F(QtMessageBoxTest, AUnicodeNameShowsAsTyped) {
  answerNextBox("Cancel");
  messageBox("Save changes to cart\xC3\xA9_\xE6\x97\xA5.zmp?", "Landrith", kButtonsYesNoCancel);
  EXPECT_EQ(m_seenText, QString::fromUtf8(u8"Save changes to carté_日.zmp?"));
}

// A path of 259 bytes has no space to wrap at: it wraps inside the box all the
// same, and the box stays on the screen. What the user copies from the box is the
// message as written, and nothing the box does on its own touches the clipboard.
TEST_F(QtMessageBoxTest, ALongPathWrapsInsideTheBoxAndCopiesAsWritten) {
  const std::string path = "/home/user/maps/" + std::string(239, 'n') + ".zmp";
  ASSERT_EQ(259u, path.size());
  const std::string text = "Cannot open " + path + ": the file is empty.";
  const QString copiedElsewhere = QString::fromUtf8("a\u200Bb from another program");
  QString boxText, clipboardMeanwhile, copiedFromBox, copiedSelection;
  QRect screen, box, shownText;
  QSizeF laidOut;
  auto* timer = new QTimer(&m_app);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shown || !shown->isActiveWindow()) return;
    timer->deleteLater();
    boxText = shown->text();
    screen = shown->screen()->availableGeometry();
    box = shown->frameGeometry();
    auto* message = shown->findChild<QTextEdit*>();
    if (!message) {
      ADD_FAILURE() << "no text in the box";
      return shown->accept();
    }
    shownText = QRect(message->viewport()->mapTo(shown, QPoint(0, 0)), message->viewport()->size());
    laidOut = message->document()->size();
    laidOut.setWidth(message->document()->idealWidth());

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(copiedElsewhere);
    QApplication::processEvents();
    clipboardMeanwhile = clipboard->text();

    QTest::keyClick(shown->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    copiedFromBox = clipboard->text();

    // The user selects the path in the text and copies it.
    QTextCursor selection(message->document());
    selection.setPosition(int(std::strlen("Cannot open ")));
    selection.setPosition(selection.position() + int(path.size()), QTextCursor::KeepAnchor);
    message->setTextCursor(selection);
    QTest::keyClick(shown->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    copiedSelection = clipboard->text();
    shown->accept();
  });
  timer->start(5);
  messageBox(text, "Error", kButtonsOk);

  EXPECT_EQ(QString::fromStdString(text), boxText);
  EXPECT_LE(box.width(), screen.width());
  EXPECT_TRUE(QRect(QPoint(0, 0), box.size()).contains(shownText));
  EXPECT_LE(laidOut.width(), shownText.width());
  EXPECT_LE(laidOut.height(), shownText.height());
  EXPECT_EQ(copiedElsewhere, clipboardMeanwhile);
  EXPECT_EQ(QString::fromStdString(text), copiedFromBox);
  EXPECT_EQ(QString::fromStdString(path), copiedSelection);
}

TEST_F(QtMessageBoxTest, FromAWorkerTheBoxIsPostedToTheGuiThread) {
  std::atomic<int> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = messageBox("From a worker", "", kButtonsYesNoCancel | kIconExclamation);
    done = true;
  });
  answerNextBox("Cancel");
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_EQ(answer, kAnswerCancel);
  EXPECT_EQ(m_seenTitle, QString::fromLatin1(kDefaultCaption.data(), kDefaultCaption.size()));
  EXPECT_EQ(m_seenIcon, QMessageBox::Warning);
}

TEST_F(QtMessageBoxTest, FatalRequestFromAWorkerGivesUpWhenTheGuiThreadIsBusy) {
  MessageBoxBackend* backend = setMessageBoxBackend(nullptr);
  setMessageBoxBackend(backend);
  // The GUI thread is blocked joining the worker, as in a shutdown: the request
  // cannot be shown, and the wait still ends.
  std::thread worker([backend] {
    backend->showFatalFromWorker({"fatal", "Error", kButtonsOk}, 50);
  });
  worker.join();
  EXPECT_TRUE(backend->isGuiThread());
  // The request is still queued; once the GUI thread runs again it shows, and
  // nothing it refers to has gone away with the worker.
  answerNextBox("OK");
  while (m_seenText.isEmpty()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(m_seenText, "fatal");
}

}  // namespace
}  // namespace os
