/*
 * Shows a model window as the picture its model painted, and hands the user's mouse and keys on it
 * to the model. Each mouse or key event becomes a closure queued on the Mirror through Later, so
 * the model's drivers run when the mirror runs its queue, not inside Qt's handler. Painting reads
 * the window's surface only on the window's owner thread and otherwise fills with the button face
 * colour. The focus arriving at the widget pulls the model's focus into its window.
 */
#include "win/display/surface_widget.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <string>

#include "win/codepage.h"
#include "win/display/mirror.h"
#include "win/display/widget_keys.h"
#include "win/focus.h"
#include "win/key_input.h"
#include "win/keys.h"
#include "win/mouse.h"
#include "win/os_thread.h"
#include "win/sys_colors.h"
#include "win/window.h"
#include "win/window_pos.h"
#include "win/window_surface.h"

namespace win::display {
namespace {

// A key pressed with ALT (and no CTRL) types nothing: it is a mnemonic or a command.
bool TypesWith(Qt::KeyboardModifiers modifiers) {
  // Alt+A gives false and types nothing; Ctrl+Alt+A gives true, so its text is still typed.
  return (modifiers & Qt::AltModifier) == 0 || (modifiers & Qt::ControlModifier) != 0;
}

}  // namespace

bool FollowFocusIntoWindow(HWND hwnd) {
  const HWND top = win::TopLevelOf(hwnd);
  const HWND focus = GetFocus();
  // When the model's focus is already on the top window or one of its children, it stays there, so
  // the dialog's own choice of control is kept.
  if (top == 0 || focus == top || IsChild(top, focus)) return false;
  SetFocus(hwnd);
  return true;
}

void PaintSurface(QWidget& widget, HWND hwnd, const QRect& area) {
  // Only the owner thread paints a picture: another thread's is not read while it may be drawn on.
  std::shared_ptr<QImage> picture;
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) picture = win::detail::ExistingWindowSurface(hwnd);
  QPainter painter(&widget);
  if (!picture) {
    // Not painted yet: the dialog face, as the window is erased with by default.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    painter.fillRect(area, QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
    return;
  }
  // The same rectangle is used for source and target, since the widget's coordinates are the
  // window's client coordinates.
  painter.drawImage(area, *picture, area);
}

void ForwardMouse(Mirror& mirror, HWND hwnd, const QMouseEvent& event, MouseAct act) {
  const QPoint local = event.position().toPoint();
  const bool right = event.button() == Qt::RightButton;
  // Moves pass with any button; presses and releases of buttons other than left and right are
  // dropped.
  if (act != MouseAct::kMove && event.button() != Qt::LeftButton && !right) return;
  mirror.Later([hwnd, local, right, act] {
    // The window may be destroyed before the queued action runs.
    if (!IsWindow(hwnd)) return;
    POINT at{local.x(), local.y()};
    // Converted when the action runs, so a window moved in between still gets the right screen
    // point.
    ClientToScreen(hwnd, &at);
    win::MouseMoveTo(at);
    if (act == MouseAct::kPress) right ? win::MouseRightDown() : win::MouseLeftDown();
    if (act == MouseAct::kRelease) right ? win::MouseRightUp() : win::MouseLeftUp();
  });
}

bool ForwardKey(Mirror& mirror, const QKeyEvent& event, bool down) {
  const int vk = VirtualKeyOf(event);
  const bool types = down && TypesWith(event.modifiers());
  const std::string typed = types ? Utf8ToCp1252(event.text().toStdString()) : std::string();
  // False lets the caller hand the event to QWidget's own handler.
  if (vk == 0 && typed.empty()) return false;
  mirror.Later([vk, typed, down] {
    if (vk != 0) win::DeliverKey(vk, down);
    for (char ch : typed) win::DeliverChar(static_cast<unsigned char>(ch));
  });
  return true;
}

SurfaceWidget::SurfaceWidget(HWND hwnd, Mirror& mirror, QWidget* parent)
    : QWidget(parent), hwnd_(hwnd), mirror_(mirror) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  // Mirror's MatchTabStop may add TabFocus to this policy for a tab stop.
  setFocusPolicy(Qt::ClickFocus);
}

void SurfaceWidget::paintEvent(QPaintEvent* event) { PaintSurface(*this, hwnd_, event->rect()); }

void SurfaceWidget::mousePressEvent(QMouseEvent* event) { ForwardMouse(mirror_, hwnd_, *event, MouseAct::kPress); }

// The model's driver tells a double click from two presses itself.
void SurfaceWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  ForwardMouse(mirror_, hwnd_, *event, MouseAct::kPress);
}

void SurfaceWidget::mouseMoveEvent(QMouseEvent* event) { ForwardMouse(mirror_, hwnd_, *event, MouseAct::kMove); }

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* event) {
  ForwardMouse(mirror_, hwnd_, *event, MouseAct::kRelease);
}

void SurfaceWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  FollowFocusIntoWindow(hwnd_);
}

void SurfaceWidget::keyPressEvent(QKeyEvent* event) {
  if (!ForwardKey(mirror_, *event, true)) QWidget::keyPressEvent(event);
}

void SurfaceWidget::keyReleaseEvent(QKeyEvent* event) {
  if (!ForwardKey(mirror_, *event, false)) QWidget::keyReleaseEvent(event);
}

}  // namespace win::display
