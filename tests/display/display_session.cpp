/*
 * Starts the display once on Qt's offscreen platform and pumps the calling thread for the tests.
 * Each PumpUntil round drains the thread's queue, giving each message first to the application's
 * PreTranslateMessage when there is an application, lets the display handle its events, then
 * checks `done`; PumpPending runs three rounds that never stop early.
 */
#include "tests/display/display_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "win/app.h"
#include "win/display/display.h"
#include "win/display_hooks.h"
#include "win/message_queue.h"
#include "win/window.h"

namespace tk_test {

void StartShownDisplay() {
  static const bool started = [] {
    // Never a real desktop: shown on the offscreen platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return win::display::Start(true);
  }();
  ASSERT_TRUE(started);
}

bool PumpUntil(int timeoutMs, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      // As the application's loop runs them, when the test has an application.
      CWinApp* app = AfxGetApp();
      if (app == nullptr || !app->PreTranslateMessage(&msg)) DispatchMessageA(&msg);
    }
    if (const win::display::Hooks* hooks = win::display::CurrentHooks(); hooks && hooks->waitForEvents) {
      hooks->waitForEvents(0);
    }
    if (done()) return true;
    // Past the deadline the answer is one last check, so a zero timeout still drains once and
    // reports `done`.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    if (const win::display::Hooks* hooks = win::display::CurrentHooks(); hooks && hooks->waitForEvents) {
      hooks->waitForEvents(5);
    }
  }
}

void PumpPending() {
  for (int round = 0; round < 3; ++round) PumpUntil(0, [] { return false; });
}

}  // namespace tk_test
