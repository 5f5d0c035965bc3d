#pragma once
// Chart helpers of the Diagnostics page: bar series whose bars each have a
// colour of their own (one bar set per colour, stacked, zero where another
// colour has its bar), and their read-back.
#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

class QAbstractBarSeries;
class QChartView;
class QWidget;

struct TBar {
    double Value = 0;
    uint32_t Colour = 0; // $BBGGRR
};

QChartView* MakeDiagnosticsChart(QWidget* parent, const char* name, const char* title);
// A bar series of Count bars with a category axis (labels "1".."Count", or
// none) and a value axis 0..Maximum.
QAbstractBarSeries* AddBarSeries(QChartView* chart, const char* name, int count, bool labels, double maximum);
void SetBars(QAbstractBarSeries* series, const std::vector<TBar>& bars);
// The bars as drawn: value and colour of bar i (0-based); 0 and invalid when none.
int BarCount(const QAbstractBarSeries* series);
double BarValue(const QAbstractBarSeries* series, int index);
QColor BarColour(const QAbstractBarSeries* series, int index);
// Axes of a chart.
void SetValueMax(QChartView* chart, double maximum);
double ValueMax(const QChartView* chart);
void SetBottomTitle(QChartView* chart, const QString& title);
QString BottomTitle(const QChartView* chart);
