// The program on a virtual X screen (Xvfb), when the machine has one.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "e2e_display_fixture.h"
#include "net/compressed_record.h"
#include "net/frame_codes.h"
#include "net/text_records.h"

namespace {

TEST_F(DisplayEndToEnd, TheMainDialogShowsOnTheScreenAndTheScreenGoingEndsTheProgramInOrder) {
  std::string window;
  ASSERT_NO_FATAL_FAILURE(StartShown(window));
  screen_->Kill();
  EXPECT_EQ(client_->WaitForExit(kWaitMs), 0) << client_->Stderr();
}

// The Connect button, a painted control, takes the user's click on the screen.
TEST_F(DisplayEndToEnd, AClickOnTheConnectButtonOnTheScreenLogsIn) {
  std::string window;
  ASSERT_NO_FATAL_FAILURE(StartShown(window));
  Ask("command 7055 33000");  // the first server of the "Servers ..." menu
  // The button stands at 2,2 and is 40 by 40: its middle.
  screen_->ClickIn(tree_.Path(), window, 22, 22);
  // The node's welcome is a box on the screen that waits for the pilot.
  std::string box;
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] {
    box = screen_->WindowsTitled(tree_.Path(), "Information on ORVENA");
    return !box.empty();
  })) << client_->Stderr();
  screen_->PressKeyIn(tree_.Path(), box.substr(0, box.find('\n')), "Return");
  EXPECT_TRUE(WaitUntil(kWaitMs, [&] { return screen_->WindowsTitled(tree_.Path(), "Information on ORVENA").empty(); }))
      << "the box is answered and gone";
  EXPECT_TRUE(Shows("control 7055 7212 kind=ownerdraw visible=1 enabled=1 text=OFF\nimage 7096"))
      << client_->Stderr();
  Quit();
}

// A pop-up menu is a window of its own: the first window shown that is none
// of `known` (which it joins), within the time.
std::string NextMenuWindow(const VirtualScreen& screen, const std::string& folder, std::vector<std::string>& known) {
  std::string found;
  WaitUntil(20'000, [&] {
    for (const std::string& id : Lines(screen.WindowsNamed(folder, ""))) {
      if (std::find(known.begin(), known.end(), id) == known.end()) {
        found = id;
        return true;
      }
    }
    return false;
  });
  if (!found.empty()) known.push_back(found);
  return found;
}

std::vector<TextOnAirRecord> OnAirTexts(const PilotPeer& peer) {
  std::vector<TextOnAirRecord> texts;
  for (const Frame& frame : peer.Frames()) {
    if (frame.header.type != NCSMSG_TEXT_ON_AIR) continue;
    TextOnAirRecordBytes bytes{};
    if (UnpackCompressedRecord(frame.body, bytes) == kRecordOk) texts.push_back(ReadTextOnAirRecord(bytes));
  }
  return texts;
}

// Where the test's pictures go: the build folder's Testing folder, kept with
// the test's output.
std::string PicturePath(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(TK_BINARY).parent_path() / "Testing" / "display";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return (folder / name).string();
}

// The whole way a pilot goes with the mouse and the keyboard alone: the
// server picked from the context menu, Connect, the welcome answered, and a
// line typed into the chat that a pilot on the frequency receives.
TEST_F(DisplayEndToEnd, ThePilotPicksTheServerConnectsAndChatsWithTheMouseAndTheKeyboard) {
  if (access(kImport, X_OK) != 0) GTEST_SKIP() << "no import here for the screenshot";
  std::string window;
  ASSERT_NO_FATAL_FAILURE(StartShown(window));
  std::vector<std::string> known = Lines(screen_->WindowsNamed(tree_.Path(), ""));

  // A right click on the "Transmit" label (206,16 and 60 by 12) opens the
  // context menu; "Servers ..." is its first row, its first slot the first
  // row of the menu that opens beside it. A row is some 20 pixels high, a
  // point 12 pixels below a menu's top is inside its first row.
  screen_->ClickIn(tree_.Path(), window, 240, 22, 3);
  const std::string menu = NextMenuWindow(*screen_, tree_.Path(), known);
  ASSERT_FALSE(menu.empty()) << "no context menu on the screen" << client_->Stderr();
  const std::optional<ScreenRect> menuAt = screen_->Geometry(tree_.Path(), menu);
  ASSERT_TRUE(menuAt.has_value());
  screen_->ClickAt(tree_.Path(), menuAt->x + 30, menuAt->y + 12);
  const std::string servers = NextMenuWindow(*screen_, tree_.Path(), known);
  ASSERT_FALSE(servers.empty()) << "the \"Servers ...\" menu did not open";
  const std::optional<ScreenRect> serversAt = screen_->Geometry(tree_.Path(), servers);
  ASSERT_TRUE(serversAt.has_value());
  screen_->ClickAt(tree_.Path(), serversAt->x + 30, serversAt->y + 12);
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] {
    const std::vector<std::string> now = Lines(screen_->WindowsNamed(tree_.Path(), ""));
    return std::find(now.begin(), now.end(), menu) == now.end() && std::find(now.begin(), now.end(), servers) == now.end();
  }))
      << "the menus close once the slot is chosen";
  // The slot chosen names its site in the chat window.
  ASSERT_TRUE(Shows("control 7057 7217 kind=edit visible=1 enabled=1 text=localhost")) << client_->Stderr();

  screen_->ClickIn(tree_.Path(), window, 22, 22);
  std::string box;
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] {
    box = screen_->WindowsTitled(tree_.Path(), "Information on ORVENA");
    return !box.empty();
  })) << client_->Stderr();
  screen_->PressKeyIn(tree_.Path(), Lines(box).front(), "Return");
  ASSERT_TRUE(Shows("control 7055 7212 kind=ownerdraw visible=1 enabled=1 text=OFF\nimage 7096"))
      << client_->Stderr();

  PilotPeer peer(NearbyPilot());
  ASSERT_NO_FATAL_FAILURE(Admit(peer));
  // The chat window's caption ends with the program's version; its input
  // line stands at 2,186 and is 230 by 14.
  std::string chat;
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] {
    chat = screen_->WindowsNamed(tree_.Path(), "Tavelkor v[0-9]");
    return !chat.empty();
  })) << client_->Stderr();
  screen_->ClickIn(tree_.Path(), Lines(chat).front(), 100, 193);
  screen_->Type(tree_.Path(), "radio check", "Return");
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return !OnAirTexts(peer).empty(); })) << client_->Stderr();
  const TextOnAirRecord heard = OnAirTexts(peer).front();
  EXPECT_EQ(heard.sender, "TEST01");
  EXPECT_EQ(heard.text, "radio check");
  EXPECT_DOUBLE_EQ(heard.frequencyMhz, 122.8);
  const std::vector<std::string> runs = Ask("runs 7057 7005");
  EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const std::string& run) {
    return run.find("122.80 Mhz : radio check") != std::string::npos;
  })) << "the chat shows the line sent";

  const std::string picture = PicturePath("pilot_connects_and_chats.png");
  EXPECT_TRUE(screen_->Screenshot(tree_.Path(), picture)) << picture;
  std::cout << "[ screenshot ] " << picture << "\n";
  Quit();
}

// Dragged on the desktop, the main dialog is where the program keeps its place.
TEST_F(DisplayEndToEnd, TheMainDialogMovedOnTheScreenIsSavedWhereItWasPut) {
  std::string window;
  ASSERT_NO_FATAL_FAILURE(StartShown(window));
  screen_->Move(tree_.Path(), window, 333, 222);
  Quit();
  std::ifstream ini(program_ + "/Tavelkor.ini", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("MainPositionLeft=333"), std::string::npos) << saved;
  EXPECT_NE(saved.find("MainPositionTop=222"), std::string::npos) << saved;
}

// A desktop named that cannot be reached: the program runs headless.
TEST_F(ClientEndToEnd, ADesktopThatCannotBeReachedLeavesTheProgramHeadless) {
  environment_ = {"DISPLAY=:239", "TK_HEADLESS=0"};
  ASSERT_NO_FATAL_FAILURE(StartInSession());
  ASSERT_NO_FATAL_FAILURE(CloseTypeChooser());
  PressConnect();
  EXPECT_TRUE(Shows("control 7055 7212 kind=ownerdraw visible=1 enabled=1 text=OFF\nimage 7096"))
      << client_->Stderr();
  Quit();
}

TEST_F(DisplayEndToEnd, AskedToBeHeadlessItShowsNothingThoughAScreenIsThere) {
  environment_ = {"DISPLAY=" + screen_->Name(), "TK_HEADLESS=1"};
  ASSERT_NO_FATAL_FAILURE(StartInSession());
  ASSERT_NO_FATAL_FAILURE(CloseTypeChooser());
  // The main dialog is shown by its model; no window of it is on the screen.
  ASSERT_TRUE(Shows("window 7055 visible=1"));
  EXPECT_EQ(screen_->WindowsTitled(tree_.Path(), "Tavelkor"), "");
}

// Automation alone on the screen, as the demo drives it: the Connect click is
// answered while the reminder box it opened waits for a hand, and the same
// connection lists the box and answers it; the login then goes on.
TEST_F(DisplayEndToEnd, AnAutomationClickIsAnsweredWhileItsBoxWaitsAndTheBoxIsAnsweredThroughIt) {
  std::string window;
  ASSERT_NO_FATAL_FAILURE(StartShown(window));
  Ask("command 7055 33000");
  EXPECT_EQ(automation_.Request("click 7055 7212"), std::vector<std::string>{"ok"});
  EXPECT_TRUE(WaitUntil(kWaitMs, [&] { return !screen_->WindowsTitled(tree_.Path(), "Information on ORVENA").empty(); }))
      << "the box waits on the screen";
  const std::vector<std::string> waiting = Ask("box");
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting.front().rfind("box Information on ORVENA\t", 0), 0u) << waiting.front();
  Ask("box ok");
  EXPECT_TRUE(WaitUntil(kWaitMs, [&] { return screen_->WindowsTitled(tree_.Path(), "Information on ORVENA").empty(); }))
      << "the box is answered and gone";
  EXPECT_TRUE(Shows("control 7055 7212 kind=ownerdraw visible=1 enabled=1 text=OFF\nimage 7096"))
      << client_->Stderr();
  Quit();
}

}  // namespace
