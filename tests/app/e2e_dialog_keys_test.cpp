// The real program's dialogs and the keys, headless, through the automation's
// key requests: ESC and ENTER in the voice settings, ENTER in the rules, TAB
// in the dashboard and ENTER in a flight plan's route and in a one-line field.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_client_fixture.h"

namespace {

class DialogKeysEndToEnd : public ClientEndToEnd {
 protected:
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartInSession());
    ASSERT_NO_FATAL_FAILURE(CloseTypeChooser());
  }
  // Pressed and let go.
  void Press(const std::string& key) {
    Ask("key " + key + " down");
    Ask("key " + key + " up");
  }
  std::string Focus() { return Ask("focus").front(); }
  std::string Settings() const {
    std::ifstream ini(program_ + "/Tavelkor.ini", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  }
  void OpenVoiceSettings() {
    Ask("click 7005 7242");
    ASSERT_TRUE(Shows("window 7060 visible=1")) << client_->Stderr();
    Ask("click 7060 7159");  // the "Enabled" box, whose click changes nothing: the focus is there
    ASSERT_EQ(Focus(), "focus 7060 7159");
  }
};

TEST_F(DialogKeysEndToEnd, EscapeClosesTheVoiceSettingsUnsavedAndEnterSavesThem) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Ask("command 7055 32801");
  ASSERT_TRUE(Shows("window 7005 visible=1"));
  ASSERT_NO_FATAL_FAILURE(OpenVoiceSettings());
  Press("ESCAPE");
  EXPECT_TRUE(Shows("window 7060 visible=0"));
  EXPECT_TRUE(Shows("window 7005 visible=1")) << "only the voice settings close";
  EXPECT_EQ(Settings().find("Voice"), std::string::npos) << Settings();
  ASSERT_NO_FATAL_FAILURE(OpenVoiceSettings());
  Press("RETURN");
  EXPECT_TRUE(Shows("window 7060 visible=0"));
  EXPECT_NE(Settings().find("VoiceKeys=0"), std::string::npos) << Settings();
  Quit();
}

TEST_F(DialogKeysEndToEnd, EnterRunsTheRulesOkAndTabWalksTheDashboard) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Ask("command 7055 32852");
  ASSERT_TRUE(Shows("window 7048 visible=1"));
  Ask("settext 7048 7162 Skyhawk");
  Press("RETURN");
  EXPECT_TRUE(Shows("window 7048 visible=0")) << client_->Stderr();

  Ask("click 7055 7202");  // Dash
  ASSERT_TRUE(Shows("window 7054 visible=1"));
  Ask("click 7054 7206");
  ASSERT_EQ(Focus(), "focus 7054 7206");
  Press("TAB");
  EXPECT_EQ(Focus(), "focus 7054 7207");
  Quit();
}

TEST_F(DialogKeysEndToEnd, EnterStaysInAPlansRouteAndSubmitsFromAOneLineField) {
  AppendSettings("[SETUP]\r\nFlightPlanType=1\r\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  Ask("command 7055 32788");
  ASSERT_TRUE(Shows("window 7027 visible=1"));
  Ask("settext 7027 7046 DCT PON");
  Press("RETURN");
  EXPECT_EQ(Focus(), "focus 7027 7046");
  EXPECT_TRUE(Shows("window 7027 visible=1")) << "the route keeps ENTER";
  Ask("settext 7027 7040 LFPG");
  Press("RETURN");
  EXPECT_TRUE(Shows("window 7027 visible=0")) << "a one-line field submits the form";
  Quit();
}

}  // namespace
