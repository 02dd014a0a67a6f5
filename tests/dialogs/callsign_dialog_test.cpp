// The callsign dialog on a real settings file: showing it loads the stored
// callsign, hiding it stores a non-empty one, "Connect now" takes the typed
// callsign and asks for the connection, and its key commands.
#include "dialogs/callsign_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/app_paths.h"
#include "core/main_dialog_state.h"
#include "core/own_callsign.h"
#include "support/child_process.h"
#include "win/app.h"
#include "win/cursors.h"
#include "win/dialog_items.h"
#include "win/dialog_template.h"
#include "win/edit_ctrl.h"
#include "win/key_input.h"
#include "win/keys.h"
#include "win/mouse.h"
#include "win/msgbox.h"
#include "win/richedit.h"

namespace {

// Reads the whole file as raw bytes, so the tests can compare the CRLF line ends exactly as
// written; a file that cannot be opened yields an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class CallsignDialogTest : public ::testing::Test {
 protected:
  // Create is given kCallsignTemplate, so the templates are installed first. The settings path
  // points into this test's own temporary folder. The callsign and the countdown are zeroed
  // because the tests check exact values, e.g. the countdown going from 0 to 1 on a connect.
  void SetUp() override {
    InstallDialogTemplates();
    g_appPaths().settingsFile = folder_.Path() + "/Tavelkor.ini";
    SetOwnCallsign("");
    g_autoConnectCountdown = 0;
    dialog_ = std::make_unique<CPilotsInfoDlg>();
    ASSERT_TRUE(dialog_->Create(kCallsignTemplate));
  }
  // Clears the same shared globals again, so later suites start with no callsign and no connection
  // pending.
  void TearDown() override {
    dialog_.reset();
    SetOwnCallsign("");
    g_autoConnectCountdown = 0;
  }
  void WriteSettings(const std::string& text) {
    // Truncates and writes the text byte for byte, keeping "\r\n". The temporary stream closes at
    // the end of the statement, before the dialog reads the file.
    std::ofstream(g_appPaths().settingsFile, std::ios::binary | std::ios::trunc) << text;
  }
  std::string Ini() { return FileBytes(g_appPaths().settingsFile); }
  std::string Field() {
    // The 64-byte buffer is wider than the field's 15-character limit, so a full field comes back
    // whole.
    char buffer[64] = {};
    GetDlgItemTextA(dialog_->m_hWnd, kCallsignEditId, buffer, sizeof buffer);
    return buffer;
  }
  // Typed as the pilot types it, within the field's limit.
  void Type(const std::string& text) {
    const HWND field = dialog_->GetDlgItem(kCallsignEditId)->m_hWnd;
    // Selects all of the field first, so the replacement overwrites the old callsign instead of
    // adding to it. The field's limit then cuts a long text, e.g. 17 letters down to 15.
    SendMessageA(field, EM_SETSEL, 0, -1);
    SendMessageA(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  }

  TempFolder folder_;
  std::unique_ptr<CPilotsInfoDlg> dialog_;
};

TEST_F(CallsignDialogTest, ShowingItLoadsTheStoredCallsignAndGivesTheArrowBack) {
  WriteSettings("[FLIGHT PLAN]\r\nCallSign=TEST01\r\n");
  // Capture and the wait cursor are set before the dialog is shown, so the test can see showing it
  // release the capture and restore the arrow.
  SetCapture(dialog_->m_hWnd);
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
  dialog_->ShowWindow(SW_SHOW);
  EXPECT_EQ(Field(), "TEST01");
  EXPECT_EQ(OwnCallsign(), "TEST01");
  EXPECT_EQ(GetCapture(), HWND{0});
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(CallsignDialogTest, HidingItStoresTheCallsignOnlyWhenThereIsOne) {
  // In both cases showing the dialog loads the stored value and hiding it writes back only that
  // value, so the file bytes are unchanged. With the empty callsign nothing is written, and
  // "CallSign=" stays as it was.
  const struct {
    const char* stored;
    const char* expected;
  } cases[] = {{"[FLIGHT PLAN]\r\nCallSign=\r\n", "CallSign=\r\n"},
               {"[FLIGHT PLAN]\r\nCallSign=AB12\r\n", "CallSign=AB12\r\n"}};
  for (const auto& c : cases) {
    WriteSettings(c.stored);
    dialog_->ShowWindow(SW_SHOW);
    const std::string before = Ini();
    dialog_->ShowWindow(SW_HIDE);
    EXPECT_EQ(Ini(), before) << c.stored;
    EXPECT_NE(Ini().find(c.expected), std::string::npos);
  }
  // A callsign set meanwhile is kept, an empty one never replaces the stored one.
  WriteSettings("[FLIGHT PLAN]\r\nCallSign=OLD1\r\n");
  dialog_->ShowWindow(SW_SHOW);
  // Sets the callsign between show and hide, the way other code would; hiding then writes NEW2
  // over OLD1.
  SetOwnCallsign("NEW2");
  dialog_->ShowWindow(SW_HIDE);
  EXPECT_NE(Ini().find("CallSign=NEW2\r\n"), std::string::npos);
  dialog_->ShowWindow(SW_SHOW);
  // An empty callsign at hide time leaves the NEW2 stored by the previous hide.
  SetOwnCallsign("");
  dialog_->ShowWindow(SW_HIDE);
  EXPECT_NE(Ini().find("CallSign=NEW2\r\n"), std::string::npos);
}

TEST_F(CallsignDialogTest, ConnectNowTakesTheTypedCallsignAsksToConnectAndHides) {
  WriteSettings("[FLIGHT PLAN]\r\nCallSign=TEST01\r\n");
  dialog_->ShowWindow(SW_SHOW);
  Type("ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(Field(), "ABCDEFGHIJKLMNO") << "15 characters at most";
  // IDOK arrives as a WM_COMMAND wParam, just as the button would send it.
  dialog_->SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_EQ(OwnCallsign(), "ABCDEFGHIJKLMNO");
  // The fixture started the countdown at 0, so 1 means exactly one connect request.
  EXPECT_EQ(g_autoConnectCountdown.load(), 1);
  EXPECT_FALSE(dialog_->IsWindowVisible());
  EXPECT_NE(Ini().find("CallSign=ABCDEFGHIJKLMNO\r\n"), std::string::npos);
}

TEST_F(CallsignDialogTest, EnterConnectsEscapeCancelsAndCodeZeroSelectsTheField) {
  WriteSettings("[FLIGHT PLAN]\r\nCallSign=TEST01\r\n");
  dialog_->ShowWindow(SW_SHOW);
  auto* field = dynamic_cast<CEdit*>(dialog_->GetDlgItem(kCallsignEditId));
  // Collapses the selection first, so the select-all done by code 0 can be observed.
  field->SetSel(0, 0);
  // Code 0 with the field's id in lParam selects the whole text: 0 to 6 for the 6 characters of
  // TEST01.
  dialog_->SendMessage(WM_COMMAND, 0, kCallsignEditId);
  int start = -1;
  int end = -1;
  field->GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 6);

  // 27 is the ESC key code; it hides the dialog and leaves the countdown at 0.
  dialog_->SendMessage(WM_COMMAND, 27, 0);
  EXPECT_FALSE(dialog_->IsWindowVisible());
  EXPECT_EQ(g_autoConnectCountdown.load(), 0) << "ESC asks for nothing";

  dialog_->ShowWindow(SW_SHOW);
  Type("ENTER1");
  dialog_->SendMessage(WM_COMMAND, 13, 0);
  EXPECT_FALSE(dialog_->IsWindowVisible());
  EXPECT_EQ(OwnCallsign(), "ENTER1");
  EXPECT_EQ(g_autoConnectCountdown.load(), 1);
}

// The keys typed in the field, as the application's loop hands them over.
TEST_F(CallsignDialogTest, EnterAndEscapeTypedInTheFieldReachTheDialogAsItsKeyCodes) {
  // The key delivery below goes through the application, so an application object is created for
  // this test.
  CWinApp app;
  WriteSettings("[FLIGHT PLAN]\r\nCallSign=TEST01\r\n");
  const auto press = [](int vk) {
    win::DeliverKey(vk, true);
    win::DeliverKey(vk, false);
  };
  dialog_->ShowWindow(SW_SHOW);
  // The field holds the focus, so the keys arrive there, as they would from the pilot's keyboard.
  SetFocus(dialog_->GetDlgItem(kCallsignEditId)->m_hWnd);
  press(VK_ESCAPE);
  EXPECT_FALSE(dialog_->IsWindowVisible());
  EXPECT_EQ(g_autoConnectCountdown.load(), 0);
  dialog_->ShowWindow(SW_SHOW);
  Type("KEYS1");
  press(VK_RETURN);
  EXPECT_FALSE(dialog_->IsWindowVisible());
  EXPECT_EQ(OwnCallsign(), "KEYS1");
  EXPECT_EQ(g_autoConnectCountdown.load(), 1);
  // Drops the focus before TearDown destroys the dialog.
  SetFocus(0);
}

}  // namespace
