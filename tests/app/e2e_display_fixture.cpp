/*
 * Runs a private Xvfb display for end-to-end tests and drives it like a user. The constructor
 * learns the display number from the server through a pipe. Each input, query and screenshot
 * helper then starts a short-lived xdotool or import child with that display and waits for it.
 * DisplayEndToEnd wraps the client fixture. SetUp skips without the tools and builds the screen
 * after the base setup, and StartShown launches the client on that screen with headless off.
 */
#include "e2e_display_fixture.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

// Blank lines are dropped wherever they fall, so "a\n\nb\n" gives {"a", "b"} and a trailing
// newline adds nothing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

VirtualScreen::VirtualScreen(const std::string& folder) {
  int pipeEnds[2];
  // With no pipe, server_ stays null and ready_ false, which the destructor checks before touching
  // the server.
  if (pipe(pipeEnds) != 0) return;
  server_ = std::make_unique<ChildProcess>(
      kXvfb, folder, std::vector<std::string>{},
      std::vector<std::string>{"-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"});
  // Closing the parent's write end lets the read side see end of file if the server exits without
  // writing, ending the loop early.
  close(pipeEnds[1]);
  std::string told;
  pollfd wait{pipeEnds[0], POLLIN, 0};
  char byte = 0;
  // One byte is read at a time until a newline, each wait up to 20 s; for "5\n", told becomes
  // "5\n" and the display is ":5".
  while (told.find('\n') == std::string::npos && poll(&wait, 1, 20'000) == 1 && read(pipeEnds[0], &byte, 1) == 1) {
    told += byte;
  }
  close(pipeEnds[0]);
  // Without a whole line, number_ stays 0 and ready_ false.
  if (told.empty() || told.find('\n') == std::string::npos) return;
  number_ = std::stoi(told);
  // The server must also still be running after it announced its number.
  ready_ = server_->Running();
}

VirtualScreen::~VirtualScreen() {
  // The window manager is a client of this server, so it is ended first.
  windowManager_.reset();
  if (!server_) return;
  if (server_->Running()) {
    server_->Signal(SIGTERM);
    server_->WaitForExit(10'000);
  }
  // A server that never came up may have lost its number to another one.
  if (server_->Running() || !ready_) return;
  std::error_code ignored;
  // A clean exit has usually removed these already, so errors are ignored; for display 5 the paths
  // are /tmp/.X5-lock and /tmp/.X11-unix/X5.
  std::filesystem::remove("/tmp/.X" + std::to_string(number_) + "-lock", ignored);
  std::filesystem::remove("/tmp/.X11-unix/X" + std::to_string(number_), ignored);
}

void VirtualScreen::Kill() {
  server_->Signal(SIGKILL);
  server_->WaitForExit(10'000);
}

std::string VirtualScreen::Xdotool(const std::string& folder, const std::vector<std::string>& args,
                                   int timeoutMs) const {
  // The exit code is not checked, so a timed-out run returns whatever output it produced.
  ChildProcess run(kXdotool, folder, {"DISPLAY=" + Name()}, args);
  run.WaitForExit(timeoutMs);
  return run.Stdout();
}

bool VirtualScreen::StartWindowManager(const std::string& folder) {
  if (access(kOpenbox, X_OK) != 0) return false;
  windowManager_ = std::make_unique<ChildProcess>(kOpenbox, folder, std::vector<std::string>{"DISPLAY=" + Name()},
                                                  std::vector<std::string>{"--sm-disable"});
  // It manages the screen once it names its desktops.
  return WaitUntil(20'000, [&] {
    ChildProcess ask(kXdotool, folder, {"DISPLAY=" + Name()}, {"get_num_desktops"});
    // Each probe may take up to 10 s inside the overall 20 s wait.
    return ask.WaitForExit(10'000) == 0 && !Lines(ask.Stdout()).empty();
  });
}

void VirtualScreen::ClickIn(const std::string& folder, const std::string& id, int x, int y, int button) const {
  Xdotool(folder, {"mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(y), "click",
                   std::to_string(button)});
}

void VirtualScreen::ClickAt(const std::string& folder, int x, int y) const {
  Xdotool(folder, {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

void VirtualScreen::WheelIn(const std::string& folder, const std::string& id, int x, int y, int notches,
                            const std::string& held) const {
  // Buttons 4 and 5 are the wheel forward and back, one notch a click.
  std::vector<std::string> args{"mousemove", "--window", id, std::to_string(x), std::to_string(y)};
  if (!held.empty()) args.insert(args.end(), {"keydown", held});
  // The sign picks the button and its size the repeat count: -3 gives "--repeat 3" on button 5, 2
  // gives "--repeat 2" on button 4.
  args.insert(args.end(), {"click", "--repeat", std::to_string(notches < 0 ? -notches : notches), notches < 0 ? "5" : "4"});
  // The held key is pressed and released inside the same xdotool run as the clicks.
  if (!held.empty()) args.insert(args.end(), {"keyup", held});
  Xdotool(folder, args);
}

void VirtualScreen::Type(const std::string& folder, const std::string& text, const std::string& thenKey) const {
  // `type` takes every word after it as text: the key is a run of its own.
  Xdotool(folder, {"type", "--delay", "20", text}, 20'000);
  Xdotool(folder, {"key", "--clearmodifiers", thenKey});
}

void VirtualScreen::Keys(const std::string& folder, const std::vector<std::string>& keys) const {
  // A 50 ms pause separates successive keys.
  std::vector<std::string> args{"key", "--clearmodifiers", "--delay", "50"};
  args.insert(args.end(), keys.begin(), keys.end());
  Xdotool(folder, args, 20'000);
}

std::optional<ScreenRect> VirtualScreen::Geometry(const std::string& folder, const std::string& id) const {
  ScreenRect rect;
  int fields = 0;
  for (const std::string& line : Lines(Xdotool(folder, {"getwindowgeometry", "--shell", id}))) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    // Only X, Y, WIDTH and HEIGHT are taken; any other line of the shell output is skipped.
    int* field = name == "X" ? &rect.x : name == "Y" ? &rect.y : name == "WIDTH" ? &rect.width
                 : name == "HEIGHT" ? &rect.height : nullptr;
    if (field == nullptr) continue;
    *field = std::stoi(line.substr(equals + 1));
    ++fields;
  }
  // Four assignments must have been made; otherwise there is no rectangle.
  if (fields != 4) return std::nullopt;
  return rect;
}

bool VirtualScreen::Screenshot(const std::string& folder, const std::string& file) const {
  ChildProcess shot(kImport, folder, {}, {"-display", Name(), "-window", "root", file});
  // The size is checked only after a zero exit, through short-circuit evaluation.
  return shot.WaitForExit(30'000) == 0 && std::filesystem::file_size(file) > 0;
}

void VirtualScreen::Move(const std::string& folder, const std::string& id, int x, int y) const {
  Xdotool(folder, {"windowmove", "--sync", id, std::to_string(x), std::to_string(y)});
}

void VirtualScreen::Activate(const std::string& folder, const std::string& id) const {
  Xdotool(folder, {"windowactivate", "--sync", id});
}

void VirtualScreen::PressKeyIn(const std::string& folder, const std::string& id, const std::string& key) const {
  Xdotool(folder, {"windowfocus", "--sync", id, "key", "--clearmodifiers", key});
}

std::string VirtualScreen::WindowsTitled(const std::string& folder, const std::string& title) const {
  // Anchoring makes the match exact, so "Tavelkor" does not match "Tavelkor v1".
  return WindowsNamed(folder, "^" + title + "$");
}

std::string VirtualScreen::WindowsNamed(const std::string& folder, const std::string& pattern) const {
  return Xdotool(folder, {"search", "--onlyvisible", "--name", pattern});
}

void DisplayEndToEnd::SetUp() {
  // The skip returns before the base setup runs.
  if (access(kXvfb, X_OK) != 0 || access(kXdotool, X_OK) != 0) GTEST_SKIP() << "no Xvfb or xdotool here";
  ClientEndToEnd::SetUp();
  screen_ = std::make_unique<VirtualScreen>(tree_.Path());
  ASSERT_TRUE(screen_->Ready());
}

void DisplayEndToEnd::TearDown() {
  // The client is ended while its display still exists; the screen goes afterwards.
  ClientEndToEnd::TearDown();
  screen_.reset();
}

void DisplayEndToEnd::StartShown(std::string& window) {
  // The environment must be set before StartInSession starts the client.
  environment_ = {"DISPLAY=" + screen_->Name(), "TK_HEADLESS=0"};
  ASSERT_NO_FATAL_FAILURE(StartInSession());
  ASSERT_NO_FATAL_FAILURE(CloseTypeChooser());
  window = WaitForWindow("^Tavelkor$");
  ASSERT_FALSE(window.empty()) << client_->Stderr();
}

std::string DisplayEndToEnd::WaitForWindow(const std::string& pattern) {
  std::string shown;
  WaitUntil(kWaitMs, [&] {
    shown = screen_->WindowsNamed(tree_.Path(), pattern);
    return !shown.empty();
  });
  // Only the first id is kept; with no match, shown is empty and so is the result.
  return shown.substr(0, shown.find('\n'));
}
