/*
 * Turns the state of the program into maps of control settings, keyed by control name, without
 * touching a window. ComputePageRefresh starts from the settings of ComputeControllerView and then
 * writes the active tab's entries over them, so where both name a control the page decides.
 * ControllerChoiceOf supplies the controller type and multiformat flag that the view branches on,
 * and CurrentRefreshInput collects the program's state for a refresh. A control that no branch
 * names gets no entry and keeps its present look, which is why many settings are written for both
 * outcomes of a condition.
 */
#include "shell/ControllerView.h"

#include <string>

namespace {

std::string Box(int n) { return "CheckBox" + std::to_string(n); }

const char* const MulticastItem = "ViewMulticastNetworkAnalyzer1";
const char* const IpItem = "ViewQZ760xIPRemultiplexerandStreamerController1";
const char* const AsiItem = "ViewQZ720xTSRemultiplexerController1";
const char* const MultiformatItem = "ViewQZ7206TSRemultiplexerController";

// The six IP program items of the Load, Save and Read back menus.
const char* const IpListItems[] = {"ReadIPConnectionList1", "ReadbackPIDFilterprogram1", "SaveIPConnectionListas1",
                                   "Save_PIDFilterPGM",     "LoadIPConnectionListinifrom1", "LoadPIDFilterPGM"};
// The ASI program items.
const char* const AsiItems[] = {"SavePIDFilterpgmasQZ720x1", "SavePSIpgmasQZ720x1", "LoadASIPIDFilterPGM",
                                "LoadASIPSIPGMPSIinfodatfromASIversion1", "ReadbackASIPIDFilterprogram1",
                                "ReadbackASIPSIprogram1"};
// Items whose enabling the page refresh decides by the active tab.
const char* const PageItems[] = {"Load_TSFile",        "Load_SourceReport",          "Save_InputAddressList",
                                 "Save_SourceReport",  "Load_InputIPAddressList",    "Load_ConstructedTS",
                                 "Save_ConstructedTS", "SaveTableReport",            "LoadTableReport",
                                 "ViewOutputInserter1121", "AddToIPconnectionList",  "AddPIDfilterPGMfile",
                                 "LoadPSIInserterProgramToEditor", "SavePSIEditorProgramas1",
                                 "SaveDiagnosticstextfileas1", "ReadbackprogramfromDevice1"};

std::string ReadbackPsiItem(int m) { return "Readback_IP_PSI_" + std::to_string(m); }

AnsiString Text(int index)
{
    // An index outside the table gives an empty text instead of reading past its end.
    return (index >= 0 && index < LanguageTextCount) ? LanguageTexts[static_cast<size_t>(index)] : AnsiString();
}

} // namespace

void TControlSettings::Merge(const TControlSettings& o)
{
    // Assignment through the key adds a missing entry and overwrites a present one; entries that o
    // does not name stay as they were.
    for (const auto& [k, v] : o.Checked)
        Checked[k] = v;
    for (const auto& [k, v] : o.Enabled)
        Enabled[k] = v;
    for (const auto& [k, v] : o.Visible)
        Visible[k] = v;
    for (const auto& [k, v] : o.Captions)
        Captions[k] = v;
    for (const auto& [k, v] : o.Colors)
        Colors[k] = v;
    for (const auto& [k, v] : o.Values)
        Values[k] = v;
}

std::string OutputItemName(int n) { return "ViewIPRemultiplexerModul" + std::to_string(n) + "Controller1"; }

bool ControllerChoiceOf(const std::string& itemName, TControllerChoice& c)
{
    // The reset comes before the name is tested, so an unknown name still leaves c with its
    // defaults. Those defaults look like the choice of type 0, so the return value has to be
    // checked.
    c = TControllerChoice{};
    if (itemName == MulticastItem) {
        c.ControllerType = 0;
    } else if (itemName == IpItem) {
        c.ControllerType = 1;
        c.DevicePanelButtonsEnabled = true;
        c.PsiProgramFolder = "\\IP_PGM\\PSI_PGM";
    } else if (itemName == AsiItem) {
        c.ControllerType = 2;
    } else if (itemName == MultiformatItem) {
        // Both ASI items give type 2; only MultiformatSelected tells them apart later.
        c.ControllerType = 2;
        c.MultiformatSelected = true;
        c.PsiProgramFolder = "\\ASI_PGM";
    } else {
        return false;
    }
    return true;
}

TControllerView ComputeControllerView(const TViewInput& in)
{
    TControllerView v;
    TControlSettings& c = v.Controls;

    // 1. The selected output follows the ticked output items; the lowest wins.
    v.SelectedOutput = in.SelectedOutput;
    // Counting down makes the last write the lowest ticked output: with 2 and 4 ticked the value
    // becomes 4, then 2. With nothing ticked the output passed in stays.
    for (int n = OutputCount; n >= 1; --n)
        if (in.OutputTicks[static_cast<size_t>(n)])
            v.SelectedOutput = n;

    // 2. By controller type.
    const int type = in.ControllerType;
    const bool mf = in.MultiformatSelected;
    const char* ticked = nullptr;
    if (type == 0)
        ticked = MulticastItem;
    else if (type == 1)
        ticked = IpItem;
    else if (type == 2)
        ticked = mf ? MultiformatItem : AsiItem;
    // The tick is written for all four items, so the previous one is cleared together with setting
    // the new one. A type outside 0 to 2 leaves ticked null and the ticks unchanged. The
    // std::string makes the comparison one of contents, not of pointers.
    if (ticked)
        for (const char* item : {MulticastItem, IpItem, AsiItem, MultiformatItem})
            c.Checked[item] = item == std::string(ticked);

    if (type >= 0 && type <= 2) {
        const bool asi = type == 2;
        for (int n = 1; n <= OutputCount; ++n)
            c.Enabled[OutputItemName(n)] = !asi;
        // Type 2 works on output 1 whatever the ticks gave above, and the output items are
        // disabled to match. The captions below and the page refresh take their output number from
        // this value.
        if (asi)
            v.SelectedOutput = 1;

        c.Visible["Image2"] = type == 0;
        c.Visible["Image3"] = type == 1;
        c.Visible["Image4"] = asi;
        c.Captions["Label38"] = Text(type == 0 ? 36 : type == 1 ? 37 : mf ? 39 : 38);

        // CheckBox2 to CheckBox9 belong to type 2; with the multiformat flag 8 and 9 are disabled
        // as well.
        for (int b = 2; b <= 9; ++b)
            c.Enabled[Box(b)] = asi && !(mf && b >= 8);
        if (asi) {
            // The input number is b - 1 and the IP number b - 4: CheckBox5 reads "Input 4 _ IP1"
            // with the multiformat flag and "ASI Input 4" without it.
            for (int b = 5; b <= 7; ++b)
                c.Captions[Box(b)] = mf ? "Input " + std::to_string(b - 1) + " _ IP" + std::to_string(b - 4)
                                        : "ASI Input " + std::to_string(b - 1);
        }
        c.Visible["Label7"] = !asi;
        c.Visible["InputGrid"] = !asi;
        // ComboBox1 and Edit2 exchange the same two colours when the view changes between type 2
        // and the others.
        c.Colors["ComboBox1"] = asi ? 0xD0E0E0 : 0xA0B0B0;
        c.Colors["Edit2"] = asi ? 0xA0B0B0 : 0xD0E0E0;
        c.Colors["Panel22"] = asi ? 0x84875A : 0xA7C7C9;
        c.Colors["Gauge1"] = 0x0168F3;
        c.Enabled["Panel7"] = type == 1;

        // Panel9 and Panel39 take turns by the multiformat flag, and only the one shown gets a
        // height. For types 0 and 1 Panel9 is disabled, but the visibility of both panels is left
        // alone.
        if (asi) {
            c.Enabled["Panel9"] = true;
            c.Visible["Panel9"] = !mf;
            if (!mf)
                c.Values["Panel9.Height"] = 621;
            c.Visible["Panel39"] = mf;
            if (mf)
                c.Values["Panel39.Height"] = 621;
        } else {
            c.Enabled["Panel9"] = false;
        }

        if (type >= 1) {
            c.Visible["Panel67"] = type == 1;
            c.Visible["Panel68"] = asi && !mf;
            c.Visible["Panel93"] = asi && mf;
        } else {
            // The analyzer view has no device: the multiformat device's panel
            // must not stay in front of the page the refresh shows.
            c.Visible["Panel93"] = false;
        }
        // Type 0 writes no entry for these controls, so they keep the state of the view before it.
        for (const char* name : {"Button6", "LoadDataRatePgmButton", "PCRcorrButton", "NCOPLLRadioGroup",
                                 "PFRadioGroup", "RadioGroup4"})
            if (type >= 1)
                c.Enabled[name] = type == 1;
        if (asi) {
            const char* device = mf ? " (QZ-7206)" : " (QZ-720x)";
            c.Captions["SavePIDFilterpgmasQZ720x1"] = Text(100) + device;
            c.Captions["SavePSIpgmasQZ720x1"] = Text(101) + device;
            c.Captions["LoadASIPIDFilterPGM"] = Text(102) + (mf ? " (*.dpi, QZ-7206)" : " (PIDfilt.dpf, QZ-720x)");
            c.Captions["LoadASIPSIPGMPSIinfodatfromASIversion1"] =
                Text(103) + (mf ? " (*.doi or *.ts to Editor, QZ-7206)" : " (PSIinfo.dat or PSIpgm.da, QZ-720x)");
        }
    }

    // 3. The gauge, for every type.
    c.Values["Gauge1.Maximum"] = 100;
    // These two are outside the type test above, so they are set even for a type that the view
    // does not know.
    c.Values["Gauge1.Progress"] = 2;

    // 4. IP program items.
    const bool ipTab = type == 1 && (in.ActiveTab == 4 || in.ActiveTab == 6);
    // The list items need type 1 and tab 4, while the readback items below also stay enabled on
    // tab 6. Every item gets an entry, so leaving the tab disables it again.
    for (const char* item : IpListItems)
        c.Enabled[item] = ipTab && in.ActiveTab == 4;
    for (int m = 1; m <= InserterCount; ++m)
        c.Enabled[ReadbackPsiItem(m)] = ipTab;

    // 5. ASI program items.
    for (const char* item : AsiItems)
        c.Enabled[item] = type == 2 && in.ActiveTab == 5;

    // 6, 7. Output names.
    const int n = v.SelectedOutput;
    // An output outside 1 to OutputCount, which can come in unchanged when nothing is ticked, sets
    // no output names here.
    if (n >= 1 && n <= OutputCount) {
        AnsiString name = "TS Output - " + std::to_string(n);
        for (const char* label : {"Label130", "Label159", "Label160", "Label167", "Label132"})
            c.Captions[label] = name;
        c.Captions["Label47"] = "PID Filter - " + std::to_string(n) + "  " + Text(68);
        c.Captions["Label48"] = "PSI Inserter - " + std::to_string(n) + "  " + Text(68);
    }
    // Has to follow the block above, which has just written "TS Output - 1" to the same five
    // labels for type 2. Label47 and Label48 are not replaced and keep their number.
    if (type == 2)
        for (const char* label : {"Label130", "Label159", "Label160", "Label167", "Label132"})
            c.Captions[label] = mf ? "QZ-7206 ASI+IP" : "QZ-720x ASI";
    return v;
}

// The steps build on each other: the view comes first, then the disabling of the page items, then
// what the tab enables or fills. The programmer tag is reset only strictly between the two limits,
// so for 3001 to 4519, and not at 3000 or 4520.
TPageRefresh ComputePageRefresh(const TPageRefreshInput& in)
{
    TPageRefresh r;
    const int tab = in.View.ActiveTab;
    const int type = in.View.ControllerType;
    const bool mf = in.View.MultiformatSelected;

    // 2. An erase wait of the IP programmer ends.
    r.ResetProgrammerTag = in.ProgrammerTag > 3000 && in.ProgrammerTag < 4520;

    // 3. The controller view.
    r.View = ComputeControllerView(in.View);
    TControlSettings& c = r.Controls;
    // A copy: the overrides below change r.Controls only, while r.View.Controls keeps what the
    // view alone decided.
    c = r.View.Controls;
    // Taken from the view's result and not from the input, because the view may have moved the
    // selection to a ticked output or to 1.
    const int n = r.View.SelectedOutput;

    // 4. Status line and the Load and Save menus.
    r.Status.clear();
    r.StatusColor = StatusPanelColor;
    c.Enabled["Load_from"] = true;
    c.Enabled["Saveasmenu1"] = true;

    // 5, 6. Items by the active tab.
    for (const char* item : PageItems)
        c.Enabled[item] = false;
    // All page items were disabled just before, so each case names only what it enables, and a tab
    // without a case leaves them all disabled.
    switch (tab) {
    case 0:
        for (const char* item : {"Load_TSFile", "Load_SourceReport", "Save_InputAddressList", "Save_SourceReport"})
            c.Enabled[item] = true;
        c.Enabled["Load_InputIPAddressList"] = type != 2;
        break;
    case 1:
        c.Enabled["Load_ConstructedTS"] = true;
        c.Enabled["Save_ConstructedTS"] = true;
        c.Enabled["Load_SourceReport"] = true;
        break;
    case 2:
    case 3:
        c.Enabled["SaveTableReport"] = true;
        c.Enabled["LoadTableReport"] = true;
        break;
    case 4:
        for (const char* item : {"ViewOutputInserter1121", "AddToIPconnectionList", "AddPIDfilterPGMfile"})
            c.Enabled[item] = true;
        break;
    case 5:
        c.Enabled["ViewOutputInserter1121"] = mf;
        break;
    case 6:
        c.Enabled["LoadPSIInserterProgramToEditor"] = true;
        c.Enabled["SavePSIEditorProgramas1"] = true;
        break;
    case 7:
        c.Enabled["SaveDiagnosticstextfileas1"] = true;
        break;
    default:
        break;
    }
    c.Visible["Panel101"] = false;

    // 8. Page work.
    auto inserterBoxes = [&](int row, int on, int reprogram, int user) {
        // Without the inserter table no box gets an entry and the guard flag stays false.
        if (!in.Inserters)
            return;
        r.Work.InserterBoxesGuarded = true;
        for (int m = 1; m <= InserterCount; ++m) {
            const TInserterEntry& e = (*in.Inserters)[static_cast<size_t>(row)][static_cast<size_t>(m)];
            // Inserter m sits at the first box number plus m - 1. For tab 4, with the starts 32,
            // 44 and 64, inserter 2 uses CheckBox33, CheckBox45 and CheckBox65.
            c.Checked[Box(on + m - 1)] = e.Enabled;
            c.Checked[Box(reprogram + m - 1)] = e.Reprogram;
            c.Checked[Box(user + m - 1)] = e.LoadUserPgm;
        }
    };
    // Guards the indexing of the tables by n as well as the page work that needs a selected
    // output.
    const bool validOutput = n >= 1 && n <= OutputCount;
    switch (tab) {
    case 1:
        r.Work.RedrawOutputTree = true;
        break;
    case 2:
    case 3:
        r.Work.ShowTables = validOutput;
        break;
    case 4:
        c.Enabled["ReadbackprogramfromDevice1"] = true;
        if (type == 2) {
            r.Status = Text(84);
            r.StatusColor = StatusAlarmColor;
        }
        if (validOutput)
            inserterBoxes(n, 32, 44, 64);
        r.Work.ShowIpPrograms = validOutput && (type == 0 || type == 1);
        break;
    case 5:
        c.Enabled["ReadbackprogramfromDevice1"] = true;
        if (type != 2) {
            r.Status = Text(85);
            r.StatusColor = StatusAlarmColor;
        }
        if (!mf) {
            r.Work.FillAsiPsiProgram = true;
            r.Work.ShowAsiPrograms = true;
        } else {
            // The unsigned copy keeps the shifts free of sign extension. Three groups of six bits
            // start at bits 0, 16 and 24: 0x01020001 ticks CheckBox18 (bit 0), CheckBox25 (bit 17)
            // and CheckBox76 (bit 24), and clears the other fifteen.
            const uint32_t filter = static_cast<uint32_t>(in.Asi6GeneralFilter);
            for (int i = 0; i < 6; ++i) {
                c.Checked[Box(18 + i)] = (filter >> i) & 1u;
                c.Checked[Box(24 + i)] = (filter >> (16 + i)) & 1u;
                c.Checked[Box(76 + i)] = (filter >> (24 + i)) & 1u;
            }
            r.Work.ShowAsi6PidFilter = true;
            if (in.Settings) {
                // Row 1 is fixed here, as in the inserter call below. The Tag entries carry the
                // plain frequency, the captions the same number as text with its unit.
                const TOutputRecord& o = (*in.Settings)[1];
                c.Values["Edit14.Tag"] = o.NcoFrequency;
                c.Values["Edit15.Tag"] = o.PllFrequency;
                c.Captions["Edit14"] = "  " + std::to_string(o.NcoFrequency) + " Hz";
                c.Captions["Edit15"] = "  " + std::to_string(o.PllFrequency) + " Hz";
            }
            inserterBoxes(1, 82, 94, 106);
            // The view enabled these items for type 1 only and may have enabled
            // ReadbackASIPSIprogram1 for this tab. With the multiformat flag the items per
            // inserter take the place of the single one, so both decisions are overridden here.
            for (int m = 1; m <= InserterCount; ++m)
                c.Enabled[ReadbackPsiItem(m)] = true;
            c.Enabled["ReadbackASIPSIprogram1"] = false;
        }
        break;
    case 6:
        c.Enabled["ReadbackprogramfromDevice1"] = true;
        if (validOutput) {
            c.Captions["Label135"] = "Output - " + std::to_string(n) + "   " + Text(97);
            if (in.Settings) {
                const TOutputRecord& o = (*in.Settings)[static_cast<size_t>(n)];
                c.Captions["NCOEdit"] = "   " + std::to_string(o.NcoFrequency) + " Hz";
                c.Captions["PLLEdit"] = "   " + std::to_string(o.PllFrequency) + " Hz";
                // Bit 23 selects index 0 when set, whereas bit 22 below selects index 1 when set.
                // Flags of 0x00C00000 thus give PFRadioGroup 0 and NCOPLLRadioGroup 1, with the
                // bit 21 check box clear.
                c.Values["PFRadioGroup"] = (o.Flags & (1u << 23)) ? 0 : 1;
                c.Checked["PSIpriorityIPCheckBox9"] = (o.Flags & (1u << 21)) != 0;
                c.Values["NCOPLLRadioGroup"] = (o.Flags & (1u << 22)) ? 1 : 0;
            }
            // This value comes from the readback table, unlike the ones above, which come from the
            // settings.
            if (in.Readback)
                c.Values["RadioGroup4"] = (*in.Readback)[static_cast<size_t>(n)].PcrCorrector;
        }
        r.Work.ShowOutputClockSettings = true;
        if (mf) {
            for (int m = 1; m <= InserterCount; ++m)
                c.Enabled[ReadbackPsiItem(m)] = true;
            c.Enabled["ReadbackASIPSIprogram1"] = false;
        }
        break;
    case 7:
        // Replaces the view's choice for this tab: Panel67 is shown for type 0 too, for which the
        // view gives it no entry, and Panel68 for type 2 regardless of the multiformat flag.
        c.Visible["Panel67"] = type != 2;
        c.Visible["Panel68"] = type == 2;
        break;
    default:
        break;
    }

    // 9.
    r.PageTag = tab;
    return r;
}

TPageRefreshInput CurrentRefreshInput(int activeTab, const std::array<bool, OutputCount + 1>& outputTicks,
                                      int32_t programmerTag)
{
    // The plain values are a snapshot, but the three tables are passed by address. A refresh
    // computed later from this input sees the tables as they are then, not as they were at this
    // call.
    TPageRefreshInput in;
    in.View.ControllerType = ControllerType;
    in.View.MultiformatSelected = MultiformatSelected;
    in.View.ActiveTab = activeTab;
    in.View.OutputTicks = outputTicks;
    in.View.SelectedOutput = SelectedOutput;
    in.ProgrammerTag = programmerTag;
    in.Asi6GeneralFilter = Asi6GeneralFilter;
    in.Inserters = &PsiInserters;
    in.Settings = &OutputSettings;
    in.Readback = &OutputReadback;
    return in;
}

TControlSettings OutputInserterVisibility(bool visible)
{
    TControlSettings c;
    // Each start number is a box group of the page refresh moved on by three: 35 is 32 + 3, the
    // box of inserter 4. The first three starts belong to tab 4 and the last three to tab 5, and i
    // = 8 reaches inserter 12. Inserters 1 to 3 get no entry.
    for (int i = 0; i < 9; ++i) {
        for (int first : {35, 47, 67, 85, 97, 109})
            c.Visible[Box(first + i)] = visible;
        c.Visible["Label" + std::to_string(68 + i)] = visible;
        c.Visible["Label" + std::to_string(199 + i)] = visible;
    }
    return c;
}
