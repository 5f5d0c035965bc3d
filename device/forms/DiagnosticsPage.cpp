// The Diagnostics page: its three panels, their handlers and the drawing of
// the decoded answers. The timers' ticks are in DiagnosticsMachines.cpp.
#include "device/forms/DiagnosticsPage.h"

#include "analysis/forms/MemoLines.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/GridColumns.h"
#include "common/forms/MemoText.h"
#include "common/forms/RadioGroupBox.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/ChartPlaceholders.h"
#include "device/forms/AnswerHandlers.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsCharts.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "device/link/LinkTiming.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <fstream>

namespace {

// Colours are written as $BBGGRR, like TBar's: 0x2060E0 is blue 0x20, green 0x60, red 0xE0, so a
// strong orange. Reading them as RGB would swap red and blue. The start colours paint the zero
// bars that ClearIpDiagnostics sets.
constexpr uint32_t IpPanelIdleColour = 0xB0D0D0;
constexpr uint32_t IpPortBarStartColour = 0xD08080;
constexpr uint32_t IpSdramStartColour = 0x2060E0;
constexpr uint32_t IpPsiStartColour = 0xD0D020;
constexpr uint32_t IpUsefulStartColour = 0x01C956;
constexpr uint32_t Asi6LampGrey = 0xB0D0D0;
constexpr uint32_t Asi6RequestGreen = 0x10D040;
// These times are in milliseconds and go through StepIntervalMs before they reach a timer. The
// first-tick values are set when a cycle or report starts; the tick handlers then put in their
// own, longer step interval.
constexpr int32_t IpReportAnswerMs = 300;
constexpr int32_t IpRunFirstTickMs = 100;
constexpr int32_t AsiReportFirstTickMs = 100;
constexpr int32_t Asi6FirstTickMs = 100;

// A cycle's speed button: Run and Stop exclude each other, Clear and the
// report are plain.
QToolButton* CycleButton(QWidget* parent, const char* name, const char* caption, bool checkable)
{
    QToolButton* b = MakeSpeedButton(parent, name, caption, checkable);
    // Auto-exclusive buttons form a group per parent widget in Qt, so a Run and Stop pair must
    // share its panel. Each panel therefore has a group of its own, and checking Stop from code
    // also unchecks Run.
    b->setAutoExclusive(checkable);
    b->setMinimumWidth(70);
    // The "Tag" property carries small state between handlers. SpeedButton44's tag, for instance,
    // is 1 while a settings report runs, and ASI_Diag_TimerTimer reads it to choose its mode.
    b->setProperty("Tag", 0);
    return b;
}

QLabel* DiagnosticsLamp(QWidget* parent, const char* name, const char* caption, uint32_t colour)
{
    QLabel* l = MakeLamp(parent, name, caption, colour);
    l->setMinimumSize(20, 18);
    return l;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setProperty("Tag", 0);
    return m;
}

// A gauge from 0 to maximum. QProgressBar ignores a value outside its range and keeps the old one,
// so code that sets a value from an answer clamps it first.
QProgressBar* MakeGauge(QWidget* parent, const char* name, int maximum)
{
    auto* g = new QProgressBar(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setRange(0, maximum);
    g->setValue(0);
    return g;
}

QFrame* MakeFrame(QWidget* parent, const char* name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// The first value axis of the view in direction o; axes of other kinds, such as the category axis
// of a bar chart, are passed over. Null when there is no view or no such axis, so callers that
// change a range test the result.
QValueAxis* AxisOf(QChartView* view, Qt::Orientation o)
{
    if (!view)
        return nullptr;
    for (QAbstractAxis* a : view->chart()->axes(o))
        if (auto* v = qobject_cast<QValueAxis*>(a))
            return v;
    return nullptr;
}

// A time chart: a value axis of seconds along the bottom and one of rates.
void AddTimeAxes(QChartView* view, double timeMax, double valueMax, const char* timeTitle)
{
    QValueAxis* x = MakeValueAxis(0, timeMax);
    if (timeTitle)
        x->setTitleText(QString::fromLatin1(timeTitle));
    QValueAxis* y = MakeValueAxis(0, valueMax);
    // The chart takes ownership of both axes. They must be in the chart before a series is
    // attached, because Attach looks them up there.
    view->chart()->addAxis(x, Qt::AlignBottom);
    view->chart()->addAxis(y, Qt::AlignLeft);
}

// Puts a series into a chart that already has its two value axes. The order counts: Qt refuses to
// attach an axis to a series that is not yet in a chart. The chart owns the series from here on.
void Attach(QChartView* view, QAbstractSeries* s)
{
    view->chart()->addSeries(s);
    s->attachAxis(AxisOf(view, Qt::Horizontal));
    s->attachAxis(AxisOf(view, Qt::Vertical));
}

// A time series of a chart, its points kept by a trace (TimeTrace).
QLineSeries* AddLine(QChartView* view, const char* name, uint32_t colour)
{
    auto* s = new QLineSeries();
    s->setObjectName(QString::fromLatin1(name));
    s->setPen(QPen(ColorFromBgr(colour), 2)); // two pixels: it reads over the areas
    s->setProperty("Tag", 0);
    Attach(view, s);
    // The pointer is not kept here: the trace belongs to its series, and TimeTrace finds it from
    // the series when points are appended or cleared. It is built after Attach and gets the same
    // time axis the series uses.
    new TTimeTrace(s, AxisOf(view, Qt::Horizontal));
    return s;
}

// An area lets the areas and the grid behind it show through; a chart's
// lines are added after its areas, so that every line is drawn over every area.
constexpr int AreaAlpha = 100;

// Makes a translucent area between the zero line and an upper edge. Points go to the trace of the
// upper edge, while the chart itself knows just the area series.
QAreaSeries* AddArea(QChartView* view, const char* name, uint32_t colour)
{
    auto* upper = new QLineSeries();
    auto* s = new QAreaSeries(upper);
    // Neither QAreaSeries nor the chart takes ownership of the edge line, so it is made a child of
    // the area and is deleted with it.
    upper->setParent(s);
    s->setObjectName(QString::fromLatin1(name));
    QColor fill = ColorFromBgr(colour);
    fill.setAlpha(AreaAlpha);
    s->setColor(fill);
    s->setBorderColor(ColorFromBgr(colour).darker(120));
    Attach(view, s);
    new TTimeTrace(upper, AxisOf(view, Qt::Horizontal));
    // An area without points would still draw its outline, a line down the
    // left edge of the plot, and one of a single point a line from that point
    // down to the time axis: it shows from its second point on.
    s->setVisible(false);
    // Runs after each change of the edge's points: 0 or 1 point hides the area, 2 or more show it.
    // Three signals are connected because Qt reports an appended point, a replaced list and a
    // removed run separately; without the last two, a refilled or emptied edge could leave the old
    // visibility.
    auto shown = [s, upper] { s->setVisible(upper->count() > 1); };
    QObject::connect(upper, &QXYSeries::pointAdded, s, shown);
    QObject::connect(upper, &QXYSeries::pointsReplaced, s, shown);
    QObject::connect(upper, &QXYSeries::pointsRemoved, s, shown);
    return s;
}

// Recolours the filled part of a gauge. A palette is changed by copying it, altering the copy and
// setting it again. The plain number is kept in the property "Color" as well, so it can be read
// without converting a QColor back.
void SetGaugeColour(QProgressBar* g, uint32_t colour)
{
    if (!g)
        return;
    QPalette p = g->palette();
    p.setColor(QPalette::Highlight, ColorFromBgr(colour));
    g->setPalette(p);
    g->setProperty("Color", colour);
}

// Replaces the whole text of a memo, so an empty list leaves it blank. A missing memo is ignored.
void SetMemo(QPlainTextEdit* memo, const std::vector<AnsiString>& lines)
{
    if (!memo)
        return;
    memo->clear();
    for (const AnsiString& l : lines)
        AddMemoLine(memo, l);
}

} // namespace

// The page is a child of the form, so Qt deletes it along with the form; form_ is a plain back
// pointer and is not owned.
TDiagnosticsPage::TDiagnosticsPage(TFrame* form) : QObject(form), form_(form)
{
    setObjectName("DiagnosticsPage");
}

// Works in three passes whose order matters. The three builders create the widgets and set the
// member pointers; then timers, menu action and tab change are connected to handlers that use
// those pointers; last, the placeholder values are drawn into the finished charts.
void TDiagnosticsPage::Build(QWidget* page)
{
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    BuildIpPanel(page);
    BuildAsiPanel(page);
    BuildMultiformatPanel(page);
    // The shown panel takes the whole page: a larger window gives its room
    // to the charts and the report memos.
    for (QFrame* p : {Panel67, Panel68, Panel93})
        l->addWidget(p, 1);
    // The QZ-760x panel at start; the controller view shows the others.
    Panel68->setVisible(false);
    Panel93->setVisible(false);

    if (form_->DiagnosticsTimer)
        form_->DiagnosticsTimer->OnTimer = [this] { DiagnosticsTimerTimer(); };
    if (form_->ASI_Diag_Timer)
        form_->ASI_Diag_Timer->OnTimer = [this] { ASI_Diag_TimerTimer(); };
    if (form_->ASI6Timer)
        form_->ASI6Timer->OnTimer = [this] { ASI6TimerTimer(); };
    if (form_->SaveDiagnosticstextfileas1)
        connect(form_->SaveDiagnosticstextfileas1, &QAction::triggered, this, [this] { SaveDiagnosticstextfileas1Click(); });
    // Leaving the page ends the cycles.
    if (form_->PageControl1)
        connect(form_->PageControl1, &QTabWidget::currentChanged, this, [this] { StopCycles(); });

    // What the charts show until the first answers arrive.
    std::map<std::string, QAbstractSeries*> series;
    // The placeholder table names its series by text, so each series is entered under its object
    // name. A series whose object name differed from the table's would simply get no placeholder.
    auto put = [&series](QAbstractSeries* s) { series[s->objectName().toStdString()] = s; };
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(Series1), static_cast<QAbstractSeries*>(BarSeries1),
                               static_cast<QAbstractSeries*>(BarSeries2), static_cast<QAbstractSeries*>(BarSeries3),
                               static_cast<QAbstractSeries*>(Series10), static_cast<QAbstractSeries*>(Series11),
                               static_cast<QAbstractSeries*>(Series12), static_cast<QAbstractSeries*>(BarSeries4),
                               static_cast<QAbstractSeries*>(BarSeries5)})
        put(s);
    // Chart10 is not in this map, so a placeholder naming it would be skipped; it keeps the axes
    // AddTimeAxes gave it. Chart5 is here, but its lines and areas are not among the series above,
    // so it can get a tag, a title and a maximum but no bars.
    std::map<std::string, QChartView*> charts = {{"Chart1", Chart1}, {"Chart2", Chart2}, {"Chart3", Chart3},
                                                 {"Chart4", Chart4}, {"Chart5", Chart5}, {"Chart6", Chart6},
                                                 {"Chart7", Chart7}, {"Chart8", Chart8}, {"Chart9", Chart9},
                                                 {"Chart11", Chart11}};
    for (const TChartPlaceholder& p : DiagnosticsChartPlaceholders()) {
        auto c = charts.find(p.Chart);
        if (c == charts.end())
            continue;
        if (p.ResetTag)
            SetTag(c->second, 0);
        auto s = series.find(p.Series);
        // A placeholder whose series is not in the map skips the bars but still sets the chart's
        // title and maximum below.
        if (s != series.end()) {
            std::vector<TBar> bars;
            for (const TPlaceholderValue& v : p.Values) {
                bars.push_back({v.Value, v.Color});
                // The label belongs to the series, not to one bar: when several values carry one,
                // the last is what stays.
                if (v.Label)
                    SetBarLabel(qobject_cast<QAbstractBarSeries*>(s->second), QString::fromLatin1(v.Label));
            }
            SetBars(qobject_cast<QAbstractBarSeries*>(s->second), bars);
        }
        if (p.BottomTitle)
            SetBottomTitle(c->second, QString::fromLatin1(p.BottomTitle));
        // Zero or less means the table has no maximum of its own, and the axis keeps the one it
        // was built with.
        if (p.LeftMaximum > 0)
            SetValueMax(c->second, p.LeftMaximum);
    }
}

// ---- building -----------------------------------------------------------------------

void TDiagnosticsPage::BuildIpPanel(QWidget* parent)
{
    // Builds the IP panel: a row of buttons and output boxes on top, four bar charts below it, and
    // at the bottom the time chart beside the report memo. ClearIpDiagnostics and DrawIpFrame
    // later rely on the series made here.
    Panel67 = MakeFrame(parent, "Panel67");
    auto* grid = new QGridLayout(Panel67);
    auto* buttons = new QHBoxLayout();
    SpeedButton32 = CycleButton(Panel67, "SpeedButton32", "Run", true);
    SpeedButton31 = CycleButton(Panel67, "SpeedButton31", "Stop", true);
    // The pair starts with Stop down. Setting it from code emits no clicked signal, so this starts
    // no handler.
    SpeedButton31->setChecked(true);
    SpeedButton33 = CycleButton(Panel67, "SpeedButton33", "Clear", false);
    SpeedButton34 = CycleButton(Panel67, "SpeedButton34", "Diagnosis", false);
    for (QToolButton* b : {SpeedButton32, SpeedButton31, SpeedButton33, SpeedButton34})
        buttons->addWidget(b);
    // Index 0 is left empty so that an index equals the output number 1 to 4, as in the arrays of
    // boxes, lamps and series.
    static const char* boxNames[] = {nullptr, "CheckBox56", "CheckBox57", "CheckBox58", "CheckBox59"};
    static const char* panelNames[] = {nullptr, "Panel72", "Panel73", "Panel74", "Panel75"};
    for (int n = 1; n <= 4; ++n) {
        OutputBoxes[n] = new QCheckBox(QString("TS Output - %1").arg(n), Panel67);
        OutputBoxes[n]->setObjectName(QString::fromLatin1(boxNames[n]));
        buttons->addWidget(OutputBoxes[n]);
        OutputPanels[n] = DiagnosticsLamp(Panel67, panelNames[n], std::to_string(n).c_str(), IpPanelIdleColour);
        buttons->addWidget(OutputPanels[n]);
    }
    // Must follow the loop above, since it ticks one of the boxes just made.
    TickDrawnOutput(form_->DrawTsOutput); // the settings' choice
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 0, 1, 4);

    Chart1 = MakeDiagnosticsChart(Panel67, "Chart1", "Port Filter Input Data Rate (Mbit/s)");
    Series1 = AddBarSeries(Chart1, "Series1", 1, false, 999);
    Chart2 = MakeDiagnosticsChart(Panel67, "Chart2", "Amount of SDRAM Data  (kbit) ");
    BarSeries1 = AddBarSeries(Chart2, "BarSeries1", 4, false, 10); // no labels below the bars
    Chart3 = MakeDiagnosticsChart(Panel67, "Chart3", "Inserted PSI Data Rate (kbit/s) ");
    BarSeries2 = AddBarSeries(Chart3, "BarSeries2", 4, true, 10);
    Chart4 = MakeDiagnosticsChart(Panel67, "Chart4", "   Useful Output Data Rate (kbit/s) ");
    BarSeries3 = AddBarSeries(Chart4, "BarSeries3", 4, true, 80000);
    grid->addWidget(Chart1, 1, 0);
    grid->addWidget(Chart2, 1, 1);
    grid->addWidget(Chart3, 1, 2);
    grid->addWidget(Chart4, 1, 3);

    Chart5 = MakeDiagnosticsChart(Panel67, "Chart5", "Output Data Rate (kbit/s)");
    Chart5->setMinimumHeight(240);
    AddTimeAxes(Chart5, 120, 50000, "Time (sec)");
    static const char* lineNames[] = {nullptr, "Series2", "Series4", "Series6", "Series8"};
    static const char* areaNames[] = {nullptr, "Series3", "Series5", "Series7", "Series9"};
    for (int n = 1; n <= 4; ++n)
        AreaSeries[n] = AddArea(Chart5, areaNames[n], OutputAreaColours[n]);
    for (int n = 1; n <= 4; ++n)
        LineSeries[n] = AddLine(Chart5, lineNames[n], OutputLineColours[n]);
    Label85 = MakeLabel(Chart5, "Label85", "TS-1 Data Rate max = 0 kbit/s");
    ReserveTextWidth(Label85, {"TS-4 Useful Data Rate max = 99 999 999 kbit/s"});
    // The label is a child of the chart view and lies over the plot outside any layout, so it
    // needs its place and size set by hand. Its width is the one reserved for the longest text; a
    // width fitted to the first caption would cut off later ones.
    Label85->move(70, 28);
    Label85->resize(Label85->minimumWidth(), 18);
    Memo6 = MakeMemo(Panel67, "Memo6");
    AddMemoLine(Memo6, " Diagnostics Report");
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(Chart5, 1);
    bottom->addWidget(Memo6, 1);
    grid->addLayout(bottom, 2, 0, 1, 4);
    grid->setRowStretch(1, 2);
    grid->setRowStretch(2, 3);
    // 464 is the width with the report memo beside the chart, the same that ShowReportMemo sets.
    // DiagnosticsButtons raises it to 848 when Run hides the memo.
    Chart5->setMinimumWidth(464);

    // Run and Stop share one handler. Qt changes the checked state before it emits clicked, so the
    // handler can tell from SpeedButton32 which of the two was pressed.
    connect(SpeedButton32, &QToolButton::clicked, this, [this] { DiagnosticsButtons(); });
    connect(SpeedButton31, &QToolButton::clicked, this, [this] { DiagnosticsButtons(); });
    connect(SpeedButton33, &QToolButton::clicked, this, [this] { Diagn_Clear_Button(); });
    connect(SpeedButton34, &QToolButton::clicked, this, [this] { Diagn_Writer_Button(); });
}

// Builds the ASI panel: buttons and progress on top, the bar chart on the left, the input table,
// module values, FIFO gauges and report memo on the right. Many captions are left empty or
// provisional until the clear at the end fills them.
void TDiagnosticsPage::BuildAsiPanel(QWidget* parent)
{
    Panel68 = MakeFrame(parent, "Panel68");
    auto* grid = new QGridLayout(Panel68);
    auto* buttons = new QHBoxLayout();
    SpeedButton41 = CycleButton(Panel68, "SpeedButton41", "Run", true);
    SpeedButton43 = CycleButton(Panel68, "SpeedButton43", "Stop", true);
    SpeedButton43->setChecked(true);
    SpeedButton42 = CycleButton(Panel68, "SpeedButton42", "Clear", false);
    SpeedButton44 = CycleButton(Panel68, "SpeedButton44", "Diagnostics", false);
    for (QToolButton* b : {SpeedButton41, SpeedButton43, SpeedButton42, SpeedButton44})
        buttons->addWidget(b);
    Label117 = MakeLabel(Panel68, "Label117", "Test Cycle: 0");
    Label119 = MakeLabel(Panel68, "Label119", "Type: QZ-720x");
    Gauge6 = MakeGauge(Panel68, "Gauge6", 9);
    // Shows the step number itself instead of a percentage: step 4 of 9 reads "4", not "44%".
    Gauge6->setFormat("%v");
    Panel81 = DiagnosticsLamp(Panel68, "Panel81", "", 0xD0E0E0);
    ReserveTextWidth(Label117, {"Test Cycle: 99 999 999"});
    ReserveTextWidth(Label119, {"Type: QZ-65535"});
    buttons->addWidget(Label117);
    buttons->addWidget(Label119);
    buttons->addWidget(Gauge6);
    buttons->addWidget(Panel81);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 0, 1, 3);

    Chart6 = MakeDiagnosticsChart(Panel68, "Chart6", "PID Filter Data Rate (kbit/s)");
    Chart6->setMinimumSize(340, 260);
    Series10 = AddBarSeries(Chart6, "Series10", 8, true, 20000);
    SetBarLabel(Series10, "@value"); // each bar marked with its rate
    grid->addWidget(Chart6, 1, 0, 3, 1);

    // The inputs' counters in a table of their own, each under its heading.
    auto* inputsBox = MakeFrame(Panel68, "");
    auto* inputs = new QGridLayout(inputsBox);
    inputs->setVerticalSpacing(2);
    inputs->addWidget(MakeLabel(inputsBox, nullptr, "Input"), 0, 0);
    inputs->addWidget(MakeLabel(inputsBox, nullptr, "Synchron Errors / sec"), 0, 1, Qt::AlignRight);
    inputs->addWidget(MakeLabel(inputsBox, nullptr, "Sum of Synchron Losses"), 0, 2, Qt::AlignRight);
    // k is the input number, the table row and the source of the object names at once: input 1 has
    // Label91 and Label101, input 8 has Label98 and Label108. Row 0 holds the headings, which
    // leaves row 9 to take the spare height.
    for (int k = 1; k <= 8; ++k) {
        ErrorLabels[k] = MakeLabel(inputsBox, ("Label" + std::to_string(90 + k)).c_str(), "0");
        LossLabels[k] = MakeLabel(inputsBox, ("Label" + std::to_string(100 + k)).c_str(), "0");
        ReserveTextWidth(ErrorLabels[k], {"255"});
        ReserveTextWidth(LossLabels[k], {"2 147 483 647"});
        for (QLabel* v : {ErrorLabels[k], LossLabels[k]})
            v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        inputs->addWidget(MakeLabel(inputsBox, nullptr, ("Input " + std::to_string(k)).c_str()), k, 0);
        inputs->addWidget(ErrorLabels[k], k, 1);
        inputs->addWidget(LossLabels[k], k, 2);
    }
    inputs->setRowStretch(9, 1);
    grid->addWidget(inputsBox, 1, 1);

    // The modules' values, each module under its heading; every label keeps
    // room for its caption and its longest value.
    auto* pcrBox = new QGroupBox("Output Multiplexer and PCR Corrector Module", Panel68);
    auto* pcr = new QVBoxLayout(pcrBox);
    pcr->setSpacing(2);
    static const char* const longest[10] = {"Number of PCR PIDs \t\t64",
                                            "Packet Format (measured): \t188 Byte/Packet",
                                            "Number of Synchron Errors  \t255 / sec",
                                            "Number of Synchron Losses   \t255 / sec",
                                            "Number of Correct PCRs \t\t65 535 / sec",
                                            "Number of Corrected PCRs \t65 535 /sec",
                                            "Number of Uncorrected PCRs \t65 535 /sec",
                                            "Sum of Uncorrected PCRs \t2 147 483 647",
                                            nullptr,
                                            "64 stage PCR Corrector Status \tDisabled"};
    // Slot i stands for the label numbered 109 + i, so slot 0 is Label109 and slot 9 is Label118.
    // Slot 8 would be Label117, which already exists as the test cycle counter in the button row;
    // it is reused, and code that walks the array passes over that slot.
    for (int i = 0; i < 10; ++i) {
        if (i == 8) {
            Label109to118[8] = Label117;
            continue;
        }
        Label109to118[static_cast<size_t>(i)] = MakeLabel(pcrBox, ("Label" + std::to_string(109 + i)).c_str(), "");
        ReserveTextWidth(Label109to118[static_cast<size_t>(i)], {QString::fromLatin1(longest[i])});
        pcr->addWidget(Label109to118[static_cast<size_t>(i)]);
    }
    pcr->addStretch(1);
    grid->addWidget(pcrBox, 1, 2);
    auto* fifoBox = new QGroupBox("Internal Multiplexer Module (QZ-7208 only)", Panel68);
    auto* fifo = new QGridLayout(fifoBox);
    fifo->setVerticalSpacing(2);
    Label90 = MakeLabel(fifoBox, "Label90", "Internal Multiplexer Data Rate");
    Label99 = MakeLabel(fifoBox, "Label99", "FIFO State (0 ... 127 packets)");
    Label100 = MakeLabel(fifoBox, "Label100", "Max number of FIFO packets ");
    ReserveTextWidth(Label90, {"Internal Multiplexer Data Rate \t98 564 640 bit/s"});
    ReserveTextWidth(Label99, {"FIFO State (0 ... 127 packets) \t255"});
    ReserveTextWidth(Label100, {"Max number of FIFO packets \t255"});
    // Both gauges end at 127, the top of the FIFO range in the caption. The labels keep room for
    // 255, so a larger number can still be read there while the gauge stays at its end.
    Gauge4 = MakeGauge(fifoBox, "Gauge4", 127);
    Gauge5 = MakeGauge(fifoBox, "Gauge5", 127);
    fifo->addWidget(Label90, 0, 0, 1, 2);
    fifo->addWidget(Label99, 1, 0);
    fifo->addWidget(Gauge4, 1, 1);
    fifo->addWidget(Label100, 2, 0);
    fifo->addWidget(Gauge5, 2, 1);
    fifo->setColumnStretch(1, 1);
    grid->addWidget(fifoBox, 2, 1, 1, 2);
    Memo7 = MakeMemo(Panel68, "Memo7");
    AddMemoLine(Memo7, " Diagnostics Report");
    grid->addWidget(Memo7, 3, 1, 1, 2);
    Memo7->setMinimumHeight(120);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(3, 1);

    connect(SpeedButton41, &QToolButton::clicked, this, [this] { ASI_Run_Stop_SButton(); });
    connect(SpeedButton43, &QToolButton::clicked, this, [this] { ASI_Run_Stop_SButton(); });
    connect(SpeedButton42, &QToolButton::clicked, this, [this] { ASI_Clear_SButton(); });
    connect(SpeedButton44, &QToolButton::clicked, this, [this] { ASI_Diagnostics_Button(); });
    // Has to stay last: it writes to the bars, gauges and labels created above and gives the
    // module labels their first captions.
    ASI_Clear_SButton();
}

// Builds the multiformat panel: buttons, a row of four bar charts, and below them the time chart
// with its rate labels. Beside the time chart, either the input table Panel85 or the report memo
// Memo8 is shown; Run and Diagnostics switch between the two.
void TDiagnosticsPage::BuildMultiformatPanel(QWidget* parent)
{
    Panel93 = MakeFrame(parent, "Panel93");
    auto* grid = new QGridLayout(Panel93);
    // Narrow margins: the time chart at its designed widths and the input
    // table beside it fit the window.
    grid->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QHBoxLayout();
    ASI6_Run_SpeedButton = CycleButton(Panel93, "ASI6_Run_SpeedButton", "Run", true);
    ASI6_Stop_SpeedButton = CycleButton(Panel93, "ASI6_Stop_SpeedButton", "Stop", true);
    ASI6_Stop_SpeedButton->setChecked(true);
    ASI6_Diagnostics_SpeedButton = CycleButton(Panel93, "ASI6_Diagnostics_SpeedButton", "Diagnostics", false);
    ASI6_Clear_SpeedButton = CycleButton(Panel93, "ASI6_Clear_SpeedButton", "Clear", false);
    for (QToolButton* b : {ASI6_Run_SpeedButton, ASI6_Stop_SpeedButton, ASI6_Diagnostics_SpeedButton,
                           ASI6_Clear_SpeedButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 0, 1, 4);

    Chart7 = MakeDiagnosticsChart(Panel93, "Chart7", "Input Data Rate at 188 Byte/Packet   (kbit/s)");
    Series11 = AddBarSeries(Chart7, "Series11", 7, false, 100);
    Chart8 = MakeDiagnosticsChart(Panel93, "Chart8", "Amount of SDRAM (kbit)");
    Series12 = AddBarSeries(Chart8, "Series12", 1, false, 100);
    Chart11 = MakeDiagnosticsChart(Panel93, "Chart11", "PSI Inserter");
    BarSeries4 = AddBarSeries(Chart11, "BarSeries4", 1, false, 100);
    Chart9 = MakeDiagnosticsChart(Panel93, "Chart9", "Useful Data Rate (kbit/s)");
    BarSeries5 = AddBarSeries(Chart9, "BarSeries5", 1, false, 100);
    grid->addWidget(Chart7, 1, 0);
    grid->addWidget(Chart8, 1, 1);
    grid->addWidget(Chart11, 1, 2);
    grid->addWidget(Chart9, 1, 3);

    Chart10 = MakeDiagnosticsChart(Panel93, "Chart10", "Output Data Rate at 188 Byte/Packet   (kbit/s)");
    Chart10->setMinimumSize(400, 240);
    AddTimeAxes(Chart10, 70, 100, nullptr);
    Series13 = AddArea(Chart10, "Series13", Asi6UsefulAreaColour);
    Series14 = AddLine(Chart10, "Series14", Asi6OutputLineColour);
    Label180 = MakeLabel(Chart10, "Label180", "Time:");
    ReserveTextWidth(Label180, {"Time: 2147483647 sec"});
    Label180->move(70, 28);
    Label180->resize(Label180->minimumWidth(), 18);

    // The input table (shown while the cycle runs; the report takes its
    // place): each label keeps room for its caption and its longest value,
    // so the values never push the table wider.
    Panel85 = MakeFrame(Panel93, "Panel85");
    auto* table = new QVBoxLayout(Panel85);
    table->setContentsMargins(4, 4, 4, 4);
    table->setSpacing(2);
    static const char* inputNames[] = {nullptr, "Label181", "Label182", "Label208", "Label212", "Label213", "Label214"};
    for (int k = 1; k <= 6; ++k) {
        InputLabels[k] = MakeLabel(Panel85, inputNames[k], ("Input - " + std::to_string(k)).c_str());
        ReserveTextWidth(InputLabels[k], {QString("Input - %1 \t255\t\t204").arg(k)});
        table->addWidget(InputLabels[k]);
    }
    auto* lamps = new QHBoxLayout();
    Panel88 = DiagnosticsLamp(Panel85, "Panel88", "Input", 0x20B040);
    Panel119 = DiagnosticsLamp(Panel85, "Panel119", "SDRAM", 0x20B040);
    Panel120 = DiagnosticsLamp(Panel85, "Panel120", "PSI", 0x20B040);
    for (QLabel* l : {Panel88, Panel119, Panel120})
        lamps->addWidget(l);
    table->addLayout(lamps);
    table->addStretch(1);

    // The rates, their maxima, the packet format and the clock source under
    // the time chart, shown in both modes: each label keeps room for its
    // caption and its longest value.
    auto* rates = new QGridLayout();
    rates->setContentsMargins(4, 2, 4, 2);
    rates->setVerticalSpacing(2);
    Label183 = MakeLabel(Panel93, "Label183", "SDRAM Input Data Rate:");
    Label184 = MakeLabel(Panel93, "Label184", "Inserted Data Rate:");
    Label185 = MakeLabel(Panel93, "Label185", "Output Data Rate:");
    Label186 = MakeLabel(Panel93, "Label186", "Output Packet Format:");
    Label187 = MakeLabel(Panel93, "Label187", "The Source of TS Clock:");
    Label188 = MakeLabel(Panel93, "Label188", "The Data Rate is shown with NCO Frequency. Set NCO = Clk Frequency !");
    Label215 = MakeLabel(Panel93, "Label215", "Max: ");
    Label216 = MakeLabel(Panel93, "Label216", "Max: ");
    Label217 = MakeLabel(Panel93, "Label217", "Max: ");
    ReserveTextWidth(Label183, {"Input Data Rate: 99 999 999 kbit/s", "SDRAM Input Data Rate:"});
    ReserveTextWidth(Label184, {"Inserted Data Rate: 99 999 999 kbit/s"});
    ReserveTextWidth(Label185, {"Output Data Rate: 99 999 999 kbit/s"});
    ReserveTextWidth(Label186, {"Output Packet Format: 188"});
    ReserveTextWidth(Label187, {"The Source of TS Clock: External Clk Input"});
    ReserveTextWidth(Label215, {"Max Amount: 99 999 Kbit"});
    for (QLabel* l : {Label216, Label217})
        ReserveTextWidth(l, {"Max: 99 999 999 kbit/s"});
    // Each of the first three rows puts a value beside its maximum; the last row pairs the packet
    // format with the clock source instead.
    QLabel* const pairs[4][2] = {{Label183, Label215}, {Label184, Label216}, {Label185, Label217},
                                 {Label186, Label187}};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 2; ++col)
            rates->addWidget(pairs[row][col], row, col);
    rates->addWidget(Label188, 4, 0, 1, 2);
    // Column 2 holds no label and takes the spare width, so the two label columns stay together at
    // the left.
    rates->setColumnStretch(2, 1);
    // The clock note keeps its room while hidden: shown or hidden with an
    // answer, it moves nothing.
    QSizePolicy note = Label188->sizePolicy();
    note.setRetainSizeWhenHidden(true);
    Label188->setSizePolicy(note);
    Label188->hide();

    Memo8 = MakeMemo(Panel93, "Memo8");
    // Hidden at the start because Panel85 has its place. A hidden widget takes no room in the
    // layout, so the time chart gets the width until a report shows the memo.
    Memo8->hide();
    auto* timeChart = new QVBoxLayout();
    timeChart->addWidget(Chart10, 1);
    timeChart->addLayout(rates);
    auto* bottom = new QHBoxLayout();
    bottom->addLayout(timeChart, 3);
    bottom->addWidget(Panel85);
    bottom->addWidget(Memo8, 2);
    grid->addLayout(bottom, 2, 0, 1, 4);
    grid->setRowStretch(1, 2);
    grid->setRowStretch(2, 3);

    connect(ASI6_Run_SpeedButton, &QToolButton::clicked, this, [this] { ASI6_Run_SpeedButtonClick(); });
    connect(ASI6_Stop_SpeedButton, &QToolButton::clicked, this, [this] { ASI6_Stop_SpeedButtonClick(); });
    connect(ASI6_Diagnostics_SpeedButton, &QToolButton::clicked, this,
            [this] { ASI6_Diagnostics_SpeedButtonClick(); });
    connect(ASI6_Clear_SpeedButton, &QToolButton::clicked, this, [this] { ASI6_Clear_SpeedButtonClick(); });
}

// ---- shared -------------------------------------------------------------------------

TDiagnosticsContext TDiagnosticsPage::Context() const
{
    // Filled anew for each report, so the date and time are those of the moment the report is
    // made, in the format of the default locale.
    TDiagnosticsContext c;
    c.ProjectName = form_->ProjectName();
    const QLocale locale;
    c.NowText = ToAnsi(locale.toString(QDate::currentDate(), QLocale::ShortFormat) + "   " +
                       locale.toString(QTime::currentTime(), QLocale::LongFormat));
    c.DeviceIp = QZnet.DeviceIp;
    c.SettingsFile = QZnet.SettingsFile;
    return c;
}

// The device type lives in the tag of Label2 on the device panel, where decoded answers store it.
// A panel that has not been built is left unbuilt, and the result is then 0.
int32_t TDiagnosticsPage::DeviceType() const
{
    const TDevicePanel* panel = form_->DevicePanel.IfBuilt();
    return panel ? TagOf(panel->Label2) : 0;
}

// Remembers device address, controller type and selected output at the start of a run. It must be
// called before a cycle's timer is started; otherwise the first tick compares with the values of
// an earlier run and may end the cycle at once.
void TDiagnosticsPage::NoteCycleStart()
{
    cycleDevice_ = QZnet.DeviceIp;
    cycleController_ = ControllerType;
    cycleOutput_ = SelectedOutput;
}

// One difference is enough: a run started with output 1 selected ends at the first tick after
// output 2 is chosen. The values are compared at ticks, so a change undone before the next tick
// goes unnoticed.
bool TDiagnosticsPage::CycleContextChanged() const
{
    return QZnet.DeviceIp != cycleDevice_ || ControllerType != cycleController_ || SelectedOutput != cycleOutput_;
}

// Ends the cycles of all three panels, whichever is running. Checking the Stop buttons from code
// emits no clicked signal, so their handlers do not run, and the timers must be stopped here as
// well.
void TDiagnosticsPage::StopCycles()
{
    if (SpeedButton31)
        SpeedButton31->setChecked(true);
    if (SpeedButton43)
        SpeedButton43->setChecked(true);
    if (ASI6_Stop_SpeedButton)
        ASI6_Stop_SpeedButton->setChecked(true);
    if (SpeedButton34)
        SpeedButton34->setEnabled(true);
    for (TTimer* t : {form_->DiagnosticsTimer, form_->ASI_Diag_Timer}) {
        if (t) {
            // A tag of 0 marks the cycle as ended: DiagnosticsTimerTimer returns at once when it
            // finds it. ASI6Timer has no such mark and is stopped by disabling it.
            t->Tag = 0;
            t->SetEnabled(false);
        }
    }
    if (form_->ASI6Timer)
        form_->ASI6Timer->SetEnabled(false);
    // A settings read back under way ends with its timer.
    LinkGate.Release(TLinkHolder::AsiSettingsReadBack);
}

// The memo that belongs to the current controller view: any type but 2 uses the IP memo, and type
// 2 uses Memo8 or Memo7 depending on whether the multiformat view is selected.
QPlainTextEdit* TDiagnosticsPage::CurrentReportMemo() const
{
    if (ControllerType != 2)
        return Memo6;
    return MultiformatSelected ? Memo8 : Memo7;
}

// Asks for a file name and writes the current report memo to it. Cancel, success and failure each
// leave their own text on the status line, and a cancelled dialogue writes nothing.
void TDiagnosticsPage::SaveDiagnosticstextfileas1Click()
{
    TFileDialog* d = form_->SaveDialog7;
    if (!d)
        return;
    d->Title = "Save Diagnostics Report as ...";
    if (!d->Execute()) {
        SetCaption(form_->CommentLabel1, "Save Diagnostics Report as ...     - Cancel.");
        return;
    }
    const AnsiString name = d->FileName;
    std::string text;
    // Each line gets its line end, the last one too; an empty memo gives an empty file.
    for (const AnsiString& line : MemoLinesOf(CurrentReportMemo()))
        text += line + "\r\n";
    // Binary mode keeps the line ends as written; in text mode Windows would turn "\r\n" into
    // "\r\r\n". An existing file is replaced.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    bool ok = static_cast<bool>(out);
    if (ok) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        // Tested after close, because a stream may hold text back in its buffer: a full disk can
        // show up only when closing writes the rest.
        ok = !out.fail();
    }
    SetCaption(form_->CommentLabel1, ok ? "Diagnostics Report saved as  " + name : "Cannot write  " + name);
}

// ---- IP remultiplexer ---------------------------------------------------------------

void TDiagnosticsPage::DiagnosticsButtons()
{
    TTimer* t = form_->DiagnosticsTimer;
    if (!t)
        return;
    // A click on Run while it is already checked comes through here too and starts the cycle again
    // with fresh context. The curves are not cleared, so a new run goes on after the points
    // already drawn.
    if (SpeedButton32->isChecked()) {
        SpeedButton34->setEnabled(false);
        Memo6->hide();
        Chart5->setMinimumWidth(848);
        NoteCycleStart();
        // Set before the timer is enabled, since a tick that finds a tag of 0 or less counts as
        // stopped and returns without starting an exchange.
        t->Tag = 1;
        t->SetInterval(StepIntervalMs(IpRunFirstTickMs));
        t->SetEnabled(true);
    } else {
        t->Tag = 0; // the next tick ends the cycle
        SpeedButton34->setEnabled(true);
    }
}

void TDiagnosticsPage::Diagn_Clear_Button()
{
    ClearIpDiagnostics();
}

// Puts the IP panel and its running state back to the start: memo, bars, curves, maxima, titles
// and lamps. The timer is left alone, so a running cycle goes on and draws into the emptied
// charts.
void TDiagnosticsPage::ClearIpDiagnostics()
{
    Memo6->clear();
    SetBars(BarSeries1, {});
    SetBars(BarSeries2, {});
    SetBars(BarSeries3, {});
    for (int n = 1; n <= 4; ++n) {
        TimeTrace(LineSeries[n])->Clear();
        TimeTrace(AreaSeries[n])->Clear();
        LineSeries[n]->setProperty("Tag", 0);
    }
    // The reset comes before the four maxima, which it would otherwise overwrite. The maxima must
    // match the values given to the axes below, because DrawIpFrame copies them from IpCharts to
    // the axes with the next answer.
    IpCharts = TIpChartState();
    IpCharts.SdramAxisMax = 10;
    IpCharts.PsiAxisMax = 10;
    IpCharts.UsefulAxisMax = 50000;
    IpCharts.RateAxisMax = 100;
    // This tag is the run's time, which ShowIPDataRateCharts copies into IpCharts.Seconds; with it
    // at 0 the next points start at the left again.
    SetTag(Chart5, 0);
    if (QValueAxis* x = AxisOf(Chart5, Qt::Horizontal))
        SetAxisRange(x, 0, 120);
    SetValueMax(Chart5, 100);
    SetBars(Series1, {{0, IpPortBarStartColour}});
    SetBarLabel(Series1, "0 %");
    SetValueMax(Chart2, 10);
    SetValueMax(Chart3, 10);
    SetValueMax(Chart4, 50000);
    SetBars(BarSeries1, std::vector<TBar>(4, TBar {0, IpSdramStartColour}));
    SetBars(BarSeries2, std::vector<TBar>(4, TBar {0, IpPsiStartColour}));
    SetBars(BarSeries3, std::vector<TBar>(4, TBar {0, IpUsefulStartColour}));
    for (int n = 1; n <= 4; ++n)
        SetPanelColor(OutputPanels[n], IpPanelIdleColour);
    SetCaption(Label85, "TS Data Rate max = 0 kbit/s");
    SetBottomTitle(Chart1, "Data Rate: 0 kbit/s");
    SetBottomTitle(Chart2, "PID Filter Input DR: 0 kbit");
    SetBottomTitle(Chart3, "PSI Data Rate: 0 bit");
    SetBottomTitle(Chart4, "Free Space: 0 kbit/s");
    // The run's time on the status line started again too.
    SetCaption(form_->CommentLabel1, "");
}

// Undoes the wide layout of a run: the memo returns and the chart's minimum drops from 848 to 464.
// With the larger minimum left in place the memo would be squeezed.
void TDiagnosticsPage::ShowReportMemo()
{
    Memo6->show();
    Chart5->setMinimumWidth(464);
}

// Asks the device once for a report in Memo6. Nothing on the page changes when the link is busy. A
// running cycle is ended first, so that no further tick sets a request state of its own while the
// report is awaited.
void TDiagnosticsPage::Diagn_Writer_Button()
{
    // One exchange at a time: its request state would take another's answer.
    if (!LinkFreeForCommand())
        return;
    if (TTimer* t = form_->DiagnosticsTimer) {
        t->Tag = 0;
        t->SetEnabled(false);
    }
    SpeedButton31->setChecked(true);
    ShowReportMemo();
    Memo6->clear();
    AddMemoLine(Memo6, " ");
    AddMemoLine(Memo6, " Send Query Command to " + QZnet.DeviceIp);
    // AnswerTimer is shared with the cycles: the IP and ASI ticks set their own 100 ms before each
    // exchange, so the report has to set its 300 ms before it sends.
    form_->AnswerTimer->SetInterval(StepIntervalMs(IpReportAnswerMs));
    const std::string frame = QueryFrame();
    StartLinkCommand(TLinkHolder::Cycle, rsIpDiagnosticsReport, &frame, &TFormRd::StartSendTo);
}

// Ticks the box of output n; 2 to 4 are taken as they are, and any other number, such as 0 or 7,
// becomes 1. Boxes already ticked stay so: after 1, a call with 3 leaves both ticked.
void TDiagnosticsPage::TickDrawnOutput(int32_t n)
{
    OutputBoxes[static_cast<size_t>(n >= 2 && n <= 4 ? n : 1)]->setChecked(true);
}

// With outputs 2 and 4 ticked the result is 2; with none ticked it is 0, which is not an output
// number.
int32_t TDiagnosticsPage::LowestDrawnOutput() const
{
    for (int n = 1; n <= 4; ++n)
        if (OutputBoxes[static_cast<size_t>(n)]->isChecked())
            return n;
    return 0;
}

// Decodes the last answer into a frame and draws it. IpCharts goes along because maxima and axis
// limits have to last from one answer to the next. When the answer cannot be decoded, the charts
// keep their picture and the status line tells why.
void TDiagnosticsPage::ShowIPDataRateCharts()
{
    std::array<bool, 5> ticked {};
    for (int n = 1; n <= 4; ++n)
        ticked[static_cast<size_t>(n)] = OutputBoxes[n]->isChecked();
    IpCharts.Seconds = TagOf(Chart5);
    TIpChartFrame f;
    if (!IpDataRateCharts(QZnet.AnswerStream, QZnet.AnswerStatus, ticked, IpCharts, OutputReadback, f)) {
        SetCaption(form_->CommentLabel1, DeviceAnswer::IncompleteAnswerText(QZnet.AnswerStatus));
        return;
    }
    DrawIpFrame(f);
}

// Draws one decoded answer. Bars are replaced as a whole, while rates are appended to the traces,
// so the curves grow with each call and a frame must not be drawn twice.
void TDiagnosticsPage::DrawIpFrame(const TIpChartFrame& f)
{
    SetBars(Series1, {{static_cast<double>(f.PortBar.Value), f.PortBar.Colour}});
    SetBarLabel(Series1, FromAnsi(f.PortBarLabel));
    SetBottomTitle(Chart1, FromAnsi(f.PortAxisTitle));
    auto bars = [](const std::array<TChartBar, 4>& b) {
        std::vector<TBar> v;
        for (const TChartBar& c : b)
            v.push_back({static_cast<double>(c.Value), c.Colour});
        return v;
    };
    SetBars(BarSeries1, bars(f.SdramBars));
    SetBars(BarSeries2, bars(f.PsiBars));
    SetBars(BarSeries3, bars(f.UsefulBars));
    for (int n = 1; n <= 4; ++n) {
        SetPanelColor(OutputPanels[n], f.PanelColours[static_cast<size_t>(n)]);
        // The output's highest useful rate so far, kept on its line series; ClearIpDiagnostics
        // sets it back to 0.
        LineSeries[n]->setProperty("Tag", IpCharts.UsefulMax[static_cast<size_t>(n)]);
    }
    // Without new titles the charts and Label85 keep their former texts.
    if (f.TitlesSet) {
        SetBottomTitle(Chart2, FromAnsi(f.SdramTitle));
        SetBottomTitle(Chart3, FromAnsi(f.PsiTitle));
        SetBottomTitle(Chart4, FromAnsi(f.FreeTitle));
        SetCaption(Label85, f.MaxLabel);
    }
    for (const TRatePoint& p : f.Points) {
        // Points name their output themselves. Numbers outside 1 to 4 are dropped, as the series
        // arrays have no series to draw them in.
        if (p.Output < 1 || p.Output > 4)
            continue;
        // Both rates share the same X, so the output rate's line and the useful rate's area stay
        // in step along the time axis.
        TimeTrace(LineSeries[p.Output])->Append(p.X, p.OutputRate);
        TimeTrace(AreaSeries[p.Output])->Append(p.X, p.UsefulRate);
    }
    SetValueMax(Chart2, IpCharts.SdramAxisMax);
    SetValueMax(Chart3, IpCharts.PsiAxisMax);
    SetValueMax(Chart4, IpCharts.UsefulAxisMax);
    SetValueMax(Chart5, IpCharts.RateAxisMax);
}

// One answer serves both text and charts: the report function is handed a callback that draws the
// charts. The finished lines then replace whatever Memo6 held, including the note about the query
// being sent.
void TDiagnosticsPage::ShowIPDiagnostics()
{
    const std::vector<AnsiString> lines = IpDiagnosticsReport(
        QZnet.AnswerStream, QZnet.AnswerStatus, Context(), [this] { ShowIPDataRateCharts(); }, OutputReadback);
    SetMemo(Memo6, lines);
}

// ---- ASI remultiplexer --------------------------------------------------------------

void TDiagnosticsPage::ASI_Run_Stop_SButton()
{
    // Serves both Run and Stop of the ASI panel. The timer's tag is the step of the machine: Run
    // starts it at 1, and Stop sets it to 0 and gives back the link a report may hold.
    TTimer* t = form_->ASI_Diag_Timer;
    if (!t)
        return;
    if (!SpeedButton41->isChecked()) {
        t->SetEnabled(false);
        t->Tag = 0;
        LinkGate.Release(TLinkHolder::AsiSettingsReadBack); // a report under way ends
        return;
    }
    Memo7->hide();
    NoteCycleStart();
    t->Tag = 1;
    t->SetEnabled(true); // with the interval it last had
}

// Returns the ASI panel to its start values, also once at the end of building. The timer is not
// touched, so a running cycle carries on and fills the panel again.
void TDiagnosticsPage::ASI_Clear_SButton()
{
    SetBars(Series10, std::vector<TBar>(8, TBar {0, AsiBarColour}));
    for (QProgressBar* g : {Gauge4, Gauge5, Gauge6})
        g->setValue(0);
    SetGaugeColour(Gauge4, AsiGaugeColour);
    SetGaugeColour(Gauge5, AsiGaugeColour);
    SetCaption(Label117, "Test Cycle: 0");
    // The tag counts the test cycles shown in Label117; ASI_Diag_TimerTimer adds one to it before
    // showing it.
    SetTag(Chart6, 0);
    // The running sums live in AsiPanel. The label tags cleared below are copies of them, and
    // ApplyAsiPanel would bring the old sums back with the next answer if this state were kept.
    AsiPanel = TAsiPanelState();
    static const char* const texts[] = {"Number of PCR PIDs ",          "Packet Format (measured) ",
                                        "Number of Synchron Errors",    "Number of Synchron Losses ",
                                        "Number of Correct PCRs ",      "Number of Corrected PCRs ",
                                        "Number of Uncorrected PCRs ",  "Sum of Uncorrected PCRs ",
                                        nullptr,                        "64 stage PCR Corrector Status"};
    for (size_t i = 0; i < 10; ++i)
        if (texts[i])
            SetCaption(Label109to118[i], texts[i]);
    SetTag(Label109to118[7], 0);
    SetCaption(Label90, "Internal Multiplexer Data Rate");
    SetCaption(Label99, "FIFO State (0 ... 127 packets)");
    SetCaption(Label100, "Max number of FIFO packets ");
    SetCaption(Label119, "Type: QZ-720x");
    for (int k = 1; k <= 8; ++k)
        SetTag(LossLabels[k], 0);
    SetTag(Label100, 0);
    SetCaption(form_->CommentLabel1, "");
}

// Starts the settings report on the same timer and step machine as the cycle. A second press
// during a report finds the link already held by the report and begins again at step 1.
void TDiagnosticsPage::ASI_Diagnostics_Button()
{
    // The settings read back holds the device link from here to its last
    // step (ASI_Diag_TimerTimer gives it back).
    if (!LinkGate.HeldBy(TLinkHolder::AsiSettingsReadBack) && !LinkGate.TryAcquire(TLinkHolder::AsiSettingsReadBack)) {
        // Refused because another holder has the link; the page stays as it is apart from this
        // message.
        SetCaption(form_->CommentLabel1, LinkGate.RefusalText());
        return;
    }
    if (TAsiProgrammerPage* asi = form_->AsiProgrammerPage)
        asi->ShowSettingsReadBackWait();
    Memo7->show();
    // This tag turns the ticks into report steps and makes them use the report's link holder. It
    // must be set before the timer starts, or the first tick would ask for the link as an ordinary
    // cycle.
    SetTag(SpeedButton44, 1);
    if (TTimer* t = form_->ASI_Diag_Timer) {
        NoteCycleStart();
        t->Tag = 1;
        t->SetInterval(StepIntervalMs(AsiReportFirstTickMs));
        t->SetEnabled(true);
    }
}

// Takes in the answer to the step just sent. The timer's tag still holds that step and so tells
// how the bytes are to be read. The lines of successive steps collect in Memo7, which is emptied
// when a step begins a new report.
void TDiagnosticsPage::ShowASIDiagnostics()
{
    const int32_t step = form_->ASI_Diag_Timer ? form_->ASI_Diag_Timer->Tag : 0;
    TAsiStepEffects e;
    const std::vector<AnsiString> lines =
        AsiDiagnosticsStep(step, QZnet.AnswerStream, QZnet.AnswerStatus, DeviceType(), Context(), e);
    if (e.NewReport)
        Memo7->clear();
    for (const AnsiString& l : lines)
        AddMemoLine(Memo7, l);
    ApplyAsiEffects(e);
}

// Carries out what a decoded step asks for. Each flag guards its own part, so a step that says
// nothing about a value leaves it alone.
void TDiagnosticsPage::ApplyAsiEffects(const TAsiStepEffects& e)
{
    if (e.SetDeviceType) {
        if (TDevicePanel* panel = form_->DevicePanel.IfBuilt())
            SetTag(panel->Label2, e.DeviceType);
        SetCaption(Label119, e.TypeCaption);
    }
    // A negative choice means that the step carried no clock format. The flags go to output 1's
    // record.
    if (e.ClockFormatChoice >= 0)
        OutputSettings[1].Flags = e.Output1Flags;
    if (e.SetPanelColour)
        SetPanelColor(Panel81, e.PanelColour);
    if (e.SetNco)
        for (auto* records : {&OutputReadback, &OutputSettings}) {
            (*records)[1].NcoFrequency = e.Nco;
            (*records)[1].PllFrequency = e.Nco;
        }
    if (TAsiProgrammerPage* asi = form_->AsiProgrammerPage)
        asi->ShowReadBackSettings(e);
    // Comes last because the panel update reads the device type, which may have been stored a few
    // lines above.
    if (e.UpdatePanel)
        ShowASIDiagnosticsPanel();
}

void TDiagnosticsPage::ShowASIDiagnosticsPanel()
{
    const int32_t step = form_->ASI_Diag_Timer ? form_->ASI_Diag_Timer->Tag : 0;
    TAsiPanelUpdate u;
    if (!AsiDiagnosticsPanel(step, QZnet.AnswerStream, QZnet.AnswerStatus, DeviceType(), AsiPanel, u)) {
        // In steps 2 to 8 an answer that cannot be decoded is reported on the status line; in
        // other steps the panel is left unchanged without a message.
        if (step >= 2 && step <= 8)
            SetCaption(form_->CommentLabel1, DeviceAnswer::IncompleteAnswerText(QZnet.AnswerStatus));
        return;
    }
    ApplyAsiPanel(u);
}

// Applies one partial update: a value left unset in u keeps what the panel shows. The sums and the
// FIFO maximum are different, since their tags are copied from AsiPanel each time.
void TDiagnosticsPage::ApplyAsiPanel(const TAsiPanelUpdate& u)
{
    if (TDevicePanel* panel = form_->DevicePanel.IfBuilt(); u.DeviceType && panel)
        SetTag(panel->Label2, *u.DeviceType);
    if (u.Label119)
        SetCaption(Label119, *u.Label119);
    // Bars that this answer does not name keep their values.
    std::vector<TBar> bars;
    for (int k = 1; k <= 8; ++k) {
        const TAsiBar& b = u.Bars[static_cast<size_t>(k)];
        if (b.Set)
            bars.push_back({static_cast<double>(b.Value), b.Colour});
        else
            bars.push_back({BarValue(Series10, k - 1), BgrFromColor(BarColour(Series10, k - 1))});
    }
    bool anySet = false;
    for (int k = 1; k <= 8; ++k)
        anySet = anySet || u.Bars[static_cast<size_t>(k)].Set;
    if (anySet) {
        SetBars(Series10, bars);
        // The axis grows but does not shrink here. Starting at 20000, a bar of 21000 lifts the top
        // to 23100; a following bar of 22000 fits and changes nothing, while one of 23500 lifts it
        // to 25850.
        double top = ValueMax(Chart6);
        for (const TBar& b : bars)
            if (b.Value > top)
                top = b.Value + b.Value / 10;
        SetValueMax(Chart6, top);
    }
    for (int k = 1; k <= 8; ++k) {
        if (const auto& t = u.ErrorLabels[static_cast<size_t>(k)])
            SetCaption(ErrorLabels[k], *t);
        if (const auto& t = u.LossLabels[static_cast<size_t>(k)])
            SetCaption(LossLabels[k], *t);
        SetTag(LossLabels[k], AsiPanel.LossSums[static_cast<size_t>(k)]);
    }
    // Lined up with the slots of Label109to118, with slot 8 empty for the test cycle label. The
    // pointer has to be tested before the optional text behind it.
    const std::optional<AnsiString>* pcr[] = {&u.Label109, &u.Label110, &u.Label111, &u.Label112, &u.Label113,
                                              &u.Label114, &u.Label115, &u.Label116, nullptr, &u.Label118};
    for (size_t i = 0; i < 10; ++i)
        if (pcr[i] && *pcr[i])
            SetCaption(Label109to118[i], **pcr[i]);
    SetTag(Label109to118[7], AsiPanel.UncorrectedSum);
    if (u.Label90)
        SetCaption(Label90, *u.Label90);
    if (u.Label99)
        SetCaption(Label99, *u.Label99);
    if (u.Label100)
        SetCaption(Label100, *u.Label100);
    SetTag(Label100, AsiPanel.FifoMax);
    if (u.Gauge4)
        Gauge4->setValue(std::clamp(*u.Gauge4, Gauge4->minimum(), Gauge4->maximum()));
    if (u.Gauge5)
        Gauge5->setValue(std::clamp(*u.Gauge5, Gauge5->minimum(), Gauge5->maximum()));
    if (u.Gauge4Colour)
        SetGaugeColour(Gauge4, *u.Gauge4Colour);
    if (u.Gauge5Colour)
        SetGaugeColour(Gauge5, *u.Gauge5Colour);
}

// ---- multiformat remultiplexer ---------------------------------------------------------

void TDiagnosticsPage::ASI6_Run_SpeedButtonClick()
{
    // Swaps the report memo for the input table and starts the status cycle. This timer uses no
    // tag: each tick starts it again for as long as Run is checked. Earlier curves and maxima stay
    // until Clear.
    Memo8->hide();
    Panel85->show();
    Chart10->setMinimumWidth(697);
    NoteCycleStart();
    if (TTimer* t = form_->ASI6Timer) {
        t->SetInterval(StepIntervalMs(Asi6FirstTickMs));
        t->SetEnabled(true);
    }
}

// Keeps further ticks from coming; an exchange that is already out is not called back. The display
// stays as it was.
void TDiagnosticsPage::ASI6_Stop_SpeedButtonClick()
{
    if (form_->ASI6Timer)
        form_->ASI6Timer->SetEnabled(false);
}

// Stops the status cycle and asks once for a full report, shown in Memo8 in place of the input
// table. When the link is busy it returns before anything on the page changes.
void TDiagnosticsPage::ASI6_Diagnostics_SpeedButtonClick()
{
    // One exchange at a time: its request state would take another's answer.
    if (!LinkFreeForCommand())
        return;
    if (form_->ASI6Timer)
        form_->ASI6Timer->SetEnabled(false);
    // Unchecks Run through the exclusive pair. ASI6TimerTimer looks at Run before it starts the
    // timer again, so both the timer and the button have to be stopped.
    ASI6_Stop_SpeedButton->setChecked(true);
    TMultiformatPage* m = form_->MultiformatPage;
    Panel85->hide();
    Memo8->show();
    Chart10->setMinimumWidth(589);
    if (m)
        m->SetQueryLamp(Asi6LampGrey);
    if (m)
        m->SetQueryLamp(Asi6RequestGreen);
    const std::string frame = Asi6StatusQueryFrame();
    // The query is the same frame the cycle sends; the request state is what marks this answer as
    // a report instead of a status to draw.
    StartLinkCommand(TLinkHolder::Cycle, rsAsi6Diagnostics, &frame, &TFormRd::StartSendTo);
}

// Empties curves, bars and maxima of the multiformat panel. The timer is not touched, so a running
// cycle goes on and counts its time from 0 again.
void TDiagnosticsPage::ASI6_Clear_SpeedButtonClick()
{
    Asi6Charts = TAsi6ChartState();
    SetBars(Series11, {});
    SetBars(Series12, {});
    SetBars(BarSeries4, {});
    SetBars(BarSeries5, {});
    TimeTrace(Series14)->Clear();
    TimeTrace(Series13)->Clear();
    std::vector<TBar> zero;
    // Seven zero bars, each in its input colour, so the series keeps its bars and their colours
    // before the next answer.
    for (int k = 0; k <= 6; ++k)
        zero.push_back({0, Asi6InputColours[k]});
    SetBars(Series11, zero);
    for (QChartView* c : {Chart7, Chart8, Chart9, Chart10, Chart11})
        SetValueMax(c, 100);
    // ShowAsi6Status moves the time window along with the run, so it has to be set back to the
    // first 70 here.
    if (QValueAxis* x = AxisOf(Chart10, Qt::Horizontal))
        SetAxisRange(x, 0, 70);
    SetTag(Chart10, 0);
    SetCaption(Label180, "Time:");
    SetCaption(Label183, "SDRAM Input Data Rate:");
    SetCaption(Label184, "Inserted Data Rate:");
    SetCaption(Label185, "Output Data Rate:");
    for (QLabel* l : {Label215, Label216, Label217}) {
        SetCaption(l, "Max: ");
        SetTag(l, 0);
    }
}

// Draws the status fetched by the previous exchange; ASI6TimerTimer calls it before sending the
// next query. That tick has already advanced Chart10's tag, so while the label reads "Time: 0 sec"
// the value taken here is 1.
void TDiagnosticsPage::ShowAsi6Status()
{
    Asi6Charts.Seconds = TagOf(Chart10);
    TAsi6StatusFrame f;
    if (!Asi6StatusDisplay(QZnet.AnswerStream, QZnet.AnswerStatus, Asi6Charts, f))
        return; // nothing decodable yet: the display keeps what it shows
    SetPanelColor(Panel88, f.InputOverflowLamp);
    SetPanelColor(Panel119, f.SdramOverflowLamp);
    SetPanelColor(Panel120, f.PsiOverflowLamp);
    std::vector<TBar> inputs;
    for (size_t k = 0; k < 7; ++k)
        inputs.push_back({static_cast<double>(f.InputBars[k]), f.InputBarColours[k]});
    SetBars(Series11, inputs);
    for (int k = 1; k <= 6; ++k)
        SetCaption(InputLabels[k], f.InputLabels[static_cast<size_t>(k)]);
    SetCaption(Label183, f.InputRateLabel);
    SetBars(Series12, {{static_cast<double>(f.SdramAmount), f.SdramColour}});
    SetCaption(Label215, f.MaxAmountLabel);
    SetTag(Label215, Asi6Charts.MaxAmount);
    SetBars(BarSeries4, {{static_cast<double>(f.Inserted), f.InsertedColour}});
    SetCaption(Label184, f.InsertedLabel);
    SetCaption(Label216, f.MaxInsertedLabel);
    SetTag(Label216, Asi6Charts.MaxInserted);
    SetCaption(Label186, f.PacketFormatLabel);
    // An answer without a clock source leaves the former text standing.
    if (f.SetClockSourceLabel)
        SetCaption(Label187, f.ClockSourceLabel);
    Label188->setVisible(f.ClockNoteVisible);
    // The points are appended before the axis moves below. The traces follow the axis range, so
    // points that fall out of the window leave the chart but stay in the trace.
    TimeTrace(Series14)->Append(f.X, f.OutputRate);
    TimeTrace(Series13)->Append(f.X, f.UsefulRate);
    SetBars(BarSeries5, {{static_cast<double>(f.UsefulRate), f.UsefulBarColour}});
    SetCaption(Label185, f.OutputRateLabel);
    SetCaption(Label217, f.MaxUsefulLabel);
    SetTag(Label217, Asi6Charts.MaxUseful);
    SetValueMax(Chart7, Asi6Charts.InputAxisMax);
    SetValueMax(Chart8, Asi6Charts.SdramAxisMax);
    SetValueMax(Chart9, Asi6Charts.UsefulAxisMax);
    SetValueMax(Chart10, Asi6Charts.RateAxisMax);
    SetValueMax(Chart11, Asi6Charts.InsertedAxisMax);
    if (QValueAxis* x = AxisOf(Chart10, Qt::Horizontal))
        SetAxisRange(x, Asi6Charts.TimeMin, Asi6Charts.TimeMax);
}

// Shows the report text in any case, but takes over device type, caption and settings just from an
// answer that could be decoded; otherwise the former ones remain.
void TDiagnosticsPage::Asi6DiagnosticsReport()
{
    TAsi6ReportEffects e;
    // The leading :: calls the free function of the same name. Without it the compiler would find
    // this method, which takes no arguments.
    SetMemo(Memo8, ::Asi6DiagnosticsReport(QZnet.AnswerStream, QZnet.AnswerStatus, Context(), e));
    ReloadMemoLines(Memo8);
    if (!e.Decoded)
        return;
    if (TDevicePanel* panel = form_->DevicePanel.IfBuilt())
        SetTag(panel->Label2, e.DeviceType);
    SetCaption(Label119, e.TypeCaption);
    if (TMultiformatPage* m = form_->MultiformatPage)
        m->ShowReportedSettings(e);
}

// Adds lines to the IP memo from a read back. Clear with no lines blanks the memo; no Clear and no
// lines does nothing. The memo is brought into view only with Clear, so lines added later do not
// change the layout.
void TDiagnosticsPage::ShowReadBackLines(bool Clear, const std::vector<AnsiString>& Lines)
{
    if (!Memo6 || (!Clear && Lines.empty()))
        return;
    if (Clear) {
        ShowReportMemo();
        Memo6->clear();
    }
    for (const AnsiString& line : Lines)
        AddMemoLine(Memo6, line);
}
