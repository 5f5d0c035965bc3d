#pragma once
// The PAT - PMT Editor page: the stream parameters of the selected output
// (StringGrid1), the PAT editor (mPATgrid), the PMT editor (PMTgrid), the
// descriptor editor and directory (StringGrid6, StringGrid7) and the button
// that creates the tables and device programs. The page also owns the table
// report commands of the Load from / Save as menus and the creation run.
#include "common/Text.h"
#include "construction/EditorCommands.h"
#include "construction/forms/TableEditorPage.h"

#include <cstdint>

class TFrame;
class TMemoryStream;

// The two progress gauges of the editor pages (Gauge8, Gauge9), always set
// together: progress (-1: their maximum) and, when given, their colour.
void SetEditorGauges(TFrame* form, int32_t progress, int64_t colour = -1);

class TPatPmtEditorPage : public TTableEditorPage {
    Q_OBJECT
public:
    explicit TPatPmtEditorPage(TFrame* form);
    void Build(QWidget* sheet);

    // The page's background picture.
    QFrame* Panel5 = nullptr;
    QLabel* Image8 = nullptr;

    // PAT editor (Panel30)
    QRadioButton* PAT_AutoRadioButton = nullptr;
    QRadioButton* PAT_ManRadioButton = nullptr;
    QRadioButton* PAT_PortRadioButton = nullptr;
    QRadioButton* PAT_DonotuseRadioButton = nullptr;
    QRadioButton* PAT_DonotModifyCheckBox = nullptr; // a radio button of the same group
    QLineEdit* Edit9 = nullptr;
    QCheckBox* PAThexaCheckBox = nullptr;
    QLabel* Label37 = nullptr;
    QLabel* Panel32 = nullptr;
    QTableWidget* mPATgrid = nullptr;
    uint32_t mPATgridTag = 0;          // (column << 24) + (source << 16) + row
    // Stream parameters (Panel11) and the page's commands
    QRadioButton* DefaultMainRadioButton = nullptr;
    QRadioButton* UserDefinedMainRadioButton = nullptr;
    QLabel* Panel10 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QPushButton* AutoEditor_CreatePGM_Button = nullptr;
    QPushButton* ClearPSI_Button = nullptr;
    QLabel* Label160 = nullptr;        // the selected output's name
    QProgressBar* Gauge8 = nullptr;    // progress of the creation run (with Gauge9)
    // PMT editor (Panel31)
    QRadioButton* PMT_AutoRadioButton = nullptr;
    QRadioButton* PMT_ManRadioButton = nullptr;
    QRadioButton* PMT_DonotModifyRadioButton = nullptr;
    QCheckBox* AutoServiceId_CheckBox = nullptr;
    QCheckBox* AutoPMT_PID_CheckBox = nullptr;
    QCheckBox* FullRemapping_CheckBox = nullptr;
    QLineEdit* Edit10 = nullptr;
    QLabel* Label36 = nullptr;
    QLabel* Label141 = nullptr;
    QLabel* Panel35 = nullptr;
    QTableWidget* PMTgrid = nullptr;
    int32_t PMTgridTag = 0;
    // Descriptor editor and directory (Panel36)
    QTableWidget* StringGrid6 = nullptr; // the editor
    QTableWidget* StringGrid7 = nullptr; // the directory
    QLabel* Label170 = nullptr;        // directory name
    QLabel* Label169 = nullptr;        // directory status / selection comment
    QPushButton* ReplaceDescriptorButton = nullptr;
    QPushButton* CopyDescriptorButton = nullptr;

    // Shows of the table report of the selected output.
    void ShowTableModes(const TMemoryStream& Report);
    void ShowStreamParameters(const TMemoryStream& Report);
    void ShowPATGrid(const TMemoryStream& Report);
    void ShowPMTGrid(const TMemoryStream& Report);
    // Everything the page shows of the selected output (a page refresh).
    void ShowTables();

    // What the page's controls hold, for the creation run.
    void ReadInputs(TEditorInputs& inputs) const;
    // The creation run of the selected output (both Create buttons).
    void CreateTablesAndDevicePrograms();
    // Clear PSI Editor (ClearPSI_Button and Button9): after a confirmation a
    // fresh table report for the selected output, every editor automatic.
    void ClearPSI_ButtonClick();

    // Handlers
    void PAT_ModeClick();
    void PAThexaCheckBoxClick();
    void mPATgridSelectCell(int col, int row);
    void PMTGridSelectCell(int col, int row);
    void PMT_AutoRadioButtonClick();
    void AutoServiceId_CheckBoxClick();
    void DefaultMainRadioButtonClick();
    void CopyDescriptorButtonClick();
    // Table report commands (menus LoadTableReport, SaveTableReport).
    void LoadTableReportClick();
    void SaveTableReportClick();
    bool LoadTableReport(const std::string& fileName);
    void SaveTableReport(const std::string& fileName);

private:
    // The page's groups and their handlers.
    QWidget* BuildPatEditor(QWidget* sheet);
    QWidget* BuildStreamParameters(QWidget* sheet);
    QWidget* BuildPmtEditor(QWidget* sheet);
    QWidget* BuildDescriptors(QWidget* sheet);
    void ConnectHandlers();
    // The mode buttons of the PAT and PMT editors, at their modes' numbers.
    TModeButtons PatModes() const;
    TModeButtons PmtModes() const;
    // What the editors' part of a run left for this page.
    void ShowEditorResults(const TCreationResult& res);
};
