/*
 * Maps control kinds to WM_GETDLGCODE answers: a text field's bits depend on whether it is
 * multi-line, how it handles ENTER and which key is asked about; a button's bits depend on its
 * type.
 */
#include "win/dialog_codes.h"

#include "win/key_input.h"
#include "win/keys.h"
#include "win/mouse.h"
#include "win/styles.h"

LRESULT TextFieldDialogCode(bool multiline, bool wantReturn, const MSG* msg) {
  const LRESULT field = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
  if (!multiline) return field;
  // With no message, or one that is not a key press, a multi-line field keeps every key.
  if (msg != nullptr && msg->message == WM_KEYDOWN) {
    const auto key = static_cast<int>(msg->wParam);
    if (key == VK_TAB || key == VK_ESCAPE || (key == VK_RETURN && !wantReturn)) return field;
  }
  return field | DLGC_WANTALLKEYS;
}

LRESULT ButtonDialogCode(DWORD type) {
  switch (type) {
    case BS_PUSHBUTTON:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
      return DLGC_STATIC;
    default:
      return DLGC_BUTTON;
  }
}
