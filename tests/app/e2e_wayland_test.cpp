// The program on a Wayland desktop: a headless compositor (weston) of its own,
// when the machine has one and the toolkit's Wayland platform.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e_client_fixture.h"

namespace {

constexpr const char* kWeston = "/usr/bin/weston";
constexpr const char* kWaylandPlatform = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so";
constexpr const char* kSocket = "tk-wayland-0";

// A compositor drawing into memory, with its runtime folder (and so its
// socket) inside `folder`: compositors side by side never meet.
class Compositor {
 public:
  explicit Compositor(const std::string& folder) : runtime_(folder + "/xdg-runtime") {
    std::filesystem::create_directories(runtime_);
    chmod(runtime_.c_str(), 0700);
    server_ = std::make_unique<ChildProcess>(
        kWeston, folder, std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_},
        std::vector<std::string>{"--backend=headless-backend.so", "--socket=" + std::string(kSocket), "--idle-time=0",
                                 "--width=1280", "--height=1024"});
    ready_ = WaitUntil(20'000, [&] { return std::filesystem::exists(runtime_ + "/" + kSocket) || !server_->Running(); }) &&
             server_->Running();
  }
  ~Compositor() {
    if (server_ && server_->Running()) {
      server_->Signal(SIGTERM);
      server_->WaitForExit(10'000);
    }
  }
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;
  bool Ready() const { return ready_; }
  std::string Log() const { return server_ ? server_->Stderr() : std::string{}; }
  // What a program needs in its environment to show on this compositor alone.
  std::vector<std::string> Environment() const {
    return {"WAYLAND_DISPLAY=" + std::string(kSocket), "XDG_RUNTIME_DIR=" + runtime_, "DISPLAY=", "TK_HEADLESS=0"};
  }
  // The compositor gone, as a desktop session that ends.
  void Kill() {
    server_->Signal(SIGKILL);
    server_->WaitForExit(10'000);
  }

 private:
  std::string runtime_;
  std::unique_ptr<ChildProcess> server_;
  bool ready_ = false;
};

class WaylandEndToEnd : public ClientEndToEnd {
 protected:
  void SetUp() override {
    if (access(kWeston, X_OK) != 0 || access(kWaylandPlatform, R_OK) != 0) {
      GTEST_SKIP() << "no weston or no Wayland platform for the toolkit here (scripts/setup.sh installs them)";
    }
    ClientEndToEnd::SetUp();
    compositor_ = std::make_unique<Compositor>(tree_.Path());
    ASSERT_TRUE(compositor_->Ready()) << compositor_->Log();
  }
  void TearDown() override {
    ClientEndToEnd::TearDown();
    compositor_.reset();
  }

  // The main dialog's widgets drawn on the screen: the display repainted them.
  bool MainDialogDrawn() {
    for (const std::string& line : Ask("repaints")) {
      if (line.rfind("repaints 7055 ", 0) == 0) return true;
    }
    return false;
  }

  std::unique_ptr<Compositor> compositor_;
};

// With no X server at all, the windows show on the Wayland desktop; when the
// compositor goes, the program ends through its ordered quit.
TEST_F(WaylandEndToEnd, TheMainDialogShowsOnWaylandAndTheCompositorGoingEndsTheProgramInOrder) {
  environment_ = compositor_->Environment();
  ASSERT_NO_FATAL_FAILURE(StartInSession());
  ASSERT_NO_FATAL_FAILURE(CloseTypeChooser());
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return MainDialogDrawn(); })) << client_->Stderr();
  compositor_->Kill();
  EXPECT_EQ(client_->WaitForExit(kWaitMs), 0) << client_->Stderr();
}

}  // namespace
