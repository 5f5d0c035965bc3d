#pragma once
// The Diagnostics page: the report memo. Its charts and run buttons come with
// the diagnostics issue; until then those members stay null.
#include <QObject>

class QPlainTextEdit;
class QWidget;
class TFormR;
class QChartView;

class TDiagnosticsPage : public QObject {
    Q_OBJECT
public:
    explicit TDiagnosticsPage(TFormR* form);
    void Build(QWidget* page);

    QPlainTextEdit* Memo6 = nullptr;     // diagnostics report
    QChartView* Chart5 = nullptr;        // data-rate chart; its Tag counts the run's seconds (not built yet)

private:
    TFormR* form_;
};
