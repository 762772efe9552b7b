// The built-in chooser dialog: a list of the entries with OK and Cancel.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "renderer/choosermodel.h"

// Shows the model's lines in a modal list and returns model.finish for the way the dialog closed.
// Row changes go straight into the model, so the index returned is the last current row. OK and
// double-click record their command before accepting. Cancel, or closing the window, leaves the
// Cancel command, so the answer is -1.
int ZephRunChooserDialog(ZephChooserModel& model) {
  // Without a Qt application there is nobody to ask: the same as Cancel.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return model.finish(ZephChooserModel::Command::Cancel);

  QDialog dialog;
  dialog.setWindowTitle(QString::fromLatin1(ZephChooserModel::kTitle));
  auto* list = new QListWidget(&dialog);
  for (const std::string& line : model.lines()) list->addItem(QString::fromLatin1(line.c_str()));
  // A selection of -1 leaves no row current.
  list->setCurrentRow(model.selected());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  dialog.resize(520, 200);

  // The lambdas capture this by reference, and it is read after exec returns, so it stays in scope
  // for the whole modal run.
  ZephChooserModel::Command command = ZephChooserModel::Command::Cancel;
  QObject::connect(list, &QListWidget::currentRowChanged, [&model](int row) { model.select(row); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, [&](QListWidgetItem*) {
    command = ZephChooserModel::Command::DoubleClick;
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, [&] {
    command = ZephChooserModel::Command::Ok;
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.exec();
  return model.finish(command);
}
