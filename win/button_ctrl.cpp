/*
 * Emulates a Win32 button inside its own WindowProc. Check state, pushed state and the two image
 * handles are kept under mutex_, and the BM_* messages read and write them. Mouse input drives
 * clicks: a press takes focus and capture, moves track whether the button is pushed, and a release
 * while pushed calls Click. Click advances the check for the auto types, unchecks auto-radio
 * siblings in the same group, and sends BN_CLICKED to the parent. The setters go through
 * SendMessage so they share the message path, while the getters read the fields directly under the
 * lock.
 */
#include "win/button_ctrl.h"

#include <algorithm>
#include <vector>

#include "win/dialog_codes.h"
#include "win/focus.h"
#include "win/window_pos.h"
#include "win/mouse.h"
#include "win/window_registry.h"

namespace {

DWORD TypeOf(DWORD style) { return style & BS_TYPEMASK; }

bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadioType(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
// Only check and radio types keep a check value; every other type reports BST_UNCHECKED.
bool HasCheck(DWORD type) { return IsCheckType(type) || IsRadioType(type); }

}  // namespace

CButton::CButton(DWORD style, std::string text) : CControlBase(style, std::move(text)) {}

CButton::~CButton() { DestroyWindow(); }

std::string_view CButton::Kind() const {
  const DWORD type = TypeOf(Style());
  if (IsCheckType(type)) return "checkbox";
  if (IsRadioType(type)) return "radio";
  if (type == BS_OWNERDRAW) return "ownerdraw";
  return "button";
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: {
      if (!HasCheck(TypeOf(Style()))) return BST_UNCHECKED;
      std::lock_guard lock(mutex_);
      return static_cast<LRESULT>(check_);
    }
    case BM_SETCHECK: {
      const DWORD type = TypeOf(Style());
      if (!HasCheck(type)) return 0;
      const bool threeState = type == BS_3STATE || type == BS_AUTO3STATE;
      // BST_INDETERMINATE survives only on the 3-state types, and any other nonzero value means
      // checked. For example, sending BST_INDETERMINATE to a BS_CHECKBOX stores BST_CHECKED.
      const UINT next = wParam == BST_INDETERMINATE && threeState ? BST_INDETERMINATE
                        : wParam != BST_UNCHECKED                 ? BST_CHECKED
                                                                  : BST_UNCHECKED;
      bool changed = false;
      {
        std::lock_guard lock(mutex_);
        changed = check_ != next;
        check_ = next;
      }
      // ContentChanged runs outside the lock and only on a real change, so setting the same value
      // twice redraws once.
      if (changed) ContentChanged();
      return 0;
    }
    case BM_GETSTATE: {
      std::lock_guard lock(mutex_);
      return static_cast<LRESULT>((HasCheck(TypeOf(Style())) ? check_ : 0) | (pushed_ ? BST_PUSHED : 0));
    }
    case BM_SETSTATE: {
      bool changed = false;
      {
        std::lock_guard lock(mutex_);
        changed = pushed_ != (wParam != 0);
        pushed_ = wParam != 0;
      }
      if (changed) ContentChanged();
      return 0;
    }
    case BM_SETSTYLE: {
      // The high word, which holds window styles such as WS_GROUP, is kept, and the low word is
      // replaced. For example, 0x50010003 with wParam 0 becomes 0x50010000.
      const DWORD next = (Style() & 0xFFFF0000u) | static_cast<DWORD>(wParam & 0xFFFF);
      // A redraw is requested only when the style actually changed and the low word of lParam (the
      // redraw flag) is nonzero.
      if (style_.exchange(next) != next && LOWORD(static_cast<std::uintptr_t>(lParam)) != 0) ContentChanged();
      return 0;
    }
    case BM_SETIMAGE: {
      // Any other image type is ignored and answers 0.
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) return 0;
      HGDIOBJ previous = 0;
      {
        std::lock_guard lock(mutex_);
        HGDIOBJ& slot = wParam == IMAGE_ICON ? icon_ : bitmap_;
        previous = slot;
        slot = static_cast<HGDIOBJ>(lParam);
      }
      if (previous != static_cast<HGDIOBJ>(lParam)) ContentChanged();
      return static_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE: {
      std::lock_guard lock(mutex_);
      if (wParam == IMAGE_ICON) return static_cast<LRESULT>(icon_);
      return wParam == IMAGE_BITMAP ? static_cast<LRESULT>(bitmap_) : 0;
    }
    case WM_LBUTTONDBLCLK:
      // An owner-drawn or radio button tells a double click; the others take it as a press.
      if (TypeOf(Style()) == BS_OWNERDRAW || IsRadioType(TypeOf(Style()))) {
        if (OnOwnerThread() && IsWindowEnabled()) NotifyParent(BN_DOUBLECLICKED);
        return 0;
      }
      // Every other button type treats a double click as a second press.
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      // Focus and capture are taken so that later WM_MOUSEMOVE and WM_LBUTTONUP messages reach
      // this button even when the cursor leaves it.
      if (!OnOwnerThread() || !IsWindowEnabled() || TypeOf(Style()) == BS_GROUPBOX) return 0;
      ::SetFocus(m_hWnd);
      ::SetCapture(m_hWnd);
      SendMessage(BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      // Held: pushed while the cursor is over the button.
      if (OnOwnerThread() && ::GetCapture() == m_hWnd && (wParam & MK_LBUTTON) != 0) {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // PtInRect's result becomes the pushed flag, so dragging off the button unpushes it and
        // dragging back pushes it again.
        SendMessage(BM_SETSTATE, PtInRect(&client, at), 0);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!OnOwnerThread() || ::GetCapture() != m_hWnd) return 0;
      // The pushed flag is read before it is cleared, so a release away from the button gives no
      // click.
      const bool inside = (GetState() & BST_PUSHED) != 0;
      SendMessage(BM_SETSTATE, FALSE, 0);
      ::ReleaseCapture();
      if (inside) Click();
      return 0;
    }
    // Losing capture unpushes the button without clicking it.
    case WM_CAPTURECHANGED:
      SendMessage(BM_SETSTATE, FALSE, 0);
      return 0;
    case BM_CLICK:
      // Off the owner thread the click is reposted and this call returns at once, before the click
      // has run.
      if (!OnOwnerThread()) {
        RepostToOwner(message, wParam, lParam);
        return 0;
      }
      ClickAsPressed();
      return 0;
    default:
      // The answer is TRUE when the click was done or handed to the owner thread as BM_CLICK, and
      // FALSE when the button is disabled.
      if (message == ControlClickMessage()) {
        if (!IsWindowEnabled()) return FALSE;
        if (!OnOwnerThread()) {
          RepostToOwner(BM_CLICK, 0, 0);
          return TRUE;
        }
        return ClickAsPressed() ? TRUE : FALSE;
      }
      return CControlBase::WindowProc(message, wParam, lParam);
  }
}

// DrawItem is virtual, and only the base version sets drawnByBase_. An override that does not call
// the base marks the WM_DRAWITEM as handled with result TRUE; otherwise FALSE is returned and
// result is left untouched.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM || lParam == 0) return CControlBase::OnChildNotify(message, wParam, lParam, result);
  drawnByBase_ = false;
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  if (drawnByBase_) return FALSE;
  *result = TRUE;
  return TRUE;
}

void CButton::DrawItem(DRAWITEMSTRUCT*) { drawnByBase_ = true; }

bool CButton::ClickAsPressed() {
  // Pressed and let go on it: the button takes the focus first, as from the mouse.
  if (!IsWindowEnabled()) return false;
  ::SetFocus(m_hWnd);
  return Click();
}

// A disabled button neither changes nor notifies. BS_AUTO3STATE cycles unchecked, checked,
// indeterminate, then unchecked again. Other types keep their check value and only notify.
bool CButton::Click() {
  if (!IsWindowEnabled()) return false;
  const DWORD type = TypeOf(Style());
  bool clearGroup = false;
  {
    std::lock_guard lock(mutex_);
    switch (type) {
      case BS_AUTOCHECKBOX:
        check_ = check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
      case BS_AUTO3STATE:
        check_ = check_ == BST_UNCHECKED ? BST_CHECKED : check_ == BST_CHECKED ? BST_INDETERMINATE : BST_UNCHECKED;
        break;
      case BS_AUTORADIOBUTTON:
        check_ = BST_CHECKED;
        clearGroup = true;
        break;
      default:
        break;
    }
  }
  // Siblings are cleared after the lock is released, because doing so sends them messages.
  if (clearGroup) ClearGroupSiblings();
  NotifyParent(BN_CLICKED);
  return true;
}

// The group runs from the nearest sibling at or before this one that has WS_GROUP (or the first
// child) up to the next WS_GROUP. For siblings A(WS_GROUP) B C D(WS_GROUP), clicking C unchecks
// auto radios A and B but not D. Styles are asked for with ControlStyleMessage.
void CButton::ClearGroupSiblings() {
  const HWND parent = ::GetParent(m_hWnd);
  const std::vector<HWND> siblings = win::detail::ChildrenOf(parent);
  const auto self = std::find(siblings.begin(), siblings.end(), m_hWnd);
  // A button not found among its parent's children leaves every sibling alone.
  if (self == siblings.end()) return;
  auto styleOf = [](HWND h) { return static_cast<DWORD>(SendMessageA(h, ControlStyleMessage(), 0, 0)); };
  auto first = self;
  while (first != siblings.begin() && (styleOf(*first) & WS_GROUP) == 0) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && (styleOf(*it) & WS_GROUP) != 0) break;
    if (*it != m_hWnd && TypeOf(styleOf(*it)) == BS_AUTORADIOBUTTON) SendMessageA(*it, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

int CButton::GetCheck() const {
  if (!HasCheck(TypeOf(Style()))) return BST_UNCHECKED;
  std::lock_guard lock(mutex_);
  return static_cast<int>(check_);
}

void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0); }

UINT CButton::GetState() const {
  std::lock_guard lock(mutex_);
  return (HasCheck(TypeOf(Style())) ? check_ : 0) | (pushed_ ? BST_PUSHED : 0);
}

void CButton::SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight), 0); }

void CButton::SetButtonStyle(UINT style, BOOL redraw) {
  SendMessage(BM_SETSTYLE, style, static_cast<LPARAM>(redraw));
}

HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
  return static_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, static_cast<LPARAM>(bitmap)));
}

HBITMAP CButton::GetBitmap() const {
  std::lock_guard lock(mutex_);
  return bitmap_;
}

HICON CButton::SetIcon(HICON icon) {
  return static_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, static_cast<LPARAM>(icon)));
}

HICON CButton::GetIcon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

// The dialog code depends only on the button type bits.
LRESULT CButton::DialogCode(const MSG*) const { return ButtonDialogCode(Style() & BS_TYPEMASK); }
