/*
 * Installs the Qt versions of the support library's two user-interface hooks: the dialog backend
 * and a starter that builds the user-interface context. The context is a QObject owned by the
 * application object, and it answers from the thread that made it. Queued assert requests run
 * there through the event loop. The starter works only on the QApplication's own thread, and it
 * opens the status windows once the context exists.
 */
#include "support/qt/uicontext.h"

#include <QApplication>
#include <QObject>
#include <QThread>

#include "support/assertreport.h"
#include "support/libraryinit.h"
#include "support/memorystatus.h"
#include "support/performancewindow.h"
#include "support/qt/templatedialog.h"

namespace {

// Lives on the GUI thread; message 5120 is a call queued to it.
class QtUiContext : public QObject, public VendrakUiContext {
 public:
  explicit QtUiContext(QObject* application) : QObject(application) {}

  // The lambda holds only the pointer, so the request must outlive the queued call. It runs later
  // in the event loop of this object's thread, and false means Qt could not queue it.
  bool PostAssertRequest(VendrakAssertRequest* request) override {
    return QMetaObject::invokeMethod(
        this, [request] { Vendrak_AssertThreadProc(request); }, Qt::QueuedConnection);
  }

  // thread() is the thread this object lives on, which is the one startUiContext ran on.
  bool IsContextThread() const override { return QThread::currentThread() == thread(); }
};

VendrakUiContext* startUiContext() {
  QCoreApplication* application = QCoreApplication::instance();
  // Windows need the application object and its thread.
  if (qobject_cast<QApplication*>(application) == nullptr ||
      QThread::currentThread() != application->thread()) {
    return nullptr;
  }
  // As a child of the application, the context is destroyed along with it.
  auto* context = new QtUiContext(application);
  Vendrak_OpenMemoryStatus();
  Vendrak_OpenPerformanceStatus();
  return context;
}

}  // namespace

// Both hooks are set together, and the starter is only called later, during library start-up.
void Vendrak_UseQtUserInterface() {
  Vendrak_SetDialogBackend(&vendrak::qt::dialogBackend());
  Vendrak_SetUiContextStarter(startUiContext);
}
