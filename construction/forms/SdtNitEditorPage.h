#pragma once
// The SDT - NIT - ... Editor page: the view buttons that switch between its
// editor panels (SDT editor, NIT editor, descriptor editor, ES editor, error
// report, computed TS), the editors' controls and the page's Create button.
#include "common/Text.h"
#include "construction/EditorCommands.h"
#include "construction/EditorGrids.h"
#include "construction/forms/TableEditorPage.h"

#include <array>
#include <cstdint>
#include <vector>

class QBoxLayout;
class QButtonGroup;
class QPlainTextEdit;
class QTableView;
class QTreeWidget;
class TFrame;
class TGridModel;
class TMemoryStream;
struct TComputedTree;
struct TComputedTreeSettings;

class TSdtNitEditorPage : public TTableEditorPage {
    Q_OBJECT
public:
    explicit TSdtNitEditorPage(TFrame* form);
    void Build(QWidget* sheet);

    // The page's background picture.
    QFrame* Panel19 = nullptr;
    QLabel* Image9 = nullptr;

    // View buttons and page commands
    QPushButton* SDT_ViewButton = nullptr;
    QPushButton* NIT_ViewButton = nullptr;
    QPushButton* ViewES_EditorButton = nullptr;
    QPushButton* CAT_ViewButton = nullptr;
    QPushButton* TDT_ViewButton = nullptr;
    QPushButton* TOT_ViewButton = nullptr;
    QPushButton* BAT_ViewButton = nullptr;
    QPushButton* ErrorReportButton = nullptr;
    QPushButton* ViewComputedTSButton = nullptr;
    QPushButton* CloseEditorButton = nullptr;
    QPushButton* Create_SDT_NITandButton = nullptr;
    QPushButton* Button9 = nullptr;          // Clear PSI Editor
    QProgressBar* Gauge9 = nullptr;          // progress of the creation run (with Gauge8)
    QLabel* Label159 = nullptr;              // the selected output's name
    QFrame* Panel102 = nullptr;
    std::array<QCheckBox*, 4> TS_CheckBox {}; // TS1_CheckBox .. TS4_CheckBox
    QPushButton* ManIPConnectionButton = nullptr;

    // SDT editor (Panel96)
    QGroupBox* Panel96 = nullptr;
    QRadioButton* SDT_Auto_RadioButton = nullptr;
    QRadioButton* SDT_Man_RadioButton = nullptr;
    QRadioButton* SDT_From_RadioButton = nullptr;
    QRadioButton* SDT_Donot_RadioButton = nullptr;
    QRadioButton* SDT_DonotModifyRadioButton = nullptr;
    QLineEdit* Edit11 = nullptr;
    QLabel* Panel6 = nullptr;
    QLabel* Label145 = nullptr;
    QLabel* Label146 = nullptr;
    QPushButton* Button10 = nullptr;         // insert service and provider names
    QPushButton* SourceSDTButton = nullptr;
    QTableWidget* StringGrid3 = nullptr;
    int32_t StringGrid3Tag = 0;

    // NIT editor (Panel97)
    QGroupBox* Panel97 = nullptr;
    QRadioButton* NIT_Auto_RadioButton = nullptr;
    QRadioButton* NIT_Man_RadioButton = nullptr;
    QRadioButton* NIT_From_RadioButton = nullptr;
    QRadioButton* NIT_Donot_RadioButton = nullptr;
    QRadioButton* NIT_DonotModifyRadioButton = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLabel* Panel8 = nullptr;
    QLabel* Label149 = nullptr;
    QLabel* Label150 = nullptr;
    QLabel* Label151 = nullptr;
    QTableWidget* StringGrid4 = nullptr;
    int32_t StringGrid4Tag = 0;

    // Descriptor editor and directory (Panel98)
    QGroupBox* Panel98 = nullptr;
    QTableWidget* StringGrid2 = nullptr;     // the editor
    QTableWidget* StringGrid5 = nullptr;     // the directory
    QLabel* Label143 = nullptr;              // directory name
    QLabel* Label144 = nullptr;              // directory status / selection comment
    QPushButton* CopyDescriptor2_Button = nullptr;
    QPushButton* Button8 = nullptr;          // copy the descriptors to the table

    // ES editor (Panel34)
    QGroupBox* Panel34 = nullptr;
    QRadioButton* ES_AutoRadioButton = nullptr;
    QRadioButton* ES_ManRadioButton = nullptr;
    QRadioButton* ES_DonotModifyRadioButton = nullptr;
    QFrame* Panel37 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QCheckBox* CheckBox10 = nullptr;
    QLabel* Label156 = nullptr;
    QLabel* Label161 = nullptr;
    QFrame* Panel38 = nullptr;
    std::array<QGroupBox*, 8> PIDfilterRG {};       // PIDfilterRG1 .. PIDfilterRG8
    std::array<QButtonGroup*, 8> PIDfilterItems {}; // their items Norm, En, Dis (ids 0..2)
    QFrame* Panel105 = nullptr;
    std::array<QCheckBox*, 6> PassAllBox {};        // CheckBox12 .. CheckBox17
    QLabel* Panel13 = nullptr;
    QLabel* Label154 = nullptr;
    QTableView* PFgrid2 = nullptr;

    // Error report (Panel101) and computed TS (Panel33)
    QGroupBox* Panel101 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;
    QGroupBox* Panel33 = nullptr;
    QTreeWidget* TreeView3 = nullptr;

    // Shows
    void ShowTableModes(const TMemoryStream& Report);
    void ShowSDTGrid(const TMemoryStream& Report);
    void ShowNITGrid(const TMemoryStream& Report);
    void ShowESEditor(const TMemoryStream& Report);
    void ShowCreationResult(const TCreationResult& res);
    // The analysis of the device programs (Memo3) and the computed TS tree
    // (TreeView3) of the selected output.
    void ShowAnalysis(const std::vector<AnsiString>& lines);
    void ShowComputedTree(const TComputedTree& tree);
    std::vector<AnsiString> AnalyzeSelectedOutput() const;
    void HideEditorPanels();
    // What the editors' controls hold.
    void ReadInputs(TEditorInputs& inputs) const;

    // Handlers
    void SDT_ViewButtonClick();
    void NIT_ViewButtonClick();
    void ViewES_EditorButtonClick();
    void ErrorReportButtonClick();
    void ViewComputedTSButtonClick();
    void UnderDevelopmentClick();
    void CloseEditorButtonClick();
    void SDT_Mode_RadioButtons();
    void NIT_Mode_RadioButtons();
    void StringGrid3SelectCell(int row);
    void StringGrid4SelectCell(int row);
    void InsertServiceNameButton();
    void SourceSDTButtonClick();
    void SDT_CopyDescriptorsToTable();
    void ES_AutoRadioButtonClick();
    void PIDfilterRG1Click();
    void ManIPConnectionButtonClick();

private:
    // The page's parts and their handlers.
    void BuildViewButtons(QWidget* sheet, QBoxLayout* column);
    // The SDT and NIT editors' own controls, in the layout of what they have
    // alike (BuildTableEditor).
    QWidget* BuildSdtEditor(QGridLayout* sdt);
    QWidget* BuildNitEditor(QGridLayout* nit);
    QWidget* BuildDescriptors(QWidget* sheet);
    QWidget* BuildEsEditor(QWidget* sheet);
    void BuildReports(QWidget* sheet, QBoxLayout* column);
    void ConnectHandlers(QWidget* sheet);
    // What the SDT and NIT editors have alike (the group, the mode buttons,
    // the source port edit and the status panel); gives the group's layout.
    enum TTableEditor { SdtEditor, NitEditor };
    QGridLayout* BuildTableEditor(QWidget* sheet, TTableEditor editor);
    // The mode buttons of the SDT or NIT editor and of the ES editor, at their
    // modes' numbers.
    TModeButtons Modes(TTableEditor editor) const;
    TModeButtons EsModes() const;
    // The SDT or NIT editor shown with the descriptor editor in its colours
    // and the table modes of the selected output; its report (null: none).
    TMemoryStream* OpenTableEditor(QGroupBox* editor, uint32_t colour, uint32_t fixedColour);
    // The descriptors of a row of a table grid (in column col) in the
    // descriptor editor, the row painted selected.
    void ShowRowDescriptors(QTableWidget* grid, int col, int row, uint32_t colour);
    TComputedTreeSettings ComputedTreeSettings() const;
    // PFgrid2's texts (one row per elementary stream of the output, which can
    // be thousands) and the model that draws them as they are scrolled.
    TGrid esCells_;
    TGridModel* esModel_ = nullptr;
};
