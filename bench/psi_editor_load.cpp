// The PSI inserter program editor's load of a large TS file, as the Data Rate
// page does it: the file (made here) read in slices into a program, the
// grid's model shown on it and the view painted once, offscreen; then a
// compile of the grid with one typed cell. Each size runs in a process of its
// own, so that the peak memory is its own.
//
//   psi_editor_load [MB ...]     (default: 2 32)
//
// Per size: the whole time from the first slice to the painted grid, the
// longest slice, the last block (the program swapped in, the model shown, the
// first paint), the memory added (peak resident size during the load less the
// resident size before it) and the compile's time.
#include "construction/PsiInserter.h"
#include "device/forms/PsiProgramModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A field of /proc/self/status in kB.
long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// The peak resident size starts again from the present one.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A TS file of whole packets, about megabytes long: PAT-like packets with a
// running continuity counter and a counting payload.
std::string MakeTsFile(int megabytes)
{
    char name[] = "/tmp/psi_editor_load_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        std::exit(2);
    ::close(fd);
    std::ofstream out(name, std::ios::binary);
    const long packets = static_cast<long>(megabytes) * 1024 * 1024 / 188;
    std::vector<char> chunk;
    for (long i = 0; i < packets; ++i) {
        char p[188];
        p[0] = 0x47;
        p[1] = static_cast<char>(0x40 | ((i >> 8) & 0x1F));
        p[2] = static_cast<char>(i & 0xFF);
        p[3] = static_cast<char>(0x10 | (i & 0x0F));
        for (int k = 4; k < 188; ++k)
            p[k] = static_cast<char>(i + k);
        chunk.insert(chunk.end(), p, p + 188);
        if (chunk.size() >= (1u << 20) || i + 1 == packets) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    return name;
}

int Measure(int megabytes, int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string file = MakeTsFile(megabytes);
    const long fileKb = static_cast<long>(megabytes) * 1024;

    // The grid as the editor makes it.
    TMemoryStream program;
    TPsiProgramModel model(program);
    QTableView view;
    view.setModel(&model);
    view.setItemDelegate(new TPsiCellDelegate(&view));
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(18);
    view.horizontalHeader()->setDefaultSectionSize(24);
    view.setColumnWidth(0, 35);
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    view.viewport()->repaint();

    const long rssBefore = StatusKb("VmRSS");
    ResetPeak();
    const auto t0 = Clock::now();
    TPsiProgramFileLoader loader;
    double longestSlice = 0;
    if (loader.Start(file, 1))
        for (bool done = false; !done;) {
            const auto s = Clock::now();
            done = loader.Step(1 << 20);
            longestSlice = std::max(longestSlice, Ms(Clock::now() - s));
        }
    const auto t1 = Clock::now();
    loader.Take(program);
    const auto ta = Clock::now();
    model.Show();
    const auto tb = Clock::now();
    view.viewport()->repaint();
    const auto t2 = Clock::now();
    if (std::getenv("PSI_BENCH_DETAIL"))
    {
        const auto x = Clock::now();
        for (int i = std::atoi(std::getenv("PSI_BENCH_DETAIL")); i > 0; --i)
            view.viewport()->repaint();
        std::fprintf(stderr, "take %.1f show %.1f paint %.1f again %.1f\n", Ms(ta - t1), Ms(tb - ta), Ms(t2 - tb), Ms(Clock::now() - x));
    }
    const long peak = StatusKb("VmHWM");
    if (loader.Result() != 2 || model.rowCount() < 2) {
        std::fprintf(stderr, "load failed: %d\n", loader.Result());
        return 1;
    }

    // A byte typed into the last slot, the grid compiled and shown again.
    model.setData(model.index(model.ShownSlots(), 10), QString("AB"));
    TPsiEditorOptions options;
    options.AutoWaitTime = options.AutoContinuity = true;
    const auto t3 = Clock::now();
    CompilePsiEditor(program, model.ShownSlots(), model.rowCount(), model.Edits(), options);
    model.Show();
    view.scrollToBottom();
    view.viewport()->repaint();
    const auto t4 = Clock::now();
    const long peakCompile = StatusKb("VmHWM");
    std::remove(file.c_str());

    std::printf("%6d MB  %9.1f ms  %9.1f ms  %9.1f ms  %8.1f MB (%.2fx)  %9.1f ms  %8.1f MB (%.2fx)  %d rows\n",
                megabytes, Ms(t2 - t0), longestSlice, Ms(t2 - t1), (peak - rssBefore) / 1024.0,
                static_cast<double>(peak - rssBefore) / fileKb, Ms(t4 - t3), (peakCompile - rssBefore) / 1024.0,
                static_cast<double>(peakCompile - rssBefore) / fileKb, model.rowCount());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {2, 32};
    std::printf("  file     load+paint    longest slice   last block   added memory (x file)   compile+paint   "
                "added after compile\n");
    std::fflush(stdout);
    int failed = 0;
    for (int mb : sizes) {
        const pid_t child = ::fork();
        if (child == 0) {
            char* args[] = {argv[0], nullptr};
            std::exit(Measure(mb, 1, args));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    return failed;
}
