#pragma once
// The title page: the title picture, and in its place the service panel while
// the developing mode is on. The service panel shows report images in the
// report memory viewer and holds the programmer identifier.
#include "common/Text.h"

#include <QObject>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class TFormR;
class TMemoryStream;
class TReportMemoryModel;

class TTitlePage : public QObject {
    Q_OBJECT
public:
    explicit TTitlePage(TFormR* form);

    // Builds the page's controls into its sheet (once).
    void Build(QWidget* sheet);
    // Shows the service panel (developing mode) or the title picture.
    void ShowDevelopingMode(bool On);

    // Fills the viewer from Stream (the caller checks the developing mode).
    void ShowReportMemory(const TMemoryStream& Stream, const AnsiString& Caption);
    // The service panel's buttons: the selected output's constructed TS report
    // and table report.
    void View_Constructed_TS_DataBaseButton();
    void View_TableReport_DataBaseButton();
    // Programmer identifier entry: any key marks the entry unconfirmed (yellow);
    // Enter takes the first number of the text, modulo 256.
    void Edit13KeyPress(int Key);

    QLabel* Image7 = nullptr;   // title picture
    QFrame* Panel15 = nullptr;  // service panel, shown in the developing mode
    QLabel* Label18 = nullptr;
    QLabel* Label155 = nullptr;
    QTableView* TSreportStringGrid = nullptr;
    TReportMemoryModel* ReportMemory = nullptr;
    QPushButton* ProbaButtonDrawNewTS = nullptr;
    QPushButton* Proba13 = nullptr;
    QPushButton* Proba12 = nullptr;
    QCheckBox* CheckBox11 = nullptr;
    QLabel* Label171 = nullptr;
    QLineEdit* Edit13 = nullptr;   // its value lives in the "Tag" property

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildServicePanel(QWidget* page);
    TFormR* form_;
    QWidget* sheet_ = nullptr;
};
