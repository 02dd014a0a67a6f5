/*
 * Runs the dashboard dialog: Charlie toggles the own transponder between 'S' and 'N', Ident starts
 * a countdown that the main timer blinks, and static fields show the version and traffic rates in
 * the shared dark colours. Other threads never touch the window directly. The writer's thread
 * reaches it through the mode hook, which posts kDashModeMovedMessage. The timer reaches it
 * through TickDashboardIdent and ShowDashboardTraffic, which go through g_pDashboardDlg. Each
 * posted message is handled on the window's thread, where mode_ and the buttons are updated.
 */
#include "dialogs/dashboard_dialog.h"

#include <array>
#include <cstdio>

#include "base/klib_settings.h"
#include "core/main_dialog_state.h"
#include "core/own_aircraft_state.h"
#include "core/transponder_mode_hook.h"
#include "dialogs/chat_dialog.h"
#include "win/brush.h"
#include "win/device_context.h"
#include "win/dialog_items.h"
#include "win/gdi_objects.h"
#include "win/focus.h"
#include "win/keys.h"
#include "win/messages.h"
#include "win/paint.h"

std::atomic<CDashboardDlg*> g_pDashboardDlg{nullptr};

namespace {
// A key code that reaches the window as a command code.
constexpr WORD kKeyTab = 9;
constexpr COLORREF kFieldBackground = 0x34261E;
// The dialog itself: the background every control of the program shares.
constexpr COLORREF kDialogBackground = 0x3D2F28;

// The window the mode hook posts to (the writer's thread reads it).
std::atomic<HWND> g_dashWindow{0};

// Runs on the writer's thread, so it only posts; FollowTransponderMode then runs on the dialog's
// own thread.
void PostModeMoved() {
  // Only the handle is read here: a post to a window that has gone is dropped.
  if (const HWND window = g_dashWindow.load(); window != 0) PostMessageA(window, kDashModeMovedMessage, 0, 0);
}

char TransponderMode() { return g_ownAircraft().Snapshot().radios.transponderMode; }

// Sets all three text states (inside, outside, focused) so the button reads as lit whatever the
// mouse or focus does.
void LightText(CShadeButtonST& button) {
  for (BYTE index : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
    button.SetColor(index, kDashLitColour, TRUE);
}

// Maps a static control's id to the colour index it is painted with; 0 means the control keeps
// default painting.
int StaticColourField(int id) {
  switch (id) {
    case kDashSentRateId:
    case kDashReceivedRateId:
      return kColour29;
    case kDashVersionId:
    case 7222:
    case 7223:
    case 7224:
    case 7225:
      return kColourNormal;
    default:
      return 0;
  }
}
}  // namespace

CDashboardDlg::CDashboardDlg() : CDialogEx(kDashboardTemplate) {}

CDashboardDlg::~CDashboardDlg() {
  // Unregisters only when this window is the one registered, so a newer dashboard's hook is left
  // alone.
  if (m_hWnd != 0 && g_dashWindow.load() == m_hWnd) {
    SetTransponderModeHook(nullptr);
    g_dashWindow = 0;
  }
  if (g_pDashboardDlg.load() == this) g_pDashboardDlg = nullptr;
  // The window goes before the brushes, so no colour message can hand out a deleted brush.
  DestroyWindow();
  if (fieldBrush_ != 0) DeleteObject(fieldBrush_);
  if (dialogBrush_ != 0) DeleteObject(dialogBrush_);
}

BOOL CDashboardDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  // Brushes are created once; a second OnInitDialog reuses them rather than leaking new ones.
  if (fieldBrush_ == 0) fieldBrush_ = CreateSolidBrush(kFieldBackground);
  if (dialogBrush_ == 0) dialogBrush_ = CreateSolidBrush(kDialogBackground);
  for (CShadeButtonST* button : {&charlie_, &ident_}) {
    button->SetDefaultColors(FALSE);
    button->SetShade();
    button->Invalidate();
  }
  // A fresh dialog starts with no ident running and the blink countdown at zero.
  g_dashIdentFlag = 0;
  g_dashBlinkCountdown = 0;
  // The mode is the transponder's, which the simulator may have reported
  // already: the dialog takes it rather than setting it.
  g_dashWindow = m_hWnd;
  // The handle is stored before the hook is set, and the mode is read after both, so a mode change
  // in between still gets posted and is not missed.
  SetTransponderModeHook(&PostModeMoved);
  FollowTransponderMode();
  SetDlgItemText(m_hWnd, kDashVersionId, VersionText());
  return TRUE;
}

void CDashboardDlg::FollowTransponderMode() {
  // Any character other than 'S' counts as mode C, e.g. 'N' gives 1.
  mode_ = TransponderMode() == 'S' ? 0 : 1;
  ShowMode();
}

void CDashboardDlg::ShowMode() {
  if (mode_ == 1) {
    LightText(charlie_);
  } else {
    charlie_.SetDefaultColors(TRUE);
  }
}

void CDashboardDlg::OnCharlie() {
  char now = 'S';
  g_ownAircraft().Update([&](OwnAircraftSnapshot& own) {
    // The read and the flip happen in one update, so a concurrent simulator report cannot be
    // overwritten by a stale value; any non-'S' mode becomes 'S'.
    own.radios.transponderMode = own.radios.transponderMode == 'S' ? 'N' : 'S';
    now = own.radios.transponderMode;
  });
  mode_ = now == 'S' ? 0 : 1;
  ShowMode();
  if (CCchatDlg* chat = g_pChatDlg.load()) {
    // The chat line is printed only while the chat dialog exists.
    const PrintRun runs[] = {{0, Klib().Colour(kColourNormal), now != 'S' ? kCharlieOnText : kCharlieOffText}};
    chat->PrintRuns(runs, true);
  }
}

void CDashboardDlg::OnIdent() {
  ident_.SetDefaultColors(TRUE);
  // The ident starts unlit; TickDashboardIdent counts it down from kIdentTicks and clears the flag
  // on the last tick.
  g_dashIdentFlag = 1;
  g_dashBlinkCountdown = kIdentTicks;
}

void CDashboardDlg::OnBlink(bool lit) {
  if (lit) {
    LightText(ident_);
  } else {
    ident_.SetDefaultColors(TRUE);
  }
  ident_.Invalidate();
}

BOOL CDashboardDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kDashCharlieId:
      if (HIWORD(wParam) == BN_CLICKED) OnCharlie();
      return TRUE;
    case kDashIdentId:
      if (HIWORD(wParam) == BN_CLICKED) OnIdent();
      return TRUE;
    case kDashBlinkCommand:
      // The lParam is the low bit of the remaining count that TickDashboardIdent posts.
      OnBlink(lParam != 0);
      return TRUE;
    case kKeyTab: {
      const HWND focus = GetFocus();
      // Tab steps from the focused control only when it is this dialog's child; otherwise it
      // starts from the first tab item.
      const HWND from = focus != 0 && ::GetParent(focus) == m_hWnd ? focus : 0;
      if (const HWND next = GetNextDlgTabItem(m_hWnd, from, GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE); next != 0)
        SetFocus(next);
      return TRUE;
    }
    default:
      return CDialogEx::OnCommand(wParam, lParam);
  }
}

LRESULT CDashboardDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kDashModeMovedMessage:
      FollowTransponderMode();
      return 0;
    case WM_CREATE: {
      const LRESULT result = CDialogEx::WindowProc(message, wParam, lParam);
      // Before the template loads: its two buttons become these.
      AddControl(charlie_, kDashCharlieId);
      AddControl(ident_, kDashIdentId);
      return result;
    }
    case WM_CTLCOLORDLG:
      // Before OnInitDialog has made the brush, the message goes on to the base class.
      if (dialogBrush_ != 0) {
        SetBkColor(static_cast<HDC>(wParam), kDialogBackground);
        return static_cast<LRESULT>(dialogBrush_);
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (const int field = StaticColourField(::GetDlgCtrlID(static_cast<HWND>(lParam)));
          field != 0 && fieldBrush_ != 0) {
        const HDC dc = static_cast<HDC>(wParam);
        SetTextColor(dc, Klib().Colour(field));
        SetBkColor(dc, kFieldBackground);
        return static_cast<LRESULT>(fieldBrush_);
      }
      break;
    case WM_SHOWWINDOW: {
      const LRESULT result = CDialogEx::WindowProc(message, wParam, lParam);
      if (CWnd* parent = GetParent())
        PostMessageA(parent->m_hWnd, WM_COMMAND, kDashboardShownCommand, wParam != 0 ? 1 : 0);
      return result;
    }
    default:
      break;
  }
  return CDialogEx::WindowProc(message, wParam, lParam);
}

void TickDashboardIdent() {
  // The ident ends after the tick that reaches zero. From 22 remaining, the next tick leaves 21
  // and posts lit (odd), then 20 unlit, and so on. The tick that leaves 0 clears the flag and
  // posts unlit, which is eleven seconds at half-second ticks.
  std::uint16_t left = g_dashBlinkCountdown.load();
  if (left == 0) return;
  --left;
  g_dashBlinkCountdown = left;
  if (left == 0) g_dashIdentFlag = 0;
  if (CDashboardDlg* dash = g_pDashboardDlg.load())
    PostMessageA(dash->m_hWnd, WM_COMMAND, kDashBlinkCommand, static_cast<LPARAM>(left & 1));
}

void ShowDashboardTraffic(std::uint64_t sent, std::uint64_t received) {
  CDashboardDlg* dash = g_pDashboardDlg.load();
  // Nothing is formatted while the dashboard is missing or hidden.
  if (dash == nullptr || dash->IsWindowVisible() == FALSE) return;
  const auto show = [dash](int id, std::uint64_t bytes) {
    std::array<char, 32> text{};
    // Bytes are shown as kilobytes with one decimal, e.g. 5120 gives "5.0".
    std::snprintf(text.data(), text.size(), "%.1f", static_cast<double>(bytes) / 1024.0);
    SetDlgItemText(dash->m_hWnd, id, text.data());
  };
  show(kDashSentRateId, sent);
  show(kDashReceivedRateId, received);
}
