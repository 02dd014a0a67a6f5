// Automation while a box or a file dialog waits for the pilot on the desktop:
// the request that opened it is answered once the wait starts, and the same
// connection goes on, down to answering the box or the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_test_support.h"
#include "tests/support/child_process.h"
#include "tests/win/automation_client.h"
#include "win/automation.h"
#include "win/dialog.h"
#include "win/dialog_template.h"
#include "win/file_dialog.h"
#include "win/msgbox.h"

namespace {

using desktop_test::DesktopHooksTest;
using desktop_test::Pilot;
using desktop_test::PumpUntil;
using Lines = std::vector<std::string>;

constexpr WPARAM kAskTheBox = 41001;
constexpr WPARAM kAskTheFile = 41002;
// Long past any answer the tests give: what ends a wait nobody answers.
constexpr int kPilotGivesUpMs = 30'000;
constexpr int kBoundMs = 60'000;

// The main panel's template, whose two commands wait for the pilot.
class AskingDialog : public CDialog {
 public:
  AskingDialog() : CDialog(7055) {}
  ~AskingDialog() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && wParam == kAskTheBox) {
      boxAnswer = MessageBoxA(m_hWnd, "Leave the session?", "Network", MB_YESNOCANCEL);
      handled = true;
      return 0;
    }
    if (message == WM_COMMAND && wParam == kAskTheFile) {
      CFileDialog dialog(FALSE, "tkp", nullptr, OFN_HIDEREADONLY, "Flight plans (*.tkp)|*.tkp||", this);
      dialog.m_ofn.lpstrInitialDir = folder.c_str();
      if (dialog.DoModal() == IDOK) chosen = dialog.GetPathName();
      handled = true;
      return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }
  std::string folder;
  std::atomic<bool> handled{false};
  std::optional<int> boxAnswer;
  std::string chosen;
};

class AutomationModal : public DesktopHooksTest {
 protected:
  void SetUp() override {
    withDisplayWait_ = true;
    DesktopHooksTest::SetUp();
    if (IsSkipped()) return;
    InstallDialogTemplates();
    dialog_.folder = folder_.Path();
    ASSERT_TRUE(dialog_.Create(7055, nullptr));
    path_ = folder_.Path() + "/automation.sock";
    ASSERT_TRUE(StartAutomation(path_));
  }
  void TearDown() override {
    StopAutomation();
    dialog_.DestroyWindow();
    SetDialogTemplateLoader(nullptr);
    DesktopHooksTest::TearDown();
  }

  // The client's requests, on a thread of their own, while this (the UI)
  // thread serves its loop; a wait left unanswered is ended by the pilot
  // after a long while, so that a failing test ends.
  void Converse(const std::function<void(tk_test::Client&)>& talk) {
    std::atomic<bool> talked{false};
    std::thread client([&] {
      tk_test::Client connection(path_);
      if (connection.Connected()) talk(connection);
      talked = true;
    });
    const auto started = std::chrono::steady_clock::now();
    Pilot pilot([&] {
      if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(kPilotGivesUpMs)) return false;
      auto* waiting = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (waiting != nullptr) waiting->reject();
      return waiting != nullptr;
    });
    EXPECT_TRUE(PumpUntil(kBoundMs, [&] { return talked && dialog_.handled; }));
    client.join();
  }

  TempFolder folder_;
  std::string path_;
  AskingDialog dialog_;
};

TEST_F(AutomationModal, ARequestThatOpensABoxIsAnsweredWhileTheBoxWaitsAndTheBoxIsAnsweredThroughIt) {
  Lines command, boxes, waiting, wrongButton, answered, after;
  bool handledAtTheAnswer = true;
  Converse([&](tk_test::Client& client) {
    command = client.Ask("command 7055 " + std::to_string(kAskTheBox));
    handledAtTheAnswer = dialog_.handled;
    boxes = client.Ask("boxes");
    waiting = client.Ask("box");
    wrongButton = client.Ask("box retry");
    answered = client.Ask("box no");
    after = client.Ask("box");
  });
  EXPECT_EQ(command, Lines{"ok"});
  EXPECT_FALSE(handledAtTheAnswer) << "answered only once the box had gone";
  EXPECT_EQ(boxes, (Lines{"box Network\tLeave the session?", "ok"}));
  EXPECT_EQ(waiting, (Lines{"box Network\tLeave the session?", "ok"}));
  EXPECT_EQ(wrongButton, Lines{"error the box has no button retry"});
  EXPECT_EQ(answered, Lines{"ok"});
  EXPECT_EQ(after, Lines{"ok"});
  EXPECT_EQ(dialog_.boxAnswer, IDNO);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AutomationModal, ARequestThatOpensAFileDialogIsAnsweredWhileItWaitsAndAPathQueuedThenAnswersIt) {
  Lines command, queued, noBox;
  bool handledAtTheAnswer = true;
  Converse([&](tk_test::Client& client) {
    command = client.Ask("command 7055 " + std::to_string(kAskTheFile));
    handledAtTheAnswer = dialog_.handled;
    noBox = client.Ask("box ok");
    queued = client.Ask("filedialog plan");
  });
  EXPECT_EQ(command, Lines{"ok"});
  EXPECT_FALSE(handledAtTheAnswer) << "answered only once the dialog had gone";
  EXPECT_EQ(noBox, Lines{"error no box waits"});
  EXPECT_EQ(queued, Lines{"ok"});
  EXPECT_EQ(dialog_.chosen, folder_.Path() + "/plan.tkp");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
