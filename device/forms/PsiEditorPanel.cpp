// The PSI inserter program editor (on the Data Rate sheet).
#include "device/forms/PsiEditorPanel.h"

#include "common/forms/Ansi.h"
#include "construction/PsiInserter.h"
#include "construction/forms/EditorWidgets.h"
#include "device/QZnet.h"
#include "device/forms/RadioGroupBox.h"
#include "shell/MainState.h"
#include "shell/forms/FileDialog.h"
#include "shell/forms/FormR.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {
// One grid row shows one slot, a byte per column.
constexpr int SlotBytes = 256;
constexpr int EmptyRowsAfter = 10;

// The background of a slot cell in column c (1..256), $BBGGRR; 0: the grid's own.
uint32_t SlotCellColour(int c)
{
    // The tests run from the highest column down and the first match wins, so a lower bound is
    // enough: column 190 fails the first three and stops at 189.
    if (c >= 253)
        return 0x90A0A0;
    // Must come before the test for 205, which would also match 208.
    if (c == 208)
        return 0x60C080;
    if (c >= 205)
        return 0xA0D0D0;
    if (c >= 189)
        return 0x90A0A0;
    // Columns 5 to 188, which with the four uncoloured header columns make up a 188-byte transport
    // packet.
    if (c >= 5)
        return 0xD0F0D0;
    return 0;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

TPsiEditorPanel::TPsiEditorPanel(TFormR* form) : QObject(form), form_(form)
{
    setObjectName("PsiEditorPanel");
}

// Builds the group box and its controls under parent, which owns them. The form's two menu actions
// are connected if they exist by now, so they must be created before this call.
void TPsiEditorPanel::Build(QWidget* parent)
{
    auto* box = new QGroupBox("PSI Inserter Program Editor for QZ-760x  IP Remultiplexer and Streamer", parent);
    Panel = box;
    box->setObjectName("Panel20");
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    Label167 = new QLabel("TS Output - X", box);
    Label167->setObjectName("Label167");
    QFont outputFont = Label167->font();
    outputFont.setBold(true);
    Label167->setFont(outputFont);
    PSIgrid = MakeEditorGrid(box, "PSIgrid");
    // Column 0 holds the row number, columns 1 to 256 the bytes of a slot.
    PSIgrid->setColumnCount(257);
    for (int c = 1; c <= SlotBytes; ++c) {
        PSIgrid->setColumnWidth(c, 24);
        SetCellText(PSIgrid, c, 0, std::to_string(c));
    }
    PSIgrid->setColumnWidth(0, 35);
    PacketWTimeUD = new QSpinBox(box);
    PacketWTimeUD->setObjectName("PacketWTimeUD");
    PacketWTimeUD->setRange(1, 10000);
    PacketWTimeUD->setValue(1);
    // Written out by hand to match the spin box value of 1: its signal is connected further down,
    // so PacketWTimeUDClick has not run yet.
    Label138 = new QLabel("Packet Waiting Time:  1 ms", box);
    Label138->setObjectName("Label138");
    PacketWTRadioGroup = new TRadioGroupBox("  Packet Waiting Time    ", {"Auto", "Manual"}, "PacketWTRadioGroup", box);
    // Item 0 is "Auto" in both groups; CompilePsiEditor tests for that index.
    PacketWTRadioGroup->SetItemIndex(0);
    CCRadioGroup = new TRadioGroupBox("  Continuity Counter    ", {"Auto", "Manual"}, "CCRadioGroup", box);
    CCRadioGroup->SetItemIndex(0);
    CompilePSIEditorButton = MakeButton(box, "CompilePSIEditorButton", "Compile PSI program");
    ViewPAT_PgmButton = MakeButton(box, "ViewPAT_PgmButton", "View  PAT - PMT Inserter Program");
    ViewSDT_PgmButton = MakeButton(box, "ViewSDT_PgmButton", "View  SDT  Inserter Program");
    ViewNIT_PgmButton = MakeButton(box, "ViewNIT_PgmButton", "View  NIT  Inserter Program");
    Label152 = new QLabel("Program:", box);
    Label152->setObjectName("Label152");
    // The commands and the two rules above the grid, in a column narrow
    // enough to stand beside the data-rate panel.
    grid->addWidget(Label167, 0, 0, 1, 3);
    grid->addWidget(Label138, 1, 0);
    grid->addWidget(PacketWTimeUD, 1, 1);
    grid->addWidget(CompilePSIEditorButton, 1, 2);
    grid->addWidget(PacketWTRadioGroup, 2, 0);
    grid->addWidget(CCRadioGroup, 2, 1);
    grid->addWidget(Label152, 2, 2);
    grid->addWidget(ViewPAT_PgmButton, 3, 0);
    grid->addWidget(ViewSDT_PgmButton, 3, 1);
    grid->addWidget(ViewNIT_PgmButton, 3, 2);
    grid->addWidget(PSIgrid, 4, 0, 1, 3);
    grid->setRowStretch(4, 1);
    PSIgrid->setMinimumHeight(60);

    connect(CompilePSIEditorButton, &QPushButton::clicked, this, [this] { CompilePSIEditorButtonClick(); });
    connect(PacketWTimeUD, &QSpinBox::valueChanged, this, [this] { PacketWTimeUDClick(); });
    // The numbers choose the builder in ViewProgramClick: 1 PAT and PMT, 2 SDT, 3 NIT.
    connect(ViewPAT_PgmButton, &QPushButton::clicked, this, [this] { ViewProgramClick(1); });
    connect(ViewSDT_PgmButton, &QPushButton::clicked, this, [this] { ViewProgramClick(2); });
    connect(ViewNIT_PgmButton, &QPushButton::clicked, this, [this] { ViewProgramClick(3); });
    if (form_->LoadPSIInserterProgramToEditor)
        connect(form_->LoadPSIInserterProgramToEditor, &QAction::triggered, this,
                [this] { LoadPSIInserterProgramToEditorClick(); });
    if (form_->SavePSIEditorProgramas1)
        connect(form_->SavePSIEditorProgramas1, &QAction::triggered, this, [this] { SavePSIEditorProgramas1Click(); });
}

void TPsiEditorPanel::SetComment(const AnsiString& text) { form_->SetStatus(text); }

// Redraws the whole grid from the shared inserter stream. Text typed since the last compile is
// overwritten, so callers that want to keep it must compile first.
void TPsiEditorPanel::ShowPsiEditorProgram()
{
    const TMemoryStream& p = QZnet.InserterProgramStream;
    // Whole slots count, a shorter tail is not shown: 700 bytes give 2 slots and leave 188 bytes
    // out.
    const int slotCount = static_cast<int>(p.Size() / SlotBytes);
    // Filling cells would otherwise emit a change signal for each one. The former state is kept so
    // that a block set by a caller survives.
    const bool signalsWere = PSIgrid->blockSignals(true);
    PSIgrid->setUpdatesEnabled(false);
    // Two slots give 13 rows: the heading, rows 1 and 2 with data, and rows 3 to 12 empty.
    PSIgrid->setRowCount(slotCount + EmptyRowsAfter + 1);
    for (int r = 1; r <= slotCount + EmptyRowsAfter; ++r) {
        SetCellText(PSIgrid, 0, r, " " + std::to_string(r));
        for (int c = 1; c <= SlotBytes; ++c) {
            // Items left from an earlier call are reused; a cell that never had one returns null,
            // and setItem hands the new item to the table.
            QTableWidgetItem* item = PSIgrid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                PSIgrid->setItem(r, c, item);
            }
            if (r <= slotCount) {
                static const char* const hex = "0123456789ABCDEF";
                // Rows and columns count from 1, offsets from 0: row 2, column 5 is byte 256 + 4 =
                // 260.
                const uint8_t b = p.At(static_cast<int64_t>(r - 1) * SlotBytes + (c - 1));
                const char text[3] = {hex[b >> 4], hex[b & 15], 0};
                item->setText(QString::fromLatin1(text));
                const uint32_t colour = SlotCellColour(c);
                // A default brush removes a colour that a reused item may still carry.
                item->setBackground(colour ? QBrush(ColorFromBgr(colour)) : QBrush());
            } else {
                // After a longer program these rows can still hold its bytes, so text and
                // background are both cleared.
                item->setText(QString());
                item->setBackground(QBrush());
            }
        }
    }
    PSIgrid->setUpdatesEnabled(true);
    PSIgrid->blockSignals(signalsWere);
}

// Turns the grid text and the two rules into a program in the shared stream, then redraws the grid
// from the result.
void TPsiEditorPanel::CompilePsiEditor()
{
    TPsiEditorGrid g;
    g.RowCount = PSIgrid->rowCount();
    // The compiler asks by row, then column; CellText takes them the other way round.
    g.Cell = [this](int32_t row, int32_t column) { return CellText(PSIgrid, column, row); };
    TPsiEditorOptions o;
    o.AutoWaitTime = PacketWTRadioGroup->ItemIndex() == 0;
    // Passed on in "Auto" mode as well; the flag above tells the compiler which rule was chosen.
    o.WaitTime = PacketWTimeUD->value();
    o.AutoContinuity = CCRadioGroup->ItemIndex() == 0;
    ::CompilePsiEditor(g, o, QZnet.InserterProgramStream);
    // Replaces the typed text by the bytes now in the stream.
    ShowPsiEditorProgram();
}

void TPsiEditorPanel::PacketWTimeUDClick()
{
    Label138->setText(QString("Packet Waiting Time:  %1 ms").arg(PacketWTimeUD->value()));
}

// A missing dialog counts as a cancel, and the stream and grid then stay as they were.
void TPsiEditorPanel::LoadPSIInserterProgramToEditorClick()
{
    TFileDialog* d = form_->OpenDialog8;
    if (!d || !d->Execute()) {
        SetComment("Load PSI Inserter Program to Editor    - Cancel.");
        return;
    }
    const AnsiString name = d->FileName;
    const int32_t r = LoadPsiProgramFile(name, 1);
    // Positive results name the file format that was recognised, negative ones the failure; any
    // other value leaves the status line unchanged.
    switch (r) {
    case 1: SetComment(name + "  file loaded.   File Format: PSI program"); break;
    case 2: SetComment(name + "  file loaded.   File Format: ts packets"); break;
    case -1: SetComment("Cannot open  " + name); break;
    case -2: SetComment("Load  " + name + "   File Format: ts   Not found syncron byte (h47) !"); break;
    default: break;
    }
    // Runs after a failed load too, so the grid always matches what the stream holds.
    ShowPsiEditorProgram();
}

// Compiles before asking for a name, so the file gets the grid's current text. After a cancel the
// shared stream and the grid keep the compiled result.
void TPsiEditorPanel::SavePSIEditorProgramas1Click()
{
    CompilePsiEditor();
    TFileDialog* d = form_->SaveDialog8;
    if (!d || !d->Execute()) {
        SetComment("Save PSI Inserter Program as ...    - Cancel");
        return;
    }
    const AnsiString name = d->FileName;
    // A result below 1 means that the file was not written.
    if (SavePsiProgramFile(name, 0) < 1)
        SetComment("Cannot write  " + name);
    else
        SetComment("PSI Inserter Program saved as  " + name);
}

void TPsiEditorPanel::ViewProgramClick(int Member)
{
    // Reports are indexed by output number 1 to 4 without an offset; a selection outside that
    // range, such as 0 or 5, falls back to output 1.
    const int n = SelectedOutput >= 1 && SelectedOutput <= 4 ? SelectedOutput : 1;
    const TMemoryStream& report = QZnet.TableReportStream[static_cast<size_t>(n)];
    const char* text = "  PAT - PMT";
    if (Member == 1) {
        BuildPatPmtInserterProgram(report);
    } else if (Member == 2) {
        BuildSdtInserterProgram(report);
        text = "  SDT";
    } else {
        // Reached for 3 and for any other number.
        BuildNitInserterProgram(report);
        text = "  NIT";
    }
    // The grid reads the shared stream, so the builder must have run before this redraw.
    ShowPsiEditorProgram();
    Label152->setText(FromAnsi("TS Output - " + std::to_string(n) + text + " Inserter Program"));
}
