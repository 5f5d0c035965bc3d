#pragma once
// Chart helpers of the Diagnostics page: bar series whose bars each have a
// colour of their own (one bar set per colour, stacked, zero where another
// colour has its bar), and their read-back.
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <vector>

class QAbstractBarSeries;
class QAreaSeries;
class QChartView;
class QValueAxis;
class QWidget;
class QXYSeries;

struct TBar {
    double Value = 0;
    uint32_t Colour = 0; // $BBGGRR
};

QChartView* MakeDiagnosticsChart(QWidget* parent, const char* name, const char* title);
// A value axis min..max with whole-number labels on round ticks.
QValueAxis* MakeValueAxis(double min, double max);
// Moves such an axis to min..max, its ticks round.
void SetAxisRange(QValueAxis* axis, double min, double max);
// A bar series of Count bars with a category axis (labels "1".."Count", or
// none) and a value axis 0..Maximum.
QAbstractBarSeries* AddBarSeries(QChartView* chart, const char* name, int count, bool labels, double maximum);
void SetBars(QAbstractBarSeries* series, const std::vector<TBar>& bars);
// A text drawn above every bar of the series ("12 %"; "@value" stands for the
// bar's value); empty for none. The chart draws no text above a bar of height 0.
void SetBarLabel(QAbstractBarSeries* series, const QString& label);
QString BarLabel(const QAbstractBarSeries* series);
// The bars as drawn: value and colour of bar i (0-based); 0 and invalid when none.
int BarCount(const QAbstractBarSeries* series);
double BarValue(const QAbstractBarSeries* series, int index);
QColor BarColour(const QAbstractBarSeries* series, int index);
// Axes of a chart.
void SetValueMax(QChartView* chart, double maximum);
double ValueMax(const QChartView* chart);
void SetBottomTitle(QChartView* chart, const QString& title);
QString BottomTitle(const QChartView* chart);

// A rate drawn over time: a line series, or the upper edge of an area series.
// Every point of the run is kept here until Clear, 8 bytes each; the series
// itself is given only the points its time axis shows, and the nearest one
// beyond each end so that the line runs on to the edge. A run of hours thus
// costs the chart no more than the axis' width of points: the chart keeps
// each point it is given several times over, in paths and outlines.
class TTimeTrace : public QObject {
    Q_OBJECT
public:
    // Belongs to the series; follows the range of the time axis.
    TTimeTrace(QXYSeries* series, QValueAxis* timeAxis);
    void Append(int32_t x, int32_t y);
    void Clear();
    // The points of the run so far.
    qsizetype Count() const { return static_cast<qsizetype>(points_.size()); }
    QPointF At(qsizetype index) const;

private:
    struct TPoint {
        int32_t X, Y;
    };
    bool Shows(qsizetype index) const;
    void ShowWindow(double min, double max);
    QXYSeries* series_;
    std::vector<TPoint> points_;
    double min_ = 0, max_ = 0;
    qsizetype firstShown_ = 0; // the index of the series' first point
};

// The trace of a time series (of an area series: of its upper edge); null when none.
TTimeTrace* TimeTrace(const QXYSeries* series);
TTimeTrace* TimeTrace(const QAreaSeries* series);
