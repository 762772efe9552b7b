/*
 * Builds the chooser's dialog templates and icon in code and registers them with the afx window
 * layer. chooserTemplate lays out one fixed set of six controls in dialog units, converted through
 * SelvidraDialogFont. Every language variant therefore shares the same geometry and differs only
 * in its texts. RegisterSelvidraResources has to run after the Qt application exists and before
 * the dialog is created.
 */
#include "chooser/selvidraresources.h"

#include "chooser/resource.h"
#include "platform/afx/resources.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

using afx::ControlKind;

// These are the per-language strings a template needs; OK is not among them, because its text is
// the same in every variant.
struct DialogTexts {
  const char* title;
  const char* listLabel;
  const char* notesLabel;
  const char* cancel;
};

afx::DialogTemplate chooserTemplate(const DialogTexts& texts) {
  // Only the width and height of this rectangle are used, as the dialog's size in pixels.
  const CRect size = DialogUnitsToPixels(0, 0, 320, 200);
  return {
      texts.title,
      {size.Width(), size.Height()},
      {
          {ControlKind::Static, UINT(-1), texts.listLabel, DialogUnitsToPixels(7, 7, 91, 8)},
          {ControlKind::ListBox, IDC_RENDERER_LIST, "", DialogUnitsToPixels(7, 19, 306, 40)},
          {ControlKind::Static, UINT(-1), texts.notesLabel, DialogUnitsToPixels(7, 64, 21, 8)},
          {ControlKind::ReadOnlyMultiLineEdit, IDC_NOTES, "", DialogUnitsToPixels(7, 75, 306, 98)},
          {ControlKind::DefButton, IDOK, "OK", DialogUnitsToPixels(102, 179, 50, 14)},
          {ControlKind::Button, IDCANCEL, texts.cancel, DialogUnitsToPixels(168, 179, 50, 14)},
      }};
}

// A small monitor drawn in place of a bitmap resource.
QIcon chooserIcon() {
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // One unit is one pixel at size 16 and two pixels at size 32, so one drawing scales: at 32 the
    // outer frame spans 28 by 20 pixels.
    const int unit = size / 16;
    painter.fillRect(1 * unit, 2 * unit, 14 * unit, 10 * unit, QColor(64, 64, 64));
    painter.fillRect(2 * unit, 3 * unit, 12 * unit, 8 * unit, QColor(0, 96, 160));
    painter.fillRect(6 * unit, 12 * unit, 4 * unit, 2 * unit, QColor(64, 64, 64));
    painter.fillRect(4 * unit, 14 * unit, 8 * unit, 1 * unit, QColor(64, 64, 64));
    // Painting ends before the pixmap is handed to the icon, so the icon gets the finished
    // drawing.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QFont SelvidraDialogFont() {
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

CRect DialogUnitsToPixels(int x, int y, int width, int height) {
  return afx::DialogUnitsToPixels(SelvidraDialogFont(), x, y, width, height);
}

void RegisterSelvidraResources() {
  // The labels are wider in some languages than their fixed places; the template's
  // sizes are kept, as the program only ever shows the English template.
  static const struct {
    UINT id;
    DialogTexts texts;
  } dialogs[] = {
      {IDD_SELVIDRA_DIALOG,
       {"Choose a Rendering Device:", "Available Rendering Devices:", "Notes:", "Cancel"}},
      {IDD_SELVIDRA_DIALOG_FRENCH,
       {"S\xE9lectionnez le type d'acc\xE9l\xE9ration 3D",
        "Types d'acc\xE9l\xE9ration 3D disponibles:", "Note:", "Annuler"}},
      {IDD_SELVIDRA_DIALOG_SPANISH,
       {"Elige renderizado",
        "Dispositivos de Renderizado Disponibles:", "Aclaraciones:", "Cancelar"}},
      {IDD_SELVIDRA_DIALOG_GERMAN,
       {"Rendermodus ausw\xE4hlen", "Verf\xFCgbare Beschleunigerkarten:", "Hinweis:", "Abbrechen"}},
      {IDD_SELVIDRA_DIALOG_ITALIAN,
       {"Scegli visualizzatore", "Dispositivi di riproduzione:", "Note:", "Annulla"}},
  };
  // Each language id gets its own template built from its texts. The icon is registered as the
  // function that makes it, not as a ready image.
  for (const auto& dialog : dialogs) afx::RegisterDialog(dialog.id, chooserTemplate(dialog.texts));
  afx::RegisterIcon(IDR_MAINFRAME, chooserIcon);
}
