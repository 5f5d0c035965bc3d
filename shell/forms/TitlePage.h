#pragma once
// The title page: the title picture, and in its place the service panel while
// the developing mode is on.
#include <QObject>

class QFrame;
class QLabel;
class QWidget;
class TFormR;

class TTitlePage : public QObject {
    Q_OBJECT
public:
    explicit TTitlePage(TFormR* form);

    // Builds the page's controls into its sheet (once).
    void Build(QWidget* sheet);
    // Shows the service panel (developing mode) or the title picture.
    void ShowDevelopingMode(bool On);

    QLabel* Image7 = nullptr;   // title picture
    QFrame* Panel15 = nullptr;  // service panel, shown in the developing mode
};
