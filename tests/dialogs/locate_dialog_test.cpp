// Locate and track: which pilots the list shows and how, the double-click that
// tracks one, "Cancel tracking", and the refresh that drops a tracked pilot
// who drifted away or left his record.
#include "dialogs/locate_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/print_dlg.h"
#include "core/app_paths.h"
#include "core/locate_hooks.h"
#include "core/settings.h"
#include "core/settings_keys.h"
#include "net/orv_sok.h"
#include "net/way_record.h"
#include "net/way_table_lock.h"
#include "support/child_process.h"
#include "support/klib_fixture.h"
#include "support/session_way.h"
#include "support/wait_until.h"
#include "win/control_base.h"
#include "win/dialog_template.h"
#include "win/focus.h"
#include "win/keys.h"
#include "win/listview_ctrl.h"
#include "win/messages.h"
#include "win/richedit.h"

namespace {

// One call to the track sender as the recorder saw it; the defaulted equality lets EXPECT_EQ
// compare whole vectors of calls against the expected ones.
struct SentTrack {
  std::int32_t way;
  std::string tag;
  bool operator==(const SentTrack&) const = default;
};

// Function-local static shared by every test in the file; SetUp and Track clear it, so each
// expectation sees only the calls made since the last clear.
std::vector<SentTrack>& Sent() {
  static std::vector<SentTrack> sent;
  return sent;
}
// What the recording sender answers: nonzero, the command went out.
int& SendResult() {
  static int result = 1;
  return result;
}

// Each call is appended to Sent() before SendResult() is returned, so a test that sets
// SendResult() to 0 still sees the attempted call recorded while the dialog is told the send
// failed.
LocateActions RecordingActions() {
  LocateActions actions;
  actions.sendTrackPilot = [](std::int32_t way, const char* tag) {
    Sent().push_back({way, tag});
    return SendResult();
  };
  return actions;
}

// Stands in as the owner window and keeps every WM_COMMAND it receives as a (wParam, lParam) pair,
// which is how the show and hide notices are checked.
class ParentDialog : public CDialog {
 public:
  ~ParentDialog() override { DestroyWindow(); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.emplace_back(static_cast<UINT>(wParam), lParam);
    return TRUE;
  }
  std::vector<std::pair<UINT, LPARAM>> commands;
};

// A null window handle with PM_REMOVE takes every queued message of the calling thread, so
// messages posted from other threads are only handled here, on the test's thread.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Pumps before each check so that posted work can run between polls; the result is whatever
// WaitUntil reports within timeoutMs.
bool PumpUntil(int timeoutMs, const std::function<bool()>& done) {
  return WaitUntil(timeoutMs, [&] {
    Pump();
    return done();
  });
}

// The defaults describe a listed pilot: linked, kind 'P', no extra flags, 5000 m away, which is
// within the 129640 m cut the listing test finds; tests change single fields with designated
// initialisers.
struct PilotRecord {
  const char* callsign = "DEMO02";
  double metres = 5'000.0;
  double feet = 3'000.0;
  double bearing = 45.0;
  char kind = 'P';
  std::uint32_t extraFlags = 0;
  bool linked = true;
  const char* title = "Cessna Skyhawk 172SP";
};

// Four StartableWay objects back the records; Put expects every allocated index to fall in 0..3,
// and the listing test feeds its cases in batches of this size.
constexpr std::size_t kWays = 4;

class LocateDialogTest : public ::testing::Test {
 protected:
  // The settings file is moved into the temporary folder before the dialog is created, so a saved
  // window position lands there. The way table is emptied under its guard, and the recording
  // actions are installed before Create so that no call reaches the default sender.
  void SetUp() override {
    ResetKlibForTest();
    ResetKeyStates();
    InstallDialogTemplates();
    savedSettingsFile_ = g_appPaths().settingsFile;
    g_appPaths().settingsFile = folder_.Path() + "/Tavelkor.ini";
    if (!WayTableLock().Initialised()) WayTableLock().Init();
    {
      WayTableGuard guard;
      WayTable() = WayTableArray{};
    }
    for (std::size_t i = 0; i < kWays; ++i) {
      ways_[i] = std::make_unique<StartableWay>(static_cast<std::int32_t>(i), "[LOCATE WAY]");
    }
    Sent().clear();
    SendResult() = 1;
    SetLocateActions(RecordingActions());
    ASSERT_TRUE(parent_.Create(7002, nullptr));
    locate_ = std::make_unique<CLocateAndTrackPlane>();
    ASSERT_TRUE(locate_->Create(kLocateTemplate, &parent_));
    g_pLocateDlg = locate_.get();
  }
  // The dialog is destroyed before Pump drains anything still posted to it. Only then are the
  // default actions put back and the table emptied, so no leftover message runs against the next
  // test's state.
  void TearDown() override {
    // No tracking is left over for the next test.
    if (TrackedPilotWay() != kNotTracked) locate_->OnCancelTracking();
    locate_.reset();
    Pump();
    SetLocateActions(DefaultLocateActions());
    {
      WayTableGuard guard;
      WayTable() = WayTableArray{};
    }
    g_appPaths().settingsFile = savedSettingsFile_;
  }

  // A pilot in the first free record, as his way writes him; his way index.
  std::int32_t Put(const PilotRecord& pilot) {
    WayTableGuard guard;
    const std::int32_t way = AllocatePeerWay(pilot.callsign);
    EXPECT_GE(way, 0);
    EXPECT_LT(way, static_cast<std::int32_t>(kWays));
    WayRecord& record = WayTable()[static_cast<std::size_t>(way)];
    record.way = ways_[static_cast<std::size_t>(way)].get();
    record.way->SetLoggedInBits(pilot.linked ? kWayLoggedIn : 0);
    record.peerKind = pilot.kind;
    record.stateFlags |= pilot.extraFlags;
    record.distanceMetres = pilot.metres;
    record.position.altitude = pilot.feet;
    record.bearingDegrees = pilot.bearing;
    CopyToField(record.announced.title, pilot.title);
    CopyToField(record.current.title, "General Aviation\\Cessna 172SP\\Cessna_172SP.acf");
    return way;
  }
  // Changes only the distance, under the guard, so a later refresh sees the pilot move without
  // anything else in the record changing.
  void MoveTo(std::int32_t way, double metres) {
    WayTableGuard guard;
    WayTable()[static_cast<std::size_t>(way)].distanceMetres = metres;
  }
  void Leave(std::int32_t way) { ClearWayRecord(way, "TEST"); }

  // The dynamic_cast result is dereferenced unchecked, so this relies on the list item being a
  // CListCtrl.
  CListCtrl& List() { return *dynamic_cast<CListCtrl*>(locate_->GetDlgItem(kLocateListId)); }
  std::vector<std::string> Rows() { return List().Rows(); }
  std::string Tracked() {
    std::string text;
    locate_->GetDlgItem(kLocateTrackedId)->GetWindowText(text);
    return text;
  }
  // The row index travels in wParam of the control's double-click message, the same route a user's
  // double-click takes.
  void DoubleClick(int row) { List().SendMessage(ControlDoubleClickMessage(), static_cast<WPARAM>(row), 0); }
  void Command(UINT id) { locate_->SendMessage(WM_COMMAND, id, 0); }
  // Listed and double-clicked: the tracked pilot.
  std::int32_t Track(const PilotRecord& pilot) {
    const std::int32_t way = Put(pilot);
    locate_->RefreshList();
    for (int row = 0; row < List().GetItemCount(); ++row) {
      if (static_cast<std::int32_t>(List().GetItemData(row)) == way) DoubleClick(row);
    }
    EXPECT_EQ(TrackedPilotWay(), way);
    Sent().clear();
    return way;
  }

  TempFolder folder_;
  std::string savedSettingsFile_;
  std::array<std::unique_ptr<StartableWay>, kWays> ways_;
  ParentDialog parent_;
  std::unique_ptr<CLocateAndTrackPlane> locate_;
};

// Below 1852 m the text is whole metres with "m"; from 1852 m it is nautical miles with one
// decimal: 5000/1852 = 2.6998 gives "2.7", and 4294967295/1852 gives "2319096.8".
TEST(LocateTexts, DistanceAndBearingColumns) {
  struct Distance {
    std::uint32_t metres;
    const char* text;
  };
  const Distance distances[] = {{0, "0m"},       {1'000, "1000m"}, {1'851, "1851m"}, {1'852, "1.0"},
                                {5'000, "2.7"},  {129'639, "70.0"}, {4'294'967'295U, "2319096.8"}};
  for (const Distance& d : distances) EXPECT_EQ(LocateDistanceText(d.metres), d.text) << d.metres;

  struct Bearing {
    double degrees;
    const char* text;
  };
  // One turn is added or taken away, once.
  const Bearing bearings[] = {{45.9, "45\xB0"},   {360.0, "360\xB0"}, {370.5, "10\xB0"}, {-10.0, "350\xB0"},
                              {-0.5, "359\xB0"}, {725.0, "365\xB0"}, {0.0, "0\xB0"}};
  for (const Bearing& b : bearings) EXPECT_EQ(LocateBearingText(b.degrees), b.text) << b.degrees;

  // Negative distances clamp to 0, fractions are truncated (129639.9 gives 129639), and anything
  // past the 32-bit range saturates at 4294967295.
  EXPECT_EQ(LocateMetres(-3.0), 0u);
  EXPECT_EQ(LocateMetres(129'639.9), 129'639u);
  EXPECT_EQ(LocateMetres(1.0e12), 4'294'967'295U);
}

TEST_F(LocateDialogTest, TheListHasItsColumnsAndColours) {
  EXPECT_EQ(List().ColumnTitles(), (std::vector<std::string>{"Callsign", "Dist.", "Alt.", "To him"}));
  const std::array<int, 4> widths = {95, 55, 49, 55};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(List().GetColumnWidth(i), widths[static_cast<std::size_t>(i)]);
  EXPECT_EQ(List().GetBkColor(), 0x2A1817u);
  EXPECT_EQ(List().GetTextBkColor(), 0x2A1817u);
  EXPECT_NE(List().GetExtendedStyle() & LVS_EX_FULLROWSELECT, 0u);
  std::string caption;
  locate_->GetWindowText(caption);
  EXPECT_EQ(caption, "Visual Locate and Track a plane ...");
}

// EDGE at 129639 m is listed and AT70 at 129640 m is not, which puts the cut just below 129640 m.
// The six cases exceed the four ways, so they run in batches of four and two, and each batch first
// clears all four records so rows from the previous batch cannot remain.
TEST_F(LocateDialogTest, OnlyLinkedVisiblePilotsWithin70NauticalMilesAreListed) {
  struct Case {
    PilotRecord pilot;
    bool listed;
  };
  const Case cases[] = {
      {{.callsign = "NEAR", .metres = 1'000.0, .feet = 1'500.4, .bearing = 370.0}, true},
      {{.callsign = "EDGE", .metres = 129'639.0}, true},
      {{.callsign = "AT70", .metres = 129'640.0}, false},
      {{.callsign = "HIDDEN", .extraFlags = kWayInvisible}, false},
      {{.callsign = "ATC", .kind = 'A'}, false},
      {{.callsign = "NOLINK", .linked = false}, false},
  };
  // Four ways at a time.
  for (std::size_t first = 0; first < std::size(cases); first += kWays) {
    {
      WayTableGuard guard;
      for (std::size_t i = 0; i < kWays; ++i) ClearWayRecord(static_cast<std::int32_t>(i), "TEST");
    }
    std::vector<std::pair<std::int32_t, std::string>> wanted;
    for (std::size_t i = first; i < std::min(first + kWays, std::size(cases)); ++i) {
      const std::int32_t way = Put(cases[i].pilot);
      if (cases[i].listed) wanted.emplace_back(way, cases[i].pilot.callsign);
    }
    locate_->RefreshList();
    ASSERT_EQ(List().GetItemCount(), static_cast<int>(wanted.size())) << "cases from " << first;
    for (std::size_t row = 0; row < wanted.size(); ++row) {
      EXPECT_EQ(List().GetItemText(static_cast<int>(row), 0), wanted[row].second);
      // Each row's item data is its way index; both the double-click and the tracking tests find
      // the pilot through this value.
      EXPECT_EQ(static_cast<std::int32_t>(List().GetItemData(static_cast<int>(row))), wanted[row].first);
    }
  }
}

TEST_F(LocateDialogTest, ARowShowsCallsignDistanceAltitudeAndBearing) {
  // Altitude 1500.7 is shown as 1500 (truncated), and bearing -90 is shown as 270.
  Put({.callsign = "NEAR", .metres = 1'000.0, .feet = 1'500.7, .bearing = 370.0});
  Put({.callsign = "FAR", .metres = 5'000.0, .feet = 3'000.0, .bearing = -90.0});
  locate_->RefreshList();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"NEAR\t1000m\t1500\t10\xB0", "FAR\t2.7\t3000\t270\xB0"}));
  // A refresh starts again from the table.
  Leave(0);
  locate_->RefreshList();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"FAR\t2.7\t3000\t270\xB0"}));
}

TEST_F(LocateDialogTest, ADoubleClickTracksThePilotAndShowsHim) {
  // FIRST takes record 0 and DEMO02 takes record 1, so row 1 is DEMO02 and the sent call carries
  // his way.
  Put({.callsign = "FIRST"});
  const std::int32_t way = Put({.callsign = "DEMO02", .title = "Cessna Skyhawk 172SP"});
  locate_->RefreshList();
  DoubleClick(1);
  EXPECT_EQ(Sent(), (std::vector<SentTrack>{{way, "ODBLOKA"}}));
  EXPECT_EQ(TrackedPilotWay(), way);
  // The tracked text is the callsign, CRLF, then the announced title; the current title set by Put
  // does not appear.
  EXPECT_EQ(Tracked(), "DEMO02\r\nCessna Skyhawk 172SP");

  // Cancel tracking: the plug-in is told -1 and the window stays.
  locate_->ShowWindow(SW_SHOW);
  Sent().clear();
  Command(kLocateCancelTrackingId);
  EXPECT_EQ(Sent(), (std::vector<SentTrack>{{kNotTracked, "ODBLOKC"}}));
  EXPECT_EQ(TrackedPilotWay(), kNotTracked);
  EXPECT_EQ(Tracked(), "");
  EXPECT_TRUE(locate_->IsWindowVisible());

  // With nothing tracked the same button closes the window, telling the plug-in nothing.
  Sent().clear();
  Command(kLocateCancelTrackingId);
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(locate_->IsWindowVisible());
}

TEST_F(LocateDialogTest, ATrackIsKeptOnlyWhenTheCommandWentOut) {
  const std::int32_t first = Track({.callsign = "FIRST"});
  Put({.callsign = "SECOND"});
  locate_->RefreshList();
  // With the sender answering 0 the call for way 1 is still attempted, but the tracked way and its
  // text stay on FIRST.
  SendResult() = 0;
  DoubleClick(1);
  EXPECT_EQ(Sent(), (std::vector<SentTrack>{{1, "ODBLOKA"}}));
  EXPECT_EQ(TrackedPilotWay(), first) << "the plug-in still tracks the first pilot";
  EXPECT_EQ(Tracked(), "FIRST\r\nCessna Skyhawk 172SP");
}

TEST_F(LocateDialogTest, ARowWhosePilotLeftTracksNobody) {
  Put({.callsign = "GONE"});
  locate_->RefreshList();
  Leave(0);
  // OTHER is given the record GONE left, so row 0 still points at that way; the double-click sends
  // nothing and tracks nobody.
  Put({.callsign = "OTHER"});  // the same record, someone else
  DoubleClick(0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(TrackedPilotWay(), kNotTracked);
  EXPECT_EQ(Tracked(), "");
}

TEST_F(LocateDialogTest, ATrackedPilotIsDroppedAtTheRangeEdgeOnce) {
  const std::int32_t way = Track({.callsign = "DEMO02", .metres = 100'000.0});
  struct Step {
    double metres;
    std::int32_t tracked;
    std::vector<SentTrack> sent;
  };
  // The list drops the pilot at 129640 m, but tracking lasts until 130640 m, 1000 m further. The
  // drop sends kNotTracked once, and later refreshes send nothing.
  const Step steps[] = {
      {129'640.0, way, {}},  // no longer listed, still tracked
      {130'000.0, way, {}},
      {130'639.9, way, {}},
      {130'640.0, kNotTracked, {{kNotTracked, "ODBLOKB"}}},
      {200'000.0, kNotTracked, {}},  // told once
  };
  for (const Step& step : steps) {
    Sent().clear();
    MoveTo(way, step.metres);
    locate_->RefreshList();
    EXPECT_EQ(List().GetItemCount(), 0) << step.metres;
    EXPECT_EQ(TrackedPilotWay(), step.tracked) << step.metres;
    EXPECT_EQ(Sent(), step.sent) << step.metres;
  }
  EXPECT_EQ(Tracked(), "") << "the window no longer names him";
}

TEST_F(LocateDialogTest, ATrackedPilotWhoLeftHisRecordIsDropped) {
  const std::int32_t way = Track({.callsign = "DEMO02"});
  Leave(way);
  // The newcomer reuses the tracked record, yet tracking is dropped and the tag sent, while the
  // newcomer himself is listed as the single row.
  Put({.callsign = "NEWCOMER"});  // the same record, another pilot at the same place
  locate_->RefreshList();
  EXPECT_EQ(Sent(), (std::vector<SentTrack>{{kNotTracked, "ODBLOKB"}}));
  EXPECT_EQ(TrackedPilotWay(), kNotTracked);
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(LocateDialogTest, TheFineTuningButtonsSendNothing) {
  Track({.callsign = "DEMO02"});
  // Each of these ids must exist as a child item; commanding them changes neither the sent calls
  // nor the tracked way, which stays 0 (the first record Track filled).
  for (const int id : {7142, 7143, 7144, 7145, 7146, 7147, 7148, 7150}) {
    ASSERT_NE(locate_->GetDlgItem(id), nullptr) << id;
    Command(static_cast<UINT>(id));
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(TrackedPilotWay(), 0);
}

TEST_F(LocateDialogTest, ShowingAndHidingLightsTheMainButton) {
  locate_->ShowWindow(SW_SHOW);
  locate_->ShowWindow(SW_HIDE);
  Pump();
  // The notices are only checked after Pump, so they may arrive posted; lParam is 1 on show and 0
  // on hide.
  EXPECT_EQ(parent_.commands,
            (std::vector<std::pair<UINT, LPARAM>>{{kLocateShownCommand, 1}, {kLocateShownCommand, 0}}));
}

TEST_F(LocateDialogTest, AWayAsksForARefreshFromItsOwnThread) {
  locate_->ShowWindow(SW_SHOW);
  Put({.callsign = "DEMO02"});
  locate_->RefreshList();
  ASSERT_EQ(List().GetItemCount(), 1);
  Leave(0);
  // The request is made from another thread and the thread is joined, yet the list is unchanged
  // until this thread pumps, so the rebuild runs only where the list lives.
  std::thread way([] { RequestLocateRefresh(); });
  way.join();
  EXPECT_EQ(List().GetItemCount(), 1) << "the list changes on its own thread only";
  EXPECT_TRUE(PumpUntil(20'000, [&] { return List().GetItemCount() == 0; }));

  // The main dialog's caller on another thread is posted as well.
  Put({.callsign = "BACK"});
  // RefreshList itself, called from another thread, also waits to be pumped here: the count stays
  // 0 until PumpUntil sees BACK.
  std::thread caller([&] { locate_->RefreshList(); });
  caller.join();
  EXPECT_EQ(List().GetItemCount(), 0);
  EXPECT_TRUE(PumpUntil(20'000, [&] { return List().GetItemCount() == 1; }));
  Leave(0);
  locate_->RefreshList();

  // A hidden window is not rebuilt.
  Put({.callsign = "LATER"});
  locate_->ShowWindow(SW_HIDE);
  RequestLocateRefresh();
  Pump();
  EXPECT_EQ(List().GetItemCount(), 0);

  // Gone, the window is asked nothing.
  locate_.reset();
  RequestLocateRefresh();
  Pump();
  locate_ = std::make_unique<CLocateAndTrackPlane>();
  ASSERT_TRUE(locate_->Create(kLocateTemplate, &parent_));
}

TEST_F(LocateDialogTest, TabMovesAlongTheTabStopsEitherWay) {
  locate_->ShowWindow(SW_SHOW);
  const auto at = [&](int id) { return locate_->GetDlgItem(id)->m_hWnd; };
  SetFocus(at(kLocateListId));
  // VK_TAB from the list is consumed and moves to item 7142. Command 9 with Shift held moves
  // backwards, and a second Shift step from the list wraps round to the cancel-tracking button.
  MSG tab{at(kLocateListId), WM_KEYDOWN, VK_TAB, 0};
  EXPECT_TRUE(locate_->PreTranslateMessage(&tab));
  EXPECT_EQ(GetFocus(), at(7142));
  SetKeyState(VK_SHIFT, true);
  Command(9);
  EXPECT_EQ(GetFocus(), at(kLocateListId));
  Command(9);
  EXPECT_EQ(GetFocus(), at(kLocateCancelTrackingId)) << "round to the last stop";
  SetKeyState(VK_SHIFT, false);
  // A letter key is also reported as handled but leaves the focus where it was.
  MSG letter{at(kLocateListId), WM_KEYDOWN, 'A', 0};
  EXPECT_TRUE(locate_->PreTranslateMessage(&letter)) << "other keys are the list's own: handed to it";
  EXPECT_EQ(GetFocus(), at(kLocateCancelTrackingId));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(LocateDialogTest, ThePositionIsKeptAndRestored) {
  locate_->ShowWindow(SW_SHOW);
  // The stored position is left, top, right, bottom: 40 + 290 = 330 and 30 + 300 = 330. A new
  // dialog opens at the stored 40, 30.
  locate_->MoveWindow(40, 30, 290, 300, TRUE);
  EXPECT_EQ(ReadWindowPosition(settings_key::kLocatePosition), (WindowPosition{40, 30, 330, 330}));
  locate_.reset();
  locate_ = std::make_unique<CLocateAndTrackPlane>();
  ASSERT_TRUE(locate_->Create(kLocateTemplate, &parent_));
  RECT window{};
  locate_->GetWindowRect(&window);
  EXPECT_EQ(window.left, 40);
  EXPECT_EQ(window.top, 30);

  // Off the screen: centred.
  ASSERT_TRUE(WriteWindowPosition(settings_key::kLocatePosition, {-500, -400, -10, -10}));
  locate_.reset();
  locate_ = std::make_unique<CLocateAndTrackPlane>();
  ASSERT_TRUE(locate_->Create(kLocateTemplate, &parent_));
  locate_->GetWindowRect(&window);
  EXPECT_GT(window.left, 0);
  EXPECT_GT(window.top, 0);
}

// The real sender with no plug-in link: the send fails, and says so in the
// trace output when the link-error category is on.
class LocateSendFailure : public KlibFixture {
 protected:
  // A rich edit behind a print dialog becomes the trace output in the normal colour; TearDown
  // unhooks it before the fixture itself tears down.
  void SetUp() override {
    KlibFixture::SetUp();
    edit_.Create(0, nullptr, 1);
    print_.AttachRichEdit(&edit_, nullptr);
    print_.SetFormat(0, Klib().Colour(kColourNormal));
    Klib().traceOutput = &print_;
  }
  void TearDown() override {
    Klib().traceOutput = nullptr;
    KlibFixture::TearDown();
  }
  // CR and LF are erased and runs left empty are dropped, so only visible text runs, with their
  // effects and colour, are compared.
  std::vector<TextRun> Printed() const {
    std::vector<TextRun> runs;
    for (TextRun run : edit_.Runs()) {
      std::erase(run.text, '\r');
      std::erase(run.text, '\n');
      if (!run.text.empty()) runs.push_back(run);
    }
    return runs;
  }

  CRichEditCtrl edit_;
  CPrintDlg print_;
};

TEST_F(LocateSendFailure, TheFailurePrintsTheTagInBoldErrorColourOnlyUnderTheLinkErrorCategory) {
  const auto send = DefaultLocateActions().sendTrackPilot;
  // Every category except bit 21 is enabled; the failed send still returns 0 but prints nothing.
  Klib().traceMask = 0xFFFFFFFFu & ~(1u << 21);
  EXPECT_EQ(send(kNotTracked, "ODBLOKC"), 0);
  EXPECT_TRUE(Printed().empty());

  // With only bit 21 enabled, the same failure prints one run, "Error " plus the tag, bold in the
  // error colour, and the print format's effects are back to 0 afterwards.
  Klib().traceMask = 1u << 21;
  EXPECT_EQ(send(kNotTracked, "ODBLOKC"), 0);
  const std::vector<TextRun> runs = Printed();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Error ODBLOKC");
  EXPECT_EQ(runs[0].effects, DWORD{CFE_BOLD});
  EXPECT_EQ(runs[0].colour, Klib().Colour(kColourError));
  EXPECT_EQ(print_.Effects(), 0u) << "the next line is not bold";
}

}  // namespace
