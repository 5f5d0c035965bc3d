// The Data Rate page.
#include "device/forms/DataRatePage.h"

#include "common/forms/Ansi.h"
#include "shell/forms/FormR.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Creates the page's query button, three lamps that start grey and a memo for the clock settings.
// A click goes straight to the form's query handler, and the answer handlers later recolour the
// lamps. Build must run before the widget pointers are used, as they are null until then.
constexpr uint32_t ColorGrey = 0xD0E0E0;

QLabel* MakePanel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Panel);
    l->setMinimumSize(14, 14);
    SetPanelColor(l, ColorGrey);
    return l;
}
} // namespace

TDataRatePage::TDataRatePage(TFormR* form) : QObject(form), form_(form)
{
    setObjectName("DataRatePage");
}

void TDataRatePage::Build(QWidget* page)
{
    // The widgets are children of page, so Qt deletes them with it.
    auto* grid = new QGridLayout(page);
    Button6 = new QPushButton("Query", page);
    Button6->setObjectName("Button6");
    connect(Button6, &QPushButton::clicked, this, [this] { form_->QueryButtonClick(); });
    grid->addWidget(Button6, 0, 0);
    Panel83 = MakePanel(page, "Panel83");
    Panel84 = MakePanel(page, "Panel84");
    Panel14 = MakePanel(page, "Panel14");
    grid->addWidget(Panel83, 0, 1);
    grid->addWidget(Panel84, 1, 1);
    grid->addWidget(Panel14, 2, 1);
    Memo4 = new QPlainTextEdit(page);
    Memo4->setObjectName("Memo4");
    grid->addWidget(Memo4, 3, 0, 1, 2);
}
