/*
 * Implements the dialog manager's key handling. IsDialogMessageA accepts key messages for a dialog
 * or its children, TakeKey picks out the dialog's own keys, and anything the dialog leaves is
 * translated and dispatched to its window. Each decision asks the target or focused control for
 * its WM_GETDLGCODE bits through CodeOf, passing the message so that a control can answer per key.
 * TAB, the arrows, ENTER, ESC and ALT mnemonics end in focus moves, in BM_CLICK, or in a
 * WM_COMMAND of BN_CLICKED sent to the dialog. No state is kept between calls.
 */
#include "win/dialog_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "win/ascii_case.h"
#include "win/button_ctrl.h"
#include "win/dialog_items.h"
#include "win/edit_ctrl.h"
#include "win/focus.h"
#include "win/key_input.h"
#include "win/keys.h"
#include "win/msgbox.h"
#include "win/window.h"
#include "win/window_registry.h"

namespace {

constexpr UINT WM_SYSDEADCHAR = 0x0107;

bool Held(int vk) { return GetKeyState(vk) < 0; }

LRESULT CodeOf(HWND control, const MSG* msg) {
  // The key's wParam and the message itself go with the question; with no message both are 0.
  return SendMessageA(control, WM_GETDLGCODE, msg != nullptr ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

bool IsPushButton(LRESULT code) { return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

// A control the user can reach: shown and enabled (its own flags, as the tab order reads them).
bool Reachable(HWND control) {
  return (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0 && IsWindowEnabled(control) != FALSE;
}

std::string TextOf(HWND hwnd) {
  // Leaves room for the terminator GetWindowTextA writes; a negative length counts as 0.
  std::string text(static_cast<std::size_t>(std::max(GetWindowTextLengthA(hwnd), 0)) + 1, '\0');
  text.resize(static_cast<std::size_t>(std::max(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size())), 0)));
  return text;
}

// What a button's press tells its dialog.
void Press(HWND dialog, int id, HWND button) {
  // wParam carries the id in its low word and BN_CLICKED in its high word; lParam is the button,
  // which is 0 when none exists.
  SendMessageA(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED), static_cast<LPARAM>(button));
}

// The focus given as the keyboard gives it: a field's whole text selected.
void FocusByKey(HWND control) {
  SetFocus(control);
  // EM_SETSEL from 0 to -1 selects the whole text.
  if ((CodeOf(control, nullptr) & DLGC_HASSETSEL) != 0) SendMessageA(control, EM_SETSEL, 0, -1);
}

// Into a group of radio buttons the focus comes at the one checked.
HWND CheckedRadioOfGroup(HWND dialog, HWND radio) {
  if ((CodeOf(radio, nullptr) & DLGC_RADIOBUTTON) == 0) return radio;
  HWND at = radio;
  // Takes at most one step per child, so a group that never comes back to the start still ends;
  // with no checked radio button, the one first found is kept.
  for (std::size_t steps = win::detail::ChildrenOf(dialog).size(); steps > 0; --steps) {
    if ((CodeOf(at, nullptr) & DLGC_RADIOBUTTON) != 0 && SendMessageA(at, BM_GETCHECK, 0, 0) == BST_CHECKED) return at;
    at = GetNextDlgGroupItem(dialog, at, FALSE);
    if (at == 0 || at == radio) break;
  }
  return radio;
}

// The control of `dialog` the focus is in, 0 when it is elsewhere.
HWND FocusInside(HWND dialog) {
  const HWND focus = GetFocus();
  return IsChild(dialog, focus) ? focus : 0;
}

void Tab(HWND dialog) {
  // When the focus is outside the dialog, 0 is passed as the starting control; SHIFT held walks
  // backward.
  HWND next = GetNextDlgTabItem(dialog, FocusInside(dialog), Held(VK_SHIFT) ? TRUE : FALSE);
  if (next == 0) return;
  next = CheckedRadioOfGroup(dialog, next);
  FocusByKey(next);
}

void Arrow(HWND dialog, HWND from, bool previous) {
  if (!IsChild(dialog, from)) return;
  const HWND next = GetNextDlgGroupItem(dialog, from, previous ? TRUE : FALSE);
  if (next == 0 || next == from) return;
  FocusByKey(next);
  const bool autoRadio = (GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
  // Only an automatic radio button that is not yet checked is clicked, which checks it.
  if (autoRadio && SendMessageA(next, BM_GETCHECK, 0, 0) != BST_CHECKED) SendMessageA(next, BM_CLICK, 0, 0);
}

HWND DefaultButton(HWND dialog) {
  for (HWND child : win::detail::ChildrenOf(dialog)) {
    if ((CodeOf(child, nullptr) & DLGC_DEFPUSHBUTTON) != 0) return child;
  }
  return 0;
}

void Enter(HWND dialog) {
  const HWND focus = FocusInside(dialog);
  // A focused push button takes ENTER even when it is disabled, and then nothing is pressed.
  if (focus != 0 && IsPushButton(CodeOf(focus, nullptr))) {
    if (IsWindowEnabled(focus)) Press(dialog, GetDlgCtrlID(focus), focus);
    return;
  }
  if (const HWND chosen = DefaultButton(dialog); chosen != 0) {
    if (IsWindowEnabled(chosen)) Press(dialog, GetDlgCtrlID(chosen), chosen);
    return;
  }
  const HWND ok = GetDlgItem(dialog, IDOK);
  // IDOK is sent with a 0 button when the dialog has no such item, but not when its OK button is
  // disabled.
  if (ok == 0 || IsWindowEnabled(ok)) Press(dialog, IDOK, ok);
}

void Escape(HWND dialog) {
  const HWND cancel = GetDlgItem(dialog, IDCANCEL);
  if (cancel == 0 || IsWindowEnabled(cancel)) Press(dialog, IDCANCEL, cancel);
}

// The character a key with ALT stands for: letters and digits.
char MnemonicKey(const MSG& msg) {
  const auto key = static_cast<int>(msg.wParam);
  // For a key press the virtual key is used, whose codes for letters and digits equal the
  // upper-case characters.
  if (msg.message == WM_SYSCHAR) return AsciiToUpper(static_cast<char>(key & 0xFF));
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<char>(key);
  return 0;
}

// Buttons, check boxes, radio buttons and labels take mnemonics; the search
// starts after the focus and goes round.
bool Mnemonic(HWND dialog, char letter) {
  const std::vector<HWND> children = win::detail::ChildrenOf(dialog);
  if (letter == 0 || children.empty()) return false;
  const auto focus = std::find(children.begin(), children.end(), FocusInside(dialog));
  // When the focus is outside, start is the last index, so the first k gives index 0; with 4
  // children and the focus at 2, the order is 3, 0, 1, 2.
  const std::size_t start = focus == children.end() ? children.size() - 1 : static_cast<std::size_t>(focus - children.begin());
  for (std::size_t k = 1; k <= children.size(); ++k) {
    const HWND control = children[(start + k) % children.size()];
    const LRESULT code = CodeOf(control, nullptr);
    if ((code & (DLGC_BUTTON | DLGC_STATIC)) == 0 || !Reachable(control)) continue;
    const auto style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    if ((code & DLGC_STATIC) != 0 && (style & SS_NOPREFIX) != 0) continue;
    if (MnemonicOf(TextOf(control)) != letter) continue;
    if ((code & DLGC_STATIC) != 0) {
      // A label names the field after it.
      if (const HWND next = GetNextDlgTabItem(dialog, control, FALSE); next != 0) FocusByKey(next);
    } else {
      SendMessageA(control, BM_CLICK, 0, 0);  // the focus, then the click
    }
    return true;
  }
  return false;
}

// TRUE when the key was the dialog's own.
bool TakeKey(HWND dialog, const MSG& msg) {
  if (msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR) return Mnemonic(dialog, MnemonicKey(msg));
  if (msg.message != WM_KEYDOWN) return false;
  // A key sent to the dialog itself counts as code 0, so no control keeps anything.
  const LRESULT code = msg.hwnd == dialog ? 0 : CodeOf(msg.hwnd, &msg);
  if ((code & DLGC_WANTALLKEYS) != 0) return false;
  switch (static_cast<int>(msg.wParam)) {
    case VK_TAB:
      if ((code & DLGC_WANTTAB) != 0) return false;
      Tab(dialog);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if ((code & DLGC_WANTARROWS) != 0) return false;
      Arrow(dialog, msg.hwnd, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
      return true;
    case VK_RETURN:
      Enter(dialog);
      return true;
    case VK_ESCAPE:
    case VK_CANCEL:
      Escape(dialog);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsKeyMessage(UINT message) { return message >= WM_KEYDOWN && message <= WM_SYSDEADCHAR; }

char MnemonicOf(std::string_view text) {
  // The test i + 1 < size leaves a trailing '&' without a letter; "A&&B&c" skips the pair and
  // returns 'C'.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return AsciiToUpper(text[i + 1]);
    ++i;  // "&&" shows one ampersand
  }
  return 0;
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
  if (msg == nullptr || !IsKeyMessage(msg->message) || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  // A key the dialog does not take is still delivered here, and the message counts as handled.
  if (!TakeKey(dialog, *msg)) {
    TranslateMessage(msg);
    DispatchMessageA(msg);
  }
  return TRUE;
}
