// The controller view, the View menu and the refresh of the active page: the
// core computes what to show by control name, the window applies it through
// its table of named controls.
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/Timer.h"
#include "construction/forms/PatPmtEditorPage.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "construction/forms/TsConstructorPage.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "shell/ControllerView.h"
#include "shell/forms/FormR.h"
#include "shell/forms/NamedControls.h"
#include "state/LinkGate.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QFrame>
#include <QPushButton>
#include <QTabWidget>
#include <QVariant>

namespace {

// Stream size of the QZ-720x PSI program image that the ASI page shows.
constexpr int64_t AsiPsiProgramSize = 1050000;

std::array<bool, OutputCount + 1> OutputTicksOf(const TFormR& f)
{
    std::array<bool, OutputCount + 1> ticks{};
    QAction* items[] = {nullptr, f.ViewIPRemultiplexerModul1Controller1, f.ViewIPRemultiplexerModul2Controller1,
                        f.ViewIPRemultiplexerModul3Controller1, f.ViewIPRemultiplexerModul4Controller1};
    for (int n = 1; n <= OutputCount; ++n)
        ticks[static_cast<size_t>(n)] = items[n] && items[n]->isChecked();
    return ticks;
}

TViewInput ViewInputOf(const TFormR& f)
{
    TViewInput in;
    in.ControllerType = ControllerType;
    in.MultiformatSelected = MultiformatSelected;
    in.ActiveTab = f.PageControl1->currentIndex();
    in.OutputTicks = OutputTicksOf(f);
    in.SelectedOutput = SelectedOutput;
    return in;
}

} // namespace

void TFormR::ApplyControllerView()
{
    const TControllerView view = ComputeControllerView(ViewInputOf(*this));
    SelectedOutput = view.SelectedOutput;
    ApplyControlSettings(*this, view.Controls);
}

void TFormR::ApplyControllerViewToSheet(QWidget* sheet)
{
    // The sheet's own controls only: the menu items, the gauges and the
    // controls of the other pages keep what the last settings load, View
    // choice or page refresh gave them, and so does the selected output.
    if (!sheet)
        return;
    TControlSettings own = ComputeControllerView(ViewInputOf(*this)).Controls;
    own.Merge(OutputInserterVisibility(ViewOutputInserter1121->isChecked()));
    ApplyControlSettings(*this, own, sheet);
}

void TFormR::RefreshActivePage()
{
    const int tab = PageControl1->currentIndex();
    const TPageRefresh r = ComputePageRefresh(CurrentRefreshInput(tab, OutputTicksOf(*this), ProgrammerTimer->Tag));

    // 1. The diagnostics stop.
    if (r.StopDiagnostics) {
        DiagnosticsTimer->Tag = 0;
        DiagnosticsTimer->SetEnabled(false);
        ASI6Timer->SetEnabled(false);
        ASI_Diag_Timer->Tag = 0;
        ASI_Diag_Timer->SetEnabled(false);
        LinkGate.Release(TLinkHolder::AsiSettingsReadBack); // a settings read back ends with its timer
    }
    // 2. An erase wait of the IP programmer ends.
    if (r.ResetProgrammerTag)
        ProgrammerTimer->Tag = 0;

    // 3 .. 6. The controller view, the status line, the menu items.
    SelectedOutput = r.View.SelectedOutput;
    QObject* guard = NamedControl(*this, "CheckBox32");
    if (guard && r.Work.InserterBoxesGuarded)
        guard->setProperty("Tag", 1);
    ApplyControlSettings(*this, r.Controls);
    if (guard && r.Work.InserterBoxesGuarded)
        guard->setProperty("Tag", 0);
    // The multiformat panel lies in front of the ASI panel: while the
    // controller view shows it, the ASI panel the refresh shows stays covered.
    if (TDiagnosticsPage* d = DiagnosticsPage.IfBuilt(); d && d->Panel93 && !d->Panel93->isHidden())
        d->Panel68->hide();
    SetStatus(r.Status);
    QPalette pal = CommentPanel1->palette();
    pal.setColor(QPalette::Window, ColorFromBgr(r.StatusColor));
    CommentPanel1->setPalette(pal);
    update();

    // 8. The page work.
    if (r.Work.RedrawOutputTree)
        if (TTsConstructorPage* c = TsConstructorPage.IfBuilt())
            c->RedrawOutputTree();
    if (r.Work.ShowTables)
        if (TPatPmtEditorPage* p = PatPmtEditorPage.IfBuilt())
            p->ShowTables();
    if (r.Work.ShowIpPrograms)
        if (TIpProgrammerPage* p = IpProgrammerPage.IfBuilt())
            p->RefreshIpPrograms();
    if (r.Work.FillAsiPsiProgram && QZnet.PsiPgmStream.Size() < AsiPsiProgramSize) {
        const int64_t from = QZnet.PsiPgmStream.Size();
        QZnet.PsiPgmStream.SetSize(AsiPsiProgramSize);
        for (int64_t i = from; i < AsiPsiProgramSize; ++i)
            QZnet.PsiPgmStream.Memory()[i] = 0xFF;
    }
    if (r.Work.ShowAsiPrograms)
        emit AsiProgramsChanged();
    if (r.Work.ShowAsi6PidFilter)
        emit Asi6PidFilterChanged();
    if (r.Work.ShowOutputClockSettings)
        if (TDataRatePage* p = DataRatePage.IfBuilt())
            p->ShowOutputSettings();

    // 9.
    PageControl1->setProperty("Tag", r.PageTag);
}

void TFormR::ShowOutputInserters(bool Visible)
{
    ApplyControlSettings(*this, OutputInserterVisibility(Visible));
}

void TFormR::ShowInserterBoxes(int32_t Output)
{
    if (Output < 1 || Output > OutputCount)
        return;
    TControlSettings boxes;
    for (int m = 1; m <= InserterCount; ++m) {
        const TInserterEntry& e = PsiInserters[static_cast<size_t>(Output)][static_cast<size_t>(m)];
        boxes.Checked["CheckBox" + std::to_string(31 + m)] = e.Enabled;
        boxes.Checked["CheckBox" + std::to_string(43 + m)] = e.Reprogram;
        boxes.Checked["CheckBox" + std::to_string(63 + m)] = e.LoadUserPgm;
    }
    // The boxes' click handlers read the guard and leave PsiInserters alone.
    QObject* guard = NamedControl(*this, "CheckBox32");
    if (guard)
        guard->setProperty("Tag", 1);
    ApplyControlSettings(*this, boxes);
    if (guard)
        guard->setProperty("Tag", 0);
}

void TFormR::HideEditorPanels()
{
    // A View choice (controller or output) closes the table editors' panels.
    if (TSdtNitEditorPage* p = SdtNitEditorPage.IfBuilt())
        p->HideEditorPanels();
}

void TFormR::ControllerItemClick(QAction* Item)
{
    TControllerChoice choice;
    if (!Item || !ControllerChoiceOf(Item->objectName().toStdString(), choice))
        return;
    ControllerType = choice.ControllerType;
    MultiformatSelected = choice.MultiformatSelected;
    ApplyControllerView();
    SetStatus("");
    HideEditorPanels();
    RefreshActivePage();
    DevicePanel->TimeProgrammerButton->setEnabled(choice.DevicePanelButtonsEnabled);
    DevicePanel->TSportIntervalButton->setEnabled(choice.DevicePanelButtonsEnabled);
    if (!choice.PsiProgramFolder.empty())
        OpenDialog7->InitialDir = JoinPath(FormFolder, choice.PsiProgramFolder);
}

void TFormR::OutputItemClick(int Output)
{
    QAction* items[] = {nullptr, ViewIPRemultiplexerModul1Controller1, ViewIPRemultiplexerModul2Controller1,
                        ViewIPRemultiplexerModul3Controller1, ViewIPRemultiplexerModul4Controller1};
    if (Output < 1 || Output > OutputCount)
        return;
    for (int n = 1; n <= OutputCount; ++n)
        items[n]->setChecked(n == Output);
    SelectedOutput = Output;
    ApplyControllerView();
    RefreshActivePage();
    SetStatus("");
    HideEditorPanels();
}

void TFormR::ViewOutputInserter1121Click()
{
    // The item ticks itself; its tick is the visibility of inserters 4 .. 12.
    ShowOutputInserters(ViewOutputInserter1121->isChecked());
}
