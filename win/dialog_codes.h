// What each kind of control keeps from the dialog manager: its answer to
// WM_GETDLGCODE (the DLGC_* bits of win/mouse.h) for the key message asked
// about. The dialog manager (win/dialog_manager.h) moves the focus and
// presses buttons on every key a control does not keep.
#pragma once

#include "win/messages.h"
#include "win/types.h"

// A text field takes characters and arrows and has a selection. A multi-line
// one keeps every key but TAB (which leaves it), ESC (the dialog's cancel)
// and, unless it has ES_WANTRETURN, ENTER (the dialog's default button).
LRESULT TextFieldDialogCode(bool multiline, bool wantReturn, const MSG* msg);
// A button of type `type` (its BS_TYPEMASK bits): a push button says whether
// it is the default one, a radio button says so, a group box is a label.
LRESULT ButtonDialogCode(DWORD type);
