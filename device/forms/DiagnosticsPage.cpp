// The Diagnostics page.
#include "device/forms/DiagnosticsPage.h"

#include "shell/forms/FormR.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TDiagnosticsPage::TDiagnosticsPage(TFormR* form) : QObject(form), form_(form)
{
    setObjectName("DiagnosticsPage");
}

void TDiagnosticsPage::Build(QWidget* page)
{
    auto* l = new QVBoxLayout(page);
    Memo6 = new QPlainTextEdit(page);
    Memo6->setObjectName("Memo6");
    l->addWidget(Memo6);
}
