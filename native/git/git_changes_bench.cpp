// git_get_changes against a bare "git status --porcelain" on a 10,000-file
// repository with a few hundred changes. Not a test: run by scripts/bench/.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <fstream>

#include "git/git_commands.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// Runs git in cwd and aborts the whole benchmark on a start failure or any non-zero exit, so a
// setup step cannot fail silently.
void git(const fs::path& cwd, const std::vector<std::string>& args) {
  nodara::platform::ProcessOptions o;
  o.cwd = cwd;
  auto r = nodara::platform::run_process("git", args, o);
  if (!std::holds_alternative<nodara::platform::ProcessOutput>(r) ||
      std::get<nodara::platform::ProcessOutput>(r).exit_code != 0) {
    std::abort();
  }
}

const fs::path& repo() {
  // Built once per process. These variables keep the system and global git config out and give
  // commits an identity; they stay set for every git run that is timed later.
  static const fs::path dir = [] {
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ::setenv("GIT_AUTHOR_NAME", "Bench", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "bench@nodara.invalid", 1);
    ::setenv("GIT_COMMITTER_NAME", "Bench", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "bench@nodara.invalid", 1);
    const fs::path d = fs::temp_directory_path() / ("nodara-git-bench-" + std::to_string(::getpid()));
    fs::remove_all(d);
    // Commits 10,000 files in 100 folders of 100. After that, every 50th file is changed (200
    // changes), and 100 untracked files and one nested clone are added.
    for (int i = 0; i < 10000; ++i) {
      const fs::path f = d / ("dir" + std::to_string(i / 100)) / ("file" + std::to_string(i) + ".txt");
      fs::create_directories(f.parent_path());
      std::ofstream(f) << "line " << i << "\n";
    }
    git(d, {"init", "-q"});
    git(d, {"add", "."});
    git(d, {"commit", "-q", "-m", "bench"});
    for (int i = 0; i < 10000; i += 50) std::ofstream(d / ("dir" + std::to_string(i / 100)) / ("file" + std::to_string(i) + ".txt")) << "changed\n";
    for (int i = 0; i < 100; ++i) std::ofstream(d / ("untracked" + std::to_string(i) + ".txt")) << i;
    git(d, {"clone", "-q", d.string(), (d / "nested").string()});  // one nested clone to filter out
    git(d, {"status", "--porcelain"});  // warm the index
    return d;
  }();
  return dir;
}

// Both runs alternate in one loop so that load from other processes hits them alike;
// the medians and their ratio are reported as counters.
void BM_GitGetChangesVsBareStatus(benchmark::State& state) {
  nodara::platform::ProcessOptions o;
  o.cwd = repo();
  const std::string path = repo().string();
  std::vector<double> bare, ours;
  auto ms_since = [](auto start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  // Each iteration times the bare git run first and then git_get_changes, which adds line
  // splitting and a directory check for each untracked entry.
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(nodara::platform::run_process("git", {"status", "--porcelain"}, o));
    bare.push_back(ms_since(t0));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(nodara::git::git_get_changes(path));
    ours.push_back(ms_since(t1));
  }
  // Sorts a copy and takes its element at size/2, which is the upper middle for an even count:
  // with 200 iterations that is index 100.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["bare_ms"] = median(bare);
  state.counters["changes_ms"] = median(ours);
  state.counters["ratio"] = median(ours) / median(bare);
}

BENCHMARK(BM_GitGetChangesVsBareStatus)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Removes the temporary repository after all benchmarks have run.
  fs::remove_all(repo());
}
