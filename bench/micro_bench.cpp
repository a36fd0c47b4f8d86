// Micro-benchmarks of the pieces of a run: the rewrite rules on record
// values, and a whole in-process run over the small benchmark base.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_base.h"
#include "run/program.h"
#include "tear/tear_rules.h"
#include "testing/host_without_terminal.h"

namespace {

using zelpor::Text;
using zelpor::TextBlock;

void BM_RewriteInLastRecord(benchmark::State& state) {
  // The tear line and the origin line both lie whole in this one block, so no second block takes
  // part.
  const TextBlock t(Text(std::string(150, 'x') + "\r--- QuickBBS 2.76\r * Origin: Home (1:2/3)\r"));
  for (auto _ : state) {
    // Each round rewrites a fresh copy, so none starts from an earlier round's result; the copying
    // is part of the time measured.
    TextBlock new_t = t;
    benchmark::DoNotOptimize(zelpor::RewriteInLastRecord(t, Text(zelpor::bench::kFind), Text(zelpor::bench::kReplace), new_t));
  }
}
BENCHMARK(BM_RewriteInLastRecord);

void BM_RewriteAcrossBoundary(benchmark::State& state) {
  // 248 x's and the 7 bytes of "--- Qui" make 255, and "ckBBS" opens the next block, so the tear
  // line is split between the two.
  const TextBlock b(Text(std::string(248, 'x') + "--- Qui"));
  const TextBlock t(Text("ckBBS 2.76\r * Origin: Home (1:2/3)\r"));
  for (auto _ : state) {
    TextBlock new_b = b;
    TextBlock new_t = t;
    bool shifted = false;
    // The search is timed together with the rewrite, which takes its k.
    const int k = zelpor::FindAcrossBoundary(b, t, Text(zelpor::bench::kFind));
    benchmark::DoNotOptimize(
        zelpor::RewriteAcrossBoundary(b, t, Text(zelpor::bench::kFind), Text(zelpor::bench::kReplace), k, new_b, new_t, shifted));
  }
}
BENCHMARK(BM_RewriteAcrossBoundary);

void BM_WholeRunSmallBase(benchmark::State& state) {
  const zelpor::bench::BenchBase bench = zelpor::bench::SmallBase();
  const std::string dir = (std::filesystem::temp_directory_path() / "zelpor-micro-bench").string();
  std::filesystem::remove_all(dir);
  zelpor::bench::WriteBenchBase(bench, dir);
  const std::string texts = bench.base.Texts();
  for (auto _ : state) {
    // Restoring the text, removing the log and building the host stay off the clock; without the
    // restored text, later rounds would run over a base already rewritten.
    state.PauseTiming();
    zelpor::sample::WriteFile(dir + "/bbs/MSGTXT.BBS", texts);
    std::filesystem::remove(dir + "/ZELPOR.LOG");
    zelpor::testing::HostWithoutTerminal host(dir);  // measures the run, not a panel
    state.ResumeTiming();
    benchmark::DoNotOptimize(zelpor::RunZelpor(host, {}));
  }
  state.SetItemsProcessed(state.iterations() * bench.listed);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WholeRunSmallBase)->Unit(benchmark::kMicrosecond);

}  // namespace
