#pragma once
// The about box: product, type and version; shown from the About menu while
// the main window is disabled. Double-clicking the version switches the
// developing mode.
#include <QDialog>

class QLabel;
class QPushButton;
class QFrame;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Version = nullptr;
    QPushButton* OKButton = nullptr;

    void OKButtonClick();
    void VersionDblClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TAboutBox* AboutBox;
