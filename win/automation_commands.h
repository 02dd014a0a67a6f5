// The automation commands, apart from the socket that carries them. Internal to win/.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace win::detail {

// How a job handed to the UI thread went.
enum class UiRun {
  kDone,            // it ran to its end
  kWaitsForPilot,   // it opened a modal wait (a box, a file dialog) that waits for a hand
  kNotRunning,      // the UI thread could not run it (its loop has ended, or the server is stopping)
};

// Runs a job on the UI thread and waits for its end, or for a modal wait it
// opened: the job then goes on without anybody waiting for it, so it owns
// what it uses (captured by value, or shared).
using RunOnUiThread = std::function<UiRun(std::function<void()> job)>;

// The answer's lines, the last one "ok" or "error <reason>".
std::vector<std::string> AnswerAutomationRequest(std::string_view line, const RunOnUiThread& runOnUi);

}  // namespace win::detail
