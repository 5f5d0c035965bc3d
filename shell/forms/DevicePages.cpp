// The main window's builders of the device side's pages (each makes its page
// object, which builds its controls into the sheet it is given), the device
// link's routines that are the window's, and the link as the analyzer asks
// for it.
#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/forms/Controls.h"
#include "common/forms/Timer.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/AnswerHandlers.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/Capture.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "shell/forms/FormR.h"
#include "state/LinkGate.h"
#include "state/QZnet.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>

// The builder of the device panel, called by the Source Analyzer page's
// builder with its page widget; the capture link is set up with it.
void TFormR::BuildDevicePanel(QWidget* page)
{
    if (DevicePanel.IfBuilt())
        return;
    DevicePanel = new TDevicePanel(this);
    // The panel sits below the report memo, in the page's wide column, so
    // that the whole page fits the window's client area.
    const TSourceAnalyzerPage* source = SourceAnalyzerPage.IfBuilt(); // the sheet's page, made first
    QWidget* column = source && source->Memo1 ? source->Memo1->parentWidget() : nullptr;
    DevicePanel->Build(column && column->layout() ? column : page);

    // The capture link: completions come back on the main thread and switch
    // the dispatcher's timer on.
    SampleCapture.PostToMainThread = [](std::function<void()> f) {
        QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
    };
    // A new window opens the capture link again (a closed one shut it).
    SampleCapture.Reopen();
    SampleCapture.OnComplete = [window = QPointer<TFormR>(this)] {
        if (window && window->AnswerTimer) {
            window->AnswerTimer->SetEnabled(true);
            return;
        }
        SampleCapture.ReleaseResult(); // no dispatcher takes it
        LinkGate.Ended();
        LinkGate.Settle();
    };
    // A capture goes out only for the analyzer holding the link, with no
    // exchange outstanding (the link's gate, state/LinkGate.h).
    SampleCapture.LinkBusy = [] { return !LinkGate.MayStart(TLinkHolder::Analyzer) || (FormRd && FormRd->Busy()); };
}

void TFormR::QueryButtonClick()
{
    DevicePanel->QueryButtonClick();
}

void TFormR::AnswerTimerTimer()
{
    DevicePanel->AnswerTimerTimer();
}

void TFormR::ProcessDeviceAnswer() { DeviceAnswer::Dispatch(*this); }

bool TFormR::CaptureOutstanding() const
{
    return ::CaptureOutstanding();
}

bool TFormR::StartAnalyzerQuery()
{
    return FormRd && FormRd->StartQuery(QZnet.DeviceIp, TLinkHolder::Analyzer);
}

bool TFormR::StartSampleCapture(bool Asi)
{
    SampleCapture.LocalPort = LinkTiming.LocalPort;
    const bool started = Asi ? SampleCapture.StartGetSample2() : SampleCapture.StartGetSample();
    if (started)
        LinkGate.Started(); // out until the dispatcher takes its result
    return started;
}

int32_t TFormR::DeviceTypeNumber()
{
    const TDevicePanel* panel = DevicePanel.IfBuilt();
    return TagOf(panel ? panel->Label2 : nullptr);
}

void TFormR::AsiReadbackSettings(int32_t& GeneralSettings, int32_t& NcoFrequency)
{
    const TAsiProgrammerPage* asi = AsiProgrammerPage.IfBuilt();
    GeneralSettings = TagOf(asi ? asi->Label121 : nullptr);
    NcoFrequency = TagOf(asi ? asi->Edit6 : nullptr);
}

void TFormR::BuildIpProgrammerPage(QWidget* page)
{
    IpProgrammerPage = new TIpProgrammerPage(this);
    IpProgrammerPage->Build(page);
}

// TabSheet6 holds two panels, one shown per controller view: Panel9 (QZ-720x)
// and Panel39 (QZ-7206).
void TFormR::BuildAsiProgrammerPage(QWidget* page)
{
    AsiProgrammerPage = new TAsiProgrammerPage(this);
    AsiProgrammerPage->Build(page);
    MultiformatPage = new TMultiformatPage(this);
    MultiformatPage->Build(page);
}

void TFormR::BuildDataRatePage(QWidget* page)
{
    DataRatePage = new TDataRatePage(this);
    DataRatePage->Build(page);
    // The PSI inserter program editor of the IP remultiplexer shares the
    // sheet, beside the data-rate panel.
    auto* outer = qobject_cast<QBoxLayout*>(page->layout());
    if (outer && DataRatePage->Panel54) {
        QWidget* editor = IpProgrammerPage->BuildPsiEditor(page);
        const int at = std::max(0, outer->indexOf(DataRatePage->Panel54));
        outer->removeWidget(DataRatePage->Panel54);
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(DataRatePage->Panel54);
        row->addWidget(editor, 1);
        outer->insertLayout(at, row);
    }
}

void TFormR::BuildDiagnosticsPage(QWidget* page)
{
    DiagnosticsPage = new TDiagnosticsPage(this);
    DiagnosticsPage->Build(page);
}
