// What a page asks of the pages of a higher layer, through the frame's
// signals: each is connected here when the window is made. Work that only a
// built page does (it shows the same when it is built later) reads the page
// pointer without building it; work whose result would otherwise be lost
// builds the page first.
#include "common/forms/Ansi.h"
#include "construction/forms/TsConstructorPage.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "shell/forms/FormR.h"
#include "shell/forms/TitlePage.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTreeWidget>

#include "common/forms/RadioGroupBox.h"

void TFormR::ConnectPageRequests()
{
    connect(this, &TFrame::IpProgramsChanged, this, [this] {
        if (TIpProgrammerPage* p = IpProgrammerPage.IfBuilt())
            p->ShowIpPrograms();
    });
    connect(this, &TFrame::AsiProgramsChanged, this, [this] {
        if (TAsiProgrammerPage* p = AsiProgrammerPage.IfBuilt()) {
            p->ShowAsiPsiProgram();
            p->ShowAsiPidFilterProgram(p->RadioGroup3->ItemIndex());
        }
    });
    connect(this, &TFrame::Asi6PidFilterChanged, this, [this] {
        if (TMultiformatPage* p = MultiformatPage.IfBuilt())
            p->ShowAsi6PidFilterProgram();
    });
    connect(this, &TFrame::PsiConversionReported, this, [this](const std::vector<AnsiString>& lines) {
        QStringList text;
        for (const AnsiString& l : lines)
            text << FromAnsi(l);
        AsiProgrammerPage->Memo5->setPlainText(text.join('\n'));
    });
    // The input tree is TreeView1 of the TS Constructor page.
    connect(this, &TFrame::SourceReportChanged, this, [this] {
        if (TTsConstructorPage* c = TsConstructorPage.IfBuilt())
            c->ShowSourceTree();
    });
    connect(this, &TFrame::SourceReportCleared, this, [this] {
        if (TTsConstructorPage* c = TsConstructorPage.IfBuilt())
            c->TreeView1->clear();
    });
    connect(this, &TFrame::ReportMemoryShown, this, [this](const TMemoryStream& stream, const AnsiString& caption) {
        TitlePage->ShowReportMemory(stream, caption);
    });
}
