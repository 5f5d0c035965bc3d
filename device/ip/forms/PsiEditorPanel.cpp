// The PSI inserter program editor (on the Data Rate sheet).
#include "device/ip/forms/PsiEditorPanel.h"

#include "common/forms/GridColumns.h"
#include "common/forms/GridEditing.h"

#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/RadioGroupBox.h"
#include "construction/PsiInserter.h"
#include "device/forms/DeviceControls.h"
#include "device/ip/forms/PsiProgramModel.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <chrono>

namespace {
// A load reads the file in slices of this size, for at most LoadBurst at a
// time; the window's events are handled between the bursts.
constexpr int64_t LoadSlice = 1 << 20;
constexpr auto LoadBurst = std::chrono::milliseconds(40);
// The gauge counts in thousandths of the file, not in bytes, so its int range holds for a file of
// any size.
constexpr int GaugeSteps = 1000;
} // namespace

TPsiEditorPanel::TPsiEditorPanel(TFrame* form) : QObject(form), form_(form)
{
    setObjectName("PsiEditorPanel");
    loadTimer_ = new QTimer(this);
    loadTimer_->setSingleShot(true);
    // A zero interval fires as soon as control is back in the event loop. With single shot, each
    // unfinished burst has to start the timer again, so it rests when no load runs.
    loadTimer_->setInterval(0);
    connect(loadTimer_, &QTimer::timeout, this, [this] { ContinueLoad(); });
}

// Defined here because the header only forward-declares TPsiProgramFileLoader, and the unique_ptr
// needs the complete type to delete it.
TPsiEditorPanel::~TPsiEditorPanel() = default;

// The widget pointers are null until this has run, and the other methods use them unchecked, so it
// must come before any of them.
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
    PSIgrid = new QTableView(box);
    PSIgrid->setObjectName("PSIgrid");
    // The view is the parent of both the model and the delegate, so they are deleted with it;
    // setModel alone would not take ownership.
    PsiProgram = new TPsiProgramModel(PSIgrid);
    PSIgrid->setModel(PsiProgram);
    PSIgrid->setItemDelegate(new TPsiCellDelegate(PSIgrid));
    // Row 0 and column 0 of the model are the grid's headings; every row and
    // byte column has one size, so no row is measured.
    PSIgrid->horizontalHeader()->hide();
    PSIgrid->verticalHeader()->hide();
    PSIgrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PSIgrid->verticalHeader()->setDefaultSectionSize(18);
    PSIgrid->horizontalHeader()->setDefaultSectionSize(24);
    PSIgrid->setColumnWidth(0, 35);
    PSIgrid->setWordWrap(false);
    PSIgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    PSIgrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    KeepGridColumnsFitted(PSIgrid);
    PsiLoadGauge = new QProgressBar(box);
    PsiLoadGauge->setObjectName("PsiLoadGauge");
    PsiLoadGauge->setRange(0, GaugeSteps);
    PsiLoadGauge->hide();
    PacketWTimeUD = new QSpinBox(box);
    PacketWTimeUD->setObjectName("PacketWTimeUD");
    PacketWTimeUD->setRange(1, 10000);
    // The value is set before valueChanged is connected, so the text of Label138 below has to
    // state the same 1 ms itself.
    PacketWTimeUD->setValue(1);
    Label138 = new QLabel("Packet Waiting Time:  1 ms", box);
    Label138->setObjectName("Label138");
    PacketWTRadioGroup = new TRadioGroupBox("  Packet Waiting Time    ", {"Auto", "Manual"}, "PacketWTRadioGroup", box);
    // Index 0 is "Auto" in both groups, and CompilePsiEditor tests for that index; reordering the
    // captions would swap the rules.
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
    // enough to stand beside the data-rate panel; the name of the program
    // shown on a line of its own above the grid.
    ReserveTextWidth(Label152, {"TS Output - 4  PAT - PMT Inserter Program"});
    grid->addWidget(Label167, 0, 0, 1, 3);
    grid->addWidget(Label138, 1, 0);
    grid->addWidget(PacketWTimeUD, 1, 1);
    grid->addWidget(CompilePSIEditorButton, 1, 2);
    grid->addWidget(PacketWTRadioGroup, 2, 0);
    grid->addWidget(CCRadioGroup, 2, 1);
    grid->addWidget(ViewPAT_PgmButton, 3, 0);
    grid->addWidget(ViewSDT_PgmButton, 3, 1);
    grid->addWidget(ViewNIT_PgmButton, 3, 2);
    grid->addWidget(Label152, 4, 0, 1, 3);
    grid->addWidget(PSIgrid, 5, 0, 1, 3);
    grid->addWidget(PsiLoadGauge, 6, 0, 1, 3);
    // Only the grid's row stretches, so extra height goes to the program and not to the buttons.
    grid->setRowStretch(5, 1);
    PSIgrid->setMinimumHeight(60);

    connect(CompilePSIEditorButton, &QPushButton::clicked, this, [this] { CompilePSIEditorButtonClick(); });
    connect(PacketWTimeUD, &QSpinBox::valueChanged, this, [this] { PacketWTimeUDClick(); });
    connect(ViewPAT_PgmButton, &QPushButton::clicked, this, [this] { ViewProgramClick(1); });
    connect(ViewSDT_PgmButton, &QPushButton::clicked, this, [this] { ViewProgramClick(2); });
    connect(ViewNIT_PgmButton, &QPushButton::clicked, this, [this] { ViewProgramClick(3); });
    // The two menu actions belong to the form and may be null; the editor then works without that
    // command.
    if (form_->LoadPSIInserterProgramToEditor)
        connect(form_->LoadPSIInserterProgramToEditor, &QAction::triggered, this,
                [this] { LoadPSIInserterProgramToEditorClick(); });
    if (form_->SavePSIEditorProgramas1)
        connect(form_->SavePSIEditorProgramas1, &QAction::triggered, this, [this] { SavePSIEditorProgramas1Click(); });
}

void TPsiEditorPanel::SetComment(const AnsiString& text) { form_->SetStatus(text); }

void TPsiEditorPanel::ShowPsiEditorProgram()
{
    CommitCellEditor(PSIgrid);
    PsiProgram->Show(QZnet.InserterProgramStream);
}

// Merges the typed cells into the editor's program and leaves a copy in InserterProgramStream. The
// cell editor is committed first because the model compiles only the edits it has been given; a
// byte still being typed would be missing.
void TPsiEditorPanel::CompilePsiEditor()
{
    CommitCellEditor(PSIgrid);
    TPsiEditorOptions o;
    o.AutoWaitTime = PacketWTRadioGroup->ItemIndex() == 0;
    // The manual time is handed over in either mode; AutoWaitTime tells the compile which rule
    // applies.
    o.WaitTime = PacketWTimeUD->value();
    o.AutoContinuity = CCRadioGroup->ItemIndex() == 0;
    PsiProgram->Compile(o, QZnet.InserterProgramStream);
}

void TPsiEditorPanel::PacketWTimeUDClick()
{
    Label138->setText(QString("Packet Waiting Time:  %1 ms").arg(PacketWTimeUD->value()));
}

void TPsiEditorPanel::LoadPSIInserterProgramToEditorClick()
{
    // A missing dialog counts as a cancel. Returning here leaves the program, its typed cells and
    // a load still running as they are.
    TFileDialog* d = form_->OpenDialog8;
    if (!d || !d->Execute()) {
        SetComment("Load PSI Inserter Program to Editor    - Cancel.");
        return;
    }
    CommitCellEditor(PSIgrid);
    // A new load replaces one still running.
    loadName_ = d->FileName;
    // The assignment destroys the loader of an unfinished load. A timer shot still due from it
    // does no harm, as ContinueLoad works on whichever loader is current.
    loader_ = std::make_unique<TPsiProgramFileLoader>();
    loader_->Start(loadName_, 1);
    ContinueLoad();
}

bool TPsiEditorPanel::Loading() const { return loader_ != nullptr; }

void TPsiEditorPanel::ContinueLoad()
{
    // EndLoad empties loader_, so a call that comes after the end of a load does nothing.
    if (!loader_)
        return;
    // A file read within one burst is shown at once; a longer load shows its
    // progress and goes on after the window's pending events.
    const auto until = std::chrono::steady_clock::now() + LoadBurst;
    // The clock is read only after a slice, so every burst makes progress, even if one slow slice
    // outlasts the 40 ms.
    while (!loader_->Step(LoadSlice))
        if (std::chrono::steady_clock::now() >= until) {
            // At least 1, so that a total of zero does not divide by zero.
            const int64_t total = std::max<int64_t>(loader_->BytesTotal(), 1);
            // Multiplied before dividing, since the integer quotient alone would stay 0 until the
            // end: 3 MiB of 12 MiB gives 3145728 * 1000 / 12582912 = 250, a quarter of the gauge.
            PsiLoadGauge->setValue(static_cast<int>(loader_->BytesRead() * GaugeSteps / total));
            PsiLoadGauge->show();
            loadTimer_->start();
            return;
        }
    EndLoad();
}

void TPsiEditorPanel::EndLoad()
{
    // Taking the loader out of the member first makes Loading() false at once, while the local
    // keeps it alive for Result() below.
    const std::unique_ptr<TPsiProgramFileLoader> loader = std::move(loader_);
    loadTimer_->stop();
    PsiLoadGauge->hide();
    // The program goes straight into the editor's own, not through the
    // shared record, so a large file is held once.
    loader->Take(PsiProgram->Program());
    const AnsiString& name = loadName_;
    // Positive results name the format that was found, negative ones the failure; any other leaves
    // the status text unchanged.
    switch (loader->Result()) {
    case 1: SetComment(name + "  file loaded.   File Format: PSI program"); break;
    case 2: SetComment(name + "  file loaded.   File Format: ts packets"); break;
    case -1: SetComment("Cannot open  " + name); break;
    case -2: SetComment("Load  " + name + "   File Format: ts   Not found syncron byte (h47) !"); break;
    default: break;
    }
    // The window handles events between bursts, so a cell may have been opened during the load.
    // Its text is committed now and dropped by Show(), which also recounts the rows; until then
    // the model still has the old slot count.
    CommitCellEditor(PSIgrid);
    PsiProgram->Show();
}

void TPsiEditorPanel::SavePSIEditorProgramas1Click()
{
    // Compiled before the dialog opens, so a cancelled save has still merged the typed cells and
    // replaced InserterProgramStream.
    CompilePsiEditor();
    TFileDialog* d = form_->SaveDialog8;
    if (!d || !d->Execute()) {
        SetComment("Save PSI Inserter Program as ...    - Cancel");
        return;
    }
    const AnsiString name = d->FileName;
    // A result below 1 counts as a failed write.
    if (SavePsiProgramFile(name, 0) < 1)
        SetComment("Cannot write  " + name);
    else
        SetComment("PSI Inserter Program saved as  " + name);
}

// Builds the chosen program from the output's table report and shows it, replacing the editor's
// program and its typed cells. A Member other than 1 or 2 gives the NIT program.
void TPsiEditorPanel::ViewProgramClick(int Member)
{
    // A selection outside 1 to 4 falls back to output 1, not to the nearest one: both 0 and 5 give
    // 1. The same n picks the report and names the output in the label.
    const int n = SelectedOutput >= 1 && SelectedOutput <= 4 ? SelectedOutput : 1;
    const TMemoryStream& report = QZnet.TableReportStream[static_cast<size_t>(n)];
    const char* text = "  PAT - PMT";
    if (Member == 1) {
        BuildPatPmtInserterProgram(report);
    } else if (Member == 2) {
        BuildSdtInserterProgram(report);
        text = "  SDT";
    } else {
        BuildNitInserterProgram(report);
        text = "  NIT";
    }
    // Must follow the builder, since it copies InserterProgramStream into the editor.
    ShowPsiEditorProgram();
    // For output 2 and Member 2 this reads "TS Output - 2  SDT Inserter Program".
    Label152->setText(FromAnsi("TS Output - " + std::to_string(n) + text + " Inserter Program"));
}
