#pragma once
// The TS Constructor page: the input tree (the source report, drawn by the
// Source Analyzer page), the output tree of the selected output, the
// constructor mode, the item description memo, the useful data rate of the
// output and the page's commands.
#include <QObject>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QWidget;
class TFrame;
class TMemoryStream;

class TTsConstructorPage : public QObject {
    Q_OBJECT
public:
    explicit TTsConstructorPage(TFrame* form);

    // Builds the page's controls into its sheet (once).
    void Build(QWidget* sheet);

    // Controls (object names as the language file and the tests use them).
    QTreeWidget* TreeView1 = nullptr;      // the input tree
    QTreeWidget* TreeView2 = nullptr;      // the output tree
    QLabel* Label130 = nullptr;            // the selected output's name, above the output tree
    QLabel* Image1 = nullptr;              // the constructor mode picture
    QPlainTextEdit* Memo2 = nullptr;       // item descriptions
    QFrame* Panel28 = nullptr;
    QRadioButton* RadioButton1 = nullptr;  // do not change the TS
    QRadioButton* RadioButton2 = nullptr;  // add
    QRadioButton* RadioButton3 = nullptr;  // remove
    QToolButton* SpeedButton5 = nullptr;   // new output TS
    QToolButton* SpeedButton6 = nullptr;   // new service
    QToolButton* SpeedButton7 = nullptr;   // new table
    QToolButton* AddNewES_SpeedButton = nullptr;
    QLabel* Label147 = nullptr;            // useful data rate: maximum
    QLabel* Label148 = nullptr;            // useful data rate: in use
    QProgressBar* Gauge2 = nullptr;

    // The input tree: the source report as it stands (the page shows it when
    // it is built, and the window at every change of the report).
    void ShowSourceTree();
    // Selection tracking and the action of a click on the output tree.
    void TreeView1SelectionChanged();
    void KukaClick();
    void TreeView2SelectionChanged();
    void TreeView2Click();
    void ConstructorModeRadioButton();
    void ApplyConstructorMode();
    // Redraws the output tree of the selected output (nothing when it is not 1..4).
    void RedrawOutputTree();
    void ShowOutputUsefulRate();
    void DescribeSourceItem();
    void DescribeOutputItem(TMemoryStream& Report);
    void ResetConstructorSelectionView();

    // Commands of the page.
    void NewTSButtonClick();
    void NewTableButtonClick();
    void NewServiceButtonClick();
    void AddNewES_SpeedButtonClick();
    void Save_ConstructedTSClick();
    void Load_ConstructedTSClick();
    // The save and load with the file already chosen (an empty name is a cancelled dialog).
    void SaveConstructedTs(const QString& FileName);
    void LoadConstructedTs(const QString& FileName);

    TFrame* Form() const { return form_; }

private:
    void SetStatus(const QString& Text);
    TFrame* form_;
};
