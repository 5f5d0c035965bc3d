/*
 * Checks the rules that turn the window's state into control settings, without building a window.
 * A test fills a view input, passes it to the view or page refresh function, and looks up controls
 * by name in the maps that come back. A name missing from a map differs from one set to false: the
 * first says nothing about the control, the second switches it off. Lookups with at() therefore
 * also demand that the name is present. The caption texts are a shared global, which the input
 * helper resets, so expected texts can be read from it afterwards.
 */
#include "shell/ControllerView.h"
#include "shell/LanguageTexts.h"

#include <gtest/gtest.h>

namespace {

// Builds the input for one view and resets the global texts, so call it before comparing with
// LanguageTexts. Outputs count from 1; a tickedOutput of 0 leaves every box clear.
TViewInput Input(int type, bool mf, int tab, int tickedOutput = 1, int selected = 1)
{
    LanguageTexts = BuiltInLanguageTexts();
    TViewInput in;
    in.ControllerType = type;
    in.MultiformatSelected = mf;
    in.ActiveTab = tab;
    if (tickedOutput)
        in.OutputTicks[static_cast<size_t>(tickedOutput)] = true;
    in.SelectedOutput = selected;
    return in;
}

// Tells a control that was left out from one that was set to false.
bool Has(const std::map<std::string, bool>& m, const std::string& k) { return m.count(k) != 0; }

} // namespace

// The four controller views.
TEST(ControllerView, ViewsSwitchPagesCaptionsAndItems)
{
    struct Case {
        int Type;
        bool Mf;
        const char* Ticked;
        bool OutputsEnabled;
        const char* Image;
        int SourceText;
        bool AsiBoxes;
        const char* Box5;
        bool InputList;
        bool Panel7;
        const char* DiagPanel;
        const char* OutputLabel;
        const char* AsiLoadCaption;
    };
    // Controller type 2 has two rows, told apart by the multiformat flag. A null text means that
    // the view must leave that caption or panel choice out.
    const Case cases[] = {
        {0, false, "ViewMulticastNetworkAnalyzer1", true, "Image2", 36, false, nullptr, true, false, nullptr,
         "TS Output - 2", nullptr},
        {1, false, "ViewQZ760xIPRemultiplexerandStreamerController1", true, "Image3", 37, false, nullptr, true, true,
         "Panel67", "TS Output - 2", nullptr},
        {2, false, "ViewQZ720xTSRemultiplexerController1", false, "Image4", 38, true, "ASI Input 4", false, false,
         "Panel68", "QZ-720x ASI", "Load PID Filter Pgm from ...  (PIDfilt.dpf, QZ-720x)"},
        {2, true, "ViewQZ7206TSRemultiplexerController", false, "Image4", 39, true, "Input 4 _ IP1", false, false,
         "Panel93", "QZ-7206 ASI+IP", "Load PID Filter Pgm from ...  (*.dpi, QZ-7206)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ticked);
        // Output 2 is both ticked and selected in all rows, so a change of the selection below
        // comes from the controller type.
        TControllerView v = ComputeControllerView(Input(c.Type, c.Mf, 8, 2, 2));
        const TControlSettings& s = v.Controls;
        for (const char* item : {"ViewMulticastNetworkAnalyzer1", "ViewQZ760xIPRemultiplexerandStreamerController1",
                                 "ViewQZ720xTSRemultiplexerController1", "ViewQZ7206TSRemultiplexerController"})
            EXPECT_EQ(s.Checked.at(item), std::string(item) == c.Ticked) << item;
        // With type 2 the output items are off and the selection falls back to 1, although output
        // 2 is ticked. Types 0 and 1 keep 2.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(s.Enabled.at(OutputItemName(n)), c.OutputsEnabled);
        EXPECT_EQ(v.SelectedOutput, c.OutputsEnabled ? 2 : 1);
        for (const char* image : {"Image2", "Image3", "Image4"})
            EXPECT_EQ(s.Visible.at(image), std::string(image) == c.Image);
        EXPECT_EQ(s.Captions.at("Label38"), LanguageTexts[static_cast<size_t>(c.SourceText)]);
        EXPECT_EQ(s.Enabled.at("CheckBox2"), c.AsiBoxes);
        // This box needs more than the ASI view: with multiformat it is off while CheckBox2 stays
        // on.
        EXPECT_EQ(s.Enabled.at("CheckBox9"), c.AsiBoxes && !c.Mf);
        if (c.Box5)
            EXPECT_EQ(s.Captions.at("CheckBox5"), c.Box5);
        else
            EXPECT_EQ(s.Captions.count("CheckBox5"), 0u);
        EXPECT_EQ(s.Visible.at("InputGrid"), c.InputList);
        EXPECT_EQ(s.Enabled.at("Panel7"), c.Panel7);
        for (const char* panel : {"Panel67", "Panel68", "Panel93"}) {
            if (c.DiagPanel)
                EXPECT_EQ(s.Visible.at(panel), std::string(panel) == c.DiagPanel) << panel;
            else if (std::string(panel) == "Panel93")
                EXPECT_FALSE(s.Visible.at(panel)); // the analyzer hides the multiformat panel
            else
                EXPECT_FALSE(Has(s.Visible, panel)) << panel; // and leaves the other two to the page
        }
        EXPECT_EQ(s.Captions.at("Label130"), c.OutputLabel);
        EXPECT_EQ(s.Captions.at("Label132"), c.OutputLabel);
        // The number is that of the resulting selection, not of the ticked box: 2 for types 0 and
        // 1, 1 for both rows of type 2.
        EXPECT_EQ(s.Captions.at("Label47"), "PID Filter - " + std::to_string(c.OutputsEnabled ? 2 : 1) + "  Programmer");
        if (c.AsiLoadCaption)
            EXPECT_EQ(s.Captions.at("LoadASIPIDFilterPGM"), c.AsiLoadCaption);
        else
            EXPECT_EQ(s.Captions.count("LoadASIPIDFilterPGM"), 0u);
        // Stays 2 in all four views, even where the selection has fallen back to 1.
        EXPECT_EQ(s.Values.at("Gauge1.Progress"), 2);
    }
}

TEST(ControllerView, MultiformatAndAsiPanelsOfTheAsiPage)
{
    // Panel9 and Panel39 take turns on this page: the multiformat flag shows one and hides the
    // other, and both are set each time.
    const TControlSettings asi = ComputeControllerView(Input(2, false, 8)).Controls;
    EXPECT_TRUE(asi.Visible.at("Panel9"));
    EXPECT_FALSE(asi.Visible.at("Panel39"));
    EXPECT_EQ(asi.Values.at("Panel9.Height"), 621);
    const TControlSettings mf = ComputeControllerView(Input(2, true, 8)).Controls;
    EXPECT_FALSE(mf.Visible.at("Panel9"));
    EXPECT_TRUE(mf.Visible.at("Panel39"));
    // The analyzer and the IP device leave the multiformat panel as it is.
    EXPECT_FALSE(Has(ComputeControllerView(Input(0, false, 8)).Controls.Visible, "Panel39"));
    EXPECT_FALSE(Has(ComputeControllerView(Input(1, false, 8)).Controls.Visible, "Panel39"));
}

TEST(ControllerView, SelectedOutputFollowsTheTicks)
{
    // Nothing is ticked and output 4 is selected.
    TViewInput in = Input(1, false, 8, 0, 4);
    EXPECT_EQ(ComputeControllerView(in).SelectedOutput, 4); // none ticked: kept
    // With 3 and 4 ticked, the selected 4 gives way to 3, although 4 is ticked as well.
    in.OutputTicks[3] = in.OutputTicks[4] = true;
    EXPECT_EQ(ComputeControllerView(in).SelectedOutput, 3); // the lowest wins
    // The ticks are still there, but type 2 has one answer: output 1.
    in.ControllerType = 2;
    EXPECT_EQ(ComputeControllerView(in).SelectedOutput, 1);
    EXPECT_EQ(ComputeControllerView(in).Controls.Checked.count(OutputItemName(3)), 0u); // ticks stay
}

TEST(ControllerView, ProgramItemsByTypeAndTab)
{
    struct Case {
        int Type;
        bool Mf;
        int Tab;
        bool IpLists;   // ReadIPConnectionList1 and the five others
        bool IpPsi;     // Readback_IP_PSI_1..12
        bool Asi;       // ReadbackASIPIDFilterprogram1 ...
    };
    // The connection lists need type 1 on tab 4. The IP PSI items are on for type 1 on tabs 4 and
    // 6, and for multiformat type 2 on tabs 5 and 6. The ASI items need type 2 on tab 5. The other
    // rows show neighbouring cases where all three groups are off.
    const Case cases[] = {
        {1, false, 4, true, true, false},  {1, false, 6, false, true, false}, {1, false, 5, false, false, false},
        {0, false, 4, false, false, false}, {2, false, 5, false, false, true}, {2, false, 4, false, false, false},
        {2, true, 5, false, true, true},   {2, true, 6, false, true, false},  {1, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Type) + (c.Mf ? "mf" : "") + " tab " + std::to_string(c.Tab));
        TPageRefreshInput in;
        in.View = Input(c.Type, c.Mf, c.Tab);
        TPageRefresh r = ComputePageRefresh(in);
        EXPECT_EQ(r.Controls.Enabled.at("ReadIPConnectionList1"), c.IpLists);
        EXPECT_EQ(r.Controls.Enabled.at("LoadPIDFilterPGM"), c.IpLists);
        EXPECT_EQ(r.Controls.Enabled.at("Readback_IP_PSI_12"), c.IpPsi);
        EXPECT_EQ(r.Controls.Enabled.at("ReadbackASIPIDFilterprogram1"), c.Asi);
        // The ASI PSI item is stricter than the ASI filter item: on tab 5 with multiformat the
        // filter item is on and this one is off.
        EXPECT_EQ(r.Controls.Enabled.at("ReadbackASIPSIprogram1"), c.Asi && !c.Mf);
    }
}

TEST(ControllerView, PageRefreshEnablesTheItemsOfItsPage)
{
    struct Case {
        int Tab;
        int Type;
        std::vector<std::string> Enabled;
    };
    // Each row names the items that its tab enables. Tab 0 appears twice because the input address
    // list can be loaded with type 1 but not with type 2.
    const Case cases[] = {
        {0, 1, {"Load_TSFile", "Load_SourceReport", "Save_InputAddressList", "Save_SourceReport", "Load_InputIPAddressList"}},
        {0, 2, {"Load_TSFile", "Load_SourceReport", "Save_InputAddressList", "Save_SourceReport"}},
        {1, 1, {"Load_ConstructedTS", "Save_ConstructedTS", "Load_SourceReport"}},
        {2, 1, {"SaveTableReport", "LoadTableReport"}},
        {3, 1, {"SaveTableReport", "LoadTableReport"}},
        {4, 1, {"ViewOutputInserter1121", "AddToIPconnectionList", "AddPIDfilterPGMfile", "ReadbackprogramfromDevice1"}},
        {5, 2, {"ReadbackprogramfromDevice1"}},
        {6, 1, {"LoadPSIInserterProgramToEditor", "SavePSIEditorProgramas1", "ReadbackprogramfromDevice1"}},
        {7, 1, {"SaveDiagnosticstextfileas1"}},
        {8, 1, {}},
    };
    // All items that are checked on each tab. An item missing from a row must come back as false,
    // so a new page item belongs in this list as well as in the rows that enable it.
    const std::vector<std::string> all = {
        "Load_TSFile", "Load_SourceReport", "Save_InputAddressList", "Save_SourceReport", "Load_InputIPAddressList",
        "Load_ConstructedTS", "Save_ConstructedTS", "SaveTableReport", "LoadTableReport", "ViewOutputInserter1121",
        "AddToIPconnectionList", "AddPIDfilterPGMfile", "LoadPSIInserterProgramToEditor", "SavePSIEditorProgramas1",
        "SaveDiagnosticstextfileas1", "ReadbackprogramfromDevice1"};
    for (const Case& c : cases) {
        SCOPED_TRACE("tab " + std::to_string(c.Tab));
        TPageRefreshInput in;
        in.View = Input(c.Type, false, c.Tab);
        TPageRefresh r = ComputePageRefresh(in);
        // The two parent menus stay on for all tabs, even for tab 8, where none of the listed
        // items is enabled.
        EXPECT_TRUE(r.Controls.Enabled.at("Load_from"));
        EXPECT_TRUE(r.Controls.Enabled.at("Saveasmenu1"));
        for (const std::string& item : all) {
            bool expected = std::find(c.Enabled.begin(), c.Enabled.end(), item) != c.Enabled.end();
            // at() throws for a missing name, so a refresh has to state each item, also the ones
            // it switches off. Otherwise an item could stay enabled from the page shown before.
            EXPECT_EQ(r.Controls.Enabled.at(item), expected) << item;
        }
        EXPECT_EQ(r.PageTag, c.Tab);
    }
}

TEST(ControllerView, SwitchedOffProgrammerPagesSayWhy)
{
    TPageRefreshInput in;
    // Type 2 has no IP programmer page: tab 4 gives text 84 in the alarm colour and no IP programs
    // to show.
    in.View = Input(2, false, 4);
    TPageRefresh r = ComputePageRefresh(in);
    EXPECT_EQ(r.Status, LanguageTexts[84]);
    EXPECT_EQ(r.StatusColor, StatusAlarmColor);
    EXPECT_FALSE(r.Work.ShowIpPrograms);
    // The opposite case: type 1 on tab 5 gives text 85.
    in.View = Input(1, false, 5);
    r = ComputePageRefresh(in);
    EXPECT_EQ(r.Status, LanguageTexts[85]);
    // A page that fits its controller returns an empty status and the normal colour, which wipes
    // the earlier alarm.
    in.View = Input(1, false, 4);
    r = ComputePageRefresh(in);
    EXPECT_EQ(r.Status, "");
    EXPECT_EQ(r.StatusColor, StatusPanelColor);
    EXPECT_TRUE(r.Work.ShowIpPrograms);
}

TEST(ControllerView, EraseWaitEndsOnlyStrictlyInside)
{
    // The range is open at both ends: 3000 and 4520 leave the tag alone, 3001 and 4519 reset it. A
    // tag of 0 is left alone too.
    for (auto [tag, reset] : std::vector<std::pair<int, bool>>{{3000, false}, {3001, true}, {4519, true}, {4520, false}, {0, false}}) {
        TPageRefreshInput in;
        in.View = Input(1, false, 0);
        in.ProgrammerTag = tag;
        EXPECT_EQ(ComputePageRefresh(in).ResetProgrammerTag, reset) << tag;
    }
}

TEST(ControllerView, PagesShowTheSelectedOutputsValues)
{
    // The arrays have one element more than there are outputs and inserters, because both are
    // counted from 1.
    std::array<std::array<TInserterEntry, InserterCount + 1>, OutputCount + 1> inserters{};
    std::array<TOutputRecord, OutputCount + 1> settings{}, readback{};
    inserters[3][2].Enabled = true;
    inserters[3][12].LoadUserPgm = true;
    settings[3].NcoFrequency = 5000000;
    settings[3].PllFrequency = 400000;
    settings[3].Flags = (1u << 23) | (1u << 22);
    readback[3].PcrCorrector = 1;
    TPageRefreshInput in;
    in.View = Input(1, false, 6, 3, 3);
    // The input holds pointers to these local arrays, so they must outlive each refresh, and a
    // later change to an array is seen without setting the pointer again.
    in.Inserters = &inserters;
    in.Settings = &settings;
    in.Readback = &readback;
    TPageRefresh r = ComputePageRefresh(in);
    // The number is right-aligned in ten places: seven digits after three blanks.
    EXPECT_EQ(r.Controls.Captions.at("NCOEdit"), "   5000000 Hz");
    EXPECT_EQ(r.Controls.Captions.at("Label135"), "Output - 3   Data Rate and Format Programmer");
    EXPECT_EQ(r.Controls.Values.at("PFRadioGroup"), 0);
    EXPECT_EQ(r.Controls.Values.at("NCOPLLRadioGroup"), 1);
    EXPECT_FALSE(r.Controls.Checked.at("PSIpriorityIPCheckBox9"));
    EXPECT_EQ(r.Controls.Values.at("RadioGroup4"), 1);

    // Same data, other page: the inserter boxes now show output 3, where just inserters 2 and 12
    // were given a value. Box 32 has to stay clear.
    in.View.ActiveTab = 4;
    r = ComputePageRefresh(in);
    EXPECT_TRUE(r.Work.InserterBoxesGuarded);
    EXPECT_TRUE(r.Controls.Checked.at("CheckBox33"));
    EXPECT_FALSE(r.Controls.Checked.at("CheckBox32"));
    EXPECT_TRUE(r.Controls.Checked.at("CheckBox75"));

    // The helper's default selects output 1, so the frequency is now set in element 1 and the
    // values of output 3 no longer count.
    in.View = Input(2, true, 5);
    // Bits 0, 16 and 24 are set.
    in.Asi6GeneralFilter = 0x01010001;
    settings[1].NcoFrequency = 1234;
    r = ComputePageRefresh(in);
    EXPECT_TRUE(r.Controls.Checked.at("CheckBox18"));
    EXPECT_FALSE(r.Controls.Checked.at("CheckBox19"));
    EXPECT_TRUE(r.Controls.Checked.at("CheckBox24"));
    EXPECT_TRUE(r.Controls.Checked.at("CheckBox76"));
    // This field is six places wide, so four digits follow two blanks. The tag beside it carries
    // the plain number.
    EXPECT_EQ(r.Controls.Captions.at("Edit14"), "  1234 Hz");
    EXPECT_EQ(r.Controls.Values.at("Edit14.Tag"), 1234);
    EXPECT_TRUE(r.Controls.Enabled.at("ViewOutputInserter1121"));
}

TEST(ControllerView, ControllerItemsAndInserterVisibility)
{
    TControllerChoice c;
    // The same variable is filled by each successful lookup. A name that is no controller item
    // returns false.
    ASSERT_TRUE(ControllerChoiceOf("ViewQZ7206TSRemultiplexerController", c));
    EXPECT_EQ(c.ControllerType, 2);
    EXPECT_TRUE(c.MultiformatSelected);
    EXPECT_EQ(c.PsiProgramFolder, "\\ASI_PGM");
    ASSERT_TRUE(ControllerChoiceOf("ViewQZ760xIPRemultiplexerandStreamerController1", c));
    EXPECT_TRUE(c.DevicePanelButtonsEnabled);
    EXPECT_FALSE(ControllerChoiceOf("File_Exit", c));

    TControlSettings v = OutputInserterVisibility(false);
    // The size counts the controls named, hidden or not, so one added or dropped by mistake fails
    // here. CheckBox34 and CheckBox66 must be absent, not merely hidden.
    EXPECT_EQ(v.Visible.size(), 72u);
    EXPECT_FALSE(v.Visible.at("CheckBox35"));
    EXPECT_FALSE(v.Visible.at("CheckBox117"));
    EXPECT_FALSE(v.Visible.at("Label76"));
    EXPECT_FALSE(v.Visible.at("Label207"));
    EXPECT_EQ(v.Visible.count("CheckBox34"), 0u);
    EXPECT_EQ(v.Visible.count("CheckBox66"), 0u);
}
