#include "win/focus.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "win/control_base.h"
#include "win/display_hooks.h"
#include "win/mouse.h"
#include "win/os_thread.h"
#include "win/paint.h"
#include "win/styles.h"
#include "win/window.h"
#include "win/window_registry.h"

namespace {

std::atomic<HWND> g_focus{0};

// Each window of its own and the control in it that had the focus last
// (handles are never reused, so an entry of a window gone only goes stale).
std::mutex g_lastFocusMutex;
std::unordered_map<HWND, HWND> g_lastFocus;

// A control (or a window inside one), as opposed to a window of its own.
bool IsChildSlot(const win::detail::WindowSlot& slot) {
  return slot.parent != 0 && slot.templateId == 0 && slot.kind != "dialog";
}

void RememberFocus(HWND hwnd) {
  const HWND top = win::TopLevelOf(hwnd);
  if (top == 0 || top == hwnd) return;
  std::lock_guard lock(g_lastFocusMutex);
  g_lastFocus[top] = hwnd;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(SendMessageA(hwnd, ControlStyleMessage(), 0, 0)); }

// A control the user can reach: its own flags, not its dialog's (a hidden
// dialog still keeps its tab order).
bool Reachable(HWND hwnd) {
  const win::detail::SlotPtr slot = win::detail::FindSlot(hwnd);
  return slot != nullptr && slot->visible.load() && slot->enabled.load();
}

HWND Step(const std::vector<HWND>& ring, std::size_t from, bool previous, bool (*accept)(HWND)) {
  const std::size_t n = ring.size();
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t i = previous ? (from + n - k) % n : (from + k) % n;
    if (accept(ring[i])) return ring[i];
  }
  return 0;
}

bool TabStop(HWND hwnd) { return Reachable(hwnd) && (StyleOf(hwnd) & WS_TABSTOP) != 0; }

// Labels and pictures stand in a group but never take the focus.
bool Focusable(HWND hwnd) {
  const win::detail::SlotPtr slot = win::detail::FindSlot(hwnd);
  return slot != nullptr && slot->kind != "static" && slot->kind != "picture" && Reachable(hwnd);
}

// A focus notice: at once on the window's own thread, posted from any other.
void Tell(HWND hwnd, UINT message, HWND other) {
  const win::detail::SlotPtr slot = win::detail::FindSlot(hwnd);
  if (!slot) return;
  if (slot->ownerThread == GetCurrentThreadId()) {
    win::detail::CallWindowProcedure(slot, message, static_cast<WPARAM>(other), 0);
  } else {
    PostMessageA(hwnd, message, static_cast<WPARAM>(other), 0);
  }
}

}  // namespace

HWND SetFocus(HWND hwnd) {
  if (hwnd != 0 && !IsWindow(hwnd)) return 0;
  const HWND before = g_focus.exchange(hwnd);
  if (before != hwnd) {
    // The screen shows the focus where the model has it.
    if (before != 0) win::display::NotifyChanged(before, win::display::kFocus);
    if (hwnd != 0) {
      RememberFocus(hwnd);
      win::display::NotifyChanged(hwnd, win::display::kFocus);
    }
    // Both look different now (the focus rectangle).
    if (IsWindow(before)) {
      InvalidateRect(before, nullptr, TRUE);
      Tell(before, WM_KILLFOCUS, hwnd);
    }
    if (hwnd != 0) {
      InvalidateRect(hwnd, nullptr, TRUE);
      Tell(hwnd, WM_SETFOCUS, before);
    }
  }
  return IsWindow(before) ? before : 0;
}

HWND GetFocus() {
  const HWND focus = g_focus.load();
  return IsWindow(focus) ? focus : 0;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  if (parent == 0) return FALSE;
  for (win::detail::SlotPtr slot = win::detail::FindSlot(hwnd); slot && IsChildSlot(*slot);
       slot = win::detail::FindSlot(slot->parent)) {
    if (slot->parent == parent) return TRUE;
  }
  return FALSE;
}

namespace win {

HWND TopLevelOf(HWND hwnd) {
  win::detail::SlotPtr slot = win::detail::FindSlot(hwnd);
  while (slot && IsChildSlot(*slot)) slot = win::detail::FindSlot(slot->parent);
  return slot ? slot->hwnd : 0;
}

HWND LastFocusIn(HWND top) {
  HWND last = 0;
  {
    std::lock_guard lock(g_lastFocusMutex);
    const auto it = g_lastFocus.find(top);
    if (it != g_lastFocus.end()) last = it->second;
  }
  return IsWindow(last) && IsChild(top, last) ? last : 0;
}

}  // namespace win

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> children = win::detail::ChildrenOf(dialog);
  if (children.empty()) return 0;
  const auto self = std::find(children.begin(), children.end(), control);
  if (self == children.end()) {
    // No starting point: the first or the last tab stop.
    const std::size_t start = previous != FALSE ? 0 : children.size() - 1;
    return Step(children, start, previous != FALSE, &TabStop);
  }
  return Step(children, static_cast<std::size_t>(self - children.begin()), previous != FALSE, &TabStop);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> children = win::detail::ChildrenOf(dialog);
  const auto self = std::find(children.begin(), children.end(), control);
  if (self == children.end()) return 0;
  auto first = self;
  while (first != children.begin() && (StyleOf(*first) & WS_GROUP) == 0) --first;
  auto last = self + 1;
  while (last != children.end() && (StyleOf(*last) & WS_GROUP) == 0) ++last;
  const std::vector<HWND> group(first, last);
  const auto at = static_cast<std::size_t>(self - first);
  const HWND next = Step(group, at, previous != FALSE, &Focusable);
  return next != 0 ? next : control;
}
