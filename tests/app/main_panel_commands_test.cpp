// The main panel's commands, clicks, keys and window messages on a live dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_globals.h"
#include "app/developer_flags.h"
#include "app/main_dialog.h"
#include "base/klib_settings.h"
#include "core/app_paths.h"
#include "core/main_dialog_state.h"
#include "core/own_aircraft_state.h"
#include "core/protocol_debug.h"
#include "core/settings.h"
#include "core/ui_messages.h"
#include "dialogs/atc_list_dialog.h"
#include "dialogs/chat_dialog.h"
#include "dialogs/dashboard_dialog.h"
#include "dialogs/local_rules_dialog.h"
#include "dialogs/locate_dialog.h"
#include "dialogs/main_setup_dialog.h"
#include "dialogs/network_setup_dialog.h"
#include "dialogs/plane_path_dialog.h"
#include "dialogs/remote_rules_dialog.h"
#include "dialogs/type_chooser_dialog.h"
#include "sim/plugin_link.h"
#include "support/child_process.h"
#include "support/klib_fixture.h"
#include "support/wait_until.h"
#include "win/dialog_template.h"
#include "win/keys.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/mouse.h"
#include "win/msgbox.h"
#include "win/richedit.h"
#include "win/shell.h"
#include "win/system_metrics.h"
#include "win/window_pos.h"
#include "main_dialog_fixture.h"

namespace {
// MainPanelTest builds a live main dialog on a fresh temporary tree for each test. SetUp's order
// matters: BeginMainDialogTest resets the library state and builds the application paths before
// the templates are installed and the dialog is created, and each ASSERT stops SetUp at the first
// step that fails.
class MainPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BeginMainDialogTest(tree_));
    InstallDialogTemplates();
    ResetKeyStates();
    // The simulator code starts at 9000, the same value TearDown restores, so a test that changes
    // it cannot steer the next one.
    g_ownSimulatorCode = 9000;
    dialog_ = std::make_unique<CFSClientDlg>();
    ASSERT_EQ(dialog_->Create(kMainDialogTemplate, nullptr), TRUE);
    ASSERT_TRUE(dialog_->Initialised());
    ASSERT_EQ(dialog_->CreateDialogBoxes(), 1);
    // The port is zeroed only after the dialog and its boxes exist, so start-up itself ran with
    // the configured port.
    g_networkSettings.orvenaPort = 0;
  }

  // These globals outlive the fixture, so every flag a test may set is cleared here before the
  // dialog is finished. Otherwise a leftover session, link or key state would change how the next
  // test's dialog behaves.
  void TearDown() override {
    ResetKeyStates();
    SetDeveloperTracing(false);
    g_sessionOpen = false;
    g_inCockpitReporting = false;
    XPlaneLinkUp = false;
    g_ownSimulatorCode = 9000;
    FinishMainDialogTest(dialog_);
  }

  // WM_COMMAND carries the command id in the low word and the notification code in the high word
  // of wParam. lParam 0 means no control window sent it.
  void Command(UINT id, WORD code = 0) { dialog_->SendMessage(WM_COMMAND, MAKELPARAM(id, code), 0); }
  // A click with these keys held for it alone.
  void Click(UINT id, std::initializer_list<int> keys = {}) {
    // The keys are pressed before the send and released after it returns, so the handler sees them
    // during this click only.
    for (int key : keys) SetKeyState(key, true);
    dialog_->SendMessage(WM_COMMAND, MAKELPARAM(id, 0), 0);
    for (int key : keys) SetKeyState(key, false);
  }
  // Key hands a WM_KEYDOWN straight to PreTranslateMessage, the path where the dialog sees
  // keystrokes, without going through the message queue.
  void Key(int vk) {
    MSG msg{};
    msg.hwnd = dialog_->m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = static_cast<WPARAM>(vk);
    dialog_->PreTranslateMessage(&msg);
  }
  std::string ChatText() const { return dialog_->Chat()->Output()->Text(); }
  // ChatShows polls for up to 5000 ms instead of reading the chat once, so text that lands in the
  // chat output a little later still counts.
  bool ChatShows(const std::string& text) const {
    return WaitUntil(5000, [&] { return ChatText().find(text) != std::string::npos; });
  }
  std::string FieldText(int id) const {
    CWnd* field = dialog_->GetDlgItem(id);
    if (field == nullptr) return "<none>";
    std::string text;
    field->GetWindowText(text);
    return text;
  }

  TempFolder tree_;
  std::unique_ptr<CFSClientDlg> dialog_;
};

// WindowOf maps each window command to the global pointer of the dialog that command toggles. Two
// ids lead to the ATC list and two to the locate dialog; any other id gives nullptr, which the
// test's ASSERT_NE catches.
CWnd* WindowOf(UINT command) {
  switch (command) {
    case 32785:
    case 7211: return g_pAtcListDlg.load();
    case 32801: return g_pMainConfigDlg.load();
    case 32838: return g_pNetworkSetupDlg.load();
    case 32841: return g_pSelectPlaneDlg.load();
    case 32847:
    case 7219: return g_pLocateDlg.load();
    case 32852: return g_pPlaneOverriderDlg.load();
    case 32854: return g_pPlaneTypeAssignerDlg.load();
    case 32858: return g_pPlanePathDlg.load();
    case 7201: return g_pChatDlg.load();
    case 7202: return g_pDashboardDlg.load();
    default: return nullptr;
  }
}
}  // namespace

// Each dialog is hidden first so its starting state is known. Two identical commands must then
// show it and hide it again, which proves the command is a toggle.
TEST_F(MainPanelTest, EachWindowCommandShowsThenHidesItsDialog) {
  for (UINT command : {32785u, 7211u, 32801u, 32838u, 32841u, 32847u, 7219u, 32852u, 32854u, 32858u, 7201u,
                       7202u}) {
    SCOPED_TRACE(command);
    CWnd* window = WindowOf(command);
    ASSERT_NE(window, nullptr);
    window->ShowWindow(SW_HIDE);
    Command(command);
    EXPECT_TRUE(window->IsWindowVisible());
    Command(command);
    EXPECT_FALSE(window->IsWindowVisible());
  }
}

// Each row sets the simulator code, the trace mask and whether Control is held, then clicks one of
// the two locate ids. Code 2004 never shows the dialog by either id, while 2006 shows it. With
// mask 1, a Control-click on 7219 is held back, but the same click without Control, or through
// 32847, still shows it.
TEST_F(MainPanelTest, LocateOpensOnlyFromCode2006AndNotOnADevelopersControlClick) {
  struct Case {
    std::uint32_t code;
    std::uint32_t traceMask;
    bool control;
    UINT command;
    bool shows;
  };
  const Case cases[] = {{9000, 0, false, 7219, true},   {2006, 0, false, 32847, true}, {2004, 0, false, 7219, false},
                        {2004, 0, false, 32847, false}, {9000, 1, true, 7219, false},  {9000, 1, false, 7219, true},
                        {9000, 0, true, 7219, true},    {9000, 1, true, 32847, true}};
  for (const Case& c : cases) {
    // The trace labels a failure with its row's values, since all eight rows share one test.
    SCOPED_TRACE(testing::Message() << c.code << " mask " << c.traceMask << " ctrl " << c.control << " " << c.command);
    g_ownSimulatorCode = c.code;
    g_traceMask = c.traceMask;
    // The locate dialog is hidden before each row, so a row can only pass by showing it itself.
    g_pLocateDlg.load()->ShowWindow(SW_HIDE);
    if (c.control) Click(c.command, {VK_CONTROL});
    else Click(c.command);
    EXPECT_EQ(g_pLocateDlg.load()->IsWindowVisible() != FALSE, c.shows);
  }
}

// With Control held, button 7202 flips a flag and prints its new value, 1 and then 0. The
// dashboard stays hidden throughout, so the modified click never reaches the dashboard toggle.
TEST_F(MainPanelTest, ControlClickOnDashFlipsTheDebugFlagInsteadOfTheDashboard) {
  g_pDashboardDlg.load()->ShowWindow(SW_HIDE);
  Click(7202, {VK_CONTROL});
  EXPECT_TRUE(ChatShows("TEKA = 1.")) << ChatText();
  Click(7202, {VK_CONTROL});
  EXPECT_TRUE(ChatShows("TEKA = 0.")) << ChatText();
  EXPECT_FALSE(g_pDashboardDlg.load()->IsWindowVisible());
}

// Each developer command toggles its switch and prints the new state. The stream monitor is also
// checked in g_developerFlags, so the print and the flag must agree.
TEST_F(MainPanelTest, DeveloperSwitchesPrintTheirNewState) {
  Command(32820);
  EXPECT_TRUE(ChatShows("Trace #SB ON"));
  Command(32820);
  EXPECT_TRUE(ChatShows("Trace #SB OFF"));
  Command(32837);
  EXPECT_TRUE(ChatShows("Stream monitor ON"));
  EXPECT_TRUE(g_developerFlags().streamMonitor.load());
  Command(32837);
  EXPECT_TRUE(ChatShows("Stream monitor OFF"));
}

// The two keys are written to the settings file before the command runs. The test checks only
// their order: the heading first, then IP0, then IP7, then the closing line that names the
// settings file.
TEST_F(MainPanelTest, TrustedAddressesListTheFilesKeysAndNameTheFile) {
  ASSERT_TRUE(WriteSettingString("TRUSTED", "IP0", "10.1.2.3"));
  ASSERT_TRUE(WriteSettingString("TRUSTED", "IP7", "192.168.1.9"));
  Command(32774);
  const std::string tail = "You can add/remove more trusted IP addresses in section [TRUSTED] of your " +
                           g_appPaths().settingsFile;
  ASSERT_TRUE(ChatShows(tail)) << ChatText();
  const std::string text = ChatText();
  const std::size_t head = text.find("Trusted IP's :");
  ASSERT_NE(head, std::string::npos);
  EXPECT_LT(head, text.find("IP0=10.1.2.3"));
  EXPECT_LT(text.find("IP0=10.1.2.3"), text.find("IP7=192.168.1.9"));
  EXPECT_LT(text.find("IP7=192.168.1.9"), text.find(tail));
}

// Shell launching is switched off, so the request is only recorded and nothing starts. Exactly one
// request must name the settings file, with an empty verb and SW_SHOWNORMAL.
TEST_F(MainPanelTest, SettingsFileOpensWithTheShell) {
  SetShellLaunchEnabled(false);
  ClearShellRequests();
  Command(32817);
  const std::vector<ShellRequest> requests = ShellRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].file, g_appPaths().settingsFile);
  EXPECT_EQ(requests[0].verb, "");
  EXPECT_EQ(requests[0].show, SW_SHOWNORMAL);
}

// The reported code is set only around the command and zeroed before the check, so the About text
// must be produced while the command runs.
TEST_F(MainPanelTest, AboutNamesTheSimulatorThePluginReported) {
  g_xplaneSimulatorCode = 10000;
  Command(32789);
  g_xplaneSimulatorCode = 0;
  EXPECT_NE(ChatText().find("\tSimulator is XP10, Tavelkor v11.0.4.B"), std::string::npos) << ChatText();
}

// The first width must exceed 110, otherwise the narrow strip could not be told apart from it.
// Each fold keeps the height and the left edge and sets the button text to "...". Unfolding
// restores exactly the first rectangle and ".", and two rounds show the toggle does not drift.
TEST_F(MainPanelTest, FoldAlternatesBetweenANarrowStripAndTheFirstSize) {
  RECT first{};
  GetWindowRect(dialog_->m_hWnd, &first);
  ASSERT_GT(first.right - first.left, 110);
  for (int round = 0; round < 2; ++round) {
    Click(7220);
    RECT r{};
    GetWindowRect(dialog_->m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 110);
    EXPECT_EQ(r.bottom - r.top, first.bottom - first.top);
    EXPECT_EQ(r.left, first.left);
    EXPECT_EQ(FieldText(7220), "...");
    Click(7220);
    GetWindowRect(dialog_->m_hWnd, &r);
    EXPECT_EQ(r, first);
    EXPECT_EQ(FieldText(7220), ".");
  }
}

// A click on field 7108 must set the inactivity countdown back to kInactivitySeconds and the
// report counter to 30, whatever their values were before.
TEST_F(MainPanelTest, CockpitClickRearmsTheCountdownAndTheReportCounter) {
  g_inactivityCountdown = 12;
  g_reportCounter = 3;
  Click(7108);
  EXPECT_EQ(g_inactivityCountdown.load(), kInactivitySeconds);
  EXPECT_EQ(g_reportCounter.load(), 30u);
}

// A hit test 3 pixels inside the top-left corner answers HTCAPTION, so a drag at any point moves
// the window. Both the hit test and WM_EXITMENULOOP rearm the countdown from 5.
TEST_F(MainPanelTest, HitTestRearmsTheCountdownAndDragsByAnyPoint) {
  RECT r{};
  GetWindowRect(dialog_->m_hWnd, &r);
  g_inactivityCountdown = 5;
  const LRESULT inside = dialog_->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(r.left + 3, r.top + 3));
  EXPECT_EQ(inside, HTCAPTION);
  EXPECT_EQ(g_inactivityCountdown.load(), kInactivitySeconds);
  g_inactivityCountdown = 5;
  dialog_->SendMessage(WM_EXITMENULOOP, 0, 0);
  EXPECT_EQ(g_inactivityCountdown.load(), kInactivitySeconds);
}

// WM_CLOSE hides the panel only while XPlaneLinkUp is true. With the link down the panel stays
// visible, and in neither case does the close begin the quit.
TEST_F(MainPanelTest, ClosingHidesThePanelOnlyWhileThePluginLinkIsUp) {
  dialog_->ShowWindow(SW_SHOW);
  XPlaneLinkUp = false;
  dialog_->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(dialog_->IsWindowVisible());
  XPlaneLinkUp = true;
  dialog_->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_FALSE(dialog_->IsWindowVisible());
  EXPECT_FALSE(g_quitting.load());
}

// A move of the shown panel to 40,60 is stored under "Main", with its right and bottom edges equal
// to the moved rectangle. A later move while hidden leaves the stored left edge at 40.
TEST_F(MainPanelTest, AMoveOfTheVisiblePanelIsKeptAndRestored) {
  dialog_->ShowWindow(SW_SHOW);
  SetWindowPos(dialog_->m_hWnd, 0, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const std::optional<WindowPosition> saved = ReadWindowPosition("Main");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->left, 40);
  EXPECT_EQ(saved->top, 60);
  RECT r{};
  GetWindowRect(dialog_->m_hWnd, &r);
  EXPECT_EQ(saved->right, r.right);
  EXPECT_EQ(saved->bottom, r.bottom);
  dialog_->ShowWindow(SW_HIDE);
  SetWindowPos(dialog_->m_hWnd, 0, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(ReadWindowPosition("Main")->left, 40) << "a hidden panel's moves are not kept";
}

// With no choice queued, the menu is tracked and then dismissed. The record keeps the click point
// taken from lParam, the owner and the flags, and the quit item comes last. A live-menu count of
// zero shows the menu was destroyed after tracking.
TEST_F(MainPanelTest, RightClickTracksTheMenuOnceInitialised) {
  ClearTrackedMenus();
  SetTrackedMenuChoice(std::nullopt);
  dialog_->SendMessage(WM_CONTEXTMENU, dialog_->m_hWnd, MAKELPARAM(100, 120));
  const std::vector<TrackedMenu> tracked = TrackedMenus();
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].x, 100);
  EXPECT_EQ(tracked[0].y, 120);
  EXPECT_EQ(tracked[0].owner, dialog_->m_hWnd);
  EXPECT_EQ(tracked[0].flags, TPM_RIGHTBUTTON | TPM_RECURSE);
  EXPECT_EQ(tracked[0].menu.items.back().text, "Quit xTavelkor");
  EXPECT_EQ(LiveMenuCount(), 0u) << "the menu goes once tracked";
}

// This dialog is never created, so WindowProc runs on an uninitialised panel. The beep count is
// global, so the test compares it with the count taken just before the right-click.
TEST(MainPanelBeforeInitialisation, RightClickBeepsAndTracksNothing) {
  CFSClientDlg dialog;
  ClearTrackedMenus();
  const std::size_t beeps = MessageBeepCount();
  dialog.WindowProc(WM_CONTEXTMENU, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  EXPECT_TRUE(TrackedMenus().empty());
}

// type sends Pause to open a sequence, then each letter, then Return to close it. TRACES sets both
// trace masks to all ones and switches on protocol and link debugging. CKPT turns on cockpit
// reporting and leaves tracing unchanged. XYZ is expected to clear the trace mask, the stream
// monitor and protocol debugging.
TEST_F(MainPanelTest, DeveloperSequencesSwitchTracingAndInCockpitReporting) {
  auto type = [&](const char* keys) {
    Key(VK_PAUSE);
    for (const char* k = keys; *k != '\0'; ++k) Key(*k);
    Key(VK_RETURN);
  };
  type("TRACES");
  EXPECT_EQ(g_traceMask.load(), 0xFFFFFFFFu);
  EXPECT_EQ(Klib().traceMask.load(), 0xFFFFFFFFu);
  EXPECT_TRUE(ProtocolDebugOn());
  EXPECT_TRUE(g_developerFlags().linkDebug.load());
  // The field is preset to other text, so replacing it with "CKPIT" can be seen.
  dialog_->GetDlgItem(7108)->SetWindowText("34:59");
  type("CKPT");
  EXPECT_TRUE(g_inCockpitReporting.load());
  EXPECT_EQ(FieldText(7108), "CKPIT");
  EXPECT_EQ(g_traceMask.load(), 0xFFFFFFFFu) << "the cockpit sequence leaves tracing as it was";
  type("XYZ");
  EXPECT_EQ(g_traceMask.load(), 0u);
  EXPECT_FALSE(g_developerFlags().streamMonitor.load());
  EXPECT_FALSE(ProtocolDebugOn());
}

TEST_F(MainPanelTest, TheNearestPilotsAreListedOnlyWithTheSessionOpen) {
  // lists counts the occurrences of "Pilots list" in the chat by searching again from one
  // character past each hit.
  const auto lists = [&] {
    const std::string text = ChatText();
    int n = 0;
    for (auto at = text.find("Pilots list"); at != std::string::npos; at = text.find("Pilots list", at + 1)) ++n;
    return n;
  };
  // With the session closed, neither the menu command nor the click may print anything. The count
  // of 1 after the open-session command confirms it.
  g_sessionOpen = false;
  Command(32796);
  Click(7106);
  g_sessionOpen = true;
  Command(32796);
  ASSERT_TRUE(ChatShows("Pilots list, sorted by distance :")) << ChatText();
  EXPECT_EQ(lists(), 1) << "nothing was listed before the session opened";
  Click(7106);
  EXPECT_TRUE(WaitUntil(5000, [&] { return lists() == 2; })) << ChatText();
  // Shift and Control clicks must print nothing. The trusted-address print that follows acts as a
  // marker: once it shows, any earlier output would already be in the chat, so a count still at 2
  // proves the modified clicks listed nothing.
  Click(7106, {VK_SHIFT});
  Click(7106, {VK_CONTROL});
  Command(32774);  // a print that follows the clicks
  ASSERT_TRUE(ChatShows("Trusted IP's :")) << ChatText();
  EXPECT_EQ(lists(), 2) << "a click with a key held lists nothing";
  g_sessionOpen = false;
}

// Protocol debugging starts from a known off state, so the first command must print ON.
TEST_F(MainPanelTest, DebugProtocolFlipsItsFlagAndSaysSo) {
  SetProtocolDebug(false);
  Command(32780);
  EXPECT_TRUE(ChatShows("DBGP ON")) << ChatText();
  EXPECT_TRUE(ProtocolDebugOn());
  Command(32780);
  EXPECT_TRUE(ChatShows("DBGP OFF")) << ChatText();
  EXPECT_FALSE(ProtocolDebugOn());
}

// A plain click on 7111 must close an open session.
TEST_F(MainPanelTest, APlainClickOnTheLinkStatusLeavesAnOpenSession) {
  g_sessionOpen = true;
  Click(7111);
  EXPECT_FALSE(g_sessionOpen.load());
}

// Shift is held for both Tab presses. While the session is closed the panel stays visible; once it
// is open, the panel may hide a little later, so the second check waits.
TEST_F(MainPanelTest, ShiftTabTogglesThePanelOnlyWithTheSessionOpen) {
  dialog_->ShowWindow(SW_SHOW);
  SetKeyState(VK_SHIFT, true);
  Key(VK_TAB);
  EXPECT_TRUE(dialog_->IsWindowVisible()) << "session closed";
  g_sessionOpen = true;
  Key(VK_TAB);
  EXPECT_TRUE(WaitUntil(5000, [&] { return dialog_->IsWindowVisible() == FALSE; }));
  SetKeyState(VK_SHIFT, false);
}

// Command 9 alone leaves the panel shown, and with Shift it hides the panel. Command 13 afterwards
// does not bring the panel back.
TEST_F(MainPanelTest, CommandNineWithShiftHidesThePanel) {
  dialog_->ShowWindow(SW_SHOW);
  Command(9);
  EXPECT_TRUE(dialog_->IsWindowVisible());
  SetKeyState(VK_SHIFT, true);
  Command(9);
  SetKeyState(VK_SHIFT, false);
  EXPECT_FALSE(dialog_->IsWindowVisible());
  Command(13);
  EXPECT_FALSE(dialog_->IsWindowVisible());
}

// Posted messages are pumped by hand, as a message loop would do it: each message goes through
// PreTranslateMessage first and is dispatched only if that call does not take it. UIMSG_TEST must
// print its wParam and lParam.
TEST_F(MainPanelTest, TestMessagePrintsItsTwoNumbers) {
  dialog_->PostMessage(UIMSG_TEST, 3, 4);
  MSG msg{};
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE) != 0) {
    if (dialog_->PreTranslateMessage(&msg) == FALSE) DispatchMessageA(&msg);
  }
  EXPECT_TRUE(ChatShows("TESTINGX 3 / 4.")) << ChatText();
  ClearShownMessageBoxes();
  // The message-box list is cleared first, so exactly one box with the expected title and text
  // must come from this posted message.
  dialog_->PostMessage(0x812C, 0, 0);
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE) != 0) {
    if (dialog_->PreTranslateMessage(&msg) == FALSE) DispatchMessageA(&msg);
  }
  const auto boxes = ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Tavelkor Error");
  EXPECT_EQ(boxes[0].text, "Error PRN_00");
}

// Each row runs its setter, then asks ControlColours for that control's text colour, background
// and brush. Rows with the shared dark background expect g_brushes[3] and the others g_brushes[4].
// Setters are not undone between rows, so the later 7108 rows run with cockpit reporting still on.
TEST_F(MainPanelTest, FieldsArePaintedInTheirColours) {
  struct Case {
    int id;
    std::function<void()> set;
    COLORREF text;
    COLORREF background;
  };
  const KlibSettings& k = Klib();
  const Case cases[] = {
      {7106, [] {}, k.Colour(kColourNormal), 0x34261E},
      {7107, [] {}, k.Colour(kColourEmphasis), 0x34261E},
      {7111, [] { XPlaneLinkUp = false; }, k.Colour(kColourError), 0x34261E},
      {7111, [] { XPlaneLinkUp = true; }, k.Colour(kColour25), 0x34261E},
      {7108, [] { g_bellCountdown = 0; }, k.Colour(kColour22), 0x34261E},
      {7108, [] { g_inCockpitReporting = true; }, k.Colour(kColour26), 0x34261E},
      {7108, [] { g_bellCountdown = 3; }, 0, k.Colour(kColourEmphasis)},
      {7108, [] { g_bellCountdown = 2; }, k.Colour(kColourEmphasis), 0x34261E},
  };
  // The device context is released at the end, and g_bellCountdown is zeroed because TearDown does
  // not reset it.
  const HDC dc = GetDC(dialog_->m_hWnd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    c.set();
    const HBRUSH brush = dialog_->ControlColours(dc, dialog_->GetDlgItem(c.id)->m_hWnd);
    EXPECT_EQ(GetTextColor(dc), c.text);
    EXPECT_EQ(GetBkColor(dc), c.background);
    EXPECT_EQ(brush, c.background == 0x34261E ? g_brushes[3] : g_brushes[4]);
  }
  EXPECT_EQ(dialog_->ControlColours(dc, dialog_->GetDlgItem(7201)->m_hWnd), g_brushes[1]);
  ReleaseDC(dialog_->m_hWnd, dc);
  g_bellCountdown = 0;
}

// No fixture is used here, because each row must append its [POSITIONS] lines to the settings file
// before the dialog is created. Code 9000 takes the saved left and top but keeps the template's
// width of 300. Code 2004 disables the locate button, and a saved right edge of 10000 leads to the
// centred place.
TEST(MainPanelStart, LocateButtonIsDisabledBelowCode2006AndTheSavedPlaceIsTakenOrTheScreensCentre) {
  struct Case {
    std::uint32_t code;
    const char* positions;  // [POSITIONS] lines, or none
    bool locateEnabled;
    bool savedPlace;
  };
  const Case cases[] = {
      {9000, "MainPositionLeft=30\r\nMainPositionTop=40\r\nMainPositionRight=330\r\nMainPositionBottom=84\r\n", true,
       true},
      {2004, nullptr, false, false},
      {2006, "MainPositionLeft=30\r\nMainPositionTop=40\r\nMainPositionRight=10000\r\nMainPositionBottom=84\r\n",
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TempFolder tree;
    ASSERT_TRUE(BeginMainDialogTest(tree));
    InstallDialogTemplates();
    if (c.positions != nullptr) {
      // The settings file is opened in append mode, so the section is added after whatever
      // BeginMainDialogTest wrote. The "\r\n" endings match the lines in the rows.
      std::FILE* file = std::fopen(g_appPaths().settingsFile.c_str(), "ab");
      ASSERT_NE(file, nullptr);
      std::fprintf(file, "\r\n[POSITIONS]\r\n%s", c.positions);
      std::fclose(file);
    }
    g_ownSimulatorCode = c.code;
    auto dialog = std::make_unique<CFSClientDlg>();
    ASSERT_EQ(dialog->Create(kMainDialogTemplate, nullptr), TRUE);
    EXPECT_EQ(dialog->GetDlgItem(7219)->IsWindowEnabled() != FALSE, c.locateEnabled);
    RECT r{};
    GetWindowRect(dialog->m_hWnd, &r);
    if (c.savedPlace) {
      EXPECT_EQ(r.left, 30);
      EXPECT_EQ(r.top, 40);
      EXPECT_EQ(r.right - r.left, 300) << "the size stays the template's";
    } else {
      // A centred window on a 1280-pixel-wide screen with width 300 has left (1280 - 300) / 2 =
      // 490, with integer division.
      EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2);
      EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2);
    }
    // The code is restored by hand because this test has no fixture TearDown to do it.
    g_ownSimulatorCode = 9000;
    FinishMainDialogTest(dialog);
  }
}

// The same chat notification must beep once while the network state is 0, and not at all with
// state 2. The count is compared with the value taken before, because the beep counter is global.
TEST_F(MainPanelTest, TypingInTheChatWhileOfflineBeeps) {
  const std::size_t beeps = MessageBeepCount();
  Command(7003, 0x300);
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  g_networkState = 2;
  Command(7003, 0x300);
  g_networkState = 0;
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

// The title is copied into the model's title array, and the own aircraft is reset before the
// check, so the state is cleared even if the expectation fails.
TEST_F(MainPanelTest, PlaneNameCommandPrintsTheOwnModelsTitle) {
  OwnModel model;
  const std::string title = "Aircraft\\Laminar\\C172.acf";
  std::copy(title.begin(), title.end(), model.title.begin());
  g_ownAircraft().SetModel(model);
  Command(32855);
  g_ownAircraft().Reset();
  EXPECT_NE(ChatText().find("\tYour actual plane name is : " + title), std::string::npos) << ChatText();
}
