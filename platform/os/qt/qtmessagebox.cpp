#include "platform/os/qt/qtmessagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <cmath>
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

// The message as the box shows it: wrapped at spaces where it can be and
// anywhere else where it must, so a long path or file name wraps inside the
// box instead of running off its edge, while what the user selects and copies
// is the message itself. A label wraps at word boundaries only.
class MessageText : public QTextEdit {
 public:
  MessageText(const QString& text, Qt::TextInteractionFlags interaction, QWidget* parent)
      : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(interaction);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Drawn on the box itself, as a label is, so in the label's colours.
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colours.color(QPalette::WindowText));
    setPalette(colours);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setPlainText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return int(std::ceil(measured(width)->size().height()));
  }
  // As wide as the text needs up to half the screen and a comfortable line;
  // the box takes its width from this.
  QSize minimumSizeHint() const override {
    constexpr int kWidestLine = 500;
    const int natural = int(std::ceil(measured(-1)->idealWidth()));
    const int width = std::min({natural, kWidestLine, screen()->availableGeometry().width() / 2});
    return {width, heightForWidth(width)};
  }
  QSize sizeHint() const override { return minimumSizeHint(); }

 private:
  // The text laid out for a width (-1: unwrapped) apart from the one shown.
  std::unique_ptr<QTextDocument> measured(int width) const {
    std::unique_ptr<QTextDocument> layout(document()->clone());
    layout->setTextWidth(width);
    return layout;
  }
};

// The box's own label holds the message (what text() gives) but gives its
// place to the wrapping text.
void showWrapping(QMessageBox& box, const QString& text) {
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const int at = grid && label ? grid->indexOf(label) : -1;
  if (at < 0) return;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(at, &row, &column, &rows, &columns);
  auto* shown = new MessageText(text, label->textInteractionFlags(), &box);
  shown->setFont(label->font());
  label->hide();
  grid->addWidget(shown, row, column, rows, columns);
  // Ctrl+C anywhere in the box copies what is selected in the text, or the
  // whole message when nothing is.
  auto* copy = new QShortcut(QKeySequence::Copy, &box);
  QObject::connect(copy, &QShortcut::activated, [shown, text] {
    if (shown->textCursor().hasSelection())
      shown->copy();
    else
      QGuiApplication::clipboard()->setText(text);
  });
}

// Runs the box on the GUI thread.
int runBox(const MessageBoxRequest& request) {
  const QString text = qt::toQt(request.text);
  QMessageBox box(iconOf(request.style), qt::toQt(request.caption), text);
  // The system's messages are plain text, whatever a file name in them holds.
  box.setTextFormat(Qt::PlainText);
  showWrapping(box, text);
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
