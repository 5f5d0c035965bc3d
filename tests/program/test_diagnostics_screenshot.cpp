// The three Diagnostics panels on a real X server, each grabbed in the middle
// of its cycle against the device emulator: the charts are drawn (not blank)
// and the shot is kept in the build folder. The time charts, run past a shift
// of their time axis and through Stop, Clear and Run, show on the screen what a
// fresh repaint of them draws: nothing of an earlier drawing stays.
#include "ProgramFixture.h"

#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "device/asi/AsiDiagnostics.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DiagnosticsCharts.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "device/multiformat/Asi6Diagnostics.h"
#include "DeviceEmulator.h"
#include "shell/forms/FormR.h"
#include "state/LinkGate.h"
#include "state/QZnet.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <QtCharts/QChartView>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

int ColourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// A chart as it draws itself now, and its plot area in that picture.
QImage ChartPicture(QChartView* chart) { return chart->grab().toImage().convertToFormat(QImage::Format_RGB32); }
QRect PlotOf(QChartView* chart) { return chart->chart()->plotArea().toAlignedRect(); }

// The pixels of a part of a picture within a few units of a colour.
int PixelsOf(const QImage& picture, const QRect& part, const QColor& colour)
{
    int n = 0;
    const QRect r = part.intersected(picture.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (ColourDistance(picture.pixel(x, y), colour.rgb()) <= 10)
                ++n;
    return n;
}

// A translucent colour as it shows on white.
QColor OnWhite(const QColor& c)
{
    auto mix = [a = c.alphaF()](int v) { return static_cast<int>(std::lround(v * a + 255 * (1 - a))); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

class DiagnosticsScreenshot : public TProgramFixture {
protected:
    void Use(emu::DeviceEmulator& e)
    {
        QZnet.DeviceIp = "127.0.0.1";
        QZnet.CommandPort = e.Port();
        Window()->resize(1270, 1000);
        ASSERT_TRUE(SelectPage(7));
        ASSERT_TRUE(RunUntil([&] { return Window()->windowHandle() && Window()->windowHandle()->isExposed(); },
                             std::chrono::seconds(30)));
    }
    TDiagnosticsPage* Page() const { return Window()->DiagnosticsPage; }
    // No exchange out and none waiting for the dispatcher: a stopped cycle's
    // last exchange has been handled and drawn.
    bool LinkQuiet() const { return LinkGate.Free() && !FormRd->Busy() && !Window()->AnswerTimer->Enabled(); }
    // The cycles at a hundredth of their designed intervals and the emulator
    // answering at once: a run past a shift of the time axis takes seconds.
    void FastCycles()
    {
        LinkTiming.StepIntervalPercent = 1;
        LinkTiming.AnswerDelayMs = 1;
    }

    // The window as the X server shows it.
    QImage Shot()
    {
        RunFor(std::chrono::milliseconds(400));
        return Window()->screen()->grabWindow(Window()->winId()).toImage();
    }

    // A chart is drawn when its area holds many colours and the colour of one
    // of its bars.
    void ExpectDrawn(const QImage& shot, QChartView* chart, uint32_t barColour)
    {
        const QRect r(chart->mapTo(Window(), QPoint(0, 0)), chart->size());
        ASSERT_TRUE(shot.rect().contains(r)) << chart->objectName().toStdString() << " is outside the window";
        QSet<QRgb> colours;
        int bar = 0;
        const QRgb want = ColorFromBgr(barColour).rgb();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                colours.insert(p);
                if ((p & 0xFFFFFF) == (want & 0xFFFFFF))
                    ++bar;
            }
        EXPECT_GT(colours.size(), 20) << chart->objectName().toStdString() << " is blank";
        EXPECT_GT(bar, 30) << chart->objectName().toStdString() << ": no bar drawn in its colour";
    }

    // Each chart as the X server shows it against a fresh repaint of the same
    // chart; both kept in the build folder when they differ. The window's
    // surface and a grab blend edges a unit apart here and there; a pixel left
    // from an earlier drawing differs by far more.
    void ExpectRedrawnCleanly(const std::string& when, std::initializer_list<QChartView*> charts)
    {
        const QImage screen = Shot().convertToFormat(QImage::Format_RGB32);
        for (QChartView* chart : charts) {
            const std::string name = chart->objectName().toStdString();
            const QRect r(chart->mapTo(Window(), QPoint(0, 0)), chart->size());
            ASSERT_TRUE(screen.rect().contains(r)) << name << " is outside the window";
            const QImage shown = screen.copy(r);
            const QImage fresh = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(fresh.size(), shown.size()) << name;
            int stale = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (ColourDistance(shown.pixel(x, y), fresh.pixel(x, y)) > 8)
                        ++stale;
            EXPECT_EQ(stale, 0) << when << ": " << name << " shows " << stale
                                << " pixels that a fresh repaint does not draw";
            if (stale != 0) {
                Keep(shown, ("stale-" + when + "-" + name + "-shown.png").c_str());
                Keep(fresh, ("stale-" + when + "-" + name + "-fresh.png").c_str());
            }
        }
    }

    struct TPanelButtons {
        const char *Run, *Stop, *Clear;
    };
    // Clear, Run until the time chart's Tag passes shiftTicks, Stop, compare;
    // then Clear, Run for 30 ticks, Stop, compare.
    void RunPastTheShiftAndClear(const std::string& name, TPanelButtons b, QChartView* timeChart, int shiftTicks,
                                 std::initializer_list<QChartView*> charts)
    {
        for (int round = 0; round < 2; ++round) {
            const int ticks = round == 0 ? shiftTicks : 30;
            ASSERT_TRUE(Click(b.Clear));
            ASSERT_TRUE(Click(b.Run));
            ASSERT_TRUE(RunUntil([&] { return TagOf(timeChart) >= ticks; }, std::chrono::seconds(120))) << name;
            ASSERT_TRUE(Click(b.Stop));
            ASSERT_TRUE(RunUntil([&] { return LinkQuiet(); })) << name; // the last exchange drawn
            ExpectRedrawnCleanly(name + (round == 0 ? "-shifted" : "-cleared"), charts);
        }
    }

    void Keep(const QImage& shot, const char* name)
    {
        const std::string path = std::string(VARENHOLT_SHOT_DIR) + "/" + name;
        EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
    }
};

} // namespace

TEST_F(DiagnosticsScreenshot, IpPanelMidCycle)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    ASSERT_TRUE(Click("CheckBox57"));
    ASSERT_TRUE(Click("SpeedButton32"));
    ASSERT_TRUE(RunUntil([&] { return Page()->LineSeries[1]->count() >= 3; }, std::chrono::seconds(20)));
    const QImage shot = Shot();
    Keep(shot, "diagnostics-ip.png");
    ExpectDrawn(shot, Page()->Chart2, 0x2060E0);
    ExpectDrawn(shot, Page()->Chart4, 0x01E060);
    // Output 2's area, translucent on the plot.
    EXPECT_GT(PixelsOf(shot, QRect(Page()->Chart5->mapTo(Window(), QPoint(0, 0)), Page()->Chart5->size()),
                       OnWhite(Page()->AreaSeries[2]->color())),
              30);
    ASSERT_TRUE(Click("SpeedButton31"));
}

TEST_F(DiagnosticsScreenshot, AsiPanelMidCycle)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    emu::AsiState s = dev.Asi();
    s.OutputInputs[0].Count = 8000;
    s.OutputInputs[1].Count = 5000;
    s.OutputInputs[2].Count = 2000;
    s.OutputInputs[3].Count = 6500;
    dev.SetAsi(s);
    Use(dev);
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    ASSERT_TRUE(SelectPage(7));
    ASSERT_TRUE(Click("SpeedButton41"));
    // Step 6 (the output multiplexer) has answered: its inputs are drawn.
    ASSERT_TRUE(RunUntil([&] { return BarValue(Page()->Series10, 0) == 8000 * 1504 / 1000; }, std::chrono::seconds(20)));
    const QImage shot = Shot();
    Keep(shot, "diagnostics-asi.png");
    ExpectDrawn(shot, Page()->Chart6, AsiBarColour);
    ASSERT_TRUE(Click("SpeedButton43"));
}

TEST_F(DiagnosticsScreenshot, MultiformatPanelMidCycle)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
    ASSERT_TRUE(SelectPage(7));
    ASSERT_TRUE(Click("ASI6_Clear_SpeedButton"));
    ASSERT_TRUE(Click("ASI6_Run_SpeedButton"));
    ASSERT_TRUE(RunUntil([&] { return Page()->Series14->count() >= 3; }, std::chrono::seconds(20)));
    const QImage shot = Shot();
    Keep(shot, "diagnostics-multiformat.png");
    ExpectDrawn(shot, Page()->Chart8, Asi6SdramColour);
    // The useful rate's area, translucent on the plot.
    EXPECT_GT(PixelsOf(shot, QRect(Page()->Chart10->mapTo(Window(), QPoint(0, 0)), Page()->Chart10->size()),
                       OnWhite(Page()->Series13->color())),
              30);
    ASSERT_TRUE(Click("ASI6_Stop_SpeedButton"));
}

// The time axis of Chart10 moves on by 60 after tick 70, that of Chart5 by 100
// at tick 120; Clear empties the charts while the device keeps answering.
TEST_F(DiagnosticsScreenshot, TimeChartsRedrawCleanlyPastTheAxisShiftAndAfterClear)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    FastCycles();
    {
        emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
        Use(dev);
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
        ASSERT_TRUE(SelectPage(7));
        TDiagnosticsPage* d = Page();
        RunPastTheShiftAndClear("ip", {"SpeedButton32", "SpeedButton31", "SpeedButton33"}, d->Chart5, 125,
                                {d->Chart5, d->Chart1, d->Chart4});
    }
    {
        emu::DeviceEmulator dev(emu::Kind::Multiformat);
        QZnet.CommandPort = dev.Port();
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
        ASSERT_TRUE(SelectPage(7));
        TDiagnosticsPage* d = Page();
        RunPastTheShiftAndClear("multiformat", {"ASI6_Run_SpeedButton", "ASI6_Stop_SpeedButton", "ASI6_Clear_SpeedButton"},
                                d->Chart10, 75, {d->Chart10, d->Chart7, d->Chart9});
    }
}

// All four outputs ticked, each a little above the one before: every output's
// line shows, over the areas of all of them (the areas see-through), and
// Label85 names the lowest one.
TEST_F(DiagnosticsScreenshot, EveryTickedOutputsLineShowsOverTheAreas)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    FastCycles();
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    emu::IpState s = dev.Ip();
    for (size_t k = 0; k < 4; ++k) {
        s.Nco[k] = 5000000 + 1000000 * static_cast<uint32_t>(k); // 40 000 .. 64 000 kbit/s
        s.OutputFlags[k] = 0x80;                                  // 188-byte packets, NCO clock
        s.FreeSpace[k] = 3325;                                    // useful: 5 000 kbit/s less
        s.PsiRate[k] = 0;
        s.Flags0[k] = 0;
    }
    dev.SetIp(s);
    Use(dev);
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(SelectPage(7));
    TDiagnosticsPage* d = Page();
    for (int n = 1; n <= 4; ++n) {
        if (!d->OutputBoxes[static_cast<size_t>(n)]->isChecked()) {
            ASSERT_TRUE(Click("CheckBox" + std::to_string(55 + n)));
        }
    }
    ASSERT_TRUE(Click("SpeedButton33"));
    ASSERT_TRUE(Click("SpeedButton32"));
    ASSERT_TRUE(RunUntil([&] { return TimeTrace(d->LineSeries[1])->Count() >= 30; }, std::chrono::seconds(60)));
    ASSERT_TRUE(Click("SpeedButton31"));
    ASSERT_TRUE(RunUntil([&] { return LinkQuiet(); })); // the last exchange handled
    EXPECT_EQ(d->Label85->text().toStdString(), "TS-1 Useful Data Rate max = 35 000 kbit/s");
    const QImage chart = ChartPicture(d->Chart5);
    Keep(chart, "diagnostics-ip-four-outputs.png");
    for (int n = 1; n <= 4; ++n)
        EXPECT_GT(PixelsOf(chart, PlotOf(d->Chart5), d->LineSeries[static_cast<size_t>(n)]->color()), 60)
            << "output " << n << "'s line";
}

// Clear empties the time charts: nothing of any series stays on the plot (an
// empty area drew a line down the plot's left edge, at t = 0 and at the left
// edge of every later time window), and the status line no longer shows the
// time of the run.
TEST_F(DiagnosticsScreenshot, ClearLeavesTheTimeChartsEmpty)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    FastCycles();
    // The colours a series draws: its line, or its area's outline and fill.
    auto colours = [](std::initializer_list<QAbstractSeries*> series) {
        std::vector<QColor> c;
        for (QAbstractSeries* s : series)
            if (auto* line = qobject_cast<QLineSeries*>(s))
                c.push_back(line->color());
            else if (auto* area = qobject_cast<QAreaSeries*>(s))
                c.insert(c.end(), {area->borderColor(), OnWhite(area->color())});
        return c;
    };
    // The pixels of the chart's plot in any of the colours.
    auto drawn = [](QChartView* chart, const std::vector<QColor>& cs) {
        const QImage picture = ChartPicture(chart);
        int n = 0;
        for (const QColor& c : cs)
            n += PixelsOf(picture, PlotOf(chart), c);
        return n;
    };
    {
        emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
        Use(dev);
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
        ASSERT_TRUE(SelectPage(7));
        TDiagnosticsPage* d = Page();
        auto tick = [&](std::initializer_list<int> outputs) {
            for (int n = 1; n <= 4; ++n) {
                const bool wanted = std::find(outputs.begin(), outputs.end(), n) != outputs.end();
                if (d->OutputBoxes[static_cast<size_t>(n)]->isChecked() != wanted) {
                    ASSERT_TRUE(Click("CheckBox" + std::to_string(55 + n)));
                }
            }
        };
        auto series = [&](std::initializer_list<int> outputs) {
            std::vector<QColor> c;
            for (int n : outputs) {
                const std::vector<QColor> more =
                    colours({d->LineSeries[static_cast<size_t>(n)], d->AreaSeries[static_cast<size_t>(n)]});
                c.insert(c.end(), more.begin(), more.end());
            }
            return c;
        };
        // All four outputs drawn past the first shift of the time axis, then
        // Clear (the time axis back at 0): nothing stays.
        ASSERT_NO_FATAL_FAILURE(tick({1, 2, 3, 4}));
        ASSERT_TRUE(Click("SpeedButton33"));
        ASSERT_TRUE(Click("SpeedButton32"));
        ASSERT_TRUE(RunUntil([&] { return TagOf(d->Chart5) >= 125; }, std::chrono::seconds(120)));
        ASSERT_TRUE(Click("SpeedButton31"));
        ASSERT_TRUE(RunUntil([&] { return LinkQuiet(); })); // the last exchange handled
        EXPECT_EQ(StatusLine().rfind("Time: ", 0), 0u) << StatusLine();
        ASSERT_TRUE(Click("SpeedButton33"));
        RunFor(std::chrono::milliseconds(300));
        Keep(ChartPicture(d->Chart5), "diagnostics-ip-cleared.png");
        EXPECT_EQ(drawn(d->Chart5, series({1, 2, 3, 4})), 0);
        EXPECT_EQ(StatusLine(), "");
        // Then output 1 alone, from 0 past the shift again: the other
        // outputs' series draw nothing, at the time window's left edge
        // neither.
        ASSERT_NO_FATAL_FAILURE(tick({1}));
        ASSERT_TRUE(Click("SpeedButton32"));
        ASSERT_TRUE(RunUntil([&] { return TagOf(d->Chart5) >= 125; }, std::chrono::seconds(120)));
        ASSERT_TRUE(Click("SpeedButton31"));
        ASSERT_TRUE(RunUntil([&] { return LinkQuiet(); })); // the last exchange handled
        Keep(ChartPicture(d->Chart5), "diagnostics-ip-output-1-shifted.png");
        EXPECT_EQ(drawn(d->Chart5, series({2, 3, 4})), 0);
    }
    {
        emu::DeviceEmulator dev(emu::Kind::Multiformat);
        QZnet.CommandPort = dev.Port();
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
        ASSERT_TRUE(SelectPage(7));
        TDiagnosticsPage* d = Page();
        // Past the shift of the time axis, then Clear.
        ASSERT_TRUE(Click("ASI6_Clear_SpeedButton"));
        ASSERT_TRUE(Click("ASI6_Run_SpeedButton"));
        ASSERT_TRUE(RunUntil([&] { return TagOf(d->Chart10) >= 75; }, std::chrono::seconds(120)));
        ASSERT_TRUE(Click("ASI6_Stop_SpeedButton"));
        ASSERT_TRUE(RunUntil([&] { return LinkQuiet(); })); // the last exchange handled
        ASSERT_TRUE(Click("ASI6_Clear_SpeedButton"));
        RunFor(std::chrono::milliseconds(300));
        Keep(ChartPicture(d->Chart10), "diagnostics-multiformat-cleared.png");
        EXPECT_EQ(drawn(d->Chart10, colours({d->Series13, d->Series14})), 0);
    }
}

int main(int argc, char** argv)
{
    ProgramTestApp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
