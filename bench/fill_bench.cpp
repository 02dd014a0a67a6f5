// A window's background filled as its paint begins: a solid brush over the
// type chooser's client area (640 x 420), on a colour bitmap as on a window's
// picture. A window that repaints each second pays it each second. Printed
// beside its goal.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/goal_reporter.h"
#include "win/gdi.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 420;
constexpr double kGoalUs = 200.0;

void BM_FillWindowBackground(benchmark::State& state) {
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP bitmap = CreateCompatibleBitmap(0, kWidth, kHeight);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  const HBRUSH brush = CreateSolidBrush(RGB(236, 233, 216));
  const RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) benchmark::DoNotOptimize(FillRect(dc, &all, brush));
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  state.counters["pixels"] = kWidth * kHeight;
  state.counters["goal_us"] = kGoalUs;
}
BENCHMARK(BM_FillWindowBackground)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithGoals(argc, argv, [](const BenchmarkRun& run) {
    const double us = run.GetAdjustedCPUTime();
    std::printf("background fill of %d x %d pixels: %.1f us, goal < %.0f us: %s\n", kWidth, kHeight, us, kGoalUs,
                us < kGoalUs ? "met" : "NOT MET");
  });
}
