/*
 * Shows one top-level model window as a Qt widget: it paints the model's surface and forwards
 * mouse and key events to the model through the mirror's helpers. User moves, resizes and wheel
 * turns go back as jobs queued with mirror_.Later, which check the window again when they run. A
 * close becomes a posted WM_CLOSE, and the widget stays open until the model acts.
 */
#include "win/display/window_widget.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include "win/display/mirror.h"
#include "win/display/surface_widget.h"
#include "win/mouse.h"
#include "win/window.h"
#include "win/window_pos.h"

namespace win::display {

WindowWidget::WindowWidget(HWND hwnd, Mirror& mirror) : QWidget(nullptr), hwnd_(hwnd), mirror_(mirror) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Mouse tracking lets moves without a pressed button reach the model too.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void WindowWidget::paintEvent(QPaintEvent* event) { PaintSurface(*this, hwnd_, event->rect()); }

void WindowWidget::closeEvent(QCloseEvent* event) {
  // The model decides: a dialog may hide, stay or go, and the widget follows.
  event->ignore();
  PostMessageA(hwnd_, WM_CLOSE, 0, 0);
}

void WindowWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Only moves from the window system count; geometry the display sets itself is not a spontaneous
  // event.
  if (event->spontaneous()) PlacedByUser();
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->spontaneous()) PlacedByUser();
}

void WindowWidget::PlacedByUser() {
  // Placement is ignored while the mirror is applying model state, so that copying the model back
  // is not taken for the user's move.
  if (mirror_.Syncing()) return;
  const QRect placed = geometry();
  const HWND hwnd = hwnd_;
  mirror_.Later([hwnd, placed] {
    RECT now{};
    if (!GetWindowRect(hwnd, &now)) return;
    // The job is skipped when the window already has that rectangle. For example, a widget at
    // (10,20) sized 300×200 matches a window rect of (10,20,310,220), so no SetWindowPos is made.
    if (now.left == placed.x() && now.top == placed.y() && now.right - now.left == placed.width() &&
        now.bottom - now.top == placed.height()) {
      return;
    }
    SetWindowPos(hwnd, HWND_TOP, placed.x(), placed.y(), placed.width(), placed.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

void WindowWidget::mousePressEvent(QMouseEvent* event) { ForwardMouse(mirror_, hwnd_, *event, MouseAct::kPress); }

// A double click reaches the model as one more press.
void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  ForwardMouse(mirror_, hwnd_, *event, MouseAct::kPress);
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) { ForwardMouse(mirror_, hwnd_, *event, MouseAct::kMove); }

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
  ForwardMouse(mirror_, hwnd_, *event, MouseAct::kRelease);
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
  if (!ForwardKey(mirror_, *event, true)) QWidget::keyPressEvent(event);
}

void WindowWidget::keyReleaseEvent(QKeyEvent* event) {
  if (!ForwardKey(mirror_, *event, false)) QWidget::keyReleaseEvent(event);
}

void WindowWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  FollowFocusIntoWindow(hwnd_);
}

bool WindowWidget::focusNextPrevChild(bool) {
  // Not taken: the key goes on to the widget's own handler, and so to the model.
  return false;
}

void WindowWidget::wheelEvent(QWheelEvent* event) {
  event->accept();
  // Partial turns add up; integer division keeps whole notches, and the remainder carries over.
  // Two turns of half WHEEL_DELTA give 0 notches, then 1. A turn of −1.5 notches gives −1 and
  // keeps −0.5.
  wheelTurned_ += event->angleDelta().y();
  const int notches = wheelTurned_ / WHEEL_DELTA;
  wheelTurned_ -= notches * WHEEL_DELTA;
  if (notches == 0) return;
  const QPoint local = event->position().toPoint();
  const HWND hwnd = hwnd_;
  mirror_.Later([hwnd, local, notches] {
    // The window may be gone by the time the job runs. The pointer is moved to the turn's spot on
    // screen before the wheel is sent.
    if (!IsWindow(hwnd)) return;
    POINT at{local.x(), local.y()};
    ClientToScreen(hwnd, &at);
    win::MouseMoveTo(at);
    win::MouseWheel(notches * WHEEL_DELTA);
  });
}

}  // namespace win::display
