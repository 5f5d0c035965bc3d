// The diagnostics charts' placeholder values, put into the charts that the
// diagnostics pages have built, found by name.
#include "common/forms/Ansi.h"
#include "shell/ChartPlaceholders.h"
#include "shell/forms/ChartPlaceholdersForm.h"
#include "shell/forms/FormR.h"

#include <QVariant>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <map>

namespace {

// Bars of several colours: one set per colour, zero where another colour has
// its bar, so a stacked or plain bar series draws each bar in its colour.
void FillBars(QAbstractBarSeries* series, const std::vector<TPlaceholderValue>& values)
{
    // Also deletes the old bar sets, which the series owns, so applying the placeholders again
    // does not add to them.
    series->clear();
    if (values.empty())
        return;
    std::map<uint32_t, QBarSet*> sets;
    for (const TPlaceholderValue& v : values)
        if (!sets.count(v.Color)) {
            auto* set = new QBarSet(QString());
            set->setColor(ColorFromBgr(v.Color));
            sets[v.Color] = set;
        }
    // Every set gets one entry per value, which keeps the bars at their positions. Values 5 in
    // colour A and 3 in colour B give A the entries 5, 0 and B the entries 0, 3.
    for (const TPlaceholderValue& v : values)
        for (auto& [color, set] : sets)
            set->append(color == v.Color ? v.Value : 0.0);
    for (const TPlaceholderValue& v : values)
        if (v.Label) {
            series->setLabelsVisible(true);
            // The label belongs to the whole set, so with several labels in one colour the last
            // one stays.
            sets[v.Color]->setLabel(QString::fromLatin1(v.Label));
        }
    // Appending hands the sets to the series, which deletes them later. They follow in ascending
    // order of the colour number, not in the order of the values.
    for (auto& [color, set] : sets)
        series->append(set);
}

void Fill(QAbstractSeries* series, const TChartPlaceholder& p)
{
    // The casts pick the filling by series type; a series of another type keeps its data and at
    // most has its tag reset.
    if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
        FillBars(bars, p.Values);
    } else if (auto* pie = qobject_cast<QPieSeries*>(series)) {
        pie->clear();
        for (const TPlaceholderValue& v : p.Values) {
            QPieSlice* slice = pie->append(v.Label ? QString::fromLatin1(v.Label) : QString(), v.Value);
            slice->setColor(ColorFromBgr(v.Color));
        }
    } else if (auto* xy = qobject_cast<QXYSeries*>(series)) {
        xy->clear();
        for (const TPlaceholderValue& v : p.Values) {
            xy->append(v.Position, v.Value);
            // Colours the whole series, not the point, so the last value decides.
            xy->setColor(ColorFromBgr(v.Color));
        }
    }
    if (p.ResetTag)
        series->setProperty("Tag", 0);
}

} // namespace

// Can be called again after more pages are built, since charts not found are skipped and the
// others are refilled.
void ApplyChartPlaceholders(TFormR* form)
{
    for (const TChartPlaceholder& p : DiagnosticsChartPlaceholders()) {
        auto* view = form->findChild<QChartView*>(QString::fromLatin1(p.Chart));
        if (!view)
            continue; // the page has no such chart (yet)
        QChart* chart = view->chart();
        if (p.ResetTag)
            view->setProperty("Tag", 0);
        for (QAbstractSeries* series : chart->series())
            if (series->objectName() == QLatin1String(p.Series))
                Fill(series, p);
        if (p.BottomTitle)
            for (QAbstractAxis* axis : chart->axes(Qt::Horizontal))
                axis->setTitleText(QString::fromLatin1(p.BottomTitle));
        // A maximum of 0 or less means the axis keeps its own.
        if (p.LeftMaximum > 0)
            for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
                if (auto* values = qobject_cast<QValueAxis*>(axis))
                    values->setMax(p.LeftMaximum);
    }
}
