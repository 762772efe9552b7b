#pragma once
// What the user does in a dialog's controls, as the controls' own signals report it.
#include "platform/afx/dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <string>

namespace dialogtest {

// The letters land in the edit as keystrokes would leave them.
inline void TypeLetters(CDialog& dialog, UINT id, const QString& text) {
  QWidget* widget = dialog.GetDlgItem(id)->GetWidget();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(text);
    emit edit->textEdited(edit->text());
  } else if (auto* notes = qobject_cast<QPlainTextEdit*>(widget)) {
    notes->setPlainText(text);
  }
}

// Each byte of the text is one typed letter (Latin-1).
inline void Type(CDialog& dialog, UINT id, const std::string& text) {
  TypeLetters(dialog, id, QString::fromLatin1(text.c_str()));
}

// A click on a spin control's up (true) or down arrow.
inline void ClickArrow(CDialog& dialog, UINT spinId, bool up) {
  dialog.GetDlgItem(spinId)->GetWidget()->findChildren<QToolButton*>().at(up ? 0 : 1)->click();
}

}  // namespace dialogtest
