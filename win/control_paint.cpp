// The default look of the standard controls: simple, in the system colours
// and the dialog font, on what the parent answers to WM_CTLCOLOR*.
#include <algorithm>
#include <string>
#include <vector>

#include "win/button_ctrl.h"
#include "win/edit_ctrl.h"
#include "win/focus.h"
#include "win/window_pos.h"
#include "win/gdi.h"
#include "win/listbox_ctrl.h"
#include "win/os_thread.h"
#include "win/paint.h"
#include "win/static_ctrl.h"

namespace {

// Edit and list box colours count as field colours, painted in window colours; every other
// WM_CTLCOLOR* message gets button-face colours, as PaintNow chooses.
bool IsField(UINT message) { return message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX; }

// A bitmap drawn at (x, y) at its own size.
void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  BITMAP info;
  // GetObjectA fills in the bitmap's size; a null handle or a failed query draws nothing.
  if (bitmap == 0 || GetObjectA(bitmap, sizeof info, &info) == 0) return;
  // The bitmap is copied through a memory DC compatible with the target, and the DC's previous
  // object is put back before it is deleted, so the bitmap is left unselected for its next use.
  const HDC memory = CreateCompatibleDC(dc);
  if (memory == 0) return;
  const HGDIOBJ before = SelectObject(memory, bitmap);
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, before);
  DeleteDC(memory);
}

// A null or unreadable bitmap measures 0 by 0, and DrawBitmap then draws nothing at the centred
// position.
SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info;
  if (bitmap == 0 || GetObjectA(bitmap, sizeof info, &info) == 0) return SIZE{};
  return SIZE{info.bmWidth, info.bmHeight};
}

// The brush is created and deleted on each call, so nothing is kept between paints.
void Frame(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// Falls back to 13 pixels when GetTextMetricsA fails or reports no height.
int LineHeight(HDC dc) {
  TEXTMETRICA metrics;
  return GetTextMetricsA(dc, &metrics) && metrics.tmHeight > 0 ? metrics.tmHeight : 13;
}

// Splits on '\n' and drops one trailing '\r' from each line, so CRLF and LF text give the same
// rows; "a\r\nb\n" gives "a", "b" and an empty last row, and an empty text gives one empty row.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

}  // namespace

// The base kind asks WM_CTLCOLORSTATIC; kinds override it to get field or button colours.
UINT CControlBase::CtlColorMessage() const { return WM_CTLCOLORSTATIC; }

// The base look is the background fill alone.
void CControlBase::PaintControl(HDC dc, const RECT& client, HBRUSH background) { FillRect(dc, &client, background); }

void CControlBase::PaintNow() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(m_hWnd, &paint);
  // Without a DC there is nothing to paint, so EndPaint is not called either.
  if (dc == 0) return;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const UINT message = CtlColorMessage();
  const bool field = IsField(message);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // A disabled control gets grey text whatever its kind; an enabled field gets window text, any
  // other kind button text.
  SetTextColor(dc, GetSysColor(!IsWindowEnabled() ? COLOR_GRAYTEXT : field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
  // Painters that draw labels over a filled area switch to TRANSPARENT themselves; the mode lasts
  // only for this paint's DC.
  SetBkMode(dc, OPAQUE);
  HBRUSH answered = 0;
  const HWND parent = ::GetParent(m_hWnd);
  // The parent is asked only when it runs on this thread, so painting never waits on another
  // thread; otherwise the system colours set above stay.
  if (parent != 0 && GetWindowThreadProcessId(parent, nullptr) == GetCurrentThreadId()) {
    answered = static_cast<HBRUSH>(
        SendMessageA(parent, message, static_cast<WPARAM>(dc), static_cast<LPARAM>(m_hWnd)));
  }
  // The colours are read back from the DC after the parent's answer, so any colour the parent set
  // in its handler is the one recorded.
  win::detail::RecordControlColours(
      m_hWnd, win::ControlColours{message, GetTextColor(dc), GetBkColor(dc), GetBkMode(dc), answered});
  // A zero answer (no parent, a parent on another thread, or one that left the message unhandled)
  // falls back to the system brush that matches the colours chosen above.
  const HBRUSH background = answered != 0 ? answered : GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE);
  // fErase is set when the invalidation asked for erasing; the other kinds need no erase because
  // their PaintControl fills the whole client first.
  if (paint.fErase != FALSE && ErasedWithParentBrush()) FillRect(dc, &client, background);
  PaintControl(dc, client, background);
  EndPaint(m_hWnd, &paint);
}

// --- static and picture -----------------------------------------------------

UINT CStatic::CtlColorMessage() const { return WM_CTLCOLORSTATIC; }

// Each picture, frame and rectangle type returns early, so only the text types reach DrawTextA at
// the end.
void CStatic::PaintControl(HDC dc, const RECT& client, HBRUSH background) {
  const DWORD style = Style();
  const DWORD type = style & SS_TYPEMASK;
  switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
      // These rectangles ignore the parent's brush and fill with a fixed system colour.
      const int colour = type == SS_BLACKRECT ? COLOR_WINDOWFRAME : type == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW;
      FillRect(dc, &client, GetSysColorBrush(colour));
      return;
    }
    case SS_BLACKFRAME:
      FillRect(dc, &client, background);
      Frame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
      return;
    case SS_ETCHEDFRAME: {
      FillRect(dc, &client, background);
      RECT edge = client;
      DrawEdge(dc, &edge, EDGE_ETCHED, BF_RECT);
      return;
    }
    case SS_BITMAP: {
      FillRect(dc, &client, background);
      HBITMAP bitmap = GetBitmap();
      // Without a bitmap of its own, the control loads its resource id if it has one; with
      // neither, only the fill shows.
      if (bitmap == 0) {
        if (std::optional<UINT> id = ResourceImageId()) bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(static_cast<WORD>(*id)));
      }
      const SIZE size = BitmapSize(bitmap);
      if ((style & SS_CENTERIMAGE) != 0) {
        // The client rectangle starts at 0,0, so right and bottom are its size: a 100 by 40 client
        // and a 32 by 16 bitmap draw at (34, 12). A bitmap larger than the client gets a negative
        // origin and is cut on both sides.
        DrawBitmap(dc, bitmap, (client.right - size.cx) / 2, (client.bottom - size.cy) / 2);
      } else {
        DrawBitmap(dc, bitmap, 0, 0);
      }
      return;
    }
    case SS_ICON:
    // Icons and owner-drawn statics get only the background here.
    case SS_OWNERDRAW:
      FillRect(dc, &client, background);
      return;
    default:
      break;
  }
  FillRect(dc, &client, background);
  UINT format = DT_EXPANDTABS;
  if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  // Simple and no-wordwrap types draw one line, and every other text type wraps at words.
  format |= type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
  // DT_VCENTER works only on a single line, so centring the image also turns a wrapping label into
  // one line.
  if ((style & SS_CENTERIMAGE) != 0) format |= DT_SINGLELINE | DT_VCENTER;
  RECT area = client;
  const std::string text = Text();
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
}

// --- buttons ----------------------------------------------------------------

namespace {

// Only the type bits choose the painter; other style flags do not.
DWORD ButtonType(DWORD style) { return style & BS_TYPEMASK; }
bool IsPush(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }

// The rectangle is taken by value because it shrinks inside the outer frame.
void PaintPushButton(HDC dc, RECT r, const std::string& text, HBITMAP bitmap, bool isDefault, bool pushed,
                     bool focused, bool enabled, HBRUSH background) {
  FillRect(dc, &r, background);
  // A default or focused button gets a one-pixel outer frame, and everything else moves one pixel
  // inward.
  if (isDefault || focused) {
    Frame(dc, r, GetSysColor(COLOR_WINDOWFRAME));
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  if (pushed) {
    Frame(dc, r, GetSysColor(COLOR_BTNSHADOW));
  } else {
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  }
  // A pushed button's content shifts one pixel right and down: for r = 0,0,75,23, inner is
  // 2,2,73,21 when up and 3,3,74,22 when pushed.
  const int shift = pushed ? 1 : 0;
  RECT inner{r.left + 2 + shift, r.top + 2 + shift, r.right - 2 + shift, r.bottom - 2 + shift};
  // A bitmap replaces the label and is centred in the inner area.
  if (bitmap != 0) {
    const SIZE size = BitmapSize(bitmap);
    DrawBitmap(dc, bitmap, inner.left + (inner.right - inner.left - size.cx) / 2,
               inner.top + (inner.bottom - inner.top - size.cy) / 2);
  } else {
    // These DC changes last for the rest of this paint only.
    SetBkMode(dc, TRANSPARENT);
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (focused) {
    // For a focused button r is already inset by one, so the dotted rectangle lies four pixels
    // inside the client.
    const RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    DrawFocusRect(dc, &focus);
  }
}

void PaintCheckButton(HDC dc, const RECT& r, const std::string& text, bool radio, UINT check, bool focused,
                      bool enabled, HBRUSH background) {
  FillRect(dc, &r, background);
  constexpr int kBox = 13;
  // The 13-pixel box is centred vertically: for a height of 20, top is 3 and the box is 0,3,13,16.
  const int top = (r.bottom - r.top - kBox) / 2 + r.top;
  RECT box{r.left, top, r.left + kBox, top + kBox};
  const HBRUSH field = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  const HPEN ink = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  if (radio) {
    const HGDIOBJ oldBrush = SelectObject(dc, field);
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (check == BST_CHECKED) {
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      // The dot is inset 4 pixels on each side, leaving 5 pixels; only BST_CHECKED shows it, so an
      // indeterminate radio stays empty.
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
  } else {
    RECT edge = box;
    // BF_ADJUST shrinks the edge rectangle to the area inside the sunken border, and the fill and
    // tick are placed from it.
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    // An indeterminate box gets the face colour and still shows the tick, since it is not
    // unchecked.
    FillRect(dc, &edge, check == BST_INDETERMINATE ? GetSysColorBrush(COLOR_BTNFACE) : field);
    if (check != BST_UNCHECKED) {
      const HGDIOBJ oldPen = SelectObject(dc, ink);
      // A tick of two strokes, three pixels thick.
      for (int d = 0; d < 3; ++d) {
        // Each pass draws both strokes one pixel lower: from (left+1, top+3+d) down to (left+3,
        // top+5+d), then up to (left+8, top+d).
        MoveToEx(dc, edge.left + 1, edge.top + 3 + d, nullptr);
        LineTo(dc, edge.left + 3, edge.top + 5 + d);
        LineTo(dc, edge.left + 8, edge.top + d);
      }
      SelectObject(dc, oldPen);
    }
  }
  DeleteObject(ink);
  RECT label{r.left + kBox + 4, r.top, r.right, r.bottom};
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  RECT measured = label;
  // DT_CALCRECT measures without drawing; the measured size places the focus rectangle around the
  // label.
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &label, DT_SINGLELINE | DT_VCENTER);
  if (focused && !text.empty()) {
    const int height = measured.bottom - measured.top;
    const int y = (r.bottom - r.top - height) / 2 + r.top;
    // The focus rectangle hugs the text, one pixel out, and is cut at the control's right edge.
    const RECT focus{label.left - 1, y - 1, std::min(measured.right + 1, r.right), y + height + 1};
    DrawFocusRect(dc, &focus);
  }
}

void PaintGroupBox(HDC dc, const RECT& r, const std::string& text, HBRUSH background) {
  FillRect(dc, &r, background);
  // The frame starts half a line down, so the caption's middle sits on its top edge.
  const int half = LineHeight(dc) / 2;
  RECT frame{r.left, r.top + half, r.right, r.bottom};
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (text.empty()) return;
  RECT label{r.left + 8, r.top, r.right - 8, r.top + 2 * half + 1};
  RECT measured = label;
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_SINGLELINE | DT_CALCRECT);
  // The caption's width plus 2 pixels each side is refilled, which hides the frame line behind the
  // text.
  const RECT behind{label.left - 2, label.top, std::min(measured.right + 2, r.right), label.bottom};
  FillRect(dc, &behind, background);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &label, DT_SINGLELINE);
}

}  // namespace

// Only owner-drawn buttons are erased first, since the parent draws their look.
bool CButton::ErasedWithParentBrush() const { return ButtonType(Style()) == BS_OWNERDRAW; }

UINT CButton::CtlColorMessage() const {
  const DWORD type = ButtonType(Style());
  // Check boxes, radios and group boxes ask WM_CTLCOLORSTATIC; none of the button kinds asks for
  // field colours.
  return IsPush(type) || type == BS_OWNERDRAW ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
}

void CButton::PaintControl(HDC dc, const RECT& client, HBRUSH background) {
  const DWORD type = ButtonType(Style());
  const bool focused = ::GetFocus() == m_hWnd;
  const bool enabled = IsWindowEnabled() != FALSE;
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  HBITMAP bitmap = 0;
  {
    // The state is copied under mutex_, so the lock is not held while GDI calls run or the parent
    // draws.
    std::lock_guard lock(mutex_);
    check = check_;
    pushed = pushed_;
    bitmap = bitmap_;
  }
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID());
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = (pushed ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    item.hwndItem = m_hWnd;
    item.hDC = dc;
    item.rcItem = client;
    const HWND parent = ::GetParent(m_hWnd);
    // SendMessageA returns after the parent has drawn, so the DRAWITEMSTRUCT on this stack stays
    // valid for it.
    if (parent != 0) SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    return;
  }
  const std::string text = Text();
  if (type == BS_GROUPBOX) {
    PaintGroupBox(dc, client, text, background);
  } else if (IsPush(type)) {
    PaintPushButton(dc, client, text, bitmap, type == BS_DEFPUSHBUTTON, pushed, focused, enabled, background);
  } else {
    PaintCheckButton(dc, client, text, type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON, check, focused,
                     enabled, background);
  }
}

// --- edit -------------------------------------------------------------------

UINT CEdit::CtlColorMessage() const {
  // A read-only or disabled edit asks WM_CTLCOLORSTATIC, so it is painted in button-face colours
  // rather than as a field.
  return (Style() & ES_READONLY) != 0 || !IsWindowEnabled() ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
}

void CEdit::PaintControl(HDC dc, const RECT& client, HBRUSH background) {
  FillRect(dc, &client, background);
  RECT inner = client;
  DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
  const DWORD style = Style();
  std::string text = Text();
  // Each character becomes '*', so the shown length matches the text.
  if ((style & ES_PASSWORD) != 0) text.assign(text.size(), '*');
  UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS;
  if ((style & ES_CENTER) != 0) format |= DT_CENTER;
  if ((style & ES_RIGHT) != 0) format |= DT_RIGHT;
  // A single-line edit is centred vertically; a multi-line one is drawn row by row from the top,
  // one line height each, without wrapping.
  if ((style & ES_MULTILINE) == 0) {
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inner, format | DT_VCENTER);
    return;
  }
  const int height = LineHeight(dc);
  RECT line{inner.left, inner.top, inner.right, inner.top + height};
  for (const std::string& row : Lines(text)) {
    // Rows stop once one would start below the inner area.
    if (line.top >= inner.bottom) break;
    DrawTextA(dc, row.c_str(), static_cast<int>(row.size()), &line, format);
    line.top += height;
    line.bottom += height;
  }
}

// --- list and combo box -----------------------------------------------------

UINT CItemListCtrl::CtlColorMessage() const { return combo_ ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX; }

// The list always draws from its first item; no scroll position is applied.
void CItemListCtrl::PaintControl(HDC dc, const RECT& client, HBRUSH background) {
  FillRect(dc, &client, background);
  RECT inner = client;
  DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  std::vector<std::string> items;
  int selected = -1;
  std::string text;
  const int height = LineHeight(dc);
  {
    // Only the lines that fit are drawn: a list of 43,000 models copies a few.
    const std::size_t fit = height > 0 ? static_cast<std::size_t>((inner.bottom - inner.top) / height + 1) : 0;
    std::lock_guard lock(mutex_);
    // Only the rows that fit are copied, and drawing starts once the lock is released; fit counts
    // one extra row for a partly shown last line, so a 100-pixel area with 13-pixel lines copies
    // 8.
    for (std::size_t i = 0; i < items_.size() && i < fit; ++i) items.push_back(items_[i].text);
    selected = selected_;
    text = text_;
  }
  // A combo shows only its text, not its items.
  if (combo_) {
    // The field with the chosen item and the drop button.
    const int button = std::min<int>(inner.bottom - inner.top, 16);
    RECT arrow{inner.right - button, inner.top, inner.right, inner.bottom};
    FillRect(dc, &arrow, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = arrow;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    // The text field runs from two pixels in to one pixel before the drop button, one line plus 4
    // pixels tall, never past the inner area.
    RECT field{inner.left + 2, inner.top, arrow.left - 1, std::min(inner.bottom, inner.top + height + 4)};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &field, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return;
  }
  RECT line{inner.left, inner.top, inner.right, inner.top + height};
  // These are restored after the highlighted row, so only that row uses highlight colours.
  const COLORREF text0 = GetTextColor(dc);
  const COLORREF back0 = GetBkColor(dc);
  for (std::size_t i = 0; i < items.size() && line.top < inner.bottom; ++i) {
    // A selection of -1 matches no row, and a selected item beyond the copied rows is not shown.
    const bool chosen = static_cast<int>(i) == selected;
    if (chosen) {
      FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    }
    RECT cell{line.left + 2, line.top, line.right, line.bottom};
    DrawTextA(dc, items[i].c_str(), static_cast<int>(items[i].size()), &cell,
              DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
    if (chosen) {
      SetTextColor(dc, text0);
      SetBkColor(dc, back0);
    }
    line.top += height;
    line.bottom += height;
  }
}
