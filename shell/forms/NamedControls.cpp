/*
 * Finds the window's menu items and page controls by name and applies settings that are keyed by
 * such names. A static table, built on first use, pairs each name with a small function that
 * follows member pointers from the form to the control. The control is looked up anew at each
 * call, so a row answers null while its page is not built and finds the control afterwards,
 * without the table changing. FindNamedControl searches an index over that table, NamedControl
 * returns the object itself, and ApplyControlSettings sends checked, enabled, visible, caption,
 * colour and value settings through the same lookup, optionally limited to one part of the window.
 */
#include "shell/forms/NamedControls.h"

#include "analysis/forms/AnalyzerPanel.h"
#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/forms/Ansi.h"
#include "common/forms/Controls.h"
#include "common/forms/RadioGroupBox.h"
#include "construction/forms/PatPmtEditorPage.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "construction/forms/TsConstructorPage.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/ip/forms/PsiEditorPanel.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "shell/forms/FormR.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QVariant>
#include <QWidget>

#include <map>

namespace {

using F = const TFormR&;

// A row for a menu item of the window.
TNamedControl Item(const char* name, QAction* TFormR::*member)
{
    // The row keeps the member pointer, not the action, so one table serves whichever form is
    // passed in and reads the pointer's value at the time of the call.
    return {name, [member](F f) -> QObject* { return f.*member; }};
}

// A row for a menu of the menu bar: its entry there.
TNamedControl Menu(const char* name, QMenu* TFormR::*member)
{
    // The menu's action is returned rather than the QMenu: enabling or hiding that action is what
    // changes the entry in the menu bar, and ApplyControlSettings then treats it like any other
    // item.
    return {name, [member](F f) -> QObject* { return f.*member ? (f.*member)->menuAction() : nullptr; }};
}

// The page of a window's page pointer, when it is built (a row never builds one).
template <class Page>
Page* Built(F f, TPageRef<Page> TFrame::*page)
{
    return (f.*page).IfBuilt();
}

// A row for a control of a page.
template <class Page, class T>
TNamedControl OnPage(const char* name, TPageRef<Page> TFrame::*page, T* Page::*member)
{
    // Page is deduced from both pointers, so a control paired with the wrong page does not
    // compile. Both pointers are copied into the function, which can therefore outlive this call.
    return {name, [page, member](F f) -> QObject* {
                Page* p = Built(f, page);
                return p ? p->*member : nullptr;
            }};
}


// Fixes the page argument of OnPage so that a table entry names just the control. The page pointer
// is inherited from TFrame, which is why &TFormR::SourceAnalyzerPage fits a parameter of type
// TFrame::*.
template <class T>
TNamedControl Source(const char* name, T* TSourceAnalyzerPage::*member)
{
    return OnPage(name, &TFormR::SourceAnalyzerPage, member);
}

// The analyzer's controls lie one step deeper than the page's own: both the page and its
// AnalyzerPanel must exist, otherwise the row answers null.
template <class T>
TNamedControl Analyzer(const char* name, T* TAnalyzerPanel::*member)
{
    return {name, [member](F f) -> QObject* {
                TSourceAnalyzerPage* p = Built(f, &TFormR::SourceAnalyzerPage);
                return p && p->AnalyzerPanel ? p->AnalyzerPanel->*member : nullptr;
            }};
}

// The index counts from 0 while the names start at CheckBox2: CheckBox2 is element 0 and CheckBox9
// element 7. The index is not checked, so it must lie within AsiInputBoxes.
TNamedControl AsiInputBox(const char* name, size_t index)
{
    return {name, [index](F f) -> QObject* {
                TSourceAnalyzerPage* p = Built(f, &TFormR::SourceAnalyzerPage);
                return p ? p->AsiInputBoxes[index] : nullptr;
            }};
}

template <class T>
TNamedControl DataRate(const char* name, T* TDataRatePage::*member)
{
    return OnPage(name, &TFormR::DataRatePage, member);
}

template <class T>
TNamedControl AsiPage(const char* name, T* TAsiProgrammerPage::*member)
{
    return OnPage(name, &TFormR::AsiProgrammerPage, member);
}

template <class T>
TNamedControl Multiformat(const char* name, T* TMultiformatPage::*member)
{
    return OnPage(name, &TFormR::MultiformatPage, member);
}

// For controls the page keeps in an array. N is deduced, so arrays of 6, 9 and 12 elements all
// fit, but index itself is not checked and must be below N.
template <class T, size_t N>
TNamedControl MultiformatItem(const char* name, std::array<T*, N> TMultiformatPage::*member, size_t index)
{
    return {name, [member, index](F f) -> QObject* {
                TMultiformatPage* p = Built(f, &TFormR::MultiformatPage);
                return p ? (p->*member)[index] : nullptr;
            }};
}

template <class T>
TNamedControl PatPmt(const char* name, T* TPatPmtEditorPage::*member)
{
    return OnPage(name, &TFormR::PatPmtEditorPage, member);
}

template <class T>
TNamedControl Constructor(const char* name, T* TTsConstructorPage::*member)
{
    return OnPage(name, &TFormR::TsConstructorPage, member);
}

template <class T>
TNamedControl SdtNit(const char* name, T* TSdtNitEditorPage::*member)
{
    return OnPage(name, &TFormR::SdtNitEditorPage, member);
}

template <class T>
TNamedControl Diagnostics(const char* name, T* TDiagnosticsPage::*member)
{
    return OnPage(name, &TFormR::DiagnosticsPage, member);
}

template <class T>
TNamedControl Ip(const char* name, T* TIpProgrammerPage::*member)
{
    return OnPage(name, &TFormR::IpProgrammerPage, member);
}

// A control of one of the IP programmer page's per-inserter rows (1..12).
template <class T>
TNamedControl IpRow(const char* name, std::array<T*, 13> TIpProgrammerPage::*row, int m)
{
    // The arrays have 13 elements, so inserter number m, 1 to 12, is used as the index without
    // subtracting 1; no row of the table refers to element 0.
    return {name, [row, m](F f) -> QObject* {
                TIpProgrammerPage* p = Built(f, &TFormR::IpProgrammerPage);
                return p ? (p->*row)[static_cast<size_t>(m)] : nullptr;
            }};
}

// Builds the rows in two parts: controls with individual names are listed one by one, numbered
// series are added by loops. Names are handed over as char pointers, so the generated ones are
// kept in static vectors, where the pointers stay valid after this function returns.
std::vector<TNamedControl> BuildTable()
{
    std::vector<TNamedControl> t = {
        // View menu
        Item("ViewMulticastNetworkAnalyzer1", &TFormR::ViewMulticastNetworkAnalyzer1),
        Item("ViewQZ720xTSRemultiplexerController1", &TFormR::ViewQZ720xTSRemultiplexerController1),
        Item("ViewQZ7206TSRemultiplexerController", &TFormR::ViewQZ7206TSRemultiplexerController),
        Item("ViewQZ760xIPRemultiplexerandStreamerController1", &TFormR::ViewQZ760xIPRemultiplexerandStreamerController1),
        Item("ViewIPRemultiplexerModul1Controller1", &TFormR::ViewIPRemultiplexerModul1Controller1),
        Item("ViewIPRemultiplexerModul2Controller1", &TFormR::ViewIPRemultiplexerModul2Controller1),
        Item("ViewIPRemultiplexerModul3Controller1", &TFormR::ViewIPRemultiplexerModul3Controller1),
        Item("ViewIPRemultiplexerModul4Controller1", &TFormR::ViewIPRemultiplexerModul4Controller1),
        Item("ViewOutputInserter1121", &TFormR::ViewOutputInserter1121),
        // File, Load from, Save as, Read back, Special Functions
        Item("Load_TSFile", &TFormR::Load_TSFile),
        Menu("Load_from", &TFormR::Load_from),
        Item("Load_InputIPAddressList", &TFormR::Load_InputIPAddressList),
        Item("Load_SourceReport", &TFormR::Load_SourceReport),
        Item("Load_ConstructedTS", &TFormR::Load_ConstructedTS),
        Item("LoadIPConnectionListinifrom1", &TFormR::LoadIPConnectionListinifrom1),
        Item("LoadPIDFilterPGM", &TFormR::LoadPIDFilterPGM),
        Item("LoadTableReport", &TFormR::LoadTableReport),
        Item("LoadPSIInserterProgramToEditor", &TFormR::LoadPSIInserterProgramToEditor),
        Item("LoadASIPIDFilterPGM", &TFormR::LoadASIPIDFilterPGM),
        Item("LoadASIPSIPGMPSIinfodatfromASIversion1", &TFormR::LoadASIPSIPGMPSIinfodatfromASIversion1),
        Menu("Saveasmenu1", &TFormR::Saveasmenu1),
        Item("Save_InputAddressList", &TFormR::Save_InputAddressList),
        Item("Save_SourceReport", &TFormR::Save_SourceReport),
        Item("Save_ConstructedTS", &TFormR::Save_ConstructedTS),
        Item("SaveIPConnectionListas1", &TFormR::SaveIPConnectionListas1),
        Item("Save_PIDFilterPGM", &TFormR::Save_PIDFilterPGM),
        Item("SaveTableReport", &TFormR::SaveTableReport),
        Item("SavePSIEditorProgramas1", &TFormR::SavePSIEditorProgramas1),
        Item("SavePIDFilterpgmasQZ720x1", &TFormR::SavePIDFilterpgmasQZ720x1),
        Item("SavePSIpgmasQZ720x1", &TFormR::SavePSIpgmasQZ720x1),
        Item("SaveDiagnosticstextfileas1", &TFormR::SaveDiagnosticstextfileas1),
        Menu("ReadbackprogramfromDevice1", &TFormR::ReadbackprogramfromDevice1),
        Item("ReadIPConnectionList1", &TFormR::ReadIPConnectionList1),
        Item("ReadbackPIDFilterprogram1", &TFormR::ReadbackPIDFilterprogram1),
        Item("Readback_IP_PSI_1", &TFormR::Readback_IP_PSI_1),
        Item("Readback_IP_PSI_2", &TFormR::Readback_IP_PSI_2),
        Item("Readback_IP_PSI_3", &TFormR::Readback_IP_PSI_3),
        Item("Readback_IP_PSI_4", &TFormR::Readback_IP_PSI_4),
        Item("Readback_IP_PSI_5", &TFormR::Readback_IP_PSI_5),
        Item("Readback_IP_PSI_6", &TFormR::Readback_IP_PSI_6),
        Item("Readback_IP_PSI_7", &TFormR::Readback_IP_PSI_7),
        Item("Readback_IP_PSI_8", &TFormR::Readback_IP_PSI_8),
        Item("Readback_IP_PSI_9", &TFormR::Readback_IP_PSI_9),
        Item("Readback_IP_PSI_10", &TFormR::Readback_IP_PSI_10),
        Item("Readback_IP_PSI_11", &TFormR::Readback_IP_PSI_11),
        Item("Readback_IP_PSI_12", &TFormR::Readback_IP_PSI_12),
        Item("ReadbackASIPIDFilterprogram1", &TFormR::ReadbackASIPIDFilterprogram1),
        Item("ReadbackASIPSIprogram1", &TFormR::ReadbackASIPSIprogram1),
        Item("AddToIPconnectionList", &TFormR::AddToIPconnectionList),
        Item("AddPIDfilterPGMfile", &TFormR::AddPIDfilterPGMfile),

        // Source Analyzer page
        Source("Image2", &TSourceAnalyzerPage::Image2),
        Source("Image3", &TSourceAnalyzerPage::Image3),
        Source("Image4", &TSourceAnalyzerPage::Image4),
        Source("Label38", &TSourceAnalyzerPage::Label38),
        Source("Label7", &TSourceAnalyzerPage::Label7),
        Source("InputGrid", &TSourceAnalyzerPage::InputGrid),
        Source("Panel22", &TSourceAnalyzerPage::Panel22),
        Source("Gauge1", &TSourceAnalyzerPage::Gauge1),
        AsiInputBox("CheckBox2", 0), AsiInputBox("CheckBox3", 1), AsiInputBox("CheckBox4", 2),
        AsiInputBox("CheckBox5", 3), AsiInputBox("CheckBox6", 4), AsiInputBox("CheckBox7", 5),
        AsiInputBox("CheckBox8", 6), AsiInputBox("CheckBox9", 7),
        Analyzer("ComboBox1", &TAnalyzerPanel::ComboBox1),
        Analyzer("Edit2", &TAnalyzerPanel::Edit2),

        // The pages' controls of the controller view: the output names, the
        // programmer panels, Data Rate and Diagnostics.
        Constructor("Label130", &TTsConstructorPage::Label130),
        SdtNit("Label159", &TSdtNitEditorPage::Label159), PatPmt("Label160", &TPatPmtEditorPage::Label160),
        SdtNit("Panel101", &TSdtNitEditorPage::Panel101),
        Ip("Panel7", &TIpProgrammerPage::Panel7), Ip("Label132", &TIpProgrammerPage::Label132),
        Ip("Label47", &TIpProgrammerPage::Label47),
        Ip("Label48", &TIpProgrammerPage::Label48),
        AsiPage("Panel9", &TAsiProgrammerPage::Panel9), Multiformat("Panel39", &TMultiformatPage::Panel39),
        Diagnostics("Panel67", &TDiagnosticsPage::Panel67), Diagnostics("Panel68", &TDiagnosticsPage::Panel68),
        Diagnostics("Panel93", &TDiagnosticsPage::Panel93),
        DataRate("Button6", &TDataRatePage::Button6),
        DataRate("LoadDataRatePgmButton", &TDataRatePage::LoadDataRatePgmButton),
        DataRate("PCRcorrButton", &TDataRatePage::PCRcorrButton),
        DataRate("NCOPLLRadioGroup", &TDataRatePage::NCOPLLRadioGroup),
        DataRate("PFRadioGroup", &TDataRatePage::PFRadioGroup),
        DataRate("RadioGroup4", &TDataRatePage::RadioGroup4),
        DataRate("Label135", &TDataRatePage::Label135),
        DataRate("NCOEdit", &TDataRatePage::NCOEdit),
        DataRate("PLLEdit", &TDataRatePage::PLLEdit),
        DataRate("PSIpriorityIPCheckBox9", &TDataRatePage::PSIpriorityIPCheckBox9),
        {"Label167", [](F f) -> QObject* {
             // Label167 belongs to the PSI editor inside the page, so there are two pointers to
             // check, and OnPage, which follows only one, does not fit.
             TIpProgrammerPage* p = Built(f, &TFormR::IpProgrammerPage);
             return p && p->PsiEditor ? p->PsiEditor->Label167 : nullptr;
         }},
        Multiformat("Edit14", &TMultiformatPage::Edit14),
        Multiformat("Edit15", &TMultiformatPage::Edit15),
        // Language captions of the ASI Remultiplexer Programmer page.
        AsiPage("Label127", &TAsiProgrammerPage::Label127),
        Multiformat("GroupBox3", &TMultiformatPage::GroupBox3),
    };
    // The multiformat panel's general filter and PSI inserter boxes and the
    // names of its inserters 4 .. 12.
    using P = TMultiformatPage;
    // The names must come in exactly the order in which the loops below add the rows, since these
    // take them one after the other. That is 18 names for the series of six, 36 for the series of
    // twelve and 9 labels, 63 in all.
    static const std::vector<std::string> mfNames = [] {
        std::vector<std::string> names;
        // Each number is the first of a series: those starting at 18, 24 and 76 have six boxes,
        // those at 82, 94 and 106 have twelve. So 24 gives CheckBox24 to CheckBox29, and 82 gives
        // CheckBox82 to CheckBox93.
        for (int b : {18, 24, 76, 82, 94, 106})
            for (int i = 0; i < (b < 82 ? 6 : 12); ++i)
                names.push_back("CheckBox" + std::to_string(b + i));
        for (int l = 199; l <= 207; ++l)
            names.push_back("Label" + std::to_string(l));
        return names;
    }();
    // Runs through mfNames across all three loops and is never set back. After the first loop it
    // is 18, the place of CheckBox82, which belongs to element 0 of CheckBox82to93.
    size_t at = 0;
    for (auto member : {&P::CheckBox18to23, &P::CheckBox24to29, &P::CheckBox76to81})
        for (size_t i = 0; i < 6; ++i)
            t.push_back(MultiformatItem(mfNames[at++].c_str(), member, i));
    for (auto member : {&P::CheckBox82to93, &P::CheckBox94to105, &P::CheckBox106to117})
        for (size_t i = 0; i < 12; ++i)
            t.push_back(MultiformatItem(mfNames[at++].c_str(), member, i));
    // Element 0 is Label199, the name of inserter 4, and element 8 is Label207, that of inserter
    // 12.
    for (size_t i = 0; i < 9; ++i)
        t.push_back(MultiformatItem(mfNames[at++].c_str(), &P::Label199to207, i));
    // The IP programmer's inserter rows: "Switched On", "Reprogramming" and
    // "User Defined pgm" boxes, the names of inserters 4 .. 12.
    static const std::vector<std::pair<std::string, int>> ipBoxes = [] {
        // Each name comes with a code: the hundreds tell which array the control is in, the rest
        // is the inserter number. For m = 5 this gives CheckBox36 with 5, CheckBox48 with 105,
        // CheckBox68 with 205 and Label69 with 305.
        std::vector<std::pair<std::string, int>> v;
        for (int m = 1; m <= 12; ++m) {
            v.emplace_back("CheckBox" + std::to_string(31 + m), m);
            v.emplace_back("CheckBox" + std::to_string(43 + m), 100 + m);
            v.emplace_back("CheckBox" + std::to_string(63 + m), 200 + m);
            // The name labels start at inserter 4 with Label68 and end at inserter 12 with
            // Label76.
            if (m >= 4)
                v.emplace_back("Label" + std::to_string(64 + m), 300 + m);
        }
        return v;
    }();
    for (const auto& [name, code] : ipBoxes) {
        // Takes the code apart again: 305 gives m = 5 and, divided by 100, 3, which the default
        // branch takes as InserterNames.
        const int m = code % 100;
        switch (code / 100) {
        case 0: t.push_back(IpRow(name.c_str(), &TIpProgrammerPage::SwitchedOn, m)); break;
        case 1: t.push_back(IpRow(name.c_str(), &TIpProgrammerPage::Reprogramming, m)); break;
        case 2: t.push_back(IpRow(name.c_str(), &TIpProgrammerPage::UserDefined, m)); break;
        default: t.push_back(IpRow(name.c_str(), &TIpProgrammerPage::InserterNames, m)); break;
        }
    }
    return t;
}

// The control's part of a settings key: "PFRadioGroup.ItemIndex" gives "PFRadioGroup", and a key
// without a dot is the name itself. Only the first dot counts.
std::string NameOfKey(const std::string& key)
{
    size_t dot = key.find('.');
    return dot == std::string::npos ? key : key.substr(0, dot);
}

// Colours a widget; a menu item is no QWidget and is passed over. The number is handed to
// ColorFromBgr or SetGaugeColor as it comes, so blue, green, red order is expected by both paths.
void SetColor(QObject* o, uint32_t bgr)
{
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return;
    if (auto* gauge = qobject_cast<QProgressBar*>(w)) {
        SetGaugeColor(gauge, bgr);
        return;
    }
    // Panels fill their background; edits and boxes their entry field.
    QPalette pal = w->palette();
    // Three roles are set because widget kinds paint their background from different ones; the
    // other roles, such as the text colour, keep their values.
    pal.setColor(QPalette::Window, ColorFromBgr(bgr));
    pal.setColor(QPalette::Base, ColorFromBgr(bgr));
    pal.setColor(QPalette::Button, ColorFromBgr(bgr));
    // Without this a plain widget would not paint its Window colour and the parent's background
    // would show through.
    w->setAutoFillBackground(true);
    w->setPalette(pal);
}

// Sets one number on a control, the property being the part of the key after the dot, or ItemIndex
// when there is none. The object must not be null; the caller checks that.
void SetValue(QObject* o, const std::string& key, int32_t v)
{
    size_t dot = key.find('.');
    const std::string property = dot == std::string::npos ? std::string("ItemIndex") : key.substr(dot + 1);
    auto* w = qobject_cast<QWidget*>(o);
    // A variable declared in an if condition stays in scope in the else branches, so the Progress
    // test below can still use gauge.
    if (auto* gauge = qobject_cast<QProgressBar*>(o); gauge && property == "Maximum") {
        gauge->setMaximum(v);
    } else if (gauge && property == "Progress") {
        // QProgressBar ignores a value outside its range, so a Progress above the maximum in force
        // at that moment has no effect.
        gauge->setValue(v);
    } else if (auto* radio = qobject_cast<TRadioGroupBox*>(o); radio && property == "ItemIndex") {
        radio->SetItemIndex(v);
    } else if (w && property == "Height") {
        // Only the height changes; the current width is passed back in.
        w->resize(w->width(), v);
    } else {
        // Also reached when the property is known but the object is of another kind, such as
        // ItemIndex on something that is no TRadioGroupBox. Qt then sets a declared property of
        // that name, or else stores the number on the object as a dynamic property.
        o->setProperty(property.c_str(), v);
    }
}

} // namespace

// The table is made at the first call and is const from then on, so references to it and pointers
// to its rows stay valid until the program ends.
const std::vector<TNamedControl>& NamedControls()
{
    static const std::vector<TNamedControl> table = BuildTable();
    return table;
}

// Null means that the table has no such name, not that the control is missing at the moment: the
// row of a control on a page not yet built is found as usual.
const TNamedControl* FindNamedControl(const std::string& name)
{
    static const std::map<std::string, const TNamedControl*> index = [] {
        std::map<std::string, const TNamedControl*> m;
        // The index points into the static table, which must therefore never grow or move. Should
        // a name occur twice, the later row wins here.
        for (const TNamedControl& row : NamedControls())
            m[row.Name] = &row;
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// Null has two causes here, a name the table does not have and a control that does not exist yet.
// A caller that must tell them apart asks FindNamedControl.
QObject* NamedControl(const TFormR& form, const std::string& name)
{
    const TNamedControl* row = FindNamedControl(name);
    return row && row->Get ? row->Get(form) : nullptr;
}

// Applies each group of settings in turn and returns the names the table does not have, once for
// every setting that used them, so a name can repeat. A control that is not built yet is skipped
// and not reported. With scope given, only controls below it are touched, which allows one sheet
// to be set without writing to the others.
std::vector<std::string> ApplyControlSettings(TFormR& form, const TControlSettings& s, const QWidget* scope)
{
    std::vector<std::string> unknown;
    // Turns a key into the object to act on, or null when there is nothing to do. Unknown names
    // are collected here, before the scope is looked at, so they are reported with any scope.
    auto control = [&](const std::string& key) -> QObject* {
        const std::string name = NameOfKey(key);
        const TNamedControl* row = FindNamedControl(name);
        if (!row) {
            unknown.push_back(name);
            return nullptr;
        }
        QObject* o = row->Get ? row->Get(form) : nullptr;
        if (o && scope) {
            // Menu items are not widgets, so they are left out whenever a scope is given. The
            // scope widget itself is left out too, as isAncestorOf is false for the widget itself.
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || !scope->isAncestorOf(w))
                return nullptr;
        }
        return o;
    };
    // Actions and buttons share no class that has setChecked, hence the two casts; anything else
    // is left as it is. In Qt setChecked emits toggled when the state changes, but neither
    // triggered nor clicked, so handlers connected to those do not run.
    for (const auto& [key, on] : s.Checked)
        if (QObject* o = control(key)) {
            if (auto* a = qobject_cast<QAction*>(o))
                a->setChecked(on);
            else if (auto* b = qobject_cast<QAbstractButton*>(o))
                b->setChecked(on);
        }
    for (const auto& [key, on] : s.Enabled)
        if (QObject* o = control(key)) {
            if (auto* a = qobject_cast<QAction*>(o))
                a->setEnabled(on);
            else if (auto* w = qobject_cast<QWidget*>(o))
                w->setEnabled(on);
        }
    // A widget made visible while its sheet is hidden appears only when the sheet is shown.
    for (const auto& [key, on] : s.Visible)
        if (QObject* o = control(key)) {
            if (auto* a = qobject_cast<QAction*>(o))
                a->setVisible(on);
            else if (auto* w = qobject_cast<QWidget*>(o))
                w->setVisible(on);
        }
    // This SetCaption takes just the object and the text; the one in Language.cpp, which also
    // takes the form, is local to that file.
    for (const auto& [key, text] : s.Captions)
        if (QObject* o = control(key))
            SetCaption(o, text);
    for (const auto& [key, color] : s.Colors)
        if (QObject* o = control(key))
            SetColor(o, color);
    // The whole key is passed on, because SetValue needs the property after the dot, while
    // control() uses only the name before it.
    for (const auto& [key, value] : s.Values)
        if (QObject* o = control(key))
            SetValue(o, key, value);
    return unknown;
}
