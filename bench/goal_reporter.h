// A benchmark program's main for figures with goals: the usual table, then
// one line per run that `print` writes (the figure beside its goal).
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

using BenchmarkRun = benchmark::BenchmarkReporter::Run;

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  explicit GoalReporter(std::function<void(const BenchmarkRun&)> print) : print_(std::move(print)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations != 0) print_(run);
    }
  }

 private:
  std::function<void(const BenchmarkRun&)> print_;
};

inline int RunBenchmarksWithGoals(int argc, char** argv, std::function<void(const BenchmarkRun&)> print) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GoalReporter reporter(std::move(print));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
