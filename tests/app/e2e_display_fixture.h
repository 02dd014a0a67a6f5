// The program on a virtual X screen (Xvfb) of the test's own, when the
// machine has one, with the user's hand on it through xdotool; a window
// manager (openbox) on it when a test asks for one. `folder` is where the
// helper programs run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_client_fixture.h"

inline constexpr const char* kXvfb = "/usr/bin/Xvfb";
inline constexpr const char* kXdotool = "/usr/bin/xdotool";
inline constexpr const char* kImport = "/usr/bin/import";
inline constexpr const char* kOpenbox = "/usr/bin/openbox";

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The non-empty lines of a program's output.
std::vector<std::string> Lines(const std::string& text);

// A virtual X server of its own, on the first display number nobody holds.
class VirtualScreen {
 public:
  // The server picks a free display number itself and tells it through a
  // pipe, so that tests side by side never take the same one.
  explicit VirtualScreen(const std::string& folder);
  // Ended as a server asked to end, which takes its socket and lock with it;
  // those of one that was killed are taken away here.
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  bool Ready() const { return ready_; }
  std::string Name() const { return ":" + std::to_string(number_); }
  // The server gone, as a desktop session that ends.
  void Kill();
  // Starts openbox on the screen; true once it manages the windows.
  bool StartWindowManager(const std::string& folder);
  // A click at a point of the window `id` (its own coordinates), as the user's
  // hand: button 1 is the left one, 3 the right one.
  void ClickIn(const std::string& folder, const std::string& id, int x, int y, int button = 1) const;
  // A left click at a point of the screen.
  void ClickAt(const std::string& folder, int x, int y) const;
  // The wheel turned `notches` at a point of the window `id` (forward above
  // 0), with `held` ("ctrl", "shift") down meanwhile when not empty.
  void WheelIn(const std::string& folder, const std::string& id, int x, int y, int notches,
               const std::string& held = {}) const;
  // Typed on the keyboard into whatever has the focus, then a key pressed.
  void Type(const std::string& folder, const std::string& text, const std::string& thenKey) const;
  // Keys pressed in turn into whatever has the focus (xdotool's names:
  // "Escape", "Tab", "KP_Add", "alt+s" ...).
  void Keys(const std::string& folder, const std::vector<std::string>& keys) const;
  // Where the window `id` is on the screen and how big.
  std::optional<ScreenRect> Geometry(const std::string& folder, const std::string& id) const;
  // The whole screen as a PNG file.
  bool Screenshot(const std::string& folder, const std::string& file) const;
  // The window moved by the desktop, as the user drags it.
  void Move(const std::string& folder, const std::string& id, int x, int y) const;
  // The window `id` made the active one by the window manager, as a click on
  // its caption makes it.
  void Activate(const std::string& folder, const std::string& id) const;
  // A key pressed in the window `id`, given the keyboard focus first.
  void PressKeyIn(const std::string& folder, const std::string& id, const std::string& key) const;
  // The ids of the visible windows titled `title`, one a line.
  std::string WindowsTitled(const std::string& folder, const std::string& title) const;
  // The same for a title that matches the expression `pattern` (case ignored).
  std::string WindowsNamed(const std::string& folder, const std::string& pattern) const;

 private:
  // xdotool with these arguments, waited for; its standard output.
  std::string Xdotool(const std::string& folder, const std::vector<std::string>& args, int timeoutMs = 10'000) const;

  int number_ = 0;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> windowManager_;
  bool ready_ = false;
};

class DisplayEndToEnd : public ClientEndToEnd {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The client started on the screen, in its session with the chooser closed;
  // `window` is the main dialog's window id there.
  void StartShown(std::string& window);
  // The first visible window whose title matches `pattern` once there is one
  // ("" when none came in time).
  std::string WaitForWindow(const std::string& pattern);

  std::unique_ptr<VirtualScreen> screen_;
};
