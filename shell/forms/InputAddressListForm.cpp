// Save and load of the input address list from the main window's menus.
#include "analysis/forms/AnalyzerPanel.h"
#include "analysis/forms/SourceAnalyzerPage.h"
#include "analysis/ReportStore.h"
#include "common/DateCodec.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/MemoText.h"
#include "shell/forms/FormR.h"
#include "shell/InputAddressList.h"
#include "state/QZnet.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVariant>

// Only a page that exists can hold a cell being typed, so IfBuilt() is used here: with no page
// there is nothing to take over, and none is built for it.
void TFormR::CommitInputListEdit()
{
    if (TSourceAnalyzerPage* page = SourceAnalyzerPage.IfBuilt())
        page->CommitInputListEdit();
}

void TFormR::SaveInputAddressList(const AnsiString& FileName)
{
    CommitInputListEdit();
    const AnsiString project = ProjectName();
    const int32_t reportId = SourceAnalyzerPage->SourceReportIdent();
    std::string error;
    // The leading :: selects the free function; the bare name would find this member instead.
    if (::SaveInputAddressList(FileName, InGrid, project, reportId, NowDayCount(), &error))
        SetStatus("Input IP Address List saved into    " + FileName + "   file.");
    else
        SetStatus("Input IP Address List not saved:  " + error);
}

bool TFormR::LoadInputAddressList(const AnsiString& FileName)
{
    // What is typed goes into the old list first: it must not land in the new one.
    CommitInputListEdit();
    // The file is read into a list of its own, so a failure leaves InGrid, the memo and the
    // selection untouched.
    TInputListLoad list = ::LoadInputAddressList(FileName);
    if (!list.Readable) {
        SetStatus(FileName + "  file cannot be read" + (list.Why.empty() ? "" : " (" + list.Why + ")") +
                  " !   The Input IP Address List is unchanged.");
        return false;
    }
    SetMemoLines(SourceAnalyzerPage->Memo1, list.MemoLines);
    // The reports of the old inputs no longer belong to the list.
    InitSourceReport(QZnet.SourceReportStream, 0);
    emit SourceReportChanged();
    // Rows count from 1 to InputListSize; element 0 is not copied.
    for (int i = 1; i <= InputListSize; ++i)
        InGrid[static_cast<size_t>(i)] = list.Grid[static_cast<size_t>(i)];
    // The selection comes from the file, so InGrid is indexed through SafeSelectedIp() below, not
    // with this value directly.
    SelectedIp = list.SelectedIp;
    if (TAnalyzerPanel* analyzer = SourceAnalyzerPage->AnalyzerPanel; analyzer && analyzer->Edit2)
        analyzer->Edit2->setText(FromAnsi(SelectedIpText(InGrid[static_cast<size_t>(SafeSelectedIp())])));
    // Sent last, so that receivers find the new rows and the new selection in place.
    emit InputListChanged();
    return true;
}

void TFormR::Save_InputAddressListClick()
{
    if (SaveDialog2->Execute())
        SaveInputAddressList(SaveDialog2->FileName);
    else
        SetStatus("Input IP Address List Save as ...     - Cancel.");
}

void TFormR::Load_InputIPAddressListClick()
{
    if (OpenDialog2->Execute()) {
        // On failure LoadInputAddressList has already put the reason in the status line, so
        // nothing is written over it here.
        if (LoadInputAddressList(OpenDialog2->FileName))
            SetStatus(OpenDialog2->FileName + "  file loaded.");
    } else {
        SetStatus("Load IP Address List from ...     - Cancel.");
    }
}
