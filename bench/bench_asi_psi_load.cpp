// The ASI page's "Load from -> PSI Info": a PSIinfo.dat file read and
// converted into the PSI program the device plays, as the page does it on the
// main thread. Two files: a typical one (a PAT, ten PMTs, an SDT and a NIT)
// and a short file whose missing records, filled with 0xFF by the load, all
// count as inserted (the converter's worst case: every ratio's pass is longer
// than the image).
#include "construction/AsiPrograms.h"
#include "device/asi/AsiProgramFiles.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace I = TPsiInfoImage;

std::string TypicalFile()
{
    TMemoryStream info;
    InitPsiInfoImage(info);
    auto put = [&](int r, uint32_t pid, bool start, uint8_t wait, bool gate) {
        uint8_t* rec = info.Memory() + I::Record(r);
        rec[0] = 0x47;
        rec[1] = uint8_t((start ? 0x40 : 0) | (pid >> 8));
        rec[2] = uint8_t(pid);
        rec[3] = 0x10;
        for (int b = 4; b < 188; ++b)
            rec[b] = uint8_t(r + b);
        rec[I::Inserted] = 1;
        rec[I::Wait] = wait;
        rec[I::Gate] = gate ? 1 : 0;
    };
    put(I::FirstPat, 0, true, 50, true);
    for (int k = 1; k <= 10; ++k)
        put(I::PmtRecord(k, 1), 0x100 + uint32_t(k), true, 0, true);
    info.Memory()[I::Record(I::PmtGateRecord) + I::Gate] = 1;
    put(I::FirstSdt, 0x11, true, 0, true);
    put(I::FirstNit, 0x10, true, 0, true);
    info.Memory()[I::PatRepetition] = 50;
    StampPsiInfoHead(info, 45000.5);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_psiinfo_" + std::to_string(getpid()) + ".dat")).string();
    info.SaveToFile(path);
    return path;
}

void Load(benchmark::State& state, const std::string& path)
{
    TMemoryStream pgm, info;
    for (auto _ : state) {
        const TAsiPsiLoad load = LoadAsiPsiPgm(path, pgm, info);
        if (!load.Converted) {
            state.SkipWithError(("not converted: " + path).c_str());
            break;
        }
        benchmark::DoNotOptimize(pgm.Memory());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * TPsiPgmImage::Written);
}

void BM_LoadTypicalPsiInfo(benchmark::State& state)
{
    const std::string path = TypicalFile();
    Load(state, path);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadTypicalPsiInfo)->Unit(benchmark::kMillisecond);

void BM_LoadShortPsiInfoEveryRecordInserted(benchmark::State& state)
{
    Load(state, std::string(VARENHOLT_SOURCE_DIR) + "/tests/fixtures/files/asi-psiinfo-slow.dat");
}
BENCHMARK(BM_LoadShortPsiInfoEveryRecordInserted)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
