// The table creation run and the clearing of the PSI editor as the two editor
// pages start them: the progress gauges, the editors' panels and grids, the
// computed TS tree, the error report, the ASI remultiplexer's converter report
// and the pages that show the programs made.
#include "construction/forms/PatPmtEditorPage.h"
#include "construction/forms/SdtNitEditorPage.h"

#include "analysis/forms/SourceAnalyzerPage.h"
#include "analysis/forms/SourceTreeView.h"
#include "common/forms/Ansi.h"
#include "common/forms/Controls.h"
#include "construction/ComputedTree.h"
#include "construction/CreationRun.h"
#include "construction/DeviceProgramAnalysis.h"
#include "construction/DevicePrograms.h"
#include "construction/forms/EditorWidgets.h"
#include "state/forms/Confirm.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <string>

namespace {

// Starts the creation run from the PAT - PMT page and spreads its outcome over both editor pages.
// CreateTablesAndDevicePrograms gathers the inputs of both pages, completes a run record with
// settings and progress callbacks, runs it, then hands each result that came back to the page
// showing it and emits the form's signals. ClearPSI_ButtonClick puts the same controls back to
// their starting choices. Both work on the shared record QZnet, whose table reports are indexed by
// output number, so a selected output is checked against 1..OutputCount before it serves as an
// index.
bool ValidOutput(int32_t n) { return n >= 1 && n <= OutputCount; }

constexpr uint32_t ClearedPanelColour = 0x90A0A0;
constexpr uint32_t ClearedGaugeColour = 0x2060FF;
constexpr uint32_t FillPanelColour = 0x10A0F0;

int32_t DeviceTypeOf(TFrame* form)
{
    return form ? form->DeviceTypeNumber() : 0;
}

// The ASI remultiplexer's settings as the diagnostics read-back left them on
// its programmer page.
void ReadAsiTreeSettings(TFrame* form, TComputedTreeSettings& s)
{
    // Both values are zeroed first, so that without a form the settings are 0 and not what the
    // shared record brought along.
    s.AsiGeneralSettings = 0;
    s.AsiNcoFrequency = 0;
    if (form)
        form->AsiReadbackSettings(s.AsiGeneralSettings, s.AsiNcoFrequency);
}

TCreationResult AsCreationResult(const TEditorsOutcome& e)
{
    TCreationResult r;
    r.Ok = e.Ok;
    r.ParametersPanel = e.ParametersPanel;
    r.Pat = e.Pat;
    r.Pmt = e.Pmt;
    r.Sdt = e.Sdt;
    r.Nit = e.Nit;
    r.Es = e.Es;
    r.Messages = e.Messages;
    return r;
}

} // namespace

// A negative progress fills the gauge to its maximum, and other values are held inside its range:
// 130 on a 0..100 gauge shows 100. A negative colour leaves the present one. The colour is 64 bits
// wide so that -1 stays apart from each 32-bit colour value.
void SetEditorGauges(TFrame* form, int32_t progress, int64_t colour)
{
    if (!form)
        return;
    // Both pages' gauges: the page not built yet is built for it, so that it
    // shows the value when it opens.
    TPatPmtEditorPage* pat = form->PatPmtEditorPage.Get();
    TSdtNitEditorPage* sdt = form->SdtNitEditorPage.Get();
    QProgressBar* gauges[] = {pat ? pat->Gauge8 : nullptr, sdt ? sdt->Gauge9 : nullptr};
    for (QProgressBar* g : gauges) {
        if (!g)
            continue;
        g->setValue(progress < 0 ? g->maximum() : std::clamp(progress, g->minimum(), g->maximum()));
        if (colour >= 0)
            SetGaugeColor(g, static_cast<uint32_t>(colour));
        // Painted at once, because the run calls this from inside its own work and an ordinary
        // update would wait for the event loop.
        g->repaint();
    }
}

// ---- SDT - NIT page: error report and computed TS ----

TComputedTreeSettings TSdtNitEditorPage::ComputedTreeSettings() const
{
    // Starts from the shared record's settings and replaces those the operator chooses on this
    // page.
    TComputedTreeSettings s = CreationRunOnSharedRecord().TreeSettings;
    s.ControllerType = ControllerType;
    s.SelectedOutput = SelectedOutput;
    s.MultiformatSelected = MultiformatSelected;
    ReadAsiTreeSettings(form_, s);
    return s;
}

std::vector<AnsiString> TSdtNitEditorPage::AnalyzeSelectedOutput() const
{
    static const TMemoryStream Empty;
    // Controller type 2 reads the report of output 1 whichever output is selected. An output
    // number out of range is analysed with an empty report, so the stream array is not indexed
    // with it.
    const int32_t n = ControllerType == 2 ? 1 : SelectedOutput;
    const TMemoryStream& report = ValidOutput(n) ? QZnet.TableReportStream[static_cast<size_t>(n)] : Empty;
    return AnalyzeDevicePrograms(ControllerType, DeviceTypeOf(form_), report, QZnet.AsiPidFilterStream);
}

void TSdtNitEditorPage::ShowAnalysis(const std::vector<AnsiString>& lines)
{
    QStringList text;
    for (const AnsiString& l : lines)
        text << FromAnsi(l);
    Memo3->setPlainText(text.join('\n'));
}

// The TS line is the third top-level item, so a tree with fewer than three is filled in but left
// folded. An UnfoldChild that is negative or past the last child unfolds only the TS line itself.
void TSdtNitEditorPage::ShowComputedTree(const TComputedTree& tree)
{
    FillTreeWidget(TreeView3, tree.Roots);
    // The TS line with its children, then its child at UnfoldChild.
    if (TreeView3->topLevelItemCount() < 3)
        return;
    QTreeWidgetItem* ts = TreeView3->topLevelItem(2);
    ts->setExpanded(true);
    if (tree.UnfoldChild >= 0 && tree.UnfoldChild < ts->childCount())
        ts->child(tree.UnfoldChild)->setExpanded(true);
}

// ---- PAT - PMT page: the run and the clear ----

void TPatPmtEditorPage::ShowEditorResults(const TCreationResult& res)
{
    // The optional parts of the result change their controls only when the run filled them in. The
    // grids are read afresh from the selected output's report, so this must follow the run that
    // writes it.
    SetPanel(Panel10, res.ParametersPanel, ColourApplied);
    ShowEditorResult(res.Pat, Panel32, Edit9);
    ShowEditorResult(res.Pmt, Panel35);
    if (res.Pat.CountLabel)
        Label37->setText(FromAnsi(*res.Pat.CountLabel));
    if (res.Pmt.CheckBoxes) {
        QCheckBox* boxes[] = {AutoServiceId_CheckBox, AutoPMT_PID_CheckBox, FullRemapping_CheckBox};
        for (size_t k = 0; k < 3; ++k) {
            boxes[k]->setChecked((*res.Pmt.CheckBoxes)[k]);
            // The boxes now show what the run used and are locked; ClearPSI_ButtonClick enables
            // them again.
            boxes[k]->setEnabled(false);
        }
    }
    if (res.Pmt.SelectedLabel)
        Label36->setText(FromAnsi(*res.Pmt.SelectedLabel));
    if (ValidOutput(SelectedOutput)) {
        const TMemoryStream& report = QZnet.TableReportStream[static_cast<size_t>(SelectedOutput)];
        ShowStreamParameters(report);
        ShowPATGrid(report);
        ShowPMTGrid(report);
    }
    // Takes the other page only if it exists already, unlike the gauges, which build it.
    if (TSdtNitEditorPage* sdt = form_->SdtNitEditorPage.IfBuilt())
        sdt->ShowCreationResult(res);
}

void TPatPmtEditorPage::CreateTablesAndDevicePrograms()
{
    TSdtNitEditorPage* sdt = form_->SdtNitEditorPage;
    TEditorInputs in;
    ReadInputs(in);
    if (sdt)
        sdt->ReadInputs(in);
    else
        in.Sdt.Mode = in.Nit.Mode = 4, in.Es.Mode = 4;
    // Set after both pages have been read, so this value stands whatever they put there.
    in.Es.Multiformat = ControllerType == 2 && MultiformatSelected;

    TCreationRun run = CreationRunOnSharedRecord();
    // The streams are passed from element 1 on, because output numbers begin at 1: the first
    // stream the run sees belongs to output 1.
    run.Editors = EditorSteps(in, &QZnet.TableReportStream[1]);
    run.DeviceType = DeviceTypeOf(form_);
    ReadAsiTreeSettings(form_, run.TreeSettings);
    // A panel counts as shown while it is not hidden, whichever page is on top.
    run.ComputedTsPanelVisible = sdt && !sdt->Panel33->isHidden();
    run.ErrorReportPanelVisible = sdt && !sdt->Panel101->isHidden();
    run.BuildAsi6PidFilterProgram = [](TMemoryStream& t, TMemoryStream& f) { BuildAsi6PidFilterProgram(t, f); };
    // The colour is given only with the Started step; later steps pass -1 and keep it. The
    // callback holds this page's raw pointer, so it is good only while the page lives.
    run.Progress = [this](int32_t p) {
        SetEditorGauges(form_, p, p == TCreationProgress::Started ? int64_t(TCreationProgress::Colour) : -1);
    };
    if (sdt)
        run.PidFillProgress = [sdt](int32_t pid) {
            // A PID of 256 shows "Enabled: PID = 256"; a negative number ends the fill and puts
            // the panel's usual caption back.
            if (pid >= 0)
                SetPanel(sdt->Panel13, "Enabled: PID = " + std::to_string(pid), FillPanelColour);
            else
                SetPanel(sdt->Panel13, "ES Editor", ColourApplied);
            sdt->Panel13->repaint();
        };

    // The leading :: picks the free function. Without it the name would find this method, which
    // takes no argument.
    const TCreationRunResult res = ::CreateTablesAndDevicePrograms(run);

    // Each part is shown only if the run produced it, so a run that stopped early leaves the other
    // displays as they were.
    if (res.Editors)
        ShowEditorResults(AsCreationResult(*res.Editors));
    if (res.Tree && sdt)
        sdt->ShowComputedTree(*res.Tree);
    if (res.AsiImagesBuilt) {
        // The converter's lines go out before the news that the programs changed.
        emit form_->PsiConversionReported(res.PsiConversionLines);
        emit form_->AsiProgramsChanged();
    }
    if (res.Asi6ProgramBuilt)
        emit form_->Asi6PidFilterChanged();
    // Emitted after each run, whatever it built, unlike the two ASI signals above.
    emit form_->IpProgramsChanged();
    if (res.Analysis && sdt)
        sdt->ShowAnalysis(*res.Analysis);

    // Every refusal reaches the operator in the status line.
    if (!res.Messages.empty()) {
        // Joined with three spaces and set once, since a status line set per message would keep
        // only the last: "A" and "B" give "A   B".
        AnsiString said;
        for (const AnsiString& m : res.Messages)
            said += (said.empty() ? "" : "   ") + m;
        SetStatus(said);
    }
}

void TPatPmtEditorPage::ClearPSI_ButtonClick()
{
    const AnsiString question =
        EditorText(58, "Are you sure do you want to clear PSI Editor and create brand new Tables ?");
    // Nothing has been touched up to here, so a refusal leaves both pages and the tables as they
    // are.
    if (!ConfirmYesNo(FromAnsi(question), QPoint(250, 450)))
        return;
    SetEditorGauges(form_, -1, ClearedGaugeColour);

    TSdtNitEditorPage* sdt = form_->SdtNitEditorPage;
    DefaultMainRadioButton->setChecked(true);
    PAT_AutoRadioButton->setChecked(true);
    PMT_AutoRadioButton->setChecked(true);
    for (QCheckBox* b : {AutoServiceId_CheckBox, AutoPMT_PID_CheckBox, FullRemapping_CheckBox})
        b->setEnabled(true); // the PMT editor is automatic again
    AutoServiceId_CheckBox->setChecked(true);
    FullRemapping_CheckBox->setChecked(true);
    AutoPMT_PID_CheckBox->setChecked(false);
    if (sdt) {
        sdt->SDT_Auto_RadioButton->setChecked(true);
        sdt->NIT_Auto_RadioButton->setChecked(true);
        sdt->ES_AutoRadioButton->setChecked(true);
        sdt->HideEditorPanels();
    }

    const int32_t n = SelectedOutput;
    ClearPsiEditor(n, ControllerType);
    if (ValidOutput(n))
        ShowPATGrid(QZnet.TableReportStream[static_cast<size_t>(n)]);

    SetPanel(Panel10, EditorText(61, "Clear PSI"), ClearedPanelColour);
    SetPanel(Panel32, EditorText(62, "Clear PAT"), ClearedPanelColour);
    SetPanel(Panel35, EditorText(63, "Clear PMT"), ClearedPanelColour);
    // Row 0 holds the titles and is left out. This follows ShowPATGrid, so the texts replace
    // whatever that call put into columns 3 to 5.
    for (int r = 1; r < mPATgrid->rowCount(); ++r) {
        SetCellText(mPATgrid, 3, r, " PSI");
        SetCellText(mPATgrid, 4, r, "");
        SetCellText(mPATgrid, 5, r, "");
    }
    for (int r = 1; r < PMTgrid->rowCount(); ++r)
        for (int c = 1; c <= 3; ++c)
            SetCellText(PMTgrid, c, r, "");

    // The inserter boxes of the selected output, without their click handler.
    if (ValidOutput(n))
        form_->ShowInserterBoxes(n);

    if (sdt) {
        // A group may be missing or have no button with id 0; either is passed over.
        for (QButtonGroup* items : sdt->PIDfilterItems)
            if (items && items->button(0))
                items->button(0)->setChecked(true);
        SetPanelColor(sdt->Panel38, 0xA2A37E);
    }
    if (form_->ViewOutputInserter1121)
        form_->ViewOutputInserter1121->setChecked(false);
    form_->ShowOutputInserters(false);
    if (ControllerType == 2)
        emit form_->AsiProgramsChanged();
}
