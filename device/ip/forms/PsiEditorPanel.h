#pragma once
// The PSI inserter program editor of the IP remultiplexer: one PSI inserter
// program, the editor's own, as a grid of hexadecimal bytes, one row per
// 256-byte program slot. It loads a program from a file, shows the PAT - PMT,
// SDT or NIT inserter program of the selected output, compiles the typed bytes
// with the automatic waiting time and continuity counter rules into
// InserterProgramStream, and saves the result. The read-back machines show a
// read-back program here.
#include "common/Text.h"

#include <QObject>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class QWidget;
class TFrame;
class TPsiProgramFileLoader;
class TPsiProgramModel;
class TRadioGroupBox;

class TPsiEditorPanel : public QObject {
    Q_OBJECT
public:
    explicit TPsiEditorPanel(TFrame* form);
    ~TPsiEditorPanel() override;
    // Makes the editor's panel (Panel) as a child of parent; the caller lays it out.
    void Build(QWidget* parent);

    QWidget* Panel = nullptr;            // Panel20: "PSI Inserter Program Editor for QZ-760x  IP Remultiplexer and Streamer"
    QLabel* Label167 = nullptr;          // the selected output's name, "TS Output - n"
    // A view on PsiProgram, the model over the editor's program.
    QTableView* PSIgrid = nullptr;
    TPsiProgramModel* PsiProgram = nullptr;
    QSpinBox* PacketWTimeUD = nullptr;
    QLabel* Label138 = nullptr;
    TRadioGroupBox* PacketWTRadioGroup = nullptr;
    TRadioGroupBox* CCRadioGroup = nullptr;
    QPushButton* CompilePSIEditorButton = nullptr;
    QPushButton* ViewPAT_PgmButton = nullptr;
    QPushButton* ViewSDT_PgmButton = nullptr;
    QPushButton* ViewNIT_PgmButton = nullptr;
    QLabel* Label152 = nullptr;
    // The progress of a load that takes more than a moment (hidden otherwise).
    QProgressBar* PsiLoadGauge = nullptr;

    // InserterProgramStream in PSIgrid (a copy of it becomes the editor's program).
    void ShowPsiEditorProgram();
    // InserterProgramStream := the grid's bytes (with the two automatic rules),
    // shown again.
    void CompilePsiEditor();

    void LoadPSIInserterProgramToEditorClick();
    void SavePSIEditorProgramas1Click();
    void CompilePSIEditorButtonClick() { CompilePsiEditor(); }
    void PacketWTimeUDClick();
    // Member 1 PAT - PMT, 2 SDT, 3 NIT.
    void ViewProgramClick(int Member);

    // True while a file is being loaded into the editor.
    bool Loading() const;

private:
    void SetComment(const AnsiString& text);
    // Reads the file being loaded for a while; goes on later when it is not done.
    void ContinueLoad();
    void EndLoad();
    TFrame* form_;
    std::unique_ptr<TPsiProgramFileLoader> loader_;
    AnsiString loadName_;
    QTimer* loadTimer_ = nullptr;
};
