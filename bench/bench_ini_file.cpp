/*
 * Times TIniFile in two ways: reading keys back from a prepared file, and writing keys to a path
 * where no file exists yet. Both build their names with SectionName and KeyName, so the reader
 * asks for the same names MakeFile wrote. The files go in the temporary directory, and each
 * benchmark removes its own after its loop.
 */
#include "common/IniFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// An INI file of the given number of lines (about 12 bytes a line): sections
// of 99 keys each, read back key by key as a settings load does.
namespace {

constexpr int KeysPerSection = 99;

std::string SectionName(int s) { return "Section " + std::to_string(s); }
std::string KeyName(int k) { return "Key" + std::to_string(k); }

std::string MakeFile(int lines)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench_ini_" + std::to_string(getpid()) + "_" + std::to_string(lines) + ".ini"))
                                 .string();
    std::ofstream out(path, std::ios::binary);
    for (int i = 0, s = 0; i < lines; ++s) {
        out << "[" << SectionName(s) << "]\r\n";
        ++i;
        for (int k = 0; k < KeysPerSection && i < lines; ++k, ++i)
            out << KeyName(k) << "=" << (s * 7 + k) << "\r\n";
    }
    return path;
}

void BM_IniLoadAndReadEveryKey(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string path = MakeFile(lines);
    // Rounds up, as a full section takes 100 lines with its header: 1000 lines give 1099 / 100 =
    // 10 sections. A partly filled last section would still be asked for all 99 keys.
    const int sections = (lines + KeysPerSection) / (KeysPerSection + 1);
    int64_t reads = 0;
    for (auto _ : state) {
        TIniFile ini(path);
        int64_t sum = 0;
        for (int s = 0; s < sections; ++s)
            for (int k = 0; k < KeysPerSection; ++k)
                sum += ini.ReadInteger(SectionName(s), KeyName(k), 0);
        benchmark::DoNotOptimize(sum);
        reads += static_cast<int64_t>(sections) * KeysPerSection;
    }
    state.SetItemsProcessed(reads);
    std::filesystem::remove(path);
}
BENCHMARK(BM_IniLoadAndReadEveryKey)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Writing a fresh file key by key, as a settings save does.
void BM_IniWriteFreshFile(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench_ini_w_" + std::to_string(getpid()) + ".ini"))
                                 .string();
    for (auto _ : state) {
        // Without this, later iterations would start from the file left at this path; the removal
        // counts in the measured time.
        std::filesystem::remove(path);
        TIniFile ini(path);
        // Keys fill one section after another: i = 250 goes to Section 2 as Key52.
        for (int i = 0; i < keys; ++i)
            ini.WriteInteger(SectionName(i / KeysPerSection), KeyName(i % KeysPerSection), i);
        benchmark::DoNotOptimize(ini.Modified());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_IniWriteFreshFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
