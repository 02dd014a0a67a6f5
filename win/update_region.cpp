/*
 * Keeps each window's pending update in its owner thread's queue as one bounding rectangle or a
 * whole-client flag, with an erase request and two generation stamps. InvalidateRect grows the
 * update and wakes the queue; TakePaintMessage turns a window in `fresh` whose newest generation
 * was not yet delivered into a WM_PAINT; TakeUpdate removes the update and answers it clipped to
 * the client area. ValidateRect shrinks or removes it, and UpdateWindow and RedrawWindow paint at
 * once through PaintNow, which calls the window procedure on the owner thread or sends that thread
 * a registered message.
 */
#include "win/update_region.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "win/message_filter.h"
#include "win/message_queue.h"
#include "win/os_thread.h"
#include "win/paint.h"
#include "win/window.h"
#include "win/window_pos.h"
#include "win/window_registry.h"

namespace win::detail {
namespace {

// Process-wide, since invalidations of windows on different queues stamp from it under different
// mutexes. A region whose delivered stamp equals its generation has had its WM_PAINT handed out;
// any later InvalidateRect gives it a newer generation and so another WM_PAINT.
std::atomic<std::uint64_t> g_generation{0};

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Union(const RECT& a, const RECT& b) {
  // An empty side gives the other unchanged, so a new region's zero RECT does not stretch the
  // union to the origin: {0,0,0,0} with {10,10,20,20} gives {10,10,20,20}, not {0,0,20,20}.
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return IsEmpty(r) ? RECT{} : r;
}

bool Covers(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

RECT ClientArea(HWND hwnd) {
  RECT client;
  ::GetClientRect(hwnd, &client);
  return client;
}

// The update clipped to the client area; empty when nothing is left to paint.
RECT Clipped(HWND hwnd, const UpdateRegion& region) {
  const RECT client = ClientArea(hwnd);
  return region.whole ? client : Intersect(region.rect, client);
}

// The window's owner queue; null when the window is gone.
std::shared_ptr<ThreadQueue> OwnerQueue(HWND hwnd, SlotPtr* slotOut = nullptr) {
  SlotPtr slot = FindSlot(hwnd);
  if (!slot) return nullptr;
  {
    std::lock_guard state(slot->stateMutex);
    if (slot->window == nullptr) return nullptr;
  }
  if (slotOut != nullptr) *slotOut = slot;
  return slot->owner;
}

}  // namespace

// Touches queue.updates without locking, while every other function here takes queue->mutex for
// it. Walks `fresh` and answers the first window that still owes a paint, passes the filter, is
// visible and has some update inside its client area, dropping from `fresh` the entries that
// cannot qualify. The update itself stays in byWindow for the painting code to read and take.
bool TakePaintMessage(ThreadQueue& queue, HWND filter, UINT first, UINT last, bool remove, MSG* out) {
  UpdateRegions& updates = queue.updates;
  for (auto it = updates.fresh.begin(); it != updates.fresh.end();) {
    const HWND hwnd = *it;
    const auto found = updates.byWindow.find(hwnd);
    if (found == updates.byWindow.end() || found->second.delivered == found->second.generation) {
      it = updates.fresh.erase(it);
      continue;
    }
    UpdateRegion& region = found->second;
    if (!IsWindow(hwnd)) {
      updates.byWindow.erase(found);
      it = updates.fresh.erase(it);
      continue;
    }
    // A filtered-out window keeps its place in `fresh` for a later call with another filter.
    if (!PassesFilter(hwnd, WM_PAINT, filter, first, last)) {
      ++it;
      continue;
    }
    if (!IsWindowVisible(hwnd)) {
      // Waits, invalid, until shown.
      it = updates.fresh.erase(it);
      continue;
    }
    if (IsEmpty(Clipped(hwnd, region))) {
      // Nothing of it lies in the client area (a window of no size yet): stays
      // for when it grows, and is not asked to paint meanwhile.
      region.delivered = region.generation;
      it = updates.fresh.erase(it);
      continue;
    }
    // A peek leaves the window in `fresh` undelivered, so the next get answers the same WM_PAINT.
    if (remove) {
      region.delivered = region.generation;
      updates.fresh.erase(it);
    }
    *out = MSG{hwnd, WM_PAINT, 0, 0, 0};
    return true;
  }
  return false;
}

std::optional<RECT> UpdateRectOf(HWND hwnd, bool* erase) {
  std::shared_ptr<ThreadQueue> queue = OwnerQueue(hwnd);
  if (!queue) return std::nullopt;
  UpdateRegion region;
  {
    std::lock_guard lock(queue->mutex);
    auto it = queue->updates.byWindow.find(hwnd);
    if (it == queue->updates.byWindow.end()) return std::nullopt;
    region = it->second;
  }
  const RECT clipped = Clipped(hwnd, region);
  if (IsEmpty(clipped)) return std::nullopt;
  if (erase != nullptr) *erase = region.erase;
  return clipped;
}

std::optional<RECT> TakeUpdate(HWND hwnd, bool* erase) {
  if (erase != nullptr) *erase = false;
  std::shared_ptr<ThreadQueue> queue = OwnerQueue(hwnd);
  if (!queue) return std::nullopt;
  UpdateRegion region;
  {
    std::lock_guard lock(queue->mutex);
    auto it = queue->updates.byWindow.find(hwnd);
    if (it == queue->updates.byWindow.end()) return std::nullopt;
    region = it->second;
    // Removed even when clipping leaves nothing, so an update lying wholly outside the client area
    // is dropped here.
    queue->updates.byWindow.erase(it);
  }
  const RECT clipped = Clipped(hwnd, region);
  if (IsEmpty(clipped)) return std::nullopt;
  if (erase != nullptr) *erase = region.erase;
  return clipped;
}

void ClearEraseRequest(HWND hwnd) {
  std::shared_ptr<ThreadQueue> queue = OwnerQueue(hwnd);
  if (!queue) return;
  std::lock_guard lock(queue->mutex);
  auto it = queue->updates.byWindow.find(hwnd);
  if (it != queue->updates.byWindow.end()) it->second.erase = false;
}

UINT PaintNowMessage() {
  static const UINT message = RegisterWindowMessageA("tk paint now");
  return message;
}

// Paints the window now on its owner thread, when it has something to paint.
void PaintNow(HWND hwnd) {
  SlotPtr slot;
  std::shared_ptr<ThreadQueue> queue = OwnerQueue(hwnd, &slot);
  if (!queue || !IsWindowVisible(hwnd) || !UpdateRectOf(hwnd, nullptr)) return;
  if (slot->ownerThread != GetCurrentThreadId()) {
    LRESULT ignored = 0;
    SendToOwner(slot, PaintNowMessage(), 0, 0, -1, &ignored);
    return;
  }
  {
    std::lock_guard lock(queue->mutex);
    auto it = queue->updates.byWindow.find(hwnd);
    // Marked delivered so the queued WM_PAINT for the same invalidation is not handed out again
    // after this direct paint; the region stays for the painting code to take.
    if (it != queue->updates.byWindow.end()) it->second.delivered = it->second.generation;
  }
  CallWindowProcedure(slot, WM_PAINT, 0, 0);
}

}  // namespace win::detail

using namespace win::detail;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::shared_ptr<ThreadQueue> queue = OwnerQueue(hwnd);
  if (!queue) return FALSE;
  if (rect != nullptr && IsEmpty(*rect)) return TRUE;
  std::lock_guard lock(queue->mutex);
  if (queue->gone) return FALSE;
  // operator[] makes the region on first invalidation; once whole, later rectangles add nothing.
  // Rectangles merge into their bounding box: {0,0,10,10} then {20,0,30,10} leave {0,0,30,10}, so
  // an area never invalidated is painted too.
  UpdateRegion& region = queue->updates.byWindow[hwnd];
  queue->updates.fresh.insert(hwnd);
  if (rect == nullptr) {
    region.whole = true;
  } else if (!region.whole) {
    region.rect = Union(region.rect, *rect);
  }
  // Sticky: a later call with erase FALSE does not clear an earlier TRUE.
  region.erase = region.erase || erase != FALSE;
  region.generation = ++g_generation;
  WakeQueue(*queue);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::shared_ptr<ThreadQueue> queue = OwnerQueue(hwnd);
  if (!queue) return FALSE;
  const RECT client = ClientArea(hwnd);
  std::lock_guard lock(queue->mutex);
  auto it = queue->updates.byWindow.find(hwnd);
  if (it == queue->updates.byWindow.end()) return TRUE;
  UpdateRegion& region = it->second;
  if (rect == nullptr) {
    queue->updates.byWindow.erase(it);
    return TRUE;
  }
  RECT now = region.whole ? client : Intersect(region.rect, client);
  if (IsEmpty(now) || Covers(*rect, now)) {
    queue->updates.byWindow.erase(it);
    return TRUE;
  }
  // A rectangle can lose a band that spans it at one edge; anything else stays.
  if (rect->left <= now.left && rect->right >= now.right) {
    if (rect->top <= now.top && rect->bottom > now.top) now.top = rect->bottom;
    if (rect->bottom >= now.bottom && rect->top < now.bottom) now.bottom = rect->top;
  } else if (rect->top <= now.top && rect->bottom >= now.bottom) {
    if (rect->left <= now.left && rect->right > now.left) now.left = rect->right;
    if (rect->right >= now.right && rect->left < now.right) now.right = rect->left;
  }
  region.whole = false;
  region.rect = now;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  bool needsErase = false;
  std::optional<RECT> update = UpdateRectOf(hwnd, &needsErase);
  // The rectangle is zeroed when nothing is to be painted; the background is erased only when the
  // caller asks and the update holds an erase request.
  if (rect != nullptr) *rect = update.value_or(RECT{});
  if (!update) return FALSE;
  if (erase != FALSE && needsErase) win::detail::EraseBackgroundNow(hwnd);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  PaintNow(hwnd);
  return TRUE;
}

namespace {

// Visits children depth-first, each before its own children. With a rectangle in the parent's
// client coordinates, only children overlapping it are visited, each with the overlap moved to its
// top-left: {0,0,50,50} over a child placed at {40,40,100,100} gives the child {0,0,10,10}.
void ForEachDescendant(HWND parent, const RECT* rect, const std::function<void(HWND, const RECT*)>& act) {
  for (HWND child : ChildrenOf(parent)) {
    // Dialogs owned by this window are windows of their own, not its children.
    SlotPtr slot = FindSlot(child);
    if (!slot || slot->templateId != 0) continue;
    RECT placed;
    ::GetWindowRect(child, &placed);
    POINT origin{placed.left, placed.top};
    ::ScreenToClient(parent, &origin);
    const RECT inParent{origin.x, origin.y, origin.x + (placed.right - placed.left),
                        origin.y + (placed.bottom - placed.top)};
    if (rect == nullptr) {
      act(child, nullptr);
      ForEachDescendant(child, nullptr, act);
      continue;
    }
    RECT part = Intersect(*rect, inParent);
    if (IsEmpty(part)) continue;
    part = RECT{part.left - inParent.left, part.top - inParent.top, part.right - inParent.left,
                part.bottom - inParent.top};
    act(child, &part);
    ForEachDescendant(child, &part, act);
  }
}

}  // namespace

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (!IsWindow(hwnd)) return FALSE;
  const bool children = (flags & RDW_ALLCHILDREN) != 0 && (flags & RDW_NOCHILDREN) == 0;
  const BOOL erase = (flags & (RDW_ERASE | RDW_ERASENOW)) != 0 && (flags & RDW_NOERASE) == 0 ? TRUE : FALSE;
  // The window and the descendants the rectangle reaches are collected before any invalidation, in
  // depth-first order, so parents are painted or erased before their children.
  std::vector<HWND> touched{hwnd};
  if (children) ForEachDescendant(hwnd, rect, [&](HWND child, const RECT*) { touched.push_back(child); });
  if ((flags & RDW_INVALIDATE) != 0) {
    ::InvalidateRect(hwnd, rect, erase);
    if (children) ForEachDescendant(hwnd, rect, [&](HWND child, const RECT* part) { ::InvalidateRect(child, part, erase); });
  } else if ((flags & RDW_VALIDATE) != 0) {
    ::ValidateRect(hwnd, rect);
    if (children) ForEachDescendant(hwnd, rect, [&](HWND child, const RECT* part) { ::ValidateRect(child, part); });
  }
  // RDW_UPDATENOW paints each collected window that has an update and takes precedence over
  // RDW_ERASENOW, which alone only erases the windows whose update holds an erase request.
  if ((flags & RDW_UPDATENOW) != 0) {
    for (HWND h : touched) PaintNow(h);
  } else if ((flags & RDW_ERASENOW) != 0) {
    for (HWND h : touched) {
      bool needsErase = false;
      if (UpdateRectOf(h, &needsErase) && needsErase) EraseBackgroundNow(h);
    }
  }
  return TRUE;
}
