#include "platform/os/qt/qtmessagebox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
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

// A path with a name of 250 bytes has no space to wrap at: it wraps inside the box
// all the same, and the text selected and copied is the path as written.
TEST_F(QtMessageBoxTest, ALongPathWrapsInsideTheBoxAndCopiesAsWritten) {
  const std::string path = "/home/user/maps/" + std::string(246, 'n') + ".zmp";
  const std::string text = "Cannot open " + path + ": the file is empty.";
  QRect label, box;
  int widestWord = 0;
  QString copied;
  auto* timer = new QTimer(&m_app);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shown) return;
    timer->deleteLater();
    auto* text = shown->findChild<QLabel*>("qt_msgbox_label");
    label = QRect(text->mapTo(shown, QPoint(0, 0)), text->size());
    box = shown->rect();
    widestWord = text->minimumSizeHint().width();
    text->setSelection(0, int(text->text().size()));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(text, &copy);
    copied = QGuiApplication::clipboard()->text();
    shown->accept();
  });
  timer->start(5);
  messageBox(text, "Error", kButtonsOk);
  EXPECT_TRUE(box.contains(label)) << "label " << label.right() << ", box " << box.right();
  EXPECT_LE(widestWord, label.width());
  EXPECT_EQ(QString::fromStdString(text), copied);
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
