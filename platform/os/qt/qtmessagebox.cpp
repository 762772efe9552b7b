#include "platform/os/qt/qtmessagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <map>
#include <memory>

#include "platform/os/messagebox.h"
#include "platform/os/qt/qttext.h"
#include "platform/os/sync.h"

namespace os::qt {

namespace {

QMessageBox::Icon iconOf(uint32_t style) {
  switch (style & kIconMask) {
    case kIconStop: return QMessageBox::Critical;
    case kIconQuestion: return QMessageBox::Question;
    case kIconExclamation: return QMessageBox::Warning;
    case kIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

struct ButtonChoice {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<ButtonChoice> buttonsOf(uint32_t style) {
  switch (style & kButtonsMask) {
    case kButtonsOkCancel:
      return {{QMessageBox::Ok, kAnswerOk}, {QMessageBox::Cancel, kAnswerCancel}};
    case kButtonsAbortRetryIgnore:
      return {{QMessageBox::Abort, kAnswerAbort},
              {QMessageBox::Retry, kAnswerRetry},
              {QMessageBox::Ignore, kAnswerIgnore}};
    case kButtonsYesNoCancel:
      return {{QMessageBox::Yes, kAnswerYes},
              {QMessageBox::No, kAnswerNo},
              {QMessageBox::Cancel, kAnswerCancel}};
    case kButtonsYesNo: return {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}};
    case kButtonsRetryCancel:
      return {{QMessageBox::Retry, kAnswerRetry}, {QMessageBox::Cancel, kAnswerCancel}};
    default: return {{QMessageBox::Ok, kAnswerOk}};
  }
}

constexpr QChar kBreakHere(0x200B);  // zero-width space
// Runs longer than this (a path, a long file name) get places to wrap at.
constexpr qsizetype kLongestUnbroken = 32;

// A box wraps its text at spaces only, so a long path or file name would run off
// its right edge: a run that long gets zero-width spaces after its folder
// separators and every kLongestUnbroken characters for the wrap to break at.
QString wrappable(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / kLongestUnbroken);
  const auto addRun = [&](QStringView run) {
    if (run.size() <= kLongestUnbroken) {
      out += run;
      return;
    }
    qsizetype unbroken = 0;
    for (QChar c : run) {
      // Never between the halves of a surrogate pair or before a combining mark.
      if (unbroken >= kLongestUnbroken && !c.isLowSurrogate() && !c.isMark()) {
        out += kBreakHere;
        unbroken = 0;
      }
      out += c;
      ++unbroken;
      if (c == u'/' || c == u'\\') {
        out += kBreakHere;
        unbroken = 0;
      }
    }
  };
  qsizetype runStart = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !text[i].isSpace()) continue;
    addRun(QStringView(text).mid(runStart, i - runStart));
    if (i < text.size()) out += text[i];
    runStart = i + 1;
  }
  return out;
}

// While the box shows wrapped text, what is copied from it goes to the clipboard
// as it was written, without the places to wrap at.
void copyWithoutBreaks(QMessageBox& box) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  QObject::connect(clipboard, &QClipboard::changed, &box, [clipboard](QClipboard::Mode mode) {
    const QString copied = clipboard->text(mode);
    if (copied.contains(kBreakHere)) clipboard->setText(QString(copied).remove(kBreakHere), mode);
  });
}

// Runs the box on the GUI thread.
int runBox(const MessageBoxRequest& request) {
  const QString text = qt::toQt(request.text);
  const QString shown = wrappable(text);
  QMessageBox box(iconOf(request.style), qt::toQt(request.caption), shown);
  if (shown != text) copyWithoutBreaks(box);
  if (request.style & (kSystemModal | kTopMost)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  std::map<QAbstractButton*, int> answers;
  int cancelAnswer = 0;
  for (const ButtonChoice& choice : buttonsOf(request.style)) {
    QAbstractButton* button = box.addButton(choice.button);
    answers[button] = choice.answer;
    if (choice.answer == defaultAnswer(request.style))
      box.setDefaultButton(static_cast<QPushButton*>(button));
    if (choice.answer == kAnswerCancel) cancelAnswer = kAnswerCancel;
  }
  box.exec();
  auto it = answers.find(box.clickedButton());
  if (it != answers.end()) return it->second;
  // Closed without a button: Cancel where there is one, else the default.
  return cancelAnswer ? cancelAnswer : defaultAnswer(request.style);
}

// A request handed to the GUI thread; shared so a caller that stopped waiting
// leaves nothing dangling behind it.
struct Pending {
  MessageBoxRequest request;
  int answer = 0;
  Event answered{Event::Reset::Manual};
};

class QtMessageBoxes : public MessageBoxBackend {
 public:
  int show(const MessageBoxRequest& request) override {
    if (isGuiThread()) return runBox(request);
    std::shared_ptr<Pending> pending = post(request);
    if (!pending) return defaultAnswer(request.style);
    pending->answered.wait(kWaitForever);
    return pending->answer;
  }

  void showFatalFromWorker(const MessageBoxRequest& request, uint32_t waitMs) override {
    if (std::shared_ptr<Pending> pending = post(request)) pending->answered.wait(waitMs);
  }

  bool isGuiThread() const override {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
  }

 private:
  // Without an application object the box cannot appear; the text goes to stderr.
  static std::shared_ptr<Pending> post(const MessageBoxRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
      std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
      return nullptr;
    }
    auto pending = std::make_shared<Pending>();
    pending->request = request;
    QMetaObject::invokeMethod(
        app,
        [pending] {
          pending->answer = runBox(pending->request);
          pending->answered.set();
        },
        Qt::QueuedConnection);
    return pending;
  }
};

}  // namespace

void installMessageBoxes() {
  static QtMessageBoxes backend;
  setMessageBoxBackend(&backend);
}

}  // namespace os::qt
