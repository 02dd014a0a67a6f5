/*
 * Message handling shared by every control model, with the registered automation message ids, the
 * WM_COMMAND notice to the parent and the owner-thread checks. Text is read and written under
 * mutex_, while style and the redraw switch are atomics. A change of text or style calls
 * ContentChanged after the lock is released, which invalidates only while redraw is on; turning
 * redraw back on invalidates once. The automation messages are refused here, and kinds that take
 * them answer first.
 */
#include "win/control_base.h"

#include <algorithm>
#include <cstring>

#include "win/os_thread.h"
#include "win/display_hooks.h"
#include "win/focus.h"
#include "win/mouse.h"
#include "win/paint.h"
#include "win/window_pos.h"

namespace {

// Copies at most size - 1 bytes and always ends with a terminator, returning the count without it:
// "hello" into 4 bytes gives "hel" and 3. A null buffer or zero size copies nothing.
int CopyOut(std::string_view text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace

UINT ControlItemsMessage() {
  // The function-local static registers once, on first use; the same name gives the same id in
  // every process of the session.
  static const UINT message = RegisterWindowMessageA("Tavelkor.Platform.ControlItems");
  return message;
}

UINT ControlSelectMessage() {
  static const UINT message = RegisterWindowMessageA("Tavelkor.Platform.ControlSelect");
  return message;
}

UINT ControlClickMessage() {
  static const UINT message = RegisterWindowMessageA("Tavelkor.Platform.ControlClick");
  return message;
}

UINT ControlStyleMessage() {
  static const UINT message = RegisterWindowMessageA("Tavelkor.Platform.ControlStyle");
  return message;
}

UINT ControlDoubleClickMessage() {
  static const UINT message = RegisterWindowMessageA("Tavelkor.Platform.ControlDoubleClick");
  return message;
}

UINT ControlTypeMessage() {
  static const UINT message = RegisterWindowMessageA("Tavelkor.Platform.ControlType");
  return message;
}

UINT ControlSetStyleMessage() {
  static const UINT message = RegisterWindowMessageA("Tavelkor.Platform.ControlSetStyle");
  return message;
}

CControlBase::CControlBase(DWORD style, std::string text) : text_(std::move(text)), style_(style) {}

CControlBase::~CControlBase() { DestroyWindow(); }

BOOL CControlBase::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // A second Create on an existing window fails before touching the text or style.
  if (m_hWnd != 0) return FALSE;
  {
    std::lock_guard lock(mutex_);
    text_ = text != nullptr ? text : "";
  }
  // Text and style are set before the window exists and keep those values even when CreateHandle
  // fails.
  style_ = style | WS_CHILD;
  if (!CreateHandle(WindowCreateParams{parent, static_cast<int>(id), 0, style | WS_CHILD})) return FALSE;
  win::detail::SetInitialWindowRect(m_hWnd, rect);
  return TRUE;
}

std::string CControlBase::Text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

LRESULT CControlBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      // A null text counts as empty; an unchanged text reports nothing and repaints nothing, yet
      // still answers TRUE.
      const char* text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      bool changed = false;
      {
        std::lock_guard lock(mutex_);
        changed = text_ != text;
        if (changed) text_ = text;
      }
      if (changed) {
        win::display::NotifyChanged(m_hWnd, win::display::kText);
        ContentChanged();
      }
      return TRUE;
    }
    case WM_SETREDRAW: {
      // exchange returns the old state, so only a change from off to on invalidates; TRUE while
      // already on does nothing.
      const bool on = wParam != FALSE;
      // Turned on again: what changed meanwhile is drawn once.
      if (!redraw_.exchange(on) && on) {
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        win::display::NotifyChanged(m_hWnd, win::display::kContent);
      }
      return 0;
    }
    case WM_GETTEXT: {
      std::lock_guard lock(mutex_);
      // wParam is the buffer size including the terminator; the result leaves it out.
      return CopyOut(text_, reinterpret_cast<char*>(lParam), wParam);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(mutex_);
      return static_cast<LRESULT>(text_.size());
    }
    case WM_PAINT:
      // Surfaces are drawn by their owner thread alone.
      if (OnOwnerThread()) PaintNow();
      return 0;
    case WM_ERASEBKGND:
      return 0;  // the control fills its background as it paints
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A press moves the focus only on the owner thread and only for kinds that take it.
      if (TakesFocusOnClick() && OnOwnerThread()) ::SetFocus(m_hWnd);
      return 0;
    case WM_GETDLGCODE:
      return DialogCode(reinterpret_cast<const MSG*>(lParam));
    default:
      // Registered ids are known only at run time, so they are compared here rather than as case
      // labels.
      if (message == ControlStyleMessage()) return static_cast<LRESULT>(style_.load());
      if (message == ControlSetStyleMessage()) {
        // The same style again reports no change but still answers TRUE.
        if (style_.exchange(static_cast<DWORD>(wParam)) != static_cast<DWORD>(wParam)) {
          win::display::NotifyChanged(m_hWnd, win::display::kStyle);
          ContentChanged();
        }
        return TRUE;
      }
      // Not items, not selectable, not clickable unless a kind says so.
      if (message == ControlItemsMessage() || message == ControlSelectMessage() ||
          message == ControlClickMessage() || message == ControlDoubleClickMessage()) {
        return FALSE;
      }
      // The base kind takes no typing.
      if (message == ControlTypeMessage()) return kTypingRefused;
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

// The base kind keeps no keys from the dialog manager.
LRESULT CControlBase::DialogCode(const MSG*) const { return 0; }

void CControlBase::NotifyParent(WORD code) {
  const HWND self = m_hWnd;
  const HWND parent = ::GetParent(self);
  // A control without a parent sends no notice.
  if (parent == 0) return;
  // The id goes in the low word and the code in the high: id 1001 with BN_CLICKED (0) gives wParam
  // 1001.
  const WPARAM wParam = MAKELONG(static_cast<WORD>(::GetDlgCtrlID(self)), code);
  if (GetWindowThreadProcessId(parent, nullptr) == GetCurrentThreadId()) {
    SendMessageA(parent, WM_COMMAND, wParam, static_cast<LPARAM>(self));
  } else {
    PostMessageA(parent, WM_COMMAND, wParam, static_cast<LPARAM>(self));
  }
}

void CControlBase::ContentChanged() {
  // Redraw off: the change is drawn, and shown, when redraw is turned on again.
  if (!redraw_.load()) return;
  win::display::NotifyChanged(m_hWnd, win::display::kContent);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Compares the window's owning thread with the calling thread.
bool CControlBase::OnOwnerThread() const { return GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId(); }

void CControlBase::RepostToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  // PostMessageA returns at once; the owner handles the message later from its queue, where
  // OnOwnerThread holds.
  PostMessageA(m_hWnd, message, wParam, lParam);
}

CPlaceholderCtrl::CPlaceholderCtrl(std::string kind, DWORD style, std::string text)
    : CControlBase(style, std::move(text)), kind_(std::move(kind)) {}

// Destroying here runs before the base destructor.
CPlaceholderCtrl::~CPlaceholderCtrl() { DestroyWindow(); }
