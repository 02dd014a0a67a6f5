// Keys reaching the program as a user's do: the key message goes to the
// window with the focus, else to the main window, through what the
// application's loop does with it (its windows' PreTranslateMessage first,
// then the window procedure). On the UI thread.
#pragma once

#include "win/messages.h"

constexpr UINT WM_CHAR = 0x0102;
// Keys pressed with ALT held (and no CTRL), and ALT itself.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
// lParam bit of a key message: ALT was down.
constexpr LPARAM kKeyAltDownBit = 0x20000000;

namespace win {

// The message a key makes by the key state table as it stands now:
// WM_SYSKEYDOWN / WM_SYSKEYUP for ALT itself and for a key pressed while ALT
// is held without CTRL, WM_KEYDOWN / WM_KEYUP otherwise.
UINT KeyMessageFor(int vk, bool down);
// Its lParam: a repeat count of one (`repeated`: the key was down already),
// a release's previous-state and transition bits, ALT's context bit.
LPARAM KeyFlagsFor(int vk, bool down, bool repeated = false);
// The key message for `vk`; the key's held state is the caller's.
void DeliverKeyMessage(int vk, bool down);
// The key's held state set, then its message delivered.
void DeliverKey(int vk, bool down);
// WM_CHAR with one character of the program's code page.
void DeliverChar(unsigned char ch);

}  // namespace win
