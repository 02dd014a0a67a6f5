// The program's dialogs on a virtual screen with a window manager, used with
// the keyboard and the wheel as a pilot uses them: ESC and ENTER, TAB, a new
// line in a plan's route, and the plane-path view zoomed and brought back.
#include <unistd.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_display_fixture.h"

namespace {

class DesktopKeys : public DisplayEndToEnd {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DisplayEndToEnd::SetUp());
    if (IsSkipped()) return;
    if (access(kOpenbox, X_OK) != 0) GTEST_SKIP() << "no openbox here";
    ASSERT_TRUE(screen_->StartWindowManager(tree_.Path()));
  }

  // The window shown by its model, on the screen and made active there.
  std::string ActiveWindow(int templateId, const std::string& title) {
    EXPECT_TRUE(Shows("window " + std::to_string(templateId) + " visible=1")) << client_->Stderr();
    const std::string id = WaitForWindow(title);
    EXPECT_FALSE(id.empty()) << title;
    if (!id.empty()) screen_->Activate(tree_.Path(), id);
    return id;
  }
  std::string Text(int templateId, int id) {
    const std::vector<std::string> answer = Ask("text " + std::to_string(templateId) + " " + std::to_string(id));
    return answer.empty() ? std::string() : answer.front();
  }
  // True once the control's text is `text`.
  bool TextBecomes(int templateId, int id, const std::string& text) {
    return WaitUntil(kWaitMs, [&] { return Text(templateId, id) == text; });
  }
  std::string Settings() const {
    std::ifstream ini(program_ + "/Tavelkor.ini", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  }
  bool FocusIs(const std::string& where) {
    return WaitUntil(kWaitMs, [&] { return Ask("focus").front() == where; });
  }
};

TEST_F(DesktopKeys, EscapeInTheVoiceSettingsHidesThemAndWritesNothing) {
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartShown(main));
  Ask("command 7055 32801");  // the main setup, whose Settings button opens the voice settings
  ASSERT_TRUE(Shows("window 7005 visible=1"));
  Ask("click 7005 7242");
  ASSERT_FALSE(ActiveWindow(7060, "^Integrated Voice System$").empty());
  screen_->Keys(tree_.Path(), {"Escape"});
  EXPECT_TRUE(Shows("window 7060 visible=0")) << client_->Stderr();
  EXPECT_TRUE(Shows("window 7005 visible=1")) << "the main setup stays";
  EXPECT_EQ(Settings().find("Voice"), std::string::npos) << Settings();
  Quit();
}

TEST_F(DesktopKeys, EnterInTheRemoteRulesAfterATitleAndAModelRunsTheirOk) {
  std::filesystem::create_directories(tree_.Path() + "/Aircraft/Heavy Metal/B738");
  std::ofstream(tree_.Path() + "/Aircraft/Heavy Metal/B738/B738.acf").put('\0');
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartShown(main));
  Ask("command 7055 32852");
  const std::string rules = ActiveWindow(7048, "Remote planes$");
  ASSERT_FALSE(rules.empty());
  // The title field (16,42, 420 by 20), then TAB to the model list and the
  // next model picked with the arrow.
  screen_->ClickIn(tree_.Path(), rules, 100, 52);
  ASSERT_TRUE(FocusIs("focus 7048 7162")) << client_->Stderr();
  screen_->Type(tree_.Path(), "Skyhawk", "Tab");
  ASSERT_TRUE(FocusIs("focus 7048 9177"));
  const std::string before = Text(7048, 9177);
  screen_->Keys(tree_.Path(), {"Down"});
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Text(7048, 9177) != before; })) << "a model chosen";
  EXPECT_EQ(Text(7048, 7162), "Skyhawk");
  screen_->Keys(tree_.Path(), {"Return"});
  EXPECT_TRUE(Shows("window 7048 visible=0")) << client_->Stderr();
  Quit();
}

TEST_F(DesktopKeys, TabInTheDashboardMovesTheFocusFromCharlieToIdent) {
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartShown(main));
  Ask("click 7055 7202");  // the Dash button
  ASSERT_FALSE(ActiveWindow(7054, "^Dashboard$").empty());
  ASSERT_TRUE(FocusIs("focus 7054 7206")) << "the window's first tab stop";
  screen_->Keys(tree_.Path(), {"Tab"});
  EXPECT_TRUE(FocusIs("focus 7054 7207"));
  Quit();
}

TEST_F(DesktopKeys, EnterInTheRouteOfTheIcaoFormAddsALineAndSendsNothing) {
  AppendSettings("[SETUP]\r\nFlightPlanType=1\r\n");
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartShown(main));
  Ask("command 7055 32788");
  const std::string form = ActiveWindow(7027, "^I\\.C\\.A\\.O Flight Plan");
  ASSERT_FALSE(form.empty());
  // The route stands at 8,172 and is 444 by 60.
  screen_->ClickIn(tree_.Path(), form, 200, 190);
  ASSERT_TRUE(FocusIs("focus 7027 7046")) << client_->Stderr();
  screen_->Type(tree_.Path(), "DCT PON", "Return");
  screen_->Type(tree_.Path(), "DCT", "End");
  EXPECT_TRUE(TextBecomes(7027, 7046, "DCT PON\\r\\nDCT"));
  EXPECT_TRUE(Shows("window 7027 visible=1")) << "the form is not submitted";
  const std::string dump = Dump();
  EXPECT_EQ(dump.find("Ready to send"), std::string::npos) << dump;
  Quit();
}

TEST_F(DesktopKeys, TheWheelAndTheNumericPadZoomThePlanePathViewAfterAClickOnItAndHomeBringsItBack) {
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartShown(main));
  Ask("command 7055 32858");
  const std::string view = ActiveWindow(7051, "^Visual Plane Path for debugging$");
  ASSERT_FALSE(view.empty());
  // The picture stands at 4,18 and is 392 by 274: a point well inside it.
  screen_->ClickIn(tree_.Path(), view, 200, 150);
  ASSERT_TRUE(FocusIs("focus 7051")) << "the picture takes no focus: its dialog keeps it";
  ASSERT_EQ(Text(7051, 7090), "Zoom 3000.000000");
  screen_->WheelIn(tree_.Path(), view, 200, 150, 1);
  EXPECT_TRUE(TextBecomes(7051, 7090, "Zoom 3010.000000")) << client_->Stderr();
  screen_->Keys(tree_.Path(), {"KP_Add"});
  EXPECT_TRUE(TextBecomes(7051, 7090, "Zoom 3020.000000"));
  screen_->Keys(tree_.Path(), {"KP_Subtract", "KP_Subtract"});
  EXPECT_TRUE(TextBecomes(7051, 7090, "Zoom 3000.000000"));
  screen_->WheelIn(tree_.Path(), view, 200, 150, 1, "ctrl");
  EXPECT_TRUE(TextBecomes(7051, 7090, "Zoom 6000.000000")) << "CTRL doubles";
  screen_->Keys(tree_.Path(), {"Home"});
  EXPECT_TRUE(TextBecomes(7051, 7090, "Zoom 3000.000000"));
  Quit();
}

}  // namespace
