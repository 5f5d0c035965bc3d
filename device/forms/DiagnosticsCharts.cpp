#include "device/forms/DiagnosticsCharts.h"

#include "common/forms/Ansi.h"

#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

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

QAbstractBarSeries* AddBarSeries(QChartView* view, const char* name, int count, bool labels, double maximum)
{
    auto* series = new QStackedBarSeries();
    series->setObjectName(QString::fromLatin1(name));
    series->setBarWidth(0.6);
    QChart* chart = view->chart();
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis();
    QStringList cats;
    for (int i = 1; i <= count; ++i)
        cats << QString::number(i);
    x->append(cats);
    x->setLabelsVisible(labels);
    auto* y = new QValueAxis();
    y->setRange(0, maximum);
    y->setLabelFormat("%d");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    return series;
}

void SetBars(QAbstractBarSeries* series, const std::vector<TBar>& bars)
{
    if (!series)
        return;
    series->clear();
    std::map<uint32_t, QBarSet*> sets;
    for (const TBar& b : bars)
        if (!sets.count(b.Colour)) {
            auto* set = new QBarSet(QString());
            set->setColor(ColorFromBgr(b.Colour));
            set->setBorderColor(ColorFromBgr(b.Colour).darker(130));
            sets[b.Colour] = set;
        }
    for (const TBar& b : bars)
        for (auto& [colour, set] : sets)
            set->append(colour == b.Colour ? b.Value : 0.0);
    for (auto& [colour, set] : sets)
        series->append(set);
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
    const auto sets = series->barSets();
    // The set that carries the bar; a zero bar belongs to the only set of its
    // colour, or to the first set whose value there is zero.
    for (QBarSet* set : sets)
        if (index >= 0 && index < set->count() && set->at(index) != 0.0)
            return set->color();
    return sets.size() == 1 ? sets.first()->color() : QColor();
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
        y->setMax(maximum);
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
