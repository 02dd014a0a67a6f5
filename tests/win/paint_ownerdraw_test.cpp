/*
 * Checks owner-drawn buttons, control colours and binding of a dialog's own controls in the dialog
 * framework. RecordingDialog keeps copies of each WM_DRAWITEM and WM_COMMAND it receives on the UI
 * thread, and the test thread reads them under the same mutex. SelfDrawnButton shows that a child
 * which handles the reflected messages keeps both the draw request and its click from the parent.
 * The colour tests check that the parent's WM_CTLCOLOR answer is kept per control and that it
 * erases an owner-drawn button only when the invalidation asked for erasing. The last test checks
 * that a control the dialog adds on WM_CREATE is bound once with its template's style.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/win/paint_probe.h"
#include "win/brush.h"
#include "win/device_context.h"
#include "win/gdi.h"
#include "win/button_ctrl.h"
#include "win/dialog.h"
#include "win/dialog_items.h"
#include "win/dialog_template.h"
#include "win/focus.h"
#include "win/static_ctrl.h"

namespace {

using tk_test::DrainMessages;
using tk_test::UiThread;

constexpr int kButtonId = 40;
constexpr int kLabelId = 41;

// A parent that records the WM_DRAWITEM and WM_COMMAND it gets, and answers
// WM_CTLCOLORSTATIC with its own brush.
class RecordingDialog : public CDialog {
 public:
  RecordingDialog() : CDialog(0) {}
  ~RecordingDialog() override { DestroyWindow(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Recursive because the lock is still held while CDialog::WindowProc runs, and that call may
    // send further messages to this same window on the same thread.
    std::lock_guard lock(mutex);
    // The struct is copied, not kept by pointer, so the record does not depend on the sender's
    // memory after the message returns.
    if (message == WM_DRAWITEM) drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    if (message == WM_COMMAND) commands.push_back(wParam);
    // Sets the text colour on the DC passed in wParam and returns the brush as the answer. While
    // labelBrush is 0, the message goes to the default handling.
    if (message == WM_CTLCOLORSTATIC && labelBrush != 0) {
      SetTextColor(static_cast<HDC>(wParam), RGB(1, 2, 3));
      return static_cast<LRESULT>(labelBrush);
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }

  std::recursive_mutex mutex;
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<WPARAM> commands;
  HBRUSH labelBrush = 0;
};

// A button that draws itself and keeps its clicks from the parent.
class SelfDrawnButton : public CButton {
 public:
  SelfDrawnButton() : CButton(BS_OWNERDRAW) {}
  ~SelfDrawnButton() override { DestroyWindow(); }
  void DrawItem(DRAWITEMSTRUCT* item) override { states.push_back(item->itemState); }
  // A reflected BN_CLICKED is counted and reported as handled, with TRUE and result 0, so the
  // parent gets no WM_COMMAND. Other notifications go to CButton.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      ++reflectedClicks;
      *result = 0;
      return TRUE;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
  }
  std::vector<UINT> states;
  int reflectedClicks = 0;
};

class OwnerDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.Run([&] {
      ASSERT_TRUE(dialog.Create());
      // A visible 60x20 owner-drawn button. After showing and draining, the dialog should have
      // exactly one draw request.
      ASSERT_TRUE(button.Create("", BS_OWNERDRAW | WS_VISIBLE, RECT{0, 0, 60, 20}, &dialog, kButtonId));
      dialog.ShowWindow(SW_SHOW);
    });
    DrainMessages(ui);
  }
  void TearDown() override {
    ui.Run([&] {
      button.DestroyWindow();
      dialog.DestroyWindow();
    });
  }
  UINT LastState() {
    std::lock_guard lock(dialog.mutex);
    // Returns all bits set when nothing was drawn, so an empty record cannot pass for an expected
    // state of 0.
    return dialog.drawn.empty() ? 0xFFFFFFFF : dialog.drawn.back().itemState;
  }

  UiThread ui;
  RecordingDialog dialog;
  // A plain CButton, so the draw requests go to the dialog rather than to the button.
  CButton button{BS_OWNERDRAW};
};

TEST_F(OwnerDraw, TheParentDrawsAPlainOwnerDrawnButtonWithItsState) {
  {
    std::lock_guard lock(dialog.mutex);
    ASSERT_EQ(dialog.drawn.size(), 1u);
    const DRAWITEMSTRUCT& first = dialog.drawn[0];
    EXPECT_EQ(first.CtlType, ODT_BUTTON);
    EXPECT_EQ(first.CtlID, static_cast<UINT>(kButtonId));
    EXPECT_EQ(first.itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(first.itemState, 0u);
    EXPECT_EQ(first.hwndItem, button.m_hWnd);
    EXPECT_NE(first.hDC, 0u);
    EXPECT_EQ(first.rcItem, (RECT{0, 0, 60, 20}));
  }
  struct Case {
    const char* what;
    std::function<void()> act;
    UINT state;
  };
  // The steps build on one another in order. A press gives SELECTED, focus adds FOCUS, release
  // leaves FOCUS, removing focus leaves 0, disabling gives DISABLED, and re-enabling gives 0.
  // Reordering the steps changes every later expected state.
  const std::vector<Case> cases = {
      {"pushed", [&] { button.SetState(TRUE); }, ODS_SELECTED},
      {"pushed and focused", [&] { SetFocus(button.m_hWnd); }, ODS_SELECTED | ODS_FOCUS},
      {"released", [&] { button.SetState(FALSE); }, ODS_FOCUS},
      {"focus gone", [&] { SetFocus(0); }, 0},
      {"disabled", [&] { button.EnableWindow(FALSE); }, ODS_DISABLED},
      {"enabled again", [&] { button.EnableWindow(TRUE); }, 0},
  };
  for (const Case& c : cases) {
    ui.Run(c.act);
    DrainMessages(ui);
    EXPECT_EQ(LastState(), c.state) << c.what;
  }
  const std::size_t before = dialog.drawn.size();
  // The button is already released, so setting the same state does not redraw.
  ui.Run([&] { button.SetState(FALSE); });  // no change, no paint
  DrainMessages(ui);
  EXPECT_EQ(dialog.drawn.size(), before);
}

TEST(OwnerDrawReflection, AButtonThatDrawsItselfGetsTheRequestInsteadOfItsParent) {
  UiThread ui;
  RecordingDialog dialog;
  SelfDrawnButton button;
  ui.Run([&] {
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(button.Create("", BS_OWNERDRAW | WS_VISIBLE, RECT{0, 0, 30, 30}, &dialog, kButtonId));
    dialog.ShowWindow(SW_SHOW);
  });
  DrainMessages(ui);
  ui.Run([&] { button.SetState(TRUE); });
  DrainMessages(ui);
  // The click message arrives after the press. The expected states are 0 from the first paint,
  // SELECTED from the press, then SELECTED and FOCUS from the click.
  ui.Run([&] { SendMessageA(button.m_hWnd, ControlClickMessage(), 0, 0); });
  DrainMessages(ui);
  // The click gives the button the focus, as a press of the mouse does.
  EXPECT_EQ(button.states, (std::vector<UINT>{0, ODS_SELECTED, ODS_SELECTED | ODS_FOCUS}));
  EXPECT_EQ(button.reflectedClicks, 1);
  {
    std::lock_guard lock(dialog.mutex);
    // Reflection let the button draw itself, so the parent never received WM_DRAWITEM.
    EXPECT_TRUE(dialog.drawn.empty());
    EXPECT_TRUE(dialog.commands.empty()) << "the child kept its click";
  }
  ui.Run([&] {
    button.DestroyWindow();
    dialog.DestroyWindow();
  });
}

TEST(ControlColours, TheParentsAnswerToTheColourMessageIsKeptPerControl) {
  UiThread ui;
  RecordingDialog dialog;
  CStatic label(SS_LEFT, "hi");
  // The brush is set before Create, so the colour message sent during the label's first paint
  // already gets it.
  dialog.labelBrush = CreateSolidBrush(RGB(200, 0, 0));
  ui.Run([&] {
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(label.Create("hi", SS_LEFT | WS_VISIBLE, RECT{0, 0, 30, 15}, &dialog, kLabelId));
    dialog.ShowWindow(SW_SHOW);
  });
  DrainMessages(ui);
  // Returns what the parent answered for the label's paint: the colour message, the text colour
  // set on the DC, and the brush.
  const std::optional<win::ControlColours> colours = win::PaintedControlColours(label.m_hWnd);
  ASSERT_TRUE(colours.has_value());
  EXPECT_EQ(colours->message, static_cast<UINT>(WM_CTLCOLORSTATIC));
  EXPECT_EQ(colours->text, RGB(1, 2, 3));
  EXPECT_EQ(colours->brush, dialog.labelBrush);
  HDC dc = 0;
  COLORREF corner = 0;
  ui.Run([&] {
    dc = GetDC(label.m_hWnd);
    // (29,14) is the bottom-right pixel of the 30x15 label, so it shows the background, not the
    // text.
    corner = GetPixel(dc, 29, 14);
    ReleaseDC(label.m_hWnd, dc);
  });
  EXPECT_EQ(corner, RGB(200, 0, 0)) << "the label's background is the parent's brush";
  ui.Run([&] {
    label.DestroyWindow();
    dialog.DestroyWindow();
  });
  // The dialog owns no brush, so it is deleted here, after both windows are gone.
  DeleteObject(dialog.labelBrush);
}

// An owner-drawn button whose picture leaves parts undrawn shows the parent's
// brush there when its invalidation asked for erasing, and what it showed
// before when it did not, as a button control does.
TEST(ControlColours, AnOwnerDrawnButtonIsErasedWithTheParentsBrushWhenAsked) {
  class ButtonColourDialog : public RecordingDialog {
   public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      // WM_CTLCOLORBTN is answered before RecordingDialog sees it. The brush is made per instance
      // and deleted at the end of the test.
      if (message == WM_CTLCOLORBTN) return static_cast<LRESULT>(brush);
      return RecordingDialog::WindowProc(message, wParam, lParam);
    }
    HBRUSH brush = CreateSolidBrush(RGB(40, 47, 61));
  };
  UiThread ui;
  ButtonColourDialog dialog;
  CButton button{BS_OWNERDRAW};
  const auto corner = [&] {
    COLORREF pixel = 0;
    ui.Run([&] {
      const HDC dc = GetDC(button.m_hWnd);
      pixel = GetPixel(dc, 1, 1);
      ReleaseDC(button.m_hWnd, dc);
    });
    return pixel;
  };
  // Paints (1,1) red straight through a DC, so a later repaint shows whether the pixel was erased.
  const auto mark = [&] {
    ui.Run([&] {
      const HDC dc = GetDC(button.m_hWnd);
      SetPixelV(dc, 1, 1, RGB(250, 0, 0));
      ReleaseDC(button.m_hWnd, dc);
    });
  };
  ui.Run([&] {
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(button.Create("", BS_OWNERDRAW | WS_VISIBLE, RECT{0, 0, 30, 30}, &dialog, kButtonId));
    dialog.ShowWindow(SW_SHOW);
  });
  DrainMessages(ui);
  // The first paint erases, so the corner shows the parent's brush colour.
  EXPECT_EQ(corner(), RGB(40, 47, 61)) << "the first paint erases";
  mark();
  ui.Run([&] { InvalidateRect(button.m_hWnd, nullptr, FALSE); });
  DrainMessages(ui);
  // Invalidated with erase FALSE, so the red mark survives the repaint.
  EXPECT_EQ(corner(), RGB(250, 0, 0)) << "no erase asked, nothing erased";
  ui.Run([&] { InvalidateRect(button.m_hWnd, nullptr, TRUE); });
  DrainMessages(ui);
  // Invalidated with erase TRUE, so the corner is filled with the parent's brush again.
  EXPECT_EQ(corner(), RGB(40, 47, 61));
  ui.Run([&] {
    button.DestroyWindow();
    dialog.DestroyWindow();
  });
  DeleteObject(dialog.brush);
}

// A control the dialog adds itself before its template loads is bound once,
// with the template's style.
class BoundButton : public CButton {
 public:
  ~BoundButton() override { DestroyWindow(); }
  // Keeps only the low 16 bits of the style, where the button type lives. This drops window bits
  // such as WS_TABSTOP, so the template's style compares as BS_DEFPUSHBUTTON alone.
  void PreSubclassWindow() override { styles.push_back(GetStyle() & 0xFFFF); }
  std::vector<DWORD> styles;
};

class TemplateDialog : public CDialog {
 public:
  TemplateDialog() : CDialog(9431) {}
  ~TemplateDialog() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // On WM_CREATE, before the base handles creation, the dialog binds `own` to template item
    // 7212.
    if (message == WM_CREATE) AddControl(own, 7212);
    return CDialog::WindowProc(message, wParam, lParam);
  }
  BoundButton own;
};

TEST(PreSubclass, ADialogsOwnControlIsBoundOnceWithTheTemplatesStyle) {
  // Registers template text under the same id the dialog was constructed with.
  // InstallDialogTemplates then makes it visible to dialog creation.
  RegisterDialogTemplateText(9431,
                             "dialog 9431 \"Bound\" 0 0 100 50 WS_POPUP\n"
                             "button 7212 \"Go\" 5 5 40 14 BS_DEFPUSHBUTTON|WS_TABSTOP\n");
  InstallDialogTemplates();
  UiThread ui;
  TemplateDialog dialog;
  BoundButton plain;
  ui.Run([&] {
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(plain.Create("x", BS_AUTOCHECKBOX, RECT{0, 0, 5, 5}, &dialog, 3));
  });
  // Exactly one entry, so the control was bound once, with the style from the template.
  EXPECT_EQ(dialog.own.styles, (std::vector<DWORD>{BS_DEFPUSHBUTTON}));
  EXPECT_EQ(plain.styles, (std::vector<DWORD>{BS_AUTOCHECKBOX}));
  ui.Run([&] {
    plain.DestroyWindow();
    dialog.DestroyWindow();
  });
  // Clearing the template and the loader keeps them from reaching later tests in the same process.
  RegisterDialogTemplateText(9431, "");
  SetDialogTemplateLoader(nullptr);
}

}  // namespace
