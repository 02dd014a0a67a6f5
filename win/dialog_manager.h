// The dialog manager: the keys every dialog takes for itself unless the
// control with the focus keeps them (its WM_GETDLGCODE answer,
// win/dialog_codes.h).
//
// TAB and SHIFT+TAB move the focus through the enabled, visible WS_TABSTOP
// controls in template order, round and round (into a group of radio buttons
// at its checked one; a field's whole text selected). The arrows move it
// inside the group (WS_GROUP starts one), an automatic radio button taking
// its check. ENTER presses the push button that has the focus, else the
// enabled default button (BS_DEFPUSHBUTTON, else IDOK, sent even when the
// dialog has no such button). ESC sends IDCANCEL. ALT and a letter press the
// button or check box whose text underlines it ("&Save"), or give the focus
// to the control after such a label. Each press reaches the dialog as the
// button's WM_COMMAND (BN_CLICKED); a disabled button gives nothing.
#pragma once

#include <string_view>

#include "win/messages.h"
#include "win/types.h"

// For a key message aimed at `dialog` or a control inside it: the dialog's
// keys above are done, any other key goes to its window (dispatched here).
// TRUE for such a message, which then needs nothing more; FALSE for any
// other message, left to the caller.
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
inline BOOL IsDialogMessage(HWND dialog, MSG* msg) { return IsDialogMessageA(dialog, msg); }

// True for the messages a key makes (WM_KEYDOWN to WM_SYSDEADCHAR).
bool IsKeyMessage(UINT message);
// The letter a text underlines, upper-cased ("&Save": 'S'); 0 for none ("&&"
// is an ampersand shown).
char MnemonicOf(std::string_view text);
