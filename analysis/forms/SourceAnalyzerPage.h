#pragma once
// The Source Analyzer page: the text report (Memo1), the progress gauge, the
// table LEDs, the project name and the source report identifier, the panels of
// the analyzer runs and the input address list, and the File menu's commands
// on the TS file and the source report files. The analyzer's run controls are
// its analyzer panel (TAnalyzerPanel, owned by the page); the device panel
// beside them is the device side's, placed by the frame's page builder.
#include "analysis/TsAnalysis.h"
#include "common/forms/Controls.h"
#include "common/Text.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTableWidget;
class QWidget;
class TAnalyzerPanel;
class TFrame;

class TSourceAnalyzerPage : public QObject {
    Q_OBJECT
public:
    explicit TSourceAnalyzerPage(TFrame* form);

    // Builds the page's controls into its sheet (once), then its analyzer panel.
    void Build(QWidget* sheet);

    // Controls (object names as the language file and the tests use them).
    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* Gauge1 = nullptr;
    QLabel* PATLED = nullptr;
    QLabel* PMTLED = nullptr;
    QLabel* SDTLED = nullptr;
    QLabel* NITLED = nullptr;
    QLabel* EITLED = nullptr;
    QLabel* CATLED = nullptr;
    QLabel* TDTLED = nullptr;
    QLabel* TOTLED = nullptr;
    QLabel* BATLED = nullptr;
    QLineEdit* Edit1 = nullptr;           // project name
    QLineEdit* Edit3 = nullptr;           // source report identifier (its Tag in the property "Tag")
    QGroupBox* Panel22 = nullptr;         // ASI inputs
    QGroupBox* Panel23 = nullptr;         // automatic analyzer
    QGroupBox* Panel24 = nullptr;         // manual analyzer
    std::array<QCheckBox*, 8> AsiInputBoxes {}; // CheckBox2 .. CheckBox9: ASI inputs 1 .. 8
    QTableWidget* InputGrid = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label38 = nullptr;
    QLabel* Image2 = nullptr;             // source pictures: network, IP and ASI remultiplexer
    QLabel* Image3 = nullptr;
    QLabel* Image4 = nullptr;

    // The analyzer's run controls and the input list's handlers.
    TAnalyzerPanel* AnalyzerPanel = nullptr;

    // The LED of a table.
    QLabel* TableLed(TTableLed Led) const;

    // A cell of the input list still being typed (not confirmed with Enter)
    // goes into the list as Enter takes it: every command that reads or
    // writes the list calls this first, so the list, the grid and the files
    // agree.
    void CommitInputListEdit();

    // File menu: the TS file and the source report files.
    void Load_TSFileClick();
    void Save_SourceReportClick();
    void File_NewSourceClick();
    void Load_SourceReportClick();
    void File_AddReportFile_toReport();
    // The same commands with the file already chosen (an empty name is a
    // cancelled dialog).
    void LoadTsFile(const QString& FileName);
    void SaveSourceReport(const QString& FileName);
    void LoadSourceReport(const QString& FileName);
    void AddReportFile(const QString& FileName);
    // True when no sample or device exchange holds the link; otherwise the
    // status line says that the commands replacing the source report wait.
    bool SourceReportFree();

    // Redraws the input tree (TreeView1 on the TS Constructor page) from the
    // source report.
    void RedrawSourceReportTree();
    // The source report identifier new source reports get (the Tag of Edit3).
    int32_t SourceReportIdent() const;
    void SetSourceReportIdent(int32_t Ident);

    TFrame* Form() const { return form_; }

private:
    TFrame* form_;
};
