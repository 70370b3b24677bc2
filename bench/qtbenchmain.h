#pragma once
// The main of a benchmark that draws with Qt: a private environment, the offscreen platform unless
// TENVORA_BENCH_USE_DISPLAY is set (to measure on a real display), then every benchmark.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>

#include "testsupport/testenv.h"

namespace benchtools {

inline int RunQtBenchmarks(int argc, char** argv) {
  testsupport::SetUpPrivateEnvironment();
  if (!std::getenv("TENVORA_BENCH_USE_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchtools
