/*
 * Implements a modeless dialog over CWnd. Create makes the handle, lets an optional process-wide
 * template loader fill it, ends template binding and sends WM_INITDIALOG, in that order. Key
 * messages pass through PreTranslateMessage, which offers them to the base class, then to each
 * ancestor window, then to the dialog manager. IDOK, IDCANCEL and WM_CLOSE end the dialog, which
 * only hides it and records the result. Controls handed over as unique_ptr stay in a mutex-guarded
 * list until the dialog goes.
 */
#include "win/dialog.h"

#include <atomic>

#include "win/dialog_manager.h"
#include "win/focus.h"
#include "win/msgbox.h"
#include "win/window_registry.h"

namespace {
// Atomic so that a loader set on one thread is read whole by Create on another; null means dialogs
// are made empty.
std::atomic<DialogTemplateLoader> g_loader{nullptr};
}  // namespace

void SetDialogTemplateLoader(DialogTemplateLoader loader) { g_loader = loader; }

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() {
  // Here, while WindowProc is still this class's: children and WM_DESTROY go first.
  DestroyWindow();
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_hWnd != 0) return FALSE;
  templateId_ = templateId;
  parent_ = parent;
  const DialogTemplateLoader loader = g_loader.load();
  WindowCreateParams params{parent, 0, templateId, 0};
  // Child binding from the template is asked for only when a loader will fill the dialog.
  params.bindChildrenFromTemplate = loader != nullptr;
  if (!CreateHandle(params)) return FALSE;
  if (loader != nullptr && !loader(*this, templateId)) {
    DestroyWindow();
    return FALSE;
  }
  // Reached after a successful loader and before WM_INITDIALOG, and also when no loader ran.
  win::detail::EndTemplateBinding(m_hWnd);
  SendMessage(WM_INITDIALOG, 0, 0);
  return m_hWnd != 0 ? TRUE : FALSE;  // OnInitDialog may have ended it
}

BOOL CDialog::Create() { return Create(templateId_, parent_); }

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

void CDialog::EndDialog(int result) {
  result_ = result;
  // Only hides: the window and result_ stay, so Result reads the answer, and Create is refused
  // until the window is destroyed.
  ShowWindow(SW_HIDE);
}

BOOL CDialog::AddControl(CWnd& control, int id) {
  if (m_hWnd == 0 || control.m_hWnd != 0 || ::GetDlgItem(m_hWnd, id) != 0) return FALSE;
  return control.CreateHandle(WindowCreateParams{this, id, 0, WS_CHILD | WS_VISIBLE});
}

CWnd* CDialog::AddControl(std::unique_ptr<CWnd> control, int id) {
  if (!control || !AddControl(*control, id)) return nullptr;
  std::lock_guard lock(ownedMutex_);
  owned_.push_back(std::move(control));
  return owned_.back().get();
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg == nullptr || m_hWnd == 0) return FALSE;
  if (CWnd::PreTranslateMessage(msg)) return TRUE;
  if (!IsKeyMessage(msg->message)) return FALSE;
  // The windows that own this one keep their own keys in it (the main panel's
  // SHIFT+TAB, its recorder): they see what this dialog left before its manager.
  for (HWND owner = ::GetParent(m_hWnd); owner != 0; owner = ::GetParent(owner)) {
    CWnd* window = CWnd::FromHandle(owner);
    if (window != nullptr && window->PreTranslateMessage(msg)) return TRUE;
  }
  return IsDialogMessageA(m_hWnd, msg);
}

void CDialog::RestoreFocus() {
  HWND target = win::LastFocusIn(m_hWnd);
  // A remembered control that is now hidden or disabled is dropped, so the focus falls to the
  // first tab stop.
  if (target != 0 && !(::IsWindowVisible(target) && ::IsWindowEnabled(target))) target = 0;
  if (target == 0) target = GetNextDlgTabItem(m_hWnd, 0, FALSE);
  if (target != 0) {
    ::SetFocus(target);
  } else if (const HWND focus = GetFocus(); focus != m_hWnd && !IsChild(m_hWnd, focus)) {
    ::SetFocus(m_hWnd);
  }
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_CLOSE:
      OnCancel();  // a dialog closes as its cancel button would
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) RestoreFocus();
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
