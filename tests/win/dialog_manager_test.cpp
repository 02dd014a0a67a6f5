// The dialog manager through the automation's key requests, as a user's keys
// come: TAB order, the arrows in a radio group, ENTER and the default button,
// ESC, ALT with an underlined letter, and a dialog's own keys first. Then the
// wheel, which goes to the focus and up to the dialog.
#include "win/dialog_manager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/win/automation_client.h"
#include "tests/win/ui_thread.h"
#include "win/app.h"
#include "win/automation.h"
#include "win/button_ctrl.h"
#include "win/dialog_template.h"
#include "win/edit_ctrl.h"
#include "win/focus.h"
#include "win/keys.h"
#include "win/mouse.h"
#include "win/msgbox.h"

namespace {

using Lines = std::vector<std::string>;

constexpr UINT kTemplate = 9411;
constexpr const char* kText =
    "dialog 9411 \"Keys\" 0 0 300 300 WS_POPUP|WS_CAPTION\n"
    "static 10 \"&Name\" 0 0 40 14 0\n"
    "edit 11 \"\" 40 0 100 14 WS_TABSTOP\n"
    "edit 12 \"\" 40 20 100 14 WS_TABSTOP|WS_DISABLED\n"
    "edit 13 \"\" 40 40 100 14 ~WS_VISIBLE|WS_TABSTOP\n"
    "radio 14 \"&Left\" 0 60 50 14 WS_GROUP|WS_TABSTOP\n"
    "radio 15 \"Ri&ght\" 60 60 50 14 0\n"
    "radio 16 \"Both\" 120 60 50 14 0\n"
    "checkbox 17 \"&Remember\" 0 80 80 14 WS_GROUP|WS_TABSTOP\n"
    "edit 18 \"\" 0 100 200 40 ES_MULTILINE|ES_WANTRETURN|WS_GROUP|WS_TABSTOP\n"
    "edit 19 \"\" 0 150 200 40 ES_MULTILINE|WS_TABSTOP\n"
    "button 20 \"Apply\" 0 200 60 20 WS_TABSTOP\n"
    "button 21 \"&Save\" 70 200 60 20 BS_DEFPUSHBUTTON|WS_TABSTOP\n"
    "button 1 \"OK\" 140 200 60 20 WS_TABSTOP\n"
    "button 2 \"Cancel && close\" 210 200 80 20 WS_TABSTOP\n";

struct Pressed {
  int id;
  bool operator==(const Pressed&) const = default;
};

// Records the buttons pressed (BN_CLICKED), the keys its own handling took
// and the wheel; IDOK and IDCANCEL then end it as any dialog's do.
class KeyDialog : public CDialog {
 public:
  explicit KeyDialog(CWnd* owner = nullptr) : CDialog(kTemplate, owner) {}
  ~KeyDialog() override { DestroyWindow(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      std::lock_guard lock(mutex_);
      pressed_.push_back(Pressed{LOWORD(wParam)});
    }
    if (message == WM_MOUSEWHEEL) {
      std::lock_guard lock(mutex_);
      wheel_.push_back(wParam);
      return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }
  // With `takeEnter`, ENTER is the dialog's own, as a form's key handling is.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (takeEnter && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
      std::lock_guard lock(mutex_);
      ownEnters_ += 1;
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
  std::vector<Pressed> TakePressed() {
    std::lock_guard lock(mutex_);
    std::vector<Pressed> taken;
    taken.swap(pressed_);
    return taken;
  }
  std::vector<WPARAM> Wheel() {
    std::lock_guard lock(mutex_);
    return wheel_;
  }
  int OwnEnters() {
    std::lock_guard lock(mutex_);
    return ownEnters_;
  }

  bool takeEnter = false;

 private:
  std::mutex mutex_;
  std::vector<Pressed> pressed_;
  std::vector<WPARAM> wheel_;
  int ownEnters_ = 0;
};

class DialogManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallDialogTemplates();
    RegisterDialogTemplateText(kTemplate, kText);
    ResetKeyStates();
    app_.m_pMainWnd = &dialog_;
    const std::string path = folder_.Path() + "/automation.sock";
    bool started = false;
    ui_ = std::make_unique<tk_test::UiThread>([&] {
      app_.m_nThreadID = GetCurrentThreadId();
      if (dialog_.Create() == FALSE) return;
      dialog_.ShowWindow(SW_SHOW);
      started = StartAutomation(path) != FALSE;
    });
    ASSERT_TRUE(started);
    client_ = std::make_unique<tk_test::Client>(path);
    ASSERT_TRUE(client_->Connected());
  }
  void TearDown() override {
    client_.reset();
    if (ui_) ui_->Run([&] { dialog_.DestroyWindow(); });
    ui_.reset();
    StopAutomation();
    SetFocus(0);
    RegisterDialogTemplateText(kTemplate, "");
    SetDialogTemplateLoader(nullptr);
    ResetKeyStates();
  }

  HWND Item(int id) const { return GetDlgItem(dialog_.m_hWnd, id); }
  // The answer of the automation's `focus`.
  std::string Focus() {
    const Lines answer = client_->Ask("focus");
    return answer.empty() ? std::string() : answer.front();
  }
  static std::string At(int id) { return "focus 9411 " + std::to_string(id); }
  // Each key pressed and let go in turn, as typed.
  void Press(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      EXPECT_EQ(client_->Ask(std::string("key ") + key + " down"), (Lines{"ok"}));
      EXPECT_EQ(client_->Ask(std::string("key ") + key + " up"), (Lines{"ok"}));
    }
  }
  // The keys held together: pressed in order, let go the other way round.
  void Chord(std::initializer_list<const char*> keys) {
    for (const char* key : keys) EXPECT_EQ(client_->Ask(std::string("key ") + key + " down"), (Lines{"ok"}));
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
      EXPECT_EQ(client_->Ask(std::string("key ") + *it + " up"), (Lines{"ok"}));
    }
  }
  void FocusOn(int id) {
    ui_->Run([&] { SetFocus(Item(id)); });
  }
  bool Checked(int id) const { return SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void Show() {
    ui_->Run([&] { dialog_.ShowWindow(SW_SHOW); });
  }

  TempFolder folder_;
  CWinApp app_;
  KeyDialog dialog_;
  std::unique_ptr<tk_test::UiThread> ui_;
  std::unique_ptr<tk_test::Client> client_;
};

TEST_F(DialogManagerTest, TabAndShiftTabGoRoundTheEnabledVisibleTabStopsInTemplateOrder) {
  ASSERT_EQ(client_->Ask("settext 9411 11 abc"), (Lines{"ok"}));
  ASSERT_EQ(Focus(), At(11));
  // The disabled 12 and the hidden 13 are passed over, and so are 15 and 16,
  // which are no tab stops: the radio group is entered at its first button.
  for (int next : {14, 17, 18, 19, 20, 21, 1, 2, 11}) {
    Press({"TAB"});
    EXPECT_EQ(Focus(), At(next));
  }
  int start = -1;
  int end = -1;
  dynamic_cast<CEdit*>(CWnd::FromHandle(Item(11)))->GetSel(start, end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 3)) << "a field the TAB key comes to is selected whole";
  for (int previous : {2, 1, 21}) {
    Chord({"SHIFT", "TAB"});
    EXPECT_EQ(Focus(), At(previous));
  }
  // Into a group of radio buttons the focus comes at the one checked.
  ASSERT_EQ(client_->Ask("check 9411 16 1"), (Lines{"ok"}));
  FocusOn(11);
  Press({"TAB"});
  EXPECT_EQ(Focus(), At(16));
  Press({"TAB"});
  EXPECT_EQ(Focus(), At(17));
  EXPECT_EQ(dialog_.TakePressed(), (std::vector<Pressed>{{16}})) << "the check's own click alone";
}

TEST_F(DialogManagerTest, ArrowsMoveInsideTheGroupAndCheckTheRadioButtonTheyComeTo) {
  FocusOn(14);
  struct Step {
    const char* key;
    int to;
  };
  for (const Step& step : {Step{"DOWN", 15}, Step{"RIGHT", 16}, Step{"DOWN", 14}, Step{"UP", 16}, Step{"LEFT", 15}}) {
    Press({step.key});
    EXPECT_EQ(Focus(), At(step.to)) << step.key;
    for (int radio : {14, 15, 16}) EXPECT_EQ(Checked(radio), radio == step.to) << step.key << " " << radio;
  }
  EXPECT_EQ(dialog_.TakePressed().size(), 5u) << "each radio button clicked as it takes its check";
  // A field keeps its arrows; the check box is a group of its own.
  for (int kept : {11, 17}) {
    FocusOn(kept);
    Press({"DOWN", "UP"});
    EXPECT_EQ(Focus(), At(kept));
  }
}

TEST_F(DialogManagerTest, EnterPressesTheFocusedPushButtonElseTheEnabledDefaultOne) {
  struct Case {
    int focus;
    std::vector<Pressed> pressed;
  };
  const Case cases[] = {
      {11, {{21}}},  // a field: the default button
      {20, {{20}}},  // a push button with the focus: itself
      {14, {{21}}},  // a radio button is no push button
      {19, {{21}}},  // a multi-line field passes ENTER on
      {18, {}},      // unless it has ES_WANTRETURN: a new line, nothing pressed
  };
  for (const Case& c : cases) {
    FocusOn(c.focus);
    Press({"RETURN"});
    EXPECT_EQ(dialog_.TakePressed(), c.pressed) << c.focus;
    EXPECT_TRUE(IsWindowVisible(dialog_.m_hWnd)) << c.focus;
  }
  // The default button disabled: nothing.
  ui_->Run([&] { EnableWindow(Item(21), FALSE); });
  FocusOn(11);
  Press({"RETURN"});
  EXPECT_TRUE(dialog_.TakePressed().empty());
  // No default button: IDOK, which ends the dialog; not while IDOK is disabled.
  ui_->Run([&] {
    EnableWindow(Item(21), TRUE);
    SendMessageA(Item(21), BM_SETSTYLE, BS_PUSHBUTTON, 0);
    EnableWindow(Item(IDOK), FALSE);
  });
  Press({"RETURN"});
  EXPECT_TRUE(dialog_.TakePressed().empty());
  ui_->Run([&] { EnableWindow(Item(IDOK), TRUE); });
  Press({"RETURN"});
  EXPECT_EQ(dialog_.TakePressed(), (std::vector<Pressed>{{IDOK}}));
  EXPECT_FALSE(IsWindowVisible(dialog_.m_hWnd));
}

TEST_F(DialogManagerTest, EscapeSendsIdCancelUnlessTheCancelButtonIsDisabled) {
  for (int focus : {11, 18, 21}) {
    Show();
    FocusOn(focus);
    Press({"ESCAPE"});
    EXPECT_EQ(dialog_.TakePressed(), (std::vector<Pressed>{{IDCANCEL}})) << focus;
    EXPECT_FALSE(IsWindowVisible(dialog_.m_hWnd)) << "the dialog ends as cancelled";
  }
  Show();
  ui_->Run([&] { EnableWindow(Item(IDCANCEL), FALSE); });
  FocusOn(11);
  Press({"ESC"});
  EXPECT_TRUE(dialog_.TakePressed().empty());
  EXPECT_TRUE(IsWindowVisible(dialog_.m_hWnd));
}

TEST_F(DialogManagerTest, AltWithALetterPressesTheControlWhoseTextUnderlinesIt) {
  FocusOn(20);
  Chord({"MENU", "S"});
  EXPECT_EQ(dialog_.TakePressed(), (std::vector<Pressed>{{21}}));
  EXPECT_EQ(Focus(), At(21));
  Chord({"MENU", "G"});
  EXPECT_EQ(Focus(), At(15));
  EXPECT_TRUE(Checked(15));
  Chord({"LMENU", "R"});
  EXPECT_TRUE(Checked(17));
  Chord({"MENU", "N"});
  EXPECT_EQ(Focus(), At(11)) << "a label hands the focus to the field after it";
  dialog_.TakePressed();
  // "&&" shows an ampersand; a letter nothing underlines, or one without ALT, presses nothing.
  for (auto keys : {std::initializer_list<const char*>{"MENU", "C"}, {"MENU", "X"}, {"S"}}) {
    Chord(keys);
    EXPECT_TRUE(dialog_.TakePressed().empty());
    EXPECT_EQ(Focus(), At(11));
  }
}

TEST_F(DialogManagerTest, ADialogsOwnKeyHandlingTakesTheKeyFirst) {
  dialog_.takeEnter = true;
  FocusOn(11);
  Press({"RETURN"});
  EXPECT_EQ(dialog_.OwnEnters(), 1);
  EXPECT_TRUE(dialog_.TakePressed().empty()) << "the default button is not pressed as well";
  Press({"TAB"});
  EXPECT_EQ(Focus(), At(14)) << "what it leaves is the dialog manager's";
}

// Activated, or given the focus itself, a dialog hands the focus on: to the
// control of it that had it last, else to its first tab stop.
TEST_F(DialogManagerTest, AnActivatedDialogGivesTheFocusBackToItsControl) {
  KeyDialog other;
  ui_->Run([&] {
    ASSERT_TRUE(other.Create());
    SetActiveWindow(other.m_hWnd);
    SetFocus(0);
    SetActiveWindow(dialog_.m_hWnd);
  });
  EXPECT_EQ(GetFocus(), Item(11)) << "its first tab stop";
  FocusOn(17);
  ui_->Run([&] {
    SetActiveWindow(other.m_hWnd);
    SetFocus(GetDlgItem(other.m_hWnd, 20));
    SetActiveWindow(dialog_.m_hWnd);
  });
  EXPECT_EQ(GetFocus(), Item(17)) << "where it was last";
  ui_->Run([&] {
    SetFocus(GetDlgItem(other.m_hWnd, 20));
    EnableWindow(Item(17), FALSE);
    SetFocus(dialog_.m_hWnd);
  });
  EXPECT_EQ(GetFocus(), Item(11)) << "that control disabled since: the first tab stop";
  ui_->Run([&] {
    SetActiveWindow(0);
    other.DestroyWindow();
  });
}

// The window that owns a dialog (the main panel) keeps its own keys in it.
TEST_F(DialogManagerTest, AnOwnersOwnKeysComeBeforeTheOwnedDialogsManager) {
  KeyDialog owned(&dialog_);
  ui_->Run([&] {
    ASSERT_TRUE(owned.Create());
    owned.ShowWindow(SW_SHOW);
    SetFocus(GetDlgItem(owned.m_hWnd, 11));
  });
  dialog_.takeEnter = true;
  Press({"RETURN"});
  EXPECT_EQ(dialog_.OwnEnters(), 1);
  EXPECT_TRUE(owned.TakePressed().empty());
  Press({"TAB"});
  EXPECT_EQ(Focus(), "focus 9411 14") << "what the owner leaves is the owned dialog's";
  EXPECT_EQ(GetParent(GetFocus()), owned.m_hWnd);
  ui_->Run([&] { owned.DestroyWindow(); });
}

TEST_F(DialogManagerTest, TheWheelGoesToTheFocusAndUpToTheDialogWithTheKeysHeld) {
  FocusOn(18);
  ui_->Run([] {
    SetKeyState(VK_CONTROL, true);
    win::MouseWheel(WHEEL_DELTA);
    SetKeyState(VK_CONTROL, false);
    win::MouseWheel(-2 * WHEEL_DELTA);
  });
  const std::vector<WPARAM> wheel = dialog_.Wheel();
  ASSERT_EQ(wheel.size(), 2u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0]), WHEEL_DELTA);
  EXPECT_EQ(LOWORD(wheel[0]), MK_CONTROL);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[1]), -2 * WHEEL_DELTA);
  EXPECT_EQ(LOWORD(wheel[1]), 0u);
}

TEST(DialogMnemonics, TheLetterAfterASingleAmpersandUpperCased) {
  struct Case {
    const char* text;
    char letter;
  };
  for (const Case& c : {Case{"&Save", 'S'}, Case{"Ri&ght", 'G'}, Case{"Cancel && close", 0}, Case{"A && &b", 'B'},
                        Case{"Trailing&", 0}, Case{"&1st", '1'}, Case{"", 0}}) {
    EXPECT_EQ(MnemonicOf(c.text), c.letter) << c.text;
  }
}

}  // namespace
