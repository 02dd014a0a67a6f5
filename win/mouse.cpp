/*
 * Simulates the mouse for this process's windows from one process-wide MouseState: cursor
 * position, capture, leave-tracked and active windows, held buttons, and the last press used for
 * double-click detection. The win:: entry points (move, press, release, wheel) update that state
 * and pick a target window: the capture window, else the deepest qualifying child under the cursor
 * in the chosen dialog. Deliver then runs the message synchronously on that window's owner thread.
 * The Win32-style functions read and change the same state, and ForgetMouseWindow clears
 * references to a window that goes away.
 */
#include "win/mouse.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "win/clock.h"
#include "win/cursors.h"
#include "win/focus.h"
#include "win/keys.h"
#include "win/message_queue.h"
#include "win/mouse_state.h"
#include "win/os_thread.h"
#include "win/paint.h"
#include "win/styles.h"
#include "win/control_base.h"
#include "win/window.h"
#include "win/window_pos.h"
#include "win/window_registry.h"

namespace {

using win::detail::FindSlot;
using win::detail::SlotPtr;

// Two left presses form a double click within 500 ms by default and within 4 pixels on each axis.
constexpr UINT kDefaultDoubleClickMs = 500;
constexpr LONG kDoubleClickDistance = 4;

struct MouseState {
  std::mutex mutex;
  POINT cursor;
  HWND capture = 0;
  HWND tracked = 0;  // TME_LEAVE asked
  HWND active = 0;
  bool left = false;
  bool right = false;
  HWND lastPress = 0;
  POINT lastPressAt;
  std::uint64_t lastPressTick = 0;
  // Set after a double click so a third quick press starts over as a single click.
  bool lastWasDouble = false;
  UINT doubleClickMs = kDefaultDoubleClickMs;
};

MouseState& State() {
  // Made once on first use and never deleted.
  static MouseState* state = new MouseState();
  return *state;
}

// A message to a window on its owner thread, waited for from any other.
LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  SlotPtr slot = FindSlot(hwnd);
  // Unknown or destroyed windows get 0 without any call.
  if (!slot || !IsWindow(hwnd)) return 0;
  // On the owner's thread the procedure runs directly; from any other thread the call is handed to
  // the owner with no time limit, and yields 0 if the owner cannot serve it.
  if (slot->ownerThread == GetCurrentThreadId()) return win::detail::CallWindowProcedure(slot, message, wParam, lParam);
  LRESULT result = 0;
  win::detail::SendToOwner(slot, message, wParam, lParam, -1, &result);
  return result;
}

bool Contains(HWND hwnd, POINT screen) {
  RECT r;
  return ::GetWindowRect(hwnd, &r) && PtInRect(&r, screen);
}

// Group boxes and labels without SS_NOTIFY let the mouse through to what lies under them.
bool LetsMouseThrough(HWND hwnd) {
  // The style is the control's answer to ControlStyleMessage. Static and picture controls pass the
  // mouse unless SS_NOTIFY is set, thread-safe button or checkbox slots pass it only as group
  // boxes, and a handle with no slot counts as passing.
  const DWORD style = static_cast<DWORD>(SendMessageA(hwnd, ControlStyleMessage(), 0, 0));
  SlotPtr slot = FindSlot(hwnd);
  if (!slot) return true;
  if (slot->kind == "static" || slot->kind == "picture") return (style & SS_NOTIFY) == 0;
  return slot->threadSafe && (slot->kind == "button" || slot->kind == "checkbox") &&
         (style & BS_TYPEMASK) == BS_GROUPBOX;
}

// A window with a templateId counts as a top-level dialog even when it has a parent.
bool IsChildWindow(const SlotPtr& slot) { return slot->parent != 0 && slot->templateId == 0; }

// Descends into the first child, in ChildrenOf order, that is visible, enabled, contains the point
// and catches the mouse. It stops at a window with no such child, so a click on a group box
// reaches what lies under it.
HWND DeepestAt(HWND hwnd, POINT screen) {
  for (HWND child : win::detail::ChildrenOf(hwnd)) {
    SlotPtr slot = FindSlot(child);
    if (!slot || !IsChildWindow(slot) || !slot->visible || !slot->enabled) continue;
    if (!Contains(child, screen) || LetsMouseThrough(child)) continue;
    return DeepestAt(child, screen);
  }
  return hwnd;
}

// For example, both buttons held gives MK_LBUTTON | MK_RBUTTON.
WPARAM HeldKeys(const MouseState& s) { return (s.left ? MK_LBUTTON : 0) | (s.right ? MK_RBUTTON : 0); }

LPARAM ClientPoint(HWND hwnd, POINT screen) {
  ::ScreenToClient(hwnd, &screen);
  // MAKELPARAM keeps the low 16 bits of each client coordinate.
  return MAKELPARAM(screen.x, screen.y);
}

// Where mouse messages go now: the capture window, else the one under the cursor.
HWND Target(POINT* at, WPARAM* keys) {
  MouseState& s = State();
  std::lock_guard lock(s.mutex);
  *at = s.cursor;
  *keys = HeldKeys(s);
  if (s.capture != 0 && IsWindow(s.capture)) return s.capture;
  return 0;
}

void Press(bool leftButton) {
  POINT at;
  WPARAM keys = 0;
  HWND target = Target(&at, &keys);
  const bool captured = target != 0;
  if (!captured) target = WindowFromPoint(at);
  UINT message = leftButton ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
  {
    MouseState& s = State();
    std::lock_guard lock(s.mutex);
    (leftButton ? s.left : s.right) = true;
    // Recomputed after setting the button so the message carries the one just pressed.
    keys = HeldKeys(s);
    if (leftButton) {
      const std::uint64_t now = GetTickCount64();
      const bool near = std::abs(at.x - s.lastPressAt.x) <= kDoubleClickDistance &&
                        std::abs(at.y - s.lastPressAt.y) <= kDoubleClickDistance;
      // A left press is a double click when the previous press hit the same nonzero window within
      // doubleClickMs and within 4 pixels, and was not itself a double. Presses at (100,100) and
      // (103,98) 300 ms apart give WM_LBUTTONDBLCLK; a third quick press gives WM_LBUTTONDOWN.
      const bool twice = !s.lastWasDouble && s.lastPress == target && target != 0 && near &&
                         now - s.lastPressTick <= s.doubleClickMs;
      if (twice) message = WM_LBUTTONDBLCLK;
      s.lastWasDouble = twice;
      s.lastPress = target;
      s.lastPressAt = at;
      s.lastPressTick = now;
    }
  }
  if (target == 0) return;
  if (!captured) {
    // A click activates the dialog it falls in.
    HWND top = target;
    // Climbs parents while the window is a child, reaching its dialog; a captured press skips
    // activation entirely.
    for (SlotPtr slot = FindSlot(top); slot && IsChildWindow(slot); slot = FindSlot(top)) top = slot->parent;
    if (GetActiveWindow() != top) SetActiveWindow(top);
  }
  Deliver(target, message, keys, ClientPoint(target, at));
}

void Release(bool leftButton) {
  POINT at;
  WPARAM keys = 0;
  HWND target = Target(&at, &keys);
  // Without capture the release goes to the window under the cursor, which may differ from the one
  // pressed.
  if (target == 0) target = WindowFromPoint(at);
  {
    MouseState& s = State();
    std::lock_guard lock(s.mutex);
    (leftButton ? s.left : s.right) = false;
    keys = HeldKeys(s);
  }
  if (target != 0) Deliver(target, leftButton ? WM_LBUTTONUP : WM_RBUTTONUP, keys, ClientPoint(target, at));
}

}  // namespace

namespace win::detail {

// Drops every reference to a departing window, so later input neither captures, tracks nor
// activates its handle, and the next press cannot pair with it as a double click.
void ForgetMouseWindow(HWND hwnd) {
  MouseState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.capture == hwnd) s.capture = 0;
  if (s.tracked == hwnd) s.tracked = 0;
  if (s.active == hwnd) s.active = 0;
  if (s.lastPress == hwnd) s.lastPress = 0;
}

}  // namespace win::detail

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
  MouseState& s = State();
  // A query reports the current leave tracking and changes nothing; hover time is always 0.
  if ((track->dwFlags & TME_QUERY) != 0) {
    std::lock_guard lock(s.mutex);
    track->dwFlags = s.tracked != 0 ? TME_LEAVE : 0;
    track->hwndTrack = s.tracked;
    track->dwHoverTime = 0;
    return TRUE;
  }
  if (!IsWindow(track->hwndTrack)) return FALSE;
  // Only TME_LEAVE is supported; a request without it succeeds and does nothing.
  if ((track->dwFlags & TME_LEAVE) == 0) return TRUE;
  POINT at;
  {
    std::lock_guard lock(s.mutex);
    if ((track->dwFlags & TME_CANCEL) != 0) {
      if (s.tracked == track->hwndTrack) s.tracked = 0;
      return TRUE;
    }
    at = s.cursor;
  }
  if (WindowFromPoint(at) != track->hwndTrack) {
    // Not over it now: it has left already.
    PostMessageA(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  std::lock_guard lock(s.mutex);
  // MouseMoveTo posts the leave later, once the cursor is over another window.
  s.tracked = track->hwndTrack;
  return TRUE;
}

BOOL _TrackMouseEvent(TRACKMOUSEEVENT* track) { return TrackMouseEvent(track); }  // NOLINT

HWND SetCapture(HWND hwnd) {
  if (hwnd != 0 && !IsWindow(hwnd)) return 0;
  HWND before = 0;
  {
    MouseState& s = State();
    std::lock_guard lock(s.mutex);
    before = s.capture;
    s.capture = hwnd;
  }
  // The previous holder gets WM_CAPTURECHANGED, with lParam naming the new holder, only when
  // capture moves to a different window and the old one still exists. It is delivered after the
  // state lock is released so a procedure calling GetCapture or SetCapture does not block on it.
  if (before != 0 && before != hwnd && IsWindow(before)) {
    Deliver(before, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
  }
  // A previous holder destroyed meanwhile is reported as 0.
  return IsWindow(before) ? before : 0;
}

BOOL ReleaseCapture() {
  SetCapture(0);
  return TRUE;
}

HWND GetCapture() {
  MouseState& s = State();
  std::lock_guard lock(s.mutex);
  return IsWindow(s.capture) ? s.capture : 0;
}

HWND WindowFromPoint(POINT point) {
  // Dialogs: the topmost ones first, then the one made last.
  HWND best = 0;
  bool bestTopmost = false;
  for (const SlotPtr& slot : win::detail::AllSlots()) {
    if (IsChildWindow(slot) || !IsWindow(slot->hwnd) || !slot->visible || !Contains(slot->hwnd, point)) continue;
    const bool topmost = IsWindowTopmost(slot->hwnd);
    // A later window replaces the best unless the best is topmost and the later one is not, so the
    // last topmost window found wins, else the last window found.
    if (best == 0 || topmost || !bestTopmost) {
      best = slot->hwnd;
      bestTopmost = bestTopmost || topmost;
    }
  }
  return best != 0 ? DeepestAt(best, point) : 0;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  RECT client;
  // point is in the parent's client coordinates. Outside the client area gives 0, and on no child
  // gives the parent. Unlike DeepestAt, this checks one level and does not skip hidden or disabled
  // children.
  if (!::GetClientRect(parent, &client) || !PtInRect(&client, point)) return 0;
  POINT screen = point;
  ::ClientToScreen(parent, &screen);
  for (HWND child : win::detail::ChildrenOf(parent)) {
    SlotPtr slot = FindSlot(child);
    if (slot && IsChildWindow(slot) && Contains(child, screen)) return child;
  }
  return parent;
}

UINT GetDoubleClickTime() {
  MouseState& s = State();
  std::lock_guard lock(s.mutex);
  return s.doubleClickMs;
}

BOOL SetDoubleClickTime(UINT milliseconds) {
  MouseState& s = State();
  std::lock_guard lock(s.mutex);
  // 0 restores the 500 ms default.
  s.doubleClickMs = milliseconds == 0 ? kDefaultDoubleClickMs : milliseconds;
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  MouseState& s = State();
  std::lock_guard lock(s.mutex);
  *point = s.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Goes through MouseMoveTo, so it also delivers set-cursor, mouse-move and leave messages.
  win::MouseMoveTo(POINT{x, y});
  return TRUE;
}

HWND SetActiveWindow(HWND hwnd) {
  if (hwnd != 0 && !IsWindow(hwnd)) return 0;
  HWND before = 0;
  {
    MouseState& s = State();
    std::lock_guard lock(s.mutex);
    before = s.active;
    s.active = hwnd;
  }
  // Reactivating the active window sends nothing.
  if (before == hwnd) return before;
  // The old window hears WA_INACTIVE naming the new one first, then the new one hears WA_ACTIVE
  // naming the old.
  if (before != 0 && IsWindow(before)) Deliver(before, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 0), static_cast<LPARAM>(hwnd));
  if (hwnd != 0) Deliver(hwnd, WM_ACTIVATE, MAKELONG(WA_ACTIVE, 0), static_cast<LPARAM>(before));
  return IsWindow(before) ? before : 0;
}

HWND GetActiveWindow() {
  MouseState& s = State();
  std::lock_guard lock(s.mutex);
  return IsWindow(s.active) ? s.active : 0;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

namespace win {

void MouseMoveTo(POINT screen) {
  HWND leaving = 0;
  {
    MouseState& s = State();
    std::lock_guard lock(s.mutex);
    // Stored first so WindowFromPoint and Target see the new position.
    s.cursor = screen;
  }
  const HWND under = WindowFromPoint(screen);
  POINT at;
  WPARAM keys = 0;
  const HWND captured = Target(&at, &keys);
  {
    MouseState& s = State();
    std::lock_guard lock(s.mutex);
    // Tracking ends when the cursor is over another window, and the leave is posted once;
    // TrackMouseEvent must be called again to get another.
    if (s.tracked != 0 && s.tracked != under) {
      leaving = s.tracked;
      s.tracked = 0;
    }
  }
  if (leaving != 0) PostMessageA(leaving, WM_MOUSELEAVE, 0, 0);
  const HWND target = captured != 0 ? captured : under;
  if (target == 0) return;
  // Without capture, the target is first asked to set the cursor; an answer of 0 means it did not,
  // so the arrow is set.
  if (captured == 0 &&
      Deliver(target, WM_SETCURSOR, static_cast<WPARAM>(target), MAKELONG(HTCLIENT, WM_MOUSEMOVE)) == 0) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  }
  Deliver(target, WM_MOUSEMOVE, keys, ClientPoint(target, screen));
}

void MouseLeftDown() { Press(true); }
void MouseLeftUp() { Release(true); }
void MouseRightDown() { Press(false); }
void MouseRightUp() { Release(false); }

void MouseClickAt(POINT screen) {
  MouseMoveTo(screen);
  MouseLeftDown();
  MouseLeftUp();
}

void MouseWheel(int delta) {
  POINT at;
  WPARAM keys = 0;
  {
    MouseState& s = State();
    std::lock_guard lock(s.mutex);
    at = s.cursor;
    keys = HeldKeys(s);
  }
  // GetKeyState returns a negative value while the key is down.
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  // The wheel goes to the focused window, else the active one, not to the window under the cursor.
  HWND target = GetFocus();
  if (target == 0) target = GetActiveWindow();
  if (target == 0) return;
  // Clamped to the 16-bit signed range so it fits the high word; for example, 40000 becomes 32767.
  // lParam carries screen coordinates, not client ones.
  const auto turn = static_cast<std::int16_t>(std::clamp(delta, -32768, 32767));
  Deliver(target, WM_MOUSEWHEEL, MAKELONG(static_cast<WORD>(keys), static_cast<WORD>(turn)), MAKELPARAM(at.x, at.y));
}

void ResetMouseForTest() {
  MouseState& s = State();
  std::lock_guard lock(s.mutex);
  // Keeps the cursor position, the active window and the double-click time.
  s.left = s.right = false;
  s.lastPress = 0;
  s.lastWasDouble = false;
  s.capture = 0;
  s.tracked = 0;
}

void BroadcastSysColorChange() {
  for (const WindowInfo& w : EnumerateWindows()) {
    // Each window is then invalidated with erase so it repaints in the new colours.
    Deliver(w.hwnd, WM_SYSCOLORCHANGE, 0, 0);
    InvalidateRect(w.hwnd, nullptr, TRUE);
  }
}

}  // namespace win
