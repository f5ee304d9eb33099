// Throughput of calculate_file_md5 against `md5sum` on one file of 128 MiB (warm page cache for both).
// Both run in wall-clock time, since md5sum's work is done in a child process. Prints both figures in MB/s.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/md5.hpp"

namespace {

namespace fs = std::filesystem;

// 128 × 2^20 = 134,217,728 bytes, a whole number of the 1 MiB blocks written below, so the file
// ends at exactly this size.
constexpr std::uint64_t kFileBytes = 128ull << 20;

// The file is made on the first call and its path kept in a static, so both benchmarks and the
// removal in `main` get the same one.
const fs::path& bench_file() {
    static const fs::path path = [] {
        std::random_device rd;
        auto p = fs::temp_directory_path() / fmt::format("qm-md5-bench-{:08x}.bin", rd());
        // The fixed seed gives the same contents on every run; only the file's name is random.
        std::mt19937_64 gen(42);
        std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
        std::ofstream out(p, std::ios::binary);
        for (std::uint64_t written = 0; written < kFileBytes; written += block.size() * 8) {
            for (auto& v : block) v = gen();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
        // `out` is destroyed as the lambda returns, which flushes and closes the file before a
        // caller can read it.
        return p;
    }();
    return path;
}

void BM_calculate_file_md5(benchmark::State& state) {
    // Fetched ahead of the loop, so that generating the file is not timed.
    const auto& file = bench_file();
    for (auto _ : state) {
        auto md5 = qm::calculate_file_md5(file);
        if (!md5) state.SkipWithError("calculate_file_md5 failed");
        benchmark::DoNotOptimize(md5);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_calculate_file_md5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_md5sum(benchmark::State& state) {
    // The time includes starting the shell and md5sum, beside the hashing itself.
    std::string command = fmt::format("md5sum '{}' > /dev/null", bench_file().string());
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prints "<name>: <MB/s> MB/s" for each run, beside the library's own table.
class MegabyteReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // A failed run has no meaningful time, and one without iterations would give a false
            // rate.
            if (run.error_occurred || run.iterations == 0) continue;
            // Seconds summed over all iterations, hence the bytes are multiplied by the iterations
            // too: 10 in 2 s give 1342.2 / 2 = 671.1 MB/s.
            double seconds = run.real_accumulated_time;
            double mb = static_cast<double>(run.iterations) * static_cast<double>(kFileBytes) / 1e6;
            figures_.push_back(fmt::format("{}: {:.1f} MB/s", run.benchmark_name(), mb / seconds));
        }
    }
    // Runs after the last report, so the figures stand together below the finished table.
    void Finalize() override {
        ConsoleReporter::Finalize();
        fmt::print("\nSame file, {} MiB:\n", kFileBytes >> 20);
        for (const auto& f : figures_) fmt::print("  {}\n", f);
    }

private:
    std::vector<std::string> figures_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MegabyteReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    // With the error code, a failed removal does not throw.
    fs::remove(bench_file(), ec);
    return 0;
}
