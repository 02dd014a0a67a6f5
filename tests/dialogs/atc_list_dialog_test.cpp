// The controller list: its lines after a reset and a rebuild, the facility
// and rating names, the limits, the double-click that tunes COM1 or prints an
// ATIS, the keys, and a scripted controller over loopback whose way asks the
// list to rebuild itself.
#include "dialogs/atc_list_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/base_thread.h"
#include "base/klib_settings.h"
#include "base/trusted_addresses.h"
#include "core/main_dialog_state.h"
#include "dialogs/chat_dialog.h"
#include "net/controller_hooks.h"
#include "net/controller_link.h"
#include "net/controller_state.h"
#include "net/frame_codes.h"
#include "net/listener.h"
#include "net/orv_sok.h"
#include "net/way_record.h"
#include "net/way_table_lock.h"
#include "support/klib_fixture.h"
#include "support/session_way.h"
#include "testbed/controller_peer.h"
#include "win/clock.h"
#include "win/dialog_template.h"
#include "win/focus.h"
#include "win/keys.h"
#include "win/listbox_ctrl.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/richedit.h"

namespace {

// Upper bound for every wait on the loopback exchange.
constexpr int kWaitMs = 20'000;

// A function-local static, so the captureless lambdas below can append to it. It records the
// actions in the order they run.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Replaces the list's radio actions with ones that only log their call. The tuning action logs the
// text it was given and returns 1.
AtcListActions RecordingActions() {
  AtcListActions a;
  a.requestRadioReselect = [] { Calls().push_back("reselect"); };
  a.tuneCom1 = [](const char* text) {
    Calls().push_back(std::string("tune ") + text);
    return 1;
  };
  return a;
}

// A controller's record as his way writes it.
void PutController(std::size_t way, const char* callsign, std::uint8_t rating, std::uint16_t mhz, std::uint16_t khz,
                   std::uint16_t range = 40, const char* atis = "") {
  // Writes the record while holding the way-table guard.
  WayTableGuard guard;
  WayRecord& record = WayTable()[way];
  // The allocated flag and peer kind 'A' are what a rebuild lists. A 'P' record or one without the
  // flag is skipped.
  record.stateFlags |= kWayAllocated;
  record.peerKind = 'A';
  CopyToField(record.callsign, callsign);
  CopyToField(record.atisText, atis);
  record.controller.rating = rating;
  record.controller.frequencyMhz = mhz;
  record.controller.frequencyKhz = khz;
  record.controller.rangeNm = range;
  // Byte i becomes way + i, so copied bytes show their source: way 3 gives 3 through 18.
  for (std::size_t i = 0; i < record.controller.field16.size(); ++i)
    record.controller.field16[i] = static_cast<std::uint8_t>(way + i);
}

// A parent (of any template) that keeps the commands posted to it.
class ParentDialog : public CDialog {
 public:
  ~ParentDialog() override { DestroyWindow(); }
  // Keeps each command with its lParam and reports it as handled.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back({static_cast<UINT>(wParam), lParam});
    return TRUE;
  }
  std::vector<std::pair<UINT, LPARAM>> commands;
};

// Runs the posted messages of the test thread's windows.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

bool PumpUntil(int timeoutMs, const std::function<bool()>& done) {
  // Polls every 5 ms. After the timeout one last pump and check still count a condition met at the
  // very end.
  for (int waited = 0; waited <= timeoutMs; waited += 5) {
    Pump();
    if (done()) return true;
    Sleep(5);
  }
  Pump();
  return done();
}

class AtcListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKlibForTest();
    ResetKeyStates();
    InstallDialogTemplates();
    // The lock outlives a single test, so it is set up only the first time.
    if (!WayTableLock().Initialised()) WayTableLock().Init();
    {
      WayTableGuard guard;
      // Every way record starts empty, so only the records a test puts are listed.
      WayTable() = WayTableArray{};
    }
    Calls().clear();
    SetAtcListActions(RecordingActions());
    SetControllerHooks({});
    g_networkState = 0;
    // The chat dialog is made and published through g_pChatDlg before the list, because the list
    // prints into it.
    chat_ = std::make_unique<CCchatDlg>();
    ASSERT_TRUE(chat_->Create(kChatTemplate));
    g_pChatDlg = chat_.get();
    // The parent receives the list's shown and hidden commands, and the list is created as its
    // child.
    ASSERT_TRUE(parent_.Create(7002, nullptr));
    list_ = std::make_unique<CAtcListDlg>();
    ASSERT_TRUE(list_->Create(kAtcListTemplate, &parent_));
    g_pAtcListDlg = list_.get();
    // Clears whatever creating the dialogs printed, so Printed sees only what the test causes.
    chat_->Clear();
  }
  void TearDown() override {
    // The list goes first, while the chat dialog it prints to still exists.
    list_.reset();
    g_pChatDlg = nullptr;
    chat_.reset();
    // Dispatches messages posted during destruction before the default actions come back.
    Pump();
    SetAtcListActions(DefaultAtcListActions());
    SetControllerHooks({});
    g_networkState = 0;
    ResetKeyStates();
    WayTableGuard guard;
    WayTable() = WayTableArray{};
  }

  CListBox& List() { return *dynamic_cast<CListBox*>(list_->GetDlgItem(kAtcListBoxId)); }
  std::vector<std::string> Lines() { return List().Items(); }
  void Command(UINT id) { list_->SendMessage(WM_COMMAND, id, 0); }
  void DoubleClick(int index) {
    List().SetCurSel(index);
    List().DoubleClick();
  }
  // Drops CR and LF from each run and skips runs left empty. Expectations then list only visible
  // text with its colour and effects.
  std::vector<TextRun> Printed() {
    std::vector<TextRun> runs;
    for (TextRun run : chat_->Output()->Runs()) {
      std::erase(run.text, '\r');
      std::erase(run.text, '\n');
      if (!run.text.empty()) runs.push_back(run);
    }
    return runs;
  }
  static COLORREF Colour(int field) { return Klib().Colour(field); }

  std::unique_ptr<CCchatDlg> chat_;
  ParentDialog parent_;
  std::unique_ptr<CAtcListDlg> list_;
};

// UNICOM's rating is 2. The reset table shows it as S1 and the rebuild table as S2.
const std::string kUnicomAfterReset = "UNICOM\t123.000\tUnknown\tS1\t";
const std::string kUnicomAfterRebuild = "UNICOM\t123.000\tUnknown\tS2\t";

TEST(AtcListEntries, FacilitiesComeFromTheCallsignsLastThreeCharacters) {
  struct Case {
    const char* callsign;
    const char* facility;
  };
  // Only the last three characters count, and case matters. "LFPG_twr" and "TWR_X" give Unknown,
  // "TW" is too short, and "TWR" alone counts. DEP and APP share one name.
  const Case cases[] = {
      {"LFPG_TWR", "TWR"}, {"LFPG_DEP", "APP/DEP"}, {"LFPG_APP", "APP/DEP"}, {"LFPG_OBS", "Unknown"},
      {"LFFF_CTR", "CTR"}, {"EGTT_FIR", "FIR"},     {"LFPG_GND", "GND"},     {"LFPG_CLR", "CLR"},
      {"LFMM_FSS", "FSS"}, {"TW", "Unknown"},       {"", "Unknown"},         {"TWR", "TWR"},
      {"LFPG_twr", "Unknown"}, {"TWR_X", "Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(AtcFacilityName(AtcFacilityOf(c.callsign)), c.facility) << c.callsign;
  }
  // Indexes past the table, however large, give an empty name.
  EXPECT_STREQ(AtcFacilityName(8), "") << "the two entries past the table are never read";
  EXPECT_STREQ(AtcFacilityName(0xFFFFFFFF), "");
}

TEST(AtcListEntries, RatingNamesAreBoundedByTheirTable) {
  struct Case {
    std::uint32_t rating;
    const char* rebuild;
    const char* reset;
  };
  // The reset table is one step behind the rebuild table: 2 gives S1 against S2, 4 gives S3
  // against C1, and 10 gives I3 against SUP. From 12 up both are empty.
  const Case cases[] = {{0, "OBS", ""},  {1, "S1", ""},   {2, "S2", "S1"}, {4, "C1", "S3"}, {10, "SUP", "I3"},
                        {11, "ADM", ""}, {12, "", ""},     {13, "", ""},    {255, "", ""},   {0xFFFFFFFF, "", ""}};
  for (const Case& c : cases) {
    EXPECT_STREQ(AtcRatingName(c.rating, AtcRatingTable::kRebuild), c.rebuild) << c.rating;
    EXPECT_STREQ(AtcRatingName(c.rating, AtcRatingTable::kReset), c.reset) << c.rating;
  }
}

// Columns: callsign, frequency with three decimals, facility, rating and name, separated by tabs.
// 120.8 prints as "120.800".
TEST(AtcListEntries, ALineIsTabSeparatedWithTheFrequencyInThousandths) {
  AtcListEntry entry;
  CopyToField(entry.callsign, "EDDF_APP");
  // The "%s" in the name must come through as written, not be used as a format.
  CopyToField(entry.name, "Langen %s");
  entry.frequencyMhz = 120.8;
  entry.facility = 5;
  entry.rating = 7;
  EXPECT_EQ(AtcListLine(entry, AtcRatingTable::kRebuild), "EDDF_APP\t120.800\tAPP/DEP\tI1\tLangen %s");
  entry.rating = 99;
  // Facility 9 and rating 99 lie past their tables and leave their columns empty.
  entry.facility = 9;
  EXPECT_EQ(AtcListLine(entry, AtcRatingTable::kRebuild), "EDDF_APP\t120.800\t\t\tLangen %s");
  EXPECT_EQ(AtcListLine(DefaultUnicomEntry(), AtcRatingTable::kReset), kUnicomAfterReset);
  // The callsign is the text before the first tab, or the whole text when there is no tab.
  EXPECT_EQ(AtcLineCallsign("EDDF_APP\t120.800"), "EDDF_APP");
  EXPECT_EQ(AtcLineCallsign("\t120.800"), "");
  EXPECT_EQ(AtcLineCallsign("NOTAB"), "NOTAB");
}

TEST_F(AtcListTest, TheListStartsEmptyWithItsTabStops) {
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(list_->HeldCount(), 0u);
  // A new list is empty, hidden, and has its four tab stops set.
  EXPECT_EQ(List().TabStops(), (std::vector<int>{50, 90, 130, 180}));
  EXPECT_FALSE(list_->IsWindowVisible());
}

TEST_F(AtcListTest, AResetAndARebuildWithoutControllersKeepUnicomAlone) {
  Command(kAtcListResetCommand);
  EXPECT_EQ(Lines(), (std::vector<std::string>{kUnicomAfterReset}));
  EXPECT_EQ(list_->HeldCount(), 1u);
  Command(kAtcListRebuildCommand);
  // A rebuild that finds no controllers leaves the line the reset made, with rating S1.
  EXPECT_EQ(Lines(), (std::vector<std::string>{kUnicomAfterReset}));
  EXPECT_EQ(list_->HeldCount(), 1u);
  const AtcListEntry& unicom = list_->HeldEntry(0);
  EXPECT_STREQ(unicom.callsign.data(), "UNICOM");
  // UNICOM is held with range 400 and rating 2.
  EXPECT_EQ(unicom.rangeNm, 400u);
  EXPECT_EQ(unicom.rating, 2u);
}

TEST_F(AtcListTest, UnicomIsAddedOnceAndAHeldStationOfThatNameLendsItsName) {
  // A controller who calls himself unicom is held under that name after a rebuild.
  PutController(0, "unicom", 3, 122, 800);
  // The rebuild lists UNICOM and the controller named "unicom", so two entries are held.
  Command(kAtcListRebuildCommand);
  ASSERT_EQ(list_->HeldCount(), 2u);
  // Called twice, AddUnicom adds no line and no entry; it only marks the first held entry of that
  // name as taken.
  list_->AddUnicom();
  list_->AddUnicom();
  EXPECT_EQ(Lines().size(), 2u) << "no second UNICOM line";
  EXPECT_EQ(list_->HeldCount(), 2u);
  EXPECT_EQ(list_->HeldEntry(0).taken, 1u) << "the first of that name, without regard to case, is taken";
  EXPECT_EQ(list_->HeldEntry(1).taken, 0u);
}

// Way 3 holds a tower and way 7 a departure controller. Way 1 holds a pilot, way 2 an observer
// with rating 0, and way 9 a record without the allocated flag.
TEST_F(AtcListTest, ARebuildListsTheLinkedControllersAfterUnicom) {
  PutController(3, "LFPG_TWR", 4, 118, 250, 40);
  PutController(7, "LFPG_DEP", 5, 124, 350, 60);
  // Neither a pilot, nor a free record, nor an observer is listed.
  {
    WayTableGuard guard;
    WayRecord& pilot = WayTable()[1];
    pilot.stateFlags = kWayAllocated;
    pilot.peerKind = 'P';
    CopyToField(pilot.callsign, "KLM123");
  }
  PutController(2, "LFPG_OBS", 0, 121, 0);
  PutController(9, "LFFF_CTR", 6, 128, 0);
  {
    WayTableGuard guard;
    WayTable()[9].stateFlags &= ~kWayAllocated;
  }
  Command(kAtcListResetCommand);
  Command(kAtcListRebuildCommand);
  // Only ways 3 and 7 are listed, in way order, after UNICOM.
  EXPECT_EQ(Lines(), (std::vector<std::string>{kUnicomAfterRebuild, "LFPG_TWR\t118.250\tTWR\tC1\t",
                                               "LFPG_DEP\t124.350\tAPP/DEP\tC2\t"}));
  ASSERT_EQ(list_->HeldCount(), 3u);
  const AtcListEntry& tower = list_->HeldEntry(1);
  EXPECT_EQ(tower.wayIndex, 3u);
  EXPECT_EQ(tower.rangeNm, 40u);
  // The entry copies the way's field16: 3 at [0] and 18 at [15] for way 3.
  EXPECT_EQ(tower.field16[0], 3);
  EXPECT_EQ(tower.field16[15], 18);
  EXPECT_EQ(list_->HeldEntry(2).wayIndex, 7u);
  EXPECT_EQ(list_->HeldEntry(2).rangeNm, 60u);
}

TEST_F(AtcListTest, ARatingPastTheTableShowsAnEmptyName) {
  PutController(0, "LFPG_TWR", 200, 118, 250);
  Command(kAtcListRebuildCommand);
  // Rating 200 gives an empty rating column, but the line is still listed.
  EXPECT_EQ(Lines(), (std::vector<std::string>{kUnicomAfterRebuild, "LFPG_TWR\t118.250\tTWR\t\t"}));
}

TEST_F(AtcListTest, ARebuildTakesTwentyControllersAtMost) {
  for (std::size_t way = 0; way < 21; ++way) {
    // The kHz part is the way number, so way 19 shows 118.019.
    PutController(way, ("CTL" + std::to_string(way) + "_TWR").c_str(), 3, 118, static_cast<std::uint16_t>(way));
  }
  Command(kAtcListRebuildCommand);
  const std::vector<std::string> lines = Lines();
  // UNICOM plus twenty controllers: way 20 is left out.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.front(), kUnicomAfterRebuild);
  EXPECT_EQ(lines.back(), "CTL19_TWR\t118.019\tTWR\tS3\t");
  EXPECT_EQ(list_->HeldCount(), 21u);
  for (const std::string& line : lines) EXPECT_EQ(line.find("CTL20_"), std::string::npos);
}

TEST_F(AtcListTest, OnlyTheLinesTheListTookAreHeld) {
  for (std::size_t way = 0; way < 4; ++way) {
    PutController(way, ("CTL" + std::to_string(way) + "_TWR").c_str(), 3, 118, 100);
  }
  // With room for three lines, UNICOM, CTL0 and CTL1 are taken, and only those three are held.
  List().SetItemLimit(3);
  Command(kAtcListRebuildCommand);
  EXPECT_EQ(Lines().size(), 3u);
  ASSERT_EQ(list_->HeldCount(), 3u);
  EXPECT_STREQ(list_->HeldEntry(2).callsign.data(), "CTL1_TWR");
  // A list that takes nothing holds nothing, not even UNICOM.
  List().SetItemLimit(0);
  Command(kAtcListResetCommand);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(list_->HeldCount(), 0u);
}

TEST_F(AtcListTest, ADoubleClickTunesCom1AndHidesTheListWhileConnected) {
  struct Case {
    int networkState;
    bool hidden;
  };
  // Connected (state 2), the double-click also hides the list; not connected, it stays shown.
  for (const Case c : {Case{0, false}, Case{2, true}}) {
    SCOPED_TRACE(c.networkState);
    g_networkState = c.networkState;
    Calls().clear();
    chat_->Clear();
    list_->ShowWindow(SW_SHOW);
    Command(kAtcListResetCommand);
    DoubleClick(0);
    EXPECT_EQ(Printed(), (std::vector<TextRun>{{"COM1 -> 123.000 Mhz", Colour(kColourNormal), 0}}));
    // The reselect request comes before tuning, and tuning gets the frequency text.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"reselect", "tune 123.000"}));
    EXPECT_EQ(SelectedControllerCallsign(), "UNICOM");
    EXPECT_EQ(list_->IsWindowVisible() == FALSE, c.hidden);
  }
}

TEST_F(AtcListTest, EnterActsAsTheDoubleClickOnTheSelection) {
  PutController(4, "EGLL_APP", 5, 119, 725);
  Command(kAtcListRebuildCommand);
  List().SetCurSel(1);
  Command(13);
  EXPECT_EQ(Printed(), (std::vector<TextRun>{{"COM1 -> 119.725 Mhz", Colour(kColourNormal), 0}}));
  EXPECT_EQ(SelectedControllerCallsign(), "EGLL_APP");
  // Without a selection nothing happens.
  Calls().clear();
  chat_->Clear();
  // No selection: Enter neither prints nor tunes.
  List().SetCurSel(-1);
  Command(13);
  EXPECT_TRUE(Printed().empty());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(AtcListTest, ALineWhoseStationIsNotHeldSetsOffNothing) {
  Command(kAtcListResetCommand);
  // These lines go straight into the list box, so no held entry stands behind them.
  List().AddString("GHOST_TWR\t120.000\tTWR\tS1\t");
  List().AddString("\t120.000");
  // Sets the selected callsign to UNICOM before the calls are cleared.
  DoubleClick(0);
  Calls().clear();
  chat_->Clear();
  DoubleClick(2);
  EXPECT_EQ(SelectedControllerCallsign(), "UNICOM") << "an empty callsign is not taken";
  // GHOST_TWR is stored as selected, but no held entry matches it, so nothing is printed or tuned.
  DoubleClick(1);
  EXPECT_EQ(SelectedControllerCallsign(), "GHOST_TWR") << "the callsign is kept before the look-up";
  EXPECT_TRUE(Printed().empty());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(AtcListTest, ShiftAndADoubleClickPrintTheControllersAtis) {
  PutController(5, "LFPG_TWR", 4, 118, 250, 40, "Information B, runway 26L %s");
  Command(kAtcListRebuildCommand);
  SetKeyState(VK_SHIFT, true);
  DoubleClick(1);
  // Three runs: "Atis of " in the normal colour, the callsign in bold colour 25, then " : " and
  // the ATIS text in colour 25. The "%s" is printed as it stands.
  EXPECT_EQ(Printed(), (std::vector<TextRun>{{"Atis of ", Colour(kColourNormal), 0},
                                             {"LFPG_TWR", Colour(kColour25), CFE_BOLD},
                                             {" : Information B, runway 26L %s", Colour(kColour25), 0}}));
  EXPECT_TRUE(Calls().empty()) << "the radios are left alone";
  // A double-click on UNICOM has no ATIS to print.
  chat_->Clear();
  DoubleClick(0);
  EXPECT_TRUE(Printed().empty());
}

TEST_F(AtcListTest, TheAtisIsPrintedOnlyWhileTheWayStillHoldsThatController) {
  PutController(5, "LFPG_TWR", 4, 118, 250, 40, "Information B");
  Command(kAtcListRebuildCommand);
  SetKeyState(VK_SHIFT, true);
  {
    // He left and another controller took the way before the list was rebuilt.
    WayTableGuard guard;
    // Way 5 is emptied after the rebuild, so the held entry now points at a record without that
    // controller.
    ClearWayRecord(5, "TEST");
  }
  DoubleClick(1);
  EXPECT_TRUE(Printed().empty());
  // The same way now holds another callsign, and that does not match the held entry either.
  PutController(5, "EGLL_TWR", 4, 118, 500, 40, "Information Z");
  DoubleClick(1);
  EXPECT_TRUE(Printed().empty());
}

TEST_F(AtcListTest, TheOtherCommandsAndKeys) {
  PutController(0, "LFPG_TWR", 4, 118, 250);
  Command(kAtcListRebuildCommand);
  const std::vector<std::string> before = Lines();
  PutController(1, "LFPG_GND", 4, 121, 800);
  // Way 1 gets a controller first, and the select-com command still does not rebuild the list.
  Command(kAtcListSelectComCommand);
  EXPECT_EQ(Lines(), before) << "the own radios changing leaves the list as it is";
  // TAB moves the focus along the window's tab stops, the list box its only one:
  // from a control of another window, and round to itself, either way.
  const HWND input = chat_->GetDlgItem(kChatInputId)->m_hWnd;
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift ? "SHIFT+TAB" : "TAB");
    SetKeyState(VK_SHIFT, shift);
    SetFocus(input);
    // 9 is TAB. Focus comes to the list box from the chat input, and a second TAB keeps it there.
    Command(9);
    EXPECT_EQ(GetFocus(), List().m_hWnd);
    Command(9);
    EXPECT_EQ(GetFocus(), List().m_hWnd);
  }
  SetKeyState(VK_SHIFT, false);
  EXPECT_EQ(Lines(), before);
  list_->ShowWindow(SW_SHOW);
  // 27 is ESC.
  Command(27);
  EXPECT_FALSE(list_->IsWindowVisible()) << "ESC closes the window";

  // The keys pressed in the list reach the window as their codes.
  SetFocus(input);
  MSG tab{List().m_hWnd, WM_KEYDOWN, VK_TAB, 0};
  // TAB and ESC pressed in the list are handled by the dialog, which reports them as translated.
  EXPECT_TRUE(list_->PreTranslateMessage(&tab));
  EXPECT_EQ(GetFocus(), List().m_hWnd);
  list_->ShowWindow(SW_SHOW);
  MSG escape{List().m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0};
  EXPECT_TRUE(list_->PreTranslateMessage(&escape));
  EXPECT_FALSE(list_->IsWindowVisible());
  // Other keys are the list's own: the dialog hands them to it.
  list_->ShowWindow(SW_SHOW);
  MSG letter{List().m_hWnd, WM_KEYDOWN, 'A', 0};
  // A letter key is translated too, but it neither hides the list nor changes its lines.
  EXPECT_TRUE(list_->PreTranslateMessage(&letter));
  EXPECT_TRUE(list_->IsWindowVisible());
  EXPECT_EQ(Lines(), before);
}

TEST_F(AtcListTest, ShowingAndHidingTellTheParent) {
  list_->ShowWindow(SW_SHOW);
  list_->ShowWindow(SW_HIDE);
  // The parent's commands are posted, so they arrive only once messages are pumped.
  Pump();
  // Showing sends lParam 1 and hiding sends 0, in that order.
  EXPECT_EQ(parent_.commands, (std::vector<std::pair<UINT, LPARAM>>{{kAtcListShownCommand, 1}, {kAtcListShownCommand, 0}}));
}

TEST_F(AtcListTest, TheControllerHookPostsARebuildAndIsRemovedWithTheList) {
  PutController(0, "LFPG_TWR", 4, 118, 250);
  Command(kAtcListResetCommand);
  const auto hooks = CurrentControllerHooks();
  ASSERT_TRUE(hooks->rebuildControllerList);
  // The hook only posts the rebuild, so the caller's thread does not run it.
  hooks->rebuildControllerList();
  EXPECT_EQ(Lines().size(), 1u) << "posted, not run on the caller's thread";
  Pump();
  EXPECT_EQ(Lines().size(), 2u);
  // Destroying the list removes its rebuild hook.
  list_.reset();
  EXPECT_FALSE(CurrentControllerHooks()->rebuildControllerList);
}

// ---- A scripted controller over loopback ----

class AtcListLoopbackTest : public KlibFixture {
 protected:
  void SetUp() override {
    KlibFixture::SetUp();
    // Message boxes are not echoed, and the socket pause does nothing, so waits come from
    // PumpUntil alone.
    SetMessageBoxEcho(false);
    COrvSok::SetPauseFunction([](DWORD) {});
    ResetKeyStates();
    InstallDialogTemplates();
    WayTableLock().Init();
    for (WayRecord& record : WayTable()) record = WayRecord{};
    ResetControllerState();
    // State 2 stands for connected in these tests, as in the double-click test above.
    g_networkState = 2;
    SetControllerHooks({});
    SetAtcListActions(RecordingActions());
    chat_ = std::make_unique<CCchatDlg>();
    ASSERT_TRUE(chat_->Create(kChatTemplate));
    g_pChatDlg = chat_.get();
    list_ = std::make_unique<CAtcListDlg>();
    // This list has no parent, and the reset at once gives it the UNICOM line.
    ASSERT_TRUE(list_->Create(kAtcListTemplate));
    list_->SendMessage(WM_COMMAND, kAtcListResetCommand, 0);
    way_ = std::make_unique<SessionWay>(0, "[LIST WAY]");
    ASSERT_TRUE(way_->Start());
    // A listening socket is opened with 0 passed; the peer later reads its port through
    // ListeningPort.
    ASSERT_EQ(CreateListeningSocket(0), 0);
    listener_ = std::make_unique<Listener>();
    ASSERT_EQ(listener_->StartThread(1, 64 * 1024), 1);
    // The scripted peer connects from 127.0.0.1.
    AddTrustedAddressText("127.0.0.1");
  }
  void TearDown() override {
    // Parts are torn down in reverse order: peer, listening socket, listener, way, then the
    // dialogs.
    peer_.reset();
    CloseListeningSocket();
    listener_.reset();
    way_.reset();
    list_.reset();
    g_pChatDlg = nullptr;
    chat_.reset();
    Pump();
    SetAtcListActions(DefaultAtcListActions());
    SetControllerHooks({});
    ResetControllerState();
    g_networkState = 0;
    COrvSok::SetPauseFunction(nullptr);
    KlibFixture::TearDown();
  }

  std::vector<std::string> Lines() {
    return dynamic_cast<CListBox*>(list_->GetDlgItem(kAtcListBoxId))->Items();
  }

  std::unique_ptr<CCchatDlg> chat_;
  std::unique_ptr<CAtcListDlg> list_;
  std::unique_ptr<SessionWay> way_;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<ControllerPeer> peer_;
};

TEST_F(AtcListLoopbackTest, AControllerWhoLogsInIsListedAndHisAtisShownUntilHeLeaves) {
  ControllerPeerScript script;
  script.callsign = "LFPG_TWR";
  // The script has answerLogin set to false.
  script.answerLogin = false;
  script.atis = "Information A";
  peer_ = std::make_unique<ControllerPeer>(script);
  ASSERT_TRUE(peer_->Connect(ListeningPort()));
  ASSERT_TRUE(PumpUntil(kWaitMs, [&] { return way_->IsConnected(); }));
  ASSERT_TRUE(peer_->SendLogin());
  const std::vector<std::string> listed = {kUnicomAfterRebuild, "LFPG_TWR\t118.250\tTWR\tC1\t"};
  // The login reaches the way, whose hook rebuilds the list to show the controller. Lines are
  // compared on every pump until they match.
  ASSERT_TRUE(PumpUntil(kWaitMs, [&] { return Lines() == listed; })) << Lines().size();

  ASSERT_TRUE(peer_->SendAtis("Information C, runway 09"));
  // Waits until the new ATIS text is in way 0's record before reading it through the list.
  ASSERT_TRUE(PumpUntil(kWaitMs, [&] {
    WayTableGuard guard;
    return std::string(WayTable()[0].atisText.data()) == "Information C, runway 09";
  }));
  chat_->Clear();
  SetKeyState(VK_SHIFT, true);
  auto* box = dynamic_cast<CListBox*>(list_->GetDlgItem(kAtcListBoxId));
  box->SetCurSel(1);
  box->DoubleClick();
  std::string printed;
  for (const TextRun& run : chat_->Output()->Runs()) printed += run.text;
  EXPECT_NE(printed.find("Atis of LFPG_TWR : Information C, runway 09"), std::string::npos) << printed;

  ASSERT_TRUE(peer_->SendLogout());
  // After logout the list returns to UNICOM alone, in the form the reset gives it (rating S1).
  ASSERT_TRUE(PumpUntil(kWaitMs, [&] { return Lines() == std::vector<std::string>{kUnicomAfterReset}; }))
      << Lines().size();
}

}  // namespace
