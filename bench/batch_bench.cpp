// The folder scan over a large tree, and what the conversion driver adds per image on top of
// the conversion itself, with the peak memory of a long run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "batch/conversion_driver.h"
#include "batch/folder_scan.h"
#include "engine/image_to_pdf.h"
#include "image/image_writers.h"
#include "store/deployment.h"

namespace pagefold {
namespace {

// Builds the bench folder once per process, on the first call, because the function-local static
// runs its initializer a single time. Setting XDG_DATA_HOME (overwrite flag 1) inside that
// initializer means the variable already points into the bench folder before `ToolDeployment` is
// constructed further down. In both benchmarks this file's first call to Folder() comes before any
// tool is deployed.
std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / "pagefold-batch-bench";
    std::filesystem::create_directories(path);
    setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
    return path;
  }();
  return folder;
}

// A ProgressWindow that discards every call, so the scan and the driver can run without any
// window.
class SilentProgress : public ProgressWindow {
 public:
  void ShowWaitWindow(const std::string&, const std::string&) override {}
  void SetProgressCaption(const std::string&) override {}
  void SetProgressDetail(const std::string&) override {}
  void CloseProgress() override {}
};

// A RunView whose log, status and progress calls all do nothing; its only real work is handing the
// driver its options through ReadOptions.
class SilentView : public RunView {
 public:
  // The same options as the direct conversions below, so that only the driver differs.
  ConversionOptions ReadOptions() override {
    ConversionOptions options;
    // The pattern matches exactly the img<i>.bmp files that SmallImages writes.
    options.FilePatterns = "*.bmp";
    options.BwAsJbig2 = false;
    return options;
  }
  void ClearLogs() override {}
  void AppendPassLog(const std::string&) override {}
  void AppendFailLog(const std::string&) override {}
  void ShowLogPage(LogPage) override {}
  void SetStatus(const std::string&) override {}
  void ResetStatus() override {}
  void SetProgressMaximum(int) override {}
  void SetProgressPosition(int) override {}
  void ShowNotice(const std::string&) override {}
};

// 10 files in each of 1000 folders, 100 folders in each of 10 top folders.
std::string LargeTree() {
  // The tree is built once and then kept in the temporary folder across runs.
  const std::filesystem::path root = Folder() / "tree";
  // The "done" marker is written only after all 10,000 files exist, so an interrupted build is
  // redone on the next run.
  if (!std::filesystem::exists(root / "done")) {
    for (int top = 0; top < 10; ++top) {
      for (int sub = 0; sub < 100; ++sub) {
        const auto folder = root / ("t" + std::to_string(top)) / ("s" + std::to_string(sub));
        std::filesystem::create_directories(folder);
        for (int file = 0; file < 10; ++file) {
          // Each temporary stream is opened and closed at once, leaving an empty file. Odd numbers
          // get ".jpg" and even numbers ".tif", so each folder holds 5 of each.
          std::ofstream(folder / ("scan" + std::to_string(file) + (file % 2 ? ".jpg" : ".tif")));
        }
      }
    }
    std::ofstream(root / "done");
  }
  // Returned with a trailing slash, the form this file uses for every folder argument.
  return root.string() + "/";
}

void BM_ScanTenThousandFiles(benchmark::State& state) {
  const std::string root = LargeTree();
  SilentProgress progress;
  std::vector<std::string> list;
  for (auto _ : state) {
    // The same list object is passed on every pass.
    ScanFolder(root, list, "*.jpg,*.tif", progress);
  }
  // Read after the loop, so it shows the list as the last scan left it.
  state.counters["files"] = static_cast<double>(list.size());
}
BENCHMARK(BM_ScanTenThousandFiles)->Unit(benchmark::kMillisecond);

// One folder per count, so the 100-image and 1000-image runs do not share files. The folder is
// only filled when it does not exist yet.
std::string SmallImages(int count) {
  const std::filesystem::path folder = Folder() / ("images" + std::to_string(count));
  if (!std::filesystem::exists(folder)) {
    std::filesystem::create_directories(folder);
    BilevelBitmap page(64, 48);
    for (int i = 0; i < 48; ++i) {
      // Marks the diagonal (0,0) to (47,47) on a 64 x 48 page, so each file holds a little ink.
      page.SetBlack(i, i, true);
    }
    for (int i = 0; i < count; ++i) {
      WriteBilevelBmp((folder / ("img" + std::to_string(i) + ".bmp")).string(), page, {150, 150});
    }
  }
  return folder.string() + "/";
}

// ru_maxrss is the process's peak since it started, in kilobytes on Linux. It can only grow, so
// the 1000-image figure includes whatever the 100-image run and the scan benchmark reached before
// it.
long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs over `count` small G4 images through the driver, and the same conversions called
// directly; the difference per image is the driver's own cost.
void BM_DriverOverheadPerImage(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string input = SmallImages(count);
  const std::string output = (Folder() / "out").string() + "/";
  ToolDeployment tools;
  // Deployed once, before timing starts, so neither measured span pays for it.
  tools.DeployJbig2Encoder();
  SilentView view;
  SilentProgress progress;
  ConversionOptions options;
  options.BwAsJbig2 = false;
  double driverSeconds = 0;
  double directSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // A new driver is built for each pass, so its construction counts towards the driver's time.
    ConversionDriver(view, progress, tools, Folder().string() + "/")
        .RunConversion(false, input, output);
    driverSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    // The direct path rebuilds the same img<i>.bmp to img<i>.pdf names, with a fresh FileLog for
    // each image.
    for (int i = 0; i < count; ++i) {
      FileLog log;
      ConvertImageToPdf(tools, tools.Jbig2EncoderPath(), "",
                        input + "img" + std::to_string(i) + ".bmp",
                        output + "img" + std::to_string(i) + ".pdf", options, &log);
    }
    directSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // With Iterations(1) this is 1. Example: count 100, driver 2.0 s, direct 1.5 s gives driver 20
  // ms, direct 15 ms and overhead (2.0 - 1.5) / 1 / 100 * 1000 = 5 ms per image.
  const double runs = static_cast<double>(state.iterations());
  state.counters["driver_ms_per_image"] = driverSeconds / runs / count * 1000;
  state.counters["direct_ms_per_image"] = directSeconds / runs / count * 1000;
  state.counters["overhead_ms_per_image"] = (driverSeconds - directSeconds) / runs / count * 1000;
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024;
}
// A single pass per count, since each pass converts every image twice.
BENCHMARK(BM_DriverOverheadPerImage)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pagefold

// Each bench file defines its own main, so each one builds into a separate program.
BENCHMARK_MAIN();
