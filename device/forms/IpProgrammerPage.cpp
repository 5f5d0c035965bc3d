// The IP Remultiplexer Programmer page.
#include "device/forms/IpProgrammerPage.h"

#include "common/forms/Ansi.h"
#include "device/StatusAnswers.h"
#include "device/forms/DeviceControls.h"
#include "shell/forms/FormR.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr uint32_t ColorGrey = 0xD0E0E0;
constexpr uint32_t ColorGreen = 0x20B040;

QLabel* MakePanel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Panel);
    l->setMinimumSize(14, 14);
    SetPanelColor(l, ColorGrey);
    return l;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const std::string& caption)
{
    auto* l = new QLabel(FromAnsi(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Build, ResetStatusCaptions and the Show methods share these prefixes, so a label reads the same
// before and after an answer; n counts from 1.
std::string PidFilterCaption(int n) { return "PID Filter - " + std::to_string(n) + ": "; }
std::string PsiInserterCaption(int n) { return "PSI Inserter - " + std::to_string(n) + ": "; }
} // namespace

// The form becomes the QObject parent and so deletes this object; the widgets stay null until
// Build runs.
TIpProgrammerPage::TIpProgrammerPage(TFormR* form) : QObject(form), form_(form)
{
    setObjectName("IpProgrammerPage");
}

// Creates the widgets as children of page, which owns them, and stores them in the public members
// that the answer handlers fill later.
void TIpProgrammerPage::Build(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    Button2 = new QPushButton("Query", page);
    Button2->setObjectName("Button2");
    connect(Button2, &QPushButton::clicked, this, [this] { form_->QueryButtonClick(); });
    grid->addWidget(Button2, 0, 0);
    Panel44 = MakePanel(page, "Panel44");
    grid->addWidget(Panel44, 0, 1);
    Panel49 = MakePanel(page, "Panel49");
    Panel50 = MakePanel(page, "Panel50");
    Panel52 = MakePanel(page, "Panel52");
    Panel53 = MakePanel(page, "Panel53");
    Panel70 = MakePanel(page, "Panel70");
    int r = 1;
    // StatusLamps copies the pointers as they are now, so the five panels must exist before this
    // loop; they take rows 1 to 5.
    for (QLabel* p : StatusLamps())
        grid->addWidget(p, r++, 1);
    // Back to row 1 for the captions in column 0; the three labels leave r at 4.
    r = 1;
    Label51 = MakeLabel(page, "Label51", "TS Port Offset:");
    Label62 = MakeLabel(page, "Label62", "Number of Input IGMP Streams:");
    Label63 = MakeLabel(page, "Label63", "Number of Input Streams (all):");
    for (QLabel* l : {Label51, Label62, Label63})
        grid->addWidget(l, r++, 0);
    const char* pid[] = {"Label58", "Label59", "Label60", "Label61"};
    const char* psi[] = {"Label79", "Label80", "Label81", "Label82"};
    // Addresses of the members, so the loop below can store the new labels in them.
    QLabel** pidMembers[] = {&Label58, &Label59, &Label60, &Label61};
    QLabel** psiMembers[] = {&Label79, &Label80, &Label81, &Label82};
    for (int n = 0; n < 4; ++n) {
        *pidMembers[n] = MakeLabel(page, pid[n], PidFilterCaption(n + 1));
        grid->addWidget(*pidMembers[n], r, 0);
        *psiMembers[n] = MakeLabel(page, psi[n], PsiInserterCaption(n + 1));
        // The row advances after the second label, so filter n and inserter n share a row, from
        // row 4 for n = 1 to row 7 for n = 4.
        grid->addWidget(*psiMembers[n], r++, 1);
    }
    Edit4 = new QLineEdit(page);
    Edit4->setObjectName("Edit4");
    grid->addWidget(Edit4, r, 0);
    CheckBox30 = new QCheckBox("Remove Input Null Packets", page);
    CheckBox30->setObjectName("CheckBox30");
    CheckBox31 = new QCheckBox("Use Transport Error Filter", page);
    CheckBox31->setObjectName("CheckBox31");
    // Edit4 took row 8; the increment puts both tick boxes on row 9, and the empty row 10 takes
    // the spare height.
    grid->addWidget(CheckBox30, ++r, 0);
    grid->addWidget(CheckBox31, r, 1);
    grid->setRowStretch(r + 1, 1);
}

// Drops the values that an answer appended after the tab. The lamp colours are left as they are.
void TIpProgrammerPage::ResetStatusCaptions()
{
    const auto pid = PidFilterLabels();
    const auto psi = PsiInserterLabels();
    for (int n = 0; n < 4; ++n) {
        SetCaption(pid[static_cast<size_t>(n)], PidFilterCaption(n + 1));
        SetCaption(psi[static_cast<size_t>(n)], PsiInserterCaption(n + 1));
    }
    SetCaption(Label51, "TS Port Offset:");
    SetCaption(Label62, "Number of Input IGMP Streams:");
    SetCaption(Label63, "Number of Input Streams (all):");
}

// Bit n - 1 belongs to filter n: with bits = 0x05, filters 1 and 3 get the text for 1, filters 2
// and 4 that for 0. Bits 4 to 7 are ignored.
void TIpProgrammerPage::ShowPidFilterStates(uint8_t bits)
{
    SetPanelColor(Panel52, ColorGreen);
    const auto labels = PidFilterLabels();
    for (int n = 1; n <= 4; ++n)
        SetCaption(labels[static_cast<size_t>(n - 1)], PidFilterCaption(n) + "\t" + ErasingText((bits >> (n - 1)) & 1));
}

// Same bit order as the PID filters, but no lamp is touched here: EraseAllPoll colours Panel70
// itself.
void TIpProgrammerPage::ShowPsiInserterStates(uint8_t bits)
{
    const auto labels = PsiInserterLabels();
    for (int n = 1; n <= 4; ++n)
        SetCaption(labels[static_cast<size_t>(n - 1)], PsiInserterCaption(n) + "\t" + ErasingText((bits >> (n - 1)) & 1));
}
