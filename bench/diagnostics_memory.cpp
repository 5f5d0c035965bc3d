// The memory of a long Diagnostics cycle: each of the three cycles (the IP
// remultiplexer's charts with all four outputs ticked, the ASI
// remultiplexer's step machine, the multiformat remultiplexer's status cycle)
// runs against the device emulator on 127.0.0.1 in the program as main()
// creates it (offscreen unless QT_QPA_PLATFORM says otherwise), with the step
// intervals shortened to a hundredth. After a warm-up the resident size is
// read from /proc/self/status, the cycle runs on for TICKS more ticks, and
// the growth per tick is printed, with what a 12-hour run at the designed rate
// (a tick a second) would add. The emulator's log of the datagrams it received
// is emptied as the cycle runs, so the growth is the program's.
//
//   diagnostics_memory [TICKS [CYCLE]]     (default 10000, every cycle)
#include "common/forms/Timer.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/link/LinkTiming.h"
#include "emulator/DeviceEmulator.h"
#include "fixtures/ResidentMemory.h"
#include "shell/forms/FormR.h"
#include "shell/forms/Startup.h"
#include "state/QZnet.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QToolButton>
#include <QtCharts/QChartView>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int DiagnosticsTab = 7;
constexpr int WarmUpTicks = 300;

bool RunUntil(const std::function<bool()>& done, int seconds, emu::DeviceEmulator* device = nullptr)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000LL)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (device && device->LogCount() > 1000)
            device->ClearLog();
    }
    return true;
}

struct TCycle {
    const char* Name;
    emu::Kind Kind;
    QAction* TFormR::*View;
    // Clears the panel and starts the cycle; the count of ticks so far.
    std::function<void(TDiagnosticsPage&)> Start;
    std::function<void(TDiagnosticsPage&)> Stop;
    std::function<int(TDiagnosticsPage&)> Ticks;
};

// One cycle in a program of its own, in a working folder made from defaults/.
bool Measure(const TCycle& c, int ticks)
{
    std::string pattern = (fs::temp_directory_path() / "diagnostics-memory-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return false;
    const fs::path folder = pattern;
    std::error_code ec;
    fs::copy(fs::path(VARENHOLT_SOURCE_DIR) / "defaults", folder, fs::copy_options::recursive, ec);
    const fs::path previous = fs::current_path();
    fs::current_path(folder, ec);
    if (ec)
        return false;

    emu::DeviceEmulator device(c.Kind);
    CreateProgram();
    QApplication::processEvents();
    // The multiformat cycle leaves AnswerTimer's interval as it finds it.
    FormR->DevicePanel->AnswerTimer->SetInterval(1);
    QZnet.DeviceIp = "127.0.0.1";
    QZnet.CommandPort = device.Port();
    (FormR->*c.View)->trigger();
    FormR->PageControl1->setCurrentIndex(DiagnosticsTab);
    TDiagnosticsPage& page = *FormR->DiagnosticsPage;
    c.Start(page);
    bool ok = RunUntil([&] { return c.Ticks(page) >= WarmUpTicks; }, 600, &device);
    const long before = ResidentKb();
    const int from = c.Ticks(page);
    QElapsedTimer t;
    t.start();
    ok = ok && RunUntil([&] { return c.Ticks(page) >= from + ticks; }, 3600, &device);
    const double seconds = t.elapsed() / 1000.0;
    const long after = ResidentKb();
    const int ran = c.Ticks(page) - from;
    c.Stop(page);
    RunUntil([] { return false; }, 1);
    if (ok && ran > 0) {
        const double perTick = (after - before) * 1024.0 / ran;
        std::printf("%-12s %7d ticks in %6.1f s   resident %7ld kB -> %7ld kB   %+8.1f bytes/tick   12 h: %+7.2f MB\n",
                    c.Name, ran, seconds, before, after, perTick, perTick * 43200 / 1e6);
    } else {
        std::printf("%-12s did not run its ticks (%d of %d)\n", c.Name, ran, ticks);
    }
    std::fflush(stdout);
    DestroyProgram();
    QApplication::processEvents();
    fs::current_path(previous, ec);
    fs::remove_all(folder, ec);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    LinkTiming.LocalPort = 0;
    LinkTiming.StepIntervalPercent = 1;
    LinkTiming.AnswerDelayMs = 1;

    const TCycle cycles[] = {
        {"IP",
         emu::Kind::IpRemultiplexer,
         &TFormR::ViewQZ760xIPRemultiplexerandStreamerController1,
         [](TDiagnosticsPage& p) {
             for (int n = 1; n <= 4; ++n)
                 p.OutputBoxes[n]->setChecked(true);
             p.SpeedButton33->click();
             p.SpeedButton32->click();
         },
         [](TDiagnosticsPage& p) { p.SpeedButton31->click(); },
         [](TDiagnosticsPage& p) { return TagOf(p.Chart5); }},
        {"ASI",
         emu::Kind::AsiRemultiplexer,
         &TFormR::ViewQZ720xTSRemultiplexerController1,
         [](TDiagnosticsPage& p) {
             p.SpeedButton42->click();
             p.SpeedButton41->click();
         },
         [](TDiagnosticsPage& p) { p.SpeedButton43->click(); },
         [](TDiagnosticsPage& p) { return TagOf(p.Chart6); }},
        {"multiformat",
         emu::Kind::Multiformat,
         &TFormR::ViewQZ7206TSRemultiplexerController,
         [](TDiagnosticsPage& p) {
             p.ASI6_Clear_SpeedButton->click();
             p.ASI6_Run_SpeedButton->click();
         },
         [](TDiagnosticsPage& p) { p.ASI6_Stop_SpeedButton->click(); },
         [](TDiagnosticsPage& p) { return TagOf(p.Chart10); }},
    };
    std::printf("Diagnostics cycles, %d ticks each after %d to warm up (%s)\n", ticks, WarmUpTicks,
                qgetenv("QT_QPA_PLATFORM").constData());
    bool ok = true;
    for (const TCycle& c : cycles)
        if (argc <= 2 || std::strcmp(argv[2], c.Name) == 0)
            ok = Measure(c, ticks) && ok;
    return ok ? 0 : 1;
}
