// The display started shown on Qt's offscreen platform, with the test's own
// thread as its UI thread, and a pump that runs that thread's loop.
#pragma once

#include <array>
#include <functional>

#include "win/types.h"

namespace tk_test {

// The templates of every dialog of the program.
inline constexpr std::array<UINT, 18> kProgramDialogTemplates{134,  7002, 7003, 7004, 7005, 7027, 7031, 7033, 7034,
                                                               7048, 7049, 7051, 7052, 7054, 7055, 7057, 7060, 7061};

// Once per test program; every later call finds it started.
void StartShownDisplay();
// Serves the calling (UI) thread's messages (through the application's
// PreTranslateMessage when the test made one) and the display's events until
// `done` holds or `timeoutMs` has passed; `done`'s last answer.
bool PumpUntil(int timeoutMs, const std::function<bool()>& done);
// Serves what is there now and the display's sync after it.
void PumpPending();

}  // namespace tk_test
