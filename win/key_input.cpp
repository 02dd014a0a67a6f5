/*
 * Turns a key or a character into the message a user's keystroke makes and runs it through the
 * application's loop. KeyMessageFor and KeyFlagsFor read the key state table, so DeliverKey sets
 * the held state before it builds the message.
 */
#include "win/key_input.h"

#include "win/app.h"
#include "win/focus.h"
#include "win/keys.h"
#include "win/window.h"

namespace win {
namespace {

void Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND target = GetFocus();
  // With no focus the main window takes the key; with neither, the key is dropped.
  if (CWnd* main = AfxGetMainWnd(); target == 0 && main != nullptr) target = main->m_hWnd;
  if (target == 0) return;
  MSG msg{};
  msg.hwnd = target;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  CWinApp* app = AfxGetApp();
  // A true answer from PreTranslateMessage means the message was handled there, so it is neither
  // translated nor dispatched.
  if (app == nullptr || !app->PreTranslateMessage(&msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool IsAltKey(int vk) { return vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU; }
bool Held(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

UINT KeyMessageFor(int vk, bool down) {
  // CTRL with ALT is how some keyboards type a character: those stay plain keys.
  const bool system = IsAltKey(vk) || (Held(VK_MENU) && !Held(VK_CONTROL));
  if (system) return down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  return down ? WM_KEYDOWN : WM_KEYUP;
}

LPARAM KeyFlagsFor(int vk, bool down, bool repeated) {
  // Repeat count 1 in the low word; bit 30 marks a key already down, and bits 30 and 31 together
  // mark a release.
  LPARAM flags = down ? (repeated ? 0x40000001 : 0x00000001) : static_cast<LPARAM>(0xC0000001);
  if (Held(VK_MENU) || (down && IsAltKey(vk))) flags |= kKeyAltDownBit;
  return flags;
}

void DeliverKeyMessage(int vk, bool down) {
  Deliver(KeyMessageFor(vk, down), static_cast<WPARAM>(vk), KeyFlagsFor(vk, down));
}

void DeliverKey(int vk, bool down) {
  SetKeyState(vk, down);
  DeliverKeyMessage(vk, down);
}

void DeliverChar(unsigned char ch) { Deliver(WM_CHAR, static_cast<WPARAM>(ch), 0x00000001); }

}  // namespace win
