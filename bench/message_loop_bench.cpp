// One pass of the UI thread's loop with nothing to do, as at each of its
// wake-ups: the client keeps some 300 controls of hidden dialogs invalid from
// their creation until they show, and a pass must not grow with them. Printed
// beside its goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/goal_reporter.h"
#include "win/messages.h"
#include "win/paint.h"
#include "win/window.h"
#include "win/window_pos.h"

namespace {

constexpr int kDialogs = 15;
constexpr int kControlsEach = 20;
constexpr double kGoalIdlePassUs = 1.0;

// A window that paints nothing and validates what it is asked to paint.
class Blank : public CWnd {
 public:
  ~Blank() override { DestroyWindow(); }
  void Make(CWnd* parent, bool visible, int id) {
    CreateHandle(WindowCreateParams{parent, id, 0, visible ? WS_VISIBLE : 0u});
    win::detail::SetInitialWindowRect(m_hWnd, RECT{0, 0, 40, 20});
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      BeginPaint(m_hWnd, &paint);
      EndPaint(m_hWnd, &paint);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Hidden dialogs whose visible controls were invalidated at their creation.
struct HiddenDialogs {
  std::vector<std::unique_ptr<Blank>> windows;
  HiddenDialogs() {
    for (int d = 0; d < kDialogs; ++d) {
      auto& dialog = windows.emplace_back(std::make_unique<Blank>());
      dialog->Make(nullptr, false, 0);
      Blank* parent = dialog.get();
      for (int c = 0; c < kControlsEach; ++c) windows.emplace_back(std::make_unique<Blank>())->Make(parent, true, 1000 + c);
    }
  }
  ~HiddenDialogs() {
    // Controls before their dialogs.
    while (!windows.empty()) windows.pop_back();
  }
};

// Runs what is due now, as the loop does before it waits.
void Drain() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

void BM_IdlePassWithHiddenDialogs(benchmark::State& state) {
  HiddenDialogs hidden;
  Drain();
  MSG msg;
  for (auto _ : state) benchmark::DoNotOptimize(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
  state.counters["hidden_invalid_windows"] = kDialogs * kControlsEach;
  state.counters["goal_us"] = kGoalIdlePassUs;
}
BENCHMARK(BM_IdlePassWithHiddenDialogs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithGoals(argc, argv, [](const BenchmarkRun& run) {
    const double us = run.GetAdjustedCPUTime();
    std::printf("idle pass of the loop with %d hidden invalid windows: %.3f us, goal < %.1f us: %s\n",
                kDialogs * kControlsEach, us, kGoalIdlePassUs, us < kGoalIdlePassUs ? "met" : "NOT MET");
  });
}
