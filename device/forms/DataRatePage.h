#pragma once
// The Data Rate page: its query button, lamps and the text of the selected
// output's clock settings. Its data-rate editor comes with its own issue.
#include <QObject>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TFormR;

class TDataRatePage : public QObject {
    Q_OBJECT
public:
    explicit TDataRatePage(TFormR* form);
    void Build(QWidget* page);

    QPushButton* Button6 = nullptr;      // Query
    QLabel* Panel83 = nullptr;           // query LED
    QLabel* Panel84 = nullptr;           // data-rate program load lamp
    QLabel* Panel14 = nullptr;           // PCR corrector lamp
    QPlainTextEdit* Memo4 = nullptr;

private:
    TFormR* form_;
};
