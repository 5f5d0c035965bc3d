// The PSI inserter program editor's load of a large TS file, as the Data Rate
// page does it: the file (made here) read in slices into a program, the
// grid's model shown on it and the view painted once, offscreen; then a
// compile of the grid with one typed cell. Each size runs in a process of its
// own, so that the peak memory is its own.
//
//   psi_editor_load [-r ROUNDS] [MB ...]     (default: -r 7, 2 32)
//
// Per size, the median of the rounds (the fastest and slowest in brackets):
// the whole time from the first slice to the painted grid, the longest slice,
// the last block (the program swapped in, the model shown, the first paint),
// the memory added (peak resident size during the load less the resident size
// before it, against the file's size), and the compile of the grid with a
// typed cell into the shared record's program, shown and painted again (time,
// memory added by then: the editor's program and the compiled copy).
#include "construction/PsiInserter.h"
#include "device/ip/forms/PsiProgramModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

struct TFigures {
    double Total = 0, LongestSlice = 0, LastBlock = 0, Compile = 0;
    double AddedKb = 0, AddedAfterCompileKb = 0;
    int Rows = 0;
    int Ok = 0;
};

TFigures Measure(int megabytes, int argc, char** argv)
{
    TFigures f;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string file = MakeTsFile(megabytes);

    // The grid as the editor makes it; the shared record's program stream,
    // which the compile writes.
    TPsiProgramModel model;
    TMemoryStream compiled;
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
    if (loader.Start(file, 1))
        for (bool done = false; !done;) {
            const auto s = Clock::now();
            done = loader.Step(1 << 20);
            f.LongestSlice = std::max(f.LongestSlice, Ms(Clock::now() - s));
        }
    const auto t1 = Clock::now();
    loader.Take(model.Program());
    model.Show();
    view.viewport()->repaint();
    const auto t2 = Clock::now();
    const long peak = StatusKb("VmHWM");
    if (loader.Result() != 2 || model.rowCount() < 2) {
        std::remove(file.c_str());
        return f;
    }

    // A byte typed into the last slot, the grid compiled and shown again.
    model.setData(model.index(model.ShownSlots(), 10), QString("AB"));
    TPsiEditorOptions options;
    options.AutoWaitTime = options.AutoContinuity = true;
    const auto t3 = Clock::now();
    model.Compile(options, compiled);
    view.scrollToBottom();
    view.viewport()->repaint();
    const auto t4 = Clock::now();
    const long peakCompile = StatusKb("VmHWM");
    std::remove(file.c_str());

    f.Total = Ms(t2 - t0);
    f.LastBlock = Ms(t2 - t1);
    f.Compile = Ms(t4 - t3);
    f.AddedKb = static_cast<double>(peak - rssBefore);
    f.AddedAfterCompileKb = static_cast<double>(peakCompile - rssBefore);
    f.Rows = model.rowCount();
    f.Ok = 1;
    return f;
}

// "median [fastest .. slowest]" of one figure of the rounds.
std::string Spread(std::vector<TFigures> rounds, double TFigures::*field, const char* unit)
{
    std::sort(rounds.begin(), rounds.end(), [field](const TFigures& a, const TFigures& b) { return a.*field < b.*field; });
    char text[96];
    std::snprintf(text, sizeof text, "%.1f %s [%.1f .. %.1f]", rounds[rounds.size() / 2].*field, unit,
                  rounds.front().*field, rounds.back().*field);
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {2, 32};
    int failed = 0;
    for (int mb : sizes) {
        std::vector<TFigures> figures;
        for (int r = 0; r < rounds; ++r) {
            int fds[2];
            if (::pipe(fds) != 0)
                return 2;
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(fds[0]);
                char* args[] = {argv[0], nullptr};
                const TFigures f = Measure(mb, 1, args);
                const bool sent = ::write(fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
                ::_exit(f.Ok && sent ? 0 : 1);
            }
            ::close(fds[1]);
            TFigures f;
            const bool got = ::read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
            ::close(fds[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (!got || !f.Ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "%d MB: round %d failed\n", mb, r + 1);
                failed = 1;
                continue;
            }
            figures.push_back(f);
        }
        if (figures.empty())
            continue;
        std::vector<TFigures> ratio = figures;
        for (TFigures& f : ratio) {
            f.AddedKb /= mb * 1024.0;
            f.AddedAfterCompileKb /= mb * 1024.0;
        }
        std::printf("%d MB TS file (%d rows), %zu rounds: median [fastest .. slowest]\n", mb, figures[0].Rows,
                    figures.size());
        std::printf("  load, model shown, first paint: %s\n", Spread(figures, &TFigures::Total, "ms").c_str());
        std::printf("  longest slice (1 MB):           %s\n", Spread(figures, &TFigures::LongestSlice, "ms").c_str());
        std::printf("  last block (swap, show, paint): %s\n", Spread(figures, &TFigures::LastBlock, "ms").c_str());
        std::printf("  memory added by the load:       %s\n", Spread(ratio, &TFigures::AddedKb, "x file").c_str());
        std::printf("  compile, show, paint:           %s\n", Spread(figures, &TFigures::Compile, "ms").c_str());
        std::printf("  memory added after the compile: %s\n",
                    Spread(ratio, &TFigures::AddedAfterCompileKb, "x file").c_str());
        std::fflush(stdout);
    }
    return failed;
}
