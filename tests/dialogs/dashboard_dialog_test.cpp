// The dashboard: Charlie's two modes and their lines, the mode it takes from
// the transponder, an ident's blinking driven tick by tick, the shown notice,
// the traffic rates and the colours of its fields.
#include "dialogs/dashboard_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/klib_settings.h"
#include "core/main_dialog_state.h"
#include "core/own_aircraft_state.h"
#include "dialogs/chat_dialog.h"
#include "support/klib_fixture.h"
#include "win/device_context.h"
#include "win/dialog_items.h"
#include "win/dialog_template.h"
#include "win/focus.h"
#include "win/keys.h"
#include "win/messages.h"
#include "win/richedit.h"
#include "win/window.h"

namespace {

// A parent that keeps the commands posted to it.
class ParentDialog : public CDialog {
 public:
  // Destroys the parent's window when the fixture is torn down; the dashboard is declared after
  // this member, so it is destroyed first and never outlives its parent.
  ~ParentDialog() override { DestroyWindow(); }
  // Records every WM_COMMAND as a (wParam, lParam) pair and reports it handled;
  // ShowingAndHidingTellTheParent compares this list in order.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back({static_cast<UINT>(wParam), lParam});
    return TRUE;
  }
  std::vector<std::pair<UINT, LPARAM>> commands;
};

// Dispatches queued messages until the thread's queue is empty, so notices posted to the parent or
// the dashboard are handled before the next check.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Returns the colour stored in one of the button's colour slots; the local starts at 0 before
// GetColor fills it.
COLORREF TextColour(const CButtonST& button, BYTE index) {
  COLORREF colour = 0;
  button.GetColor(index, &colour);
  return colour;
}

// The three text colours are lit, or all six are the system's.
bool Lit(const CButtonST& button) {
  // A lit button is judged on its three foreground slots only (in, out, focus); the background
  // slots are not compared.
  for (BYTE index : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
    if (TextColour(button, index) != kDashLitColour) return false;
  return true;
}
bool SystemColours(const CButtonST& button) {
  // Slots 0 to 5 alternate: odd slots must match the system button-text colour, even ones the
  // button-face colour, so slot 1 is compared with COLOR_BTNTEXT and slot 2 with COLOR_BTNFACE.
  for (BYTE index = 0; index < 6; ++index) {
    const bool text = index % 2 == 1;
    if (TextColour(button, index) != GetSysColor(text ? COLOR_BTNTEXT : COLOR_BTNFACE)) return false;
  }
  return true;
}

class DashboardTest : public ::testing::Test {
 protected:
  // The chat dialog is created and published in g_pChatDlg before the dashboard is made, so the
  // dashboard's lines land in chat_, where Printed reads them.
  void SetUp() override {
    ResetKlibForTest();
    ResetKeyStates();
    InstallDialogTemplates();
    g_ownAircraft().Reset();
    // Non-zero seeds: StartsWithTheVersionAndNoIdent expects both to read 0 once the dashboard
    // exists.
    g_dashIdentFlag = 1;
    g_dashBlinkCountdown = 5;
    chat_ = std::make_unique<CCchatDlg>();
    ASSERT_TRUE(chat_->Create(kChatTemplate));
    g_pChatDlg = chat_.get();
    ASSERT_TRUE(parent_.Create(7002, nullptr));
    ASSERT_NO_FATAL_FAILURE(MakeDashboard());
  }
  void MakeDashboard() {
    // The old dashboard goes first, so only one window exists when the new one becomes
    // g_pDashboardDlg.
    dash_.reset();
    dash_ = std::make_unique<CDashboardDlg>();
    ASSERT_TRUE(dash_->Create(kDashboardTemplate, &parent_));
    g_pDashboardDlg = dash_.get();
    // Clearing the chat, draining the queue and then forgetting the parent's commands leaves each
    // test with nothing from creation in either list.
    chat_->Clear();
    Pump();
    parent_.commands.clear();
  }
  // Undoes SetUp in reverse: the dashboard goes before the chat it prints to, g_pChatDlg is
  // cleared before the chat is freed, and the pump drains messages left for destroyed windows.
  void TearDown() override {
    dash_.reset();
    g_pChatDlg = nullptr;
    chat_.reset();
    Pump();
    g_dashIdentFlag = 0;
    g_dashBlinkCountdown = 0;
    g_ownAircraft().Reset();
    ResetKeyStates();
  }

  // Sends a command the way a click or a key code reaches the dialog: the id is the wParam and
  // lParam is 0, so the tab test can pass the code 9.
  void Press(int id) { dash_->SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0); }
  // Collects the chat's runs with CR and LF removed and drops runs left empty, so "text\r\n"
  // counts as "text" and a bare line break counts as nothing.
  std::vector<TextRun> Printed() {
    std::vector<TextRun> runs;
    for (TextRun run : chat_->Output()->Runs()) {
      std::erase(run.text, '\r');
      std::erase(run.text, '\n');
      if (!run.text.empty()) runs.push_back(run);
    }
    return runs;
  }
  // The transponder letter in the own-aircraft snapshot; across these tests 'S' pairs with mode 0
  // and 'N' or 'Y' with mode 1.
  static char ModeLetter() { return g_ownAircraft().Snapshot().radios.transponderMode; }
  static void SetModeLetter(char letter) {
    g_ownAircraft().Update([letter](OwnAircraftSnapshot& own) { own.radios.transponderMode = letter; });
  }
  // Reads at most 63 characters of a control's text.
  std::string Text(int id) {
    char text[64] = {};
    GetDlgItemTextA(dash_->m_hWnd, id, text, sizeof text);
    return text;
  }

  std::unique_ptr<CCchatDlg> chat_;
  ParentDialog parent_;
  std::unique_ptr<CDashboardDlg> dash_;
};

// A fresh dashboard starts in mode 0 with the letter 'S' and has cleared the ident flag and
// countdown that SetUp seeded.
TEST_F(DashboardTest, StartsWithTheVersionAndNoIdent) {
  EXPECT_EQ(dash_->Mode(), 0);
  EXPECT_EQ(ModeLetter(), 'S');
  EXPECT_EQ(g_dashIdentFlag.load(), 0u);
  EXPECT_EQ(g_dashBlinkCountdown.load(), 0);
  EXPECT_EQ(Text(kDashVersionId), "v11.0.4.B");
  EXPECT_TRUE(SystemColours(dash_->CharlieButton()));
  EXPECT_TRUE(SystemColours(dash_->IdentButton()));
  EXPECT_GT(dash_->IdentButton().ShadeImage(0).GetWidth(), 0u) << "given their shaded look";
  EXPECT_GT(dash_->CharlieButton().ShadeImage(0).GetWidth(), 0u);
}

// Three presses alternate mode 1, 0, 1; printed accumulates the expected lines, and every run must
// use the normal colour with no effects.
TEST_F(DashboardTest, CharlieSwitchesBetweenModeCAndStandbyByTurns) {
  struct Step {
    int mode;
    char letter;
    bool lit;
    const char* line;
  };
  const Step steps[] = {{1, 'N', true, kCharlieOnText},
                        {0, 'S', false, kCharlieOffText},
                        {1, 'N', true, kCharlieOnText}};
  std::string printed;
  for (const Step& step : steps) {
    Press(kDashCharlieId);
    EXPECT_EQ(dash_->Mode(), step.mode);
    EXPECT_EQ(ModeLetter(), step.letter);
    EXPECT_EQ(Lit(dash_->CharlieButton()), step.lit);
    if (!step.lit) {
      EXPECT_TRUE(SystemColours(dash_->CharlieButton()));
    }
    printed += step.line;
    std::string all;
    for (const TextRun& run : Printed()) {
      all += run.text;
      EXPECT_EQ(run.colour, Klib().Colour(kColourNormal));
      EXPECT_EQ(run.effects, 0u);
    }
    EXPECT_EQ(all, printed) << "one line per press";
  }
}

// Each case sets the letter first and rebuilds the dashboard; 'N' and 'Y' both give mode 1, 'S'
// gives mode 0, and the letter itself must stay as set.
TEST_F(DashboardTest, ItTakesTheModeTheTransponderIsInWithoutChangingIt) {
  struct Case {
    char letter;
    int mode;
  };
  for (const Case& c : {Case{'N', 1}, Case{'Y', 1}, Case{'S', 0}}) {
    SCOPED_TRACE(c.letter);
    SetModeLetter(c.letter);
    ASSERT_NO_FATAL_FAILURE(MakeDashboard());
    EXPECT_EQ(dash_->Mode(), c.mode);
    EXPECT_EQ(Lit(dash_->CharlieButton()), c.mode == 1);
    EXPECT_EQ(ModeLetter(), c.letter);
  }
}

// The new radio data reaches the dashboard only after Pump dispatches the resulting message; the
// button follows the mode, and no chat line is printed at any step.
TEST_F(DashboardTest, CharlieFollowsTheModeWhenItMovesAndPrintsNothing) {
  struct Step {
    char letter;
    int mode;
  };
  for (const Step& step : {Step{'N', 1}, Step{'S', 0}, Step{'Y', 1}, Step{'S', 0}}) {
    SCOPED_TRACE(step.letter);
    // As the plug-in link writes a data set.
    OwnRadioData radios = g_ownAircraft().Snapshot().radios;
    radios.transponderMode = step.letter;
    g_ownAircraft().SetRadioData(radios);
    Pump();
    EXPECT_EQ(dash_->Mode(), step.mode);
    EXPECT_EQ(Lit(dash_->CharlieButton()), step.mode == 1);
    if (step.mode == 0) {
      EXPECT_TRUE(SystemColours(dash_->CharlieButton()));
    }
  }
  EXPECT_TRUE(Printed().empty());
}

// The press goes by the reported letter, not by a mode chosen earlier: 'Y' turns into 'S', and 'S'
// turns into 'N'; the chat is cleared after the pump, so the single run is the press's own line.
TEST_F(DashboardTest, APressSwitchesFromTheModeTheSimulatorReported) {
  struct Case {
    char reported;
    char after;
    const char* line;
  };
  for (const Case& c : {Case{'N', 'S', kCharlieOffText}, Case{'Y', 'S', kCharlieOffText},
                        Case{'S', 'N', kCharlieOnText}}) {
    SCOPED_TRACE(c.reported);
    SetModeLetter(c.reported);
    Pump();
    chat_->Clear();
    Press(kDashCharlieId);
    EXPECT_EQ(ModeLetter(), c.after);
    EXPECT_EQ(dash_->Mode(), c.after == 'S' ? 0 : 1);
    EXPECT_EQ(Lit(dash_->CharlieButton()), c.after != 'S');
    const std::vector<TextRun> runs = Printed();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, c.line);
  }
}

// The press sets the flag to 1 and the countdown to kIdentTicks, and the button stays unlit until
// the first tick; each tick is followed by Pump before the button is read.
TEST_F(DashboardTest, OneIdentBlinksTwentyTwoTicksAndEndsUnlit) {
  Press(kDashIdentId);
  EXPECT_EQ(g_dashIdentFlag.load(), 1u);
  EXPECT_EQ(g_dashBlinkCountdown.load(), kIdentTicks);
  EXPECT_TRUE(SystemColours(dash_->IdentButton()));
  std::vector<bool> lit;
  for (int tick = 1; tick <= kIdentTicks; ++tick) {
    EXPECT_EQ(g_dashIdentFlag.load(), 1u) << "before tick " << tick;
    TickDashboardIdent();
    Pump();
    lit.push_back(Lit(dash_->IdentButton()));
  }
  EXPECT_EQ(g_dashIdentFlag.load(), 0u);
  EXPECT_EQ(g_dashBlinkCountdown.load(), 0);
  EXPECT_TRUE(SystemColours(dash_->IdentButton()));
  // Lit after a tick exactly when the ticks left are odd: with 22 ticks, tick 1 leaves 21 and is
  // lit, tick 2 leaves 20 and is unlit, and the last tick leaves 0 and is unlit.
  for (int tick = 1; tick <= kIdentTicks; ++tick) {
    const int left = kIdentTicks - tick;
    EXPECT_EQ(lit[tick - 1], left != 0 && left % 2 == 1) << "tick " << tick;
  }
  // Later ticks leave it alone: a lit button (however it came to be) stays lit.
  dash_->OnBlink(true);
  TickDashboardIdent();
  Pump();
  EXPECT_TRUE(Lit(dash_->IdentButton()));
  EXPECT_EQ(g_dashIdentFlag.load(), 0u);
}

// Showing and then hiding must give two kDashboardShownCommand notices to the parent, with 1 and
// then 0 as lParam, once Pump has delivered them.
TEST_F(DashboardTest, ShowingAndHidingTellTheParent) {
  dash_->ShowWindow(SW_SHOW);
  dash_->ShowWindow(SW_HIDE);
  Pump();
  const std::vector<std::pair<UINT, LPARAM>> expected = {{kDashboardShownCommand, 1}, {kDashboardShownCommand, 0}};
  EXPECT_EQ(parent_.commands, expected);
}

// While hidden, the rates are ignored and the field keeps "0.0"; once shown, byte counts become
// units of 1024 with one decimal, so 4096 gives "4.0", 1024 gives "1.0" and 1587 (1.549...) gives
// "1.5".
TEST_F(DashboardTest, TrafficRatesShowOnlyWhileShownSentInTheFirstField) {
  ShowDashboardTraffic(4096, 1024);
  EXPECT_EQ(Text(kDashSentRateId), "0.0") << "hidden";
  dash_->ShowWindow(SW_SHOW);
  ShowDashboardTraffic(4096, 1024);
  EXPECT_EQ(Text(kDashSentRateId), "4.0");
  EXPECT_EQ(Text(kDashReceivedRateId), "1.0");
  ShowDashboardTraffic(1587, 0);
  EXPECT_EQ(Text(kDashSentRateId), "1.5");
  EXPECT_EQ(Text(kDashReceivedRateId), "0.0");
}

TEST_F(DashboardTest, FieldsDrawInTheirColoursOnTheDarkBackground) {
  struct Case {
    int id;
    int field;  // 0: left to the defaults
  };
  const Case cases[] = {{kDashSentRateId, kColour29}, {kDashReceivedRateId, kColour29}, {kDashVersionId, kColourNormal},
                        {7222, kColourNormal},        {7225, kColourNormal},          {7301, 0}};
  const HDC dc = GetDC(dash_->m_hWnd);
  for (const Case& c : cases) {
    // Marker values: any of them left in the DC shows that the handler did not set that colour.
    SetTextColor(dc, 0x010203);
    SetBkColor(dc, 0x040506);
    const LRESULT brush = dash_->SendMessage(WM_CTLCOLORSTATIC, static_cast<WPARAM>(dc),
                                             static_cast<LPARAM>(GetDlgItem(dash_->m_hWnd, c.id)));
    // The case with field 0 must leave the text colour untouched; the brush is not checked for it.
    if (c.field == 0) {
      EXPECT_EQ(GetTextColor(dc), 0x010203u) << c.id;
      continue;
    }
    EXPECT_NE(brush, 0) << c.id;
    EXPECT_EQ(GetTextColor(dc), Klib().Colour(c.field)) << c.id;
    EXPECT_EQ(GetBkColor(dc), 0x34261Eu) << c.id;
  }
  // The dialog's own background is the controls' shared colour.
  SetBkColor(dc, 0x040506);
  EXPECT_NE(dash_->SendMessage(WM_CTLCOLORDLG, static_cast<WPARAM>(dc), static_cast<LPARAM>(dash_->m_hWnd)), 0);
  EXPECT_EQ(GetBkColor(dc), 0x3D2F28u);
  // Gives back the DC that GetDC took for the dashboard's window.
  ReleaseDC(dash_->m_hWnd, dc);
}

// Code 9 from the Charlie button moves the focus to the ident button, and with Shift reported down
// it moves back; the Shift state is cleared by TearDown's ResetKeyStates.
TEST_F(DashboardTest, TabMovesTheFocusAlongTheTabOrder) {
  dash_->ShowWindow(SW_SHOW);
  SetFocus(GetDlgItem(dash_->m_hWnd, kDashCharlieId));
  Press(9);
  EXPECT_EQ(GetFocus(), GetDlgItem(dash_->m_hWnd, kDashIdentId));
  SetKeyState(VK_SHIFT, true);
  Press(9);
  EXPECT_EQ(GetFocus(), GetDlgItem(dash_->m_hWnd, kDashCharlieId));
}

}  // namespace
