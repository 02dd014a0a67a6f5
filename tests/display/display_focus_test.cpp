// The keyboard focus, the keys and the wheel between the screen and the
// models, with the whole display running: the screen shows the focus where
// the model has it, TAB moves it once (the dialog's), the focus coming into
// a window brings the model's there, the numeric pad's keys reach the model
// as theirs from every kind of widget, and the wheel as whole notches.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "tests/display/display_session.h"
#include "win/app.h"
#include "win/dialog.h"
#include "win/dialog_template.h"
#include "win/display/mirror.h"
#include "win/focus.h"
#include "win/key_input.h"
#include "win/keys.h"
#include "win/mouse.h"
#include "win/window.h"

namespace {

using win::display::CurrentMirror;

constexpr int kBoundMs = 20'000;
constexpr UINT kTemplate = 9412;
constexpr const char* kText =
    "dialog 9412 \"Focus\" 40 30 300 200 WS_POPUP|WS_CAPTION\n"
    "edit 11 \"\" 10 10 100 20 WS_BORDER|WS_TABSTOP\n"
    "edit 12 \"\" 10 40 100 20 WS_BORDER|WS_TABSTOP\n"
    "ownerdraw 13 \"\" 10 70 60 20 WS_TABSTOP\n"
    "static 14 \"\" 10 100 200 60 0\n";

struct KeySeen {
  UINT message;
  WPARAM key;
  bool operator==(const KeySeen&) const = default;
};

// Keeps the key messages its loop shows it and the wheel it is handed.
class WatchedDialog : public CDialog {
 public:
  WatchedDialog() : CDialog(kTemplate) {}
  ~WatchedDialog() override { DestroyWindow(); }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) keys.push_back(KeySeen{msg->message, msg->wParam});
    return CDialog::PreTranslateMessage(msg);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MOUSEWHEEL) {
      wheel.push_back(GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }
  std::vector<KeySeen> keys;
  std::vector<int> wheel;
};

class DisplayFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    tk_test::StartShownDisplay();
    InstallDialogTemplates();
    RegisterDialogTemplateText(kTemplate, kText);
    ResetKeyStates();
    app_.m_pMainWnd = &dialog_;
    ASSERT_TRUE(dialog_.Create());
    dialog_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return Widget(14) != nullptr && Widget(0)->isVisible(); }));
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    tk_test::PumpPending();
    SetFocus(0);
    RegisterDialogTemplateText(kTemplate, "");
    SetDialogTemplateLoader(nullptr);
    ResetKeyStates();
  }

  HWND Hwnd(int id) const { return id == 0 ? dialog_.m_hWnd : GetDlgItem(dialog_.m_hWnd, id); }
  QWidget* Widget(int id) const { return CurrentMirror()->WidgetOf(Hwnd(id)); }
  // The widget its window gives the keyboard to when it is active.
  QWidget* ShownFocus() const { return Widget(0)->focusWidget(); }
  static void Send(QWidget* to, QEvent& event) { QCoreApplication::sendEvent(to, &event); }
  static void Key(QWidget* to, int key, Qt::KeyboardModifiers held = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, held, text);
    Send(to, press);
    QKeyEvent release(QEvent::KeyRelease, key, held, text);
    Send(to, release);
  }

  CWinApp app_;
  WatchedDialog dialog_;
};

TEST_F(DisplayFocus, TheScreenShowsTheFocusWhereTheModelPutsIt) {
  for (int id : {12, 13, 11}) {
    SetFocus(Hwnd(id));
    EXPECT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return ShownFocus() == Widget(id); })) << id;
  }
  // TAB typed into a field is the dialog's: the model moves on, the screen after it.
  Key(Widget(11), Qt::Key_Tab);
  ASSERT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return GetFocus() == Hwnd(12); }));
  EXPECT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return ShownFocus() == Widget(12); }));
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  Send(Widget(12), shift);
  Key(Widget(12), Qt::Key_Backtab, Qt::ShiftModifier);
  tk_test::PumpPending();  // the loop runs between a user's keys
  QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  Send(Widget(12), shiftUp);
  ASSERT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return GetFocus() == Hwnd(11); }));
  EXPECT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return ShownFocus() == Widget(11); }));
  // From the painted button too, whose widget the toolkit would otherwise move off.
  SetFocus(Hwnd(13));
  ASSERT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return ShownFocus() == Widget(13); }));
  Key(Widget(13), Qt::Key_Tab);
  EXPECT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return GetFocus() == Hwnd(11) && ShownFocus() == Widget(11); }));
}

TEST_F(DisplayFocus, TheFocusComingIntoAWindowBringsTheModelsThere) {
  CDialog other(kTemplate);
  ASSERT_TRUE(other.Create());
  SetFocus(GetDlgItem(other.m_hWnd, 12));
  QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  Send(Widget(0), in);
  EXPECT_EQ(GetFocus(), Hwnd(11)) << "the window's first tab stop";
  SetFocus(Hwnd(12));
  SetFocus(GetDlgItem(other.m_hWnd, 11));
  Send(Widget(0), in);
  EXPECT_EQ(GetFocus(), Hwnd(12)) << "where the focus was last in it";
  // Inside the window already, the focus stays where it is.
  SetFocus(Hwnd(11));
  Send(Widget(13), in);
  EXPECT_EQ(GetFocus(), Hwnd(11));
}

TEST_F(DisplayFocus, EveryKeyOfTheNumericPadReachesTheModelAsItsOwnFromEveryKindOfWidget) {
  struct Case {
    int qtKey;
    int vk;
  };
  const std::vector<Case> pad{{Qt::Key_Plus, VK_ADD},       {Qt::Key_Minus, VK_SUBTRACT}, {Qt::Key_Asterisk, VK_MULTIPLY},
                              {Qt::Key_Slash, VK_DIVIDE},   {Qt::Key_Period, VK_DECIMAL}, {Qt::Key_0, VK_NUMPAD0},
                              {Qt::Key_5, VK_NUMPAD0 + 5},  {Qt::Key_9, VK_NUMPAD9},      {Qt::Key_Enter, VK_RETURN}};
  // A field, a painted control and the window itself.
  for (int id : {11, 13, 0}) {
    SetFocus(Hwnd(id));
    tk_test::PumpPending();
    dialog_.keys.clear();
    for (const Case& c : pad) {
      if (c.vk == VK_RETURN) continue;  // ENTER would end the dialog: alone below
      Key(Widget(id), c.qtKey, Qt::KeypadModifier);
    }
    ASSERT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return dialog_.keys.size() >= pad.size() - 1; })) << id;
    std::vector<KeySeen> expected;
    for (const Case& c : pad) {
      if (c.vk != VK_RETURN) expected.push_back(KeySeen{WM_KEYDOWN, static_cast<WPARAM>(c.vk)});
    }
    EXPECT_EQ(dialog_.keys, expected) << id;
  }
  dialog_.keys.clear();
  Key(Widget(11), Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
  ASSERT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return !dialog_.keys.empty(); }));
  EXPECT_EQ(dialog_.keys.front(), (KeySeen{WM_KEYDOWN, VK_RETURN}));
}

TEST_F(DisplayFocus, AltWithALetterIsASystemKeyAndTypesNothing) {
  SetFocus(Hwnd(11));
  tk_test::PumpPending();
  QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  Send(Widget(11), alt);
  Key(Widget(11), Qt::Key_S, Qt::AltModifier, QStringLiteral("s"));
  QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  Send(Widget(11), altUp);
  ASSERT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return dialog_.keys.size() >= 2; }));
  EXPECT_EQ(dialog_.keys, (std::vector<KeySeen>{{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'S'}}));
  EXPECT_EQ(qobject_cast<QLineEdit*>(Widget(11))->text(), QString());
}

TEST_F(DisplayFocus, TheWheelReachesTheFocusedWindowAndItsDialogInWholeNotches) {
  SetFocus(Hwnd(11));
  tk_test::PumpPending();
  for (int turn : {60, 60, -240}) {
    QWheelEvent wheel(QPointF(20, 120), QPointF(60, 150), QPoint(), QPoint(0, turn), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    Send(Widget(0), wheel);
  }
  ASSERT_TRUE(tk_test::PumpUntil(kBoundMs, [&] { return dialog_.wheel.size() >= 2; }));
  EXPECT_EQ(dialog_.wheel, (std::vector<int>{WHEEL_DELTA, -2 * WHEEL_DELTA}));
}

}  // namespace
