// The main window's builders of the device side's pages: each makes its page
// object, which builds its controls into the sheet it is given. The device
// panel's builder (BuildDevicePanel) is in DevicePanel.cpp.
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "shell/forms/FormR.h"

#include <QBoxLayout>
#include <QGroupBox>

#include <algorithm>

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
    if (IpProgrammerPage && outer && DataRatePage->Panel54) {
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
