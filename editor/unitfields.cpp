/*
 * Binds a unit's int32 fields to edit boxes with spin buttons. SetUpUnitNumberFields gives each
 * spin its buddy, range and position, and gives the box its text. On a change, EditChangedId takes
 * the control id from an EN_CHANGE notification, and WriteChangedUnitNumber parses that box into
 * the matching field. Typed values are held only to int32, never to the spin's range.
 */
#include "editor/unitfields.h"

#include "platform/afx/spinbutton.h"
#include "platform/os/text.h"

#include <QLineEdit>

#include <algorithm>
#include <string>

namespace {

// What the dialogs have always read of a number box.
constexpr size_t kNumberChars = 15;

}  // namespace

// "1234567890123456789" is cut to "123456789012345", which exceeds INT32_MAX and becomes
// 2147483647. "000000000000000370" is cut to fifteen zeros and becomes 0.
int32_t ReadUnitNumber(std::string_view text) {
  // Fifteen digits can pass 32 bits; such a number stops at the field's limit rather
  // than wrapping into another value.
  return int32_t(
      std::clamp<int64_t>(os::leadingInt(text.substr(0, kNumberChars)), INT32_MIN, INT32_MAX));
}

void SetUpUnitNumberFields(CDialog& dialog, std::span<const UnitNumberField> fields) {
  for (const UnitNumberField& field : fields) {
    CSpinButtonCtrl spin;
    // A field without a spin control still gets its text below.
    if (spin.Attach(dialog.GetDlgItem(field.spinId))) {
      spin.SetBuddy(dialog.GetDlgItem(field.editId));
      spin.SetRange32(field.lower, field.upper);
      spin.SetPos32(*field.value);
    }
    dialog.SetDlgItemText(field.editId, std::to_string(*field.value).c_str());
  }
}

bool WriteChangedUnitNumber(const CDialog& dialog, std::span<const UnitNumberField> fields,
                            UINT nEditId) {
  for (const UnitNumberField& field : fields) {
    if (field.editId != nEditId) continue;
    *field.value = ReadUnitNumber(dialog.GetDlgItemText(nEditId));
    return true;
  }
  return false;
}

// The notification code sits in the high 16 bits and the control id in the low 16. EN_CHANGE from
// id 1005 yields 1005, and any other code yields 0.
UINT EditChangedId(WPARAM wParam) {
  return (wParam >> 16) == EN_CHANGE ? UINT(wParam & 0xFFFF) : 0;
}

// Ids with no control, or whose control is not a line edit, are skipped.
void MakeEditsReadOnly(const CDialog& dialog, std::initializer_list<UINT> ids) {
  for (const UINT id : ids) {
    CWnd* control = dialog.GetDlgItem(id);
    if (auto* edit = control ? qobject_cast<QLineEdit*>(control->GetWidget()) : nullptr)
      edit->setReadOnly(true);
  }
}
