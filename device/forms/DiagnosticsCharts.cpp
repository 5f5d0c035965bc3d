#include "device/forms/DiagnosticsCharts.h"

#include "common/forms/Ansi.h"

#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <cmath>
#include <map>

QChartView* MakeDiagnosticsChart(QWidget* parent, const char* name, const char* title)
{
    auto* chart = new QChart();
    chart->setTitle(QString::fromLatin1(title));
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    // A change repaints the whole chart. With the smaller updates the view
    // repaints the rectangles its items had when it last painted them; but the
    // page's charts are several scenes in one window, and the first scene that
    // hands its changes to the window makes the window paint every pending
    // area at once, so another chart can be painted after its items changed and
    // before its scene took note of their old places: those places were then
    // never repainted (old fills, grid lines and axis labels left on screen).
    // Nearly all of a chart changes at every answer anyway.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->setMinimumSize(200, 170);
    view->setProperty("Tag", 0);
    return view;
}

namespace {
// A tick step of 1, 2 or 5 times a power of ten that cuts the range into about
// six parts, at least 1 (the labels are whole numbers).
double RoundTickStep(double range)
{
    if (!(range > 0))
        return 1;
    const double raw = range / 6;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    return std::max(1.0, step);
}

void RoundTicks(QValueAxis* axis)
{
    axis->setTickAnchor(0);
    axis->setTickInterval(RoundTickStep(axis->max() - axis->min()));
}
} // namespace

void SetAxisRange(QValueAxis* axis, double min, double max)
{
    if (!axis)
        return;
    // The chart lays out its labels at each change: a wider step goes in
    // before the wider range, a finer one after the narrower range, so that
    // no layout puts a label at every step of the old size across the new
    // range (a range grown from 10 to 50 000 at a step of 2: 25 000 labels).
    const double step = RoundTickStep(max - min);
    if (step >= axis->tickInterval()) {
        axis->setTickInterval(step);
        axis->setRange(min, max);
    } else {
        axis->setRange(min, max);
        axis->setTickInterval(step);
    }
}

QValueAxis* MakeValueAxis(double min, double max)
{
    auto* axis = new QValueAxis();
    axis->setRange(min, max);
    axis->setLabelFormat("%d");
    // Ticks on round values (0, 20, 40 ... rather than 0, 17, 35, 52 ...),
    // wherever the range goes (SetAxisRange moves it).
    axis->setTickType(QValueAxis::TicksDynamic);
    RoundTicks(axis);
    QObject::connect(axis, &QValueAxis::rangeChanged, axis, [axis] { RoundTicks(axis); });
    return axis;
}

QAbstractBarSeries* AddBarSeries(QChartView* view, const char* name, int count, bool labels, double maximum)
{
    auto* series = new QStackedBarSeries();
    series->setObjectName(QString::fromLatin1(name));
    series->setBarWidth(0.6);
    QChart* chart = view->chart();
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis();
    // Without labels the categories are blank (and distinct): an axis whose
    // labels are hidden leaves its title no room, and cuts it to "...".
    QStringList cats;
    for (int i = 1; i <= count; ++i)
        cats << (labels ? QString::number(i) : QString(i, QLatin1Char(' ')));
    x->append(cats);
    QValueAxis* y = MakeValueAxis(0, maximum);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    return series;
}

namespace {
const char* const SetColourProperty = "Colour";    // a set's colour, $BBGGRR
const char* const BarColoursProperty = "BarColours"; // the series' bar colours, in bar order
} // namespace

void SetBars(QAbstractBarSeries* series, const std::vector<TBar>& bars)
{
    if (!series)
        return;
    // The sets stay from call to call, one per colour the series has shown:
    // the chart keeps some bookkeeping for every set it was ever given, so a
    // new set per answer would add to its memory at every answer of a
    // diagnostics cycle, for as long as it runs.
    std::map<uint32_t, QBarSet*> sets;
    for (QBarSet* set : series->barSets())
        sets[set->property(SetColourProperty).toUInt()] = set;
    for (const TBar& b : bars)
        if (!sets.count(b.Colour)) {
            auto* set = new QBarSet(QString());
            set->setColor(ColorFromBgr(b.Colour));
            set->setBorderColor(ColorFromBgr(b.Colour).darker(130));
            // Bar labels stand above their bars (the theme draws them white,
            // for inside a bar).
            set->setLabelColor(Qt::black);
            set->setProperty(SetColourProperty, b.Colour);
            sets[b.Colour] = set;
            series->append(set);
        }
    QVariantList colours;
    for (const TBar& b : bars)
        colours.append(b.Colour);
    series->setProperty(BarColoursProperty, colours);
    for (auto& [colour, set] : sets) {
        QList<qreal> values;
        for (const TBar& b : bars)
            values.append(b.Colour == colour ? b.Value : 0.0);
        bool same = set->count() == values.size();
        for (qsizetype i = 0; same && i < values.size(); ++i)
            same = set->at(i) == values[i];
        if (same)
            continue;
        if (set->count() > 0)
            set->remove(0, static_cast<int>(set->count()));
        set->append(values);
    }
}

void SetBarLabel(QAbstractBarSeries* series, const QString& label)
{
    if (!series)
        return;
    series->setLabelsFormat(label);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsVisible(!label.isEmpty());
}

QString BarLabel(const QAbstractBarSeries* series)
{
    return series && series->isLabelsVisible() ? series->labelsFormat() : QString();
}

int BarCount(const QAbstractBarSeries* series)
{
    if (!series || series->barSets().isEmpty())
        return 0;
    return static_cast<int>(series->barSets().first()->count());
}

double BarValue(const QAbstractBarSeries* series, int index)
{
    double v = 0;
    if (series)
        for (QBarSet* set : series->barSets())
            if (index >= 0 && index < set->count())
                v += set->at(index);
    return v;
}

QColor BarColour(const QAbstractBarSeries* series, int index)
{
    if (!series)
        return QColor();
    const QVariantList colours = series->property(BarColoursProperty).toList();
    if (index < 0 || index >= colours.size())
        return QColor();
    return ColorFromBgr(colours[index].toUInt());
}

namespace {
template <class A>
A* FirstAxis(const QChartView* view, Qt::Orientation o)
{
    if (!view)
        return nullptr;
    const auto axes = view->chart()->axes(o);
    for (QAbstractAxis* a : axes)
        if (auto* t = qobject_cast<A*>(a))
            return t;
    return nullptr;
}
} // namespace

void SetValueMax(QChartView* view, double maximum)
{
    if (auto* y = FirstAxis<QValueAxis>(view, Qt::Vertical))
        SetAxisRange(y, y->min(), maximum);
}

double ValueMax(const QChartView* view)
{
    auto* y = FirstAxis<QValueAxis>(view, Qt::Vertical);
    return y ? y->max() : 0;
}

void SetBottomTitle(QChartView* view, const QString& title)
{
    if (auto* x = FirstAxis<QAbstractAxis>(view, Qt::Horizontal))
        x->setTitleText(title);
}

QString BottomTitle(const QChartView* view)
{
    auto* x = FirstAxis<QAbstractAxis>(view, Qt::Horizontal);
    return x ? x->titleText() : QString();
}

// ---- time traces ----------------------------------------------------------------------

TTimeTrace::TTimeTrace(QXYSeries* series, QValueAxis* timeAxis) : QObject(series), series_(series)
{
    if (timeAxis) {
        min_ = timeAxis->min();
        max_ = timeAxis->max();
        connect(timeAxis, &QValueAxis::rangeChanged, this, [this](qreal min, qreal max) { ShowWindow(min, max); });
    }
}

QPointF TTimeTrace::At(qsizetype index) const
{
    if (index < 0 || index >= Count())
        return QPointF();
    const TPoint& p = points_[static_cast<size_t>(index)];
    return QPointF(p.X, p.Y);
}

// A point is shown when it lies in the window or next to one that does.
bool TTimeTrace::Shows(qsizetype index) const
{
    auto inside = [this](qsizetype i) {
        if (i < 0 || i >= Count())
            return false;
        const double x = points_[static_cast<size_t>(i)].X;
        return x >= min_ && x <= max_;
    };
    return inside(index) || inside(index - 1) || inside(index + 1);
}

void TTimeTrace::Append(int32_t x, int32_t y)
{
    points_.push_back({x, y});
    const qsizetype last = Count() - 1;
    // The point before it may now be shown as this one's neighbour.
    if (last > 0 && Shows(last - 1) && firstShown_ + series_->count() < last) {
        ShowWindow(min_, max_);
        return;
    }
    if (Shows(last)) {
        if (series_->count() == 0)
            firstShown_ = last;
        series_->append(x, y);
    }
}

void TTimeTrace::Clear()
{
    points_.clear();
    series_->clear();
    firstShown_ = 0;
}

void TTimeTrace::ShowWindow(double min, double max)
{
    min_ = min;
    max_ = max;
    QList<QPointF> shown;
    firstShown_ = 0;
    for (qsizetype i = 0; i < Count(); ++i)
        if (Shows(i)) {
            if (shown.isEmpty())
                firstShown_ = i;
            shown.append(At(i));
        }
    series_->replace(shown);
}

TTimeTrace* TimeTrace(const QXYSeries* series)
{
    return series ? series->findChild<TTimeTrace*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TTimeTrace* TimeTrace(const QAreaSeries* series)
{
    return series ? TimeTrace(series->upperSeries()) : nullptr;
}
