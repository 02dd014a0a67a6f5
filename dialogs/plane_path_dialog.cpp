/*
 * Shows the own aircraft's and a peer's path in a picture control that can be zoomed and panned.
 * Way threads call AddPlanePathPoint and AddPoint, which update the view under lock_. When the
 * window is shown, each call also queues the resulting plot and posts at most one
 * kDrawPlotsMessage until that message is handled. The window's thread swaps the queue out and
 * draws straight onto the picture's DC. Resizing, wheel, drag and keys change the view under the
 * same lock and then invalidate, and repainting erases plots drawn earlier; showing the window
 * resets the view.
 */
#include "dialogs/plane_path_dialog.h"

#include <cstdio>

#include "base/klib_settings.h"
#include "core/own_aircraft_state.h"
#include "win/cursors.h"
#include "win/device_context.h"
#include "win/gdi_objects.h"
#include "win/keys.h"
#include "win/messages.h"
#include "win/mouse.h"
#include "win/paint.h"
#include "win/shapes.h"
#include "win/window_pos.h"

std::atomic<CPlanePathDlg*> g_pPlanePathDlg{nullptr};

namespace {
// Plots are drawn on the window's thread: a way thread posts this.
constexpr UINT kDrawPlotsMessage = WM_APP + 0x151;
// A flood of positions while the window's thread is busy keeps the newest.
constexpr std::size_t kMostPendingPlots = 4096;
// A drag only pans once the pointer has moved more than this many pixels from the last pan point.
constexpr int kDragThreshold = 8;
constexpr int kPictureMarginRight = 4;
constexpr int kPictureMarginBottom = 8;

// Draws a line whose end pixel is excluded, so a segment one pixel long marks a single dot.
void Segment(HDC dc, POINT from, POINT to) {
  MoveToEx(dc, from.x, from.y, nullptr);
  LineTo(dc, to.x, to.y);
}
}  // namespace

CPlanePathDlg::CPlanePathDlg() : CDialogEx(kPlanePathTemplate) {}

CPlanePathDlg::~CPlanePathDlg() {
  if (g_pPlanePathDlg.load() == this) g_pPlanePathDlg = nullptr;
  DestroyWindow();
}

PlanePathView CPlanePathDlg::View() const {
  std::lock_guard guard(lock_);
  return view_;
}

void CPlanePathDlg::AddPoint(const double* longitude, const double* latitude, bool valid) {
  if (longitude == nullptr || latitude == nullptr || !valid) return;
  const OwnFlightData own = g_ownAircraft().Flight();
  // A hidden window shows nothing of what is drawn on it, and showing it
  // starts the view afresh: its plots are not drawn, and its thread is not
  // woken for each position.
  const bool shown = m_hWnd != 0 && IsWindowVisible();
  bool post = false;
  {
    std::lock_guard guard(lock_);
    // The view learns every valid position even while hidden; only the queueing of plots depends
    // on visibility.
    const std::optional<PlanePathPlot> plot = view_.AddPoint(*longitude, *latitude, own.longitude, own.latitude);
    if (!plot || !shown) return;
    // When the queue is full, the oldest plot is discarded to make room.
    if (pending_.size() >= kMostPendingPlots) pending_.erase(pending_.begin());
    pending_.push_back(*plot);
    // Only the first plot since the last DrawPending posts a message; later ones ride on it.
    post = !drawPosted_;
    drawPosted_ = true;
  }
  // The post is made after the lock is released.
  if (post && m_hWnd != 0) PostMessage(kDrawPlotsMessage);
}

void CPlanePathDlg::DrawPending() {
  std::vector<PlanePathPlot> plots;
  {
    std::lock_guard guard(lock_);
    // The queue is taken under the lock and drawn outside it. Clearing drawPosted_ here lets the
    // next AddPoint post again.
    plots.swap(pending_);
    drawPosted_ = false;
  }
  for (const PlanePathPlot& plot : plots) Draw(plot);
}

void CPlanePathDlg::Draw(const PlanePathPlot& plot) {
  CWnd* picture = GetDlgItem(kPlanePathPictureId);
  if (picture == nullptr) return;
  const HDC dc = ::GetDC(picture->m_hWnd);
  if (dc == 0) return;
  // The DC's original pen is kept and put back at the end.
  const HGDIOBJ before = SelectObject(dc, GetStockObject(BLACK_PEN));
  if (plot.cross) {
    const HPEN crossPen = CreatePen(PS_DOT, 1, Klib().Colour(kColour26));
    SelectObject(dc, crossPen);
    const POINT o = plot.origin;
    Segment(dc, POINT{o.x - kPlanePathCrossHalf, o.y}, POINT{o.x + kPlanePathCrossHalf, o.y});
    Segment(dc, POINT{o.x, o.y - kPlanePathCrossHalf}, POINT{o.x, o.y + kPlanePathCrossHalf});
    // The stock pen is selected before the custom pen is deleted, because GDI does not delete a
    // pen that is still selected.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(crossPen);
  }
  const auto dot = [&](const std::optional<POINT>& at, COLORREF colour) {
    if (!at) return;
    const HPEN pen = CreatePen(PS_DOT, 1, colour);
    SelectObject(dc, pen);
    Segment(dc, *at, POINT{at->x + 1, at->y});
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  };
  dot(plot.peer, kPlanePathPeerColour);
  dot(plot.own, kPlanePathOwnColour);
  SelectObject(dc, before);
  ::ReleaseDC(picture->m_hWnd, dc);
}

SIZE CPlanePathDlg::ClientSize() const {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

void CPlanePathDlg::OnShown() {
  const SIZE size = ClientSize();
  {
    std::lock_guard guard(lock_);
    // Showing starts a fresh view at the current client size, and plots queued while hidden are
    // discarded.
    view_.Reset(size.cx, size.cy);
    pending_.clear();
  }
  ShowZoom(kPlanePathDefaultZoom);
}

void CPlanePathDlg::OnSized() {
  const SIZE size = ClientSize();
  if (CWnd* picture = GetDlgItem(kPlanePathPictureId)) {
    RECT r{};
    ::GetWindowRect(picture->m_hWnd, &r);
    POINT topLeft{r.left, r.top};
    ::ScreenToClient(m_hWnd, &topLeft);
    ::SetWindowPos(picture->m_hWnd, 0, topLeft.x, topLeft.y,
                   std::max(0, size.cx - kPictureMarginRight - topLeft.x),
                   std::max(0, size.cy - kPictureMarginBottom - topLeft.y), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  {
    std::lock_guard guard(lock_);
    view_.SetCentre(size.cx, size.cy);
  }
  InvalidateView();
}

void CPlanePathDlg::InvalidateView() {
  {
    std::lock_guard guard(lock_);
    view_.Invalidated();
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  if (CWnd* picture = GetDlgItem(kPlanePathPictureId)) ::InvalidateRect(picture->m_hWnd, nullptr, TRUE);
}

void CPlanePathDlg::ShowZoom(double zoom) {
  char text[64];
  std::snprintf(text, sizeof text, "Zoom %f", zoom);
  if (CWnd* field = GetDlgItem(kPlanePathZoomId)) field->SetWindowText(text);
}

void CPlanePathDlg::OnWheel(int delta, bool control, bool shift) {
  double zoom = 0.0;
  {
    std::lock_guard guard(lock_);
    // The view computes the new zoom from the delta and modifiers; the label shows what it
    // returns.
    zoom = view_.Wheel(delta, control, shift);
  }
  ShowZoom(zoom);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  if (CWnd* picture = GetDlgItem(kPlanePathPictureId)) ::InvalidateRect(picture->m_hWnd, nullptr, TRUE);
}

void CPlanePathDlg::OnMouseMove(POINT point) {
  if (!dragging_) return;
  const int dx = point.x - lastMouse_.x;
  const int dy = point.y - lastMouse_.y;
  // Small moves leave lastMouse_ unchanged, so they add up. For example, dx 5, dy 6 gives 61,
  // which is at most 64 and is ignored, while 6, 6 gives 72 and pans.
  if (dx * dx + dy * dy <= kDragThreshold * kDragThreshold) return;
  {
    std::lock_guard guard(lock_);
    view_.Pan(dx, dy);
  }
  lastMouse_ = point;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  if (CWnd* picture = GetDlgItem(kPlanePathPictureId)) ::InvalidateRect(picture->m_hWnd, nullptr, TRUE);
}

LRESULT CPlanePathDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kDrawPlotsMessage:
      DrawPending();
      return 0;
    case WM_SHOWWINDOW: {
      const LRESULT r = CDialogEx::WindowProc(message, wParam, lParam);
      if (wParam != 0) OnShown();
      return r;
    }
    case WM_SIZE: {
      const LRESULT r = CDialogEx::WindowProc(message, wParam, lParam);
      OnSized();
      return r;
    }
    case WM_MOUSEWHEEL:
      OnWheel(GET_WHEEL_DELTA_WPARAM(wParam), (LOWORD(wParam) & MK_CONTROL) != 0, (LOWORD(wParam) & MK_SHIFT) != 0);
      return 0;
    case WM_LBUTTONDOWN:
      dragging_ = true;
      lastMouse_ = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The cursor in use before the drag is kept so that WM_LBUTTONUP can restore it.
      savedCursor_ = SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
      ::SetCapture(m_hWnd);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      if (dragging_) {
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        {
          std::lock_guard guard(lock_);
          // The movement left over since the last pan is applied on release.
          view_.Pan(point.x - lastMouse_.x, point.y - lastMouse_.y);
        }
        dragging_ = false;
        ::ReleaseCapture();
        SetCursor(savedCursor_);
        InvalidateView();
      }
      return 0;
    default:
      return CDialogEx::WindowProc(message, wParam, lParam);
  }
}

BOOL CPlanePathDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return CDialogEx::PreTranslateMessage(msg);
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const auto pan = [&](int dx, int dy) {
    {
      std::lock_guard guard(lock_);
      view_.Pan(dx, dy);
    }
    InvalidateView();
  };
  // Home resets the view and the zoom label. The arrows pan by kPlanePathKeyStep, and numpad plus
  // and minus act as one wheel notch with the current modifiers.
  switch (static_cast<int>(msg->wParam)) {
    case VK_HOME:
      {
        std::lock_guard guard(lock_);
        view_.Home();
      }
      ShowZoom(kPlanePathDefaultZoom);
      InvalidateView();
      return TRUE;
    case VK_LEFT: pan(-kPlanePathKeyStep, 0); return TRUE;
    case VK_RIGHT: pan(kPlanePathKeyStep, 0); return TRUE;
    case VK_UP: pan(0, -kPlanePathKeyStep); return TRUE;
    case VK_DOWN: pan(0, kPlanePathKeyStep); return TRUE;
    case VK_ADD: OnWheel(WHEEL_DELTA, control, shift); return TRUE;
    case VK_SUBTRACT: OnWheel(-WHEEL_DELTA, control, shift); return TRUE;
    default: return CDialogEx::PreTranslateMessage(msg);
  }
}

void AddPlanePathPoint(double longitude, double latitude, bool onlyWhenShown) {
  CPlanePathDlg* view = g_pPlanePathDlg.load();
  if (view == nullptr || view->m_hWnd == 0) return;
  // When onlyWhenShown is false, a hidden window's view is still fed, but AddPoint queues nothing
  // to draw.
  if (onlyWhenShown && !view->IsWindowVisible()) return;
  view->AddPoint(&longitude, &latitude, true);
}
