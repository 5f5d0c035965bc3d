/*
 * Checks, without a window, how a language file is turned into texts, and how the state keeps its
 * numbers in range. ReadLanguageFile returns an acceptance flag, a full table of message texts and
 * lists of assignments, each naming an object, a kind of target and the new text or items. The
 * tests write small files to a temporary folder and search those lists by object and kind. The
 * last test turns to the clamp functions, which work on plain numbers and on the globals
 * SelectedIp and SelectedOutput.
 */
#include "shell/LanguageTexts.h"
#include "state/MainState.h"

#include "ShellTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Returns the first match in list order, or null. The pointer leads into the vector passed in, so
// that vector has to outlive its use.
const TLangAssignment* FindAssignment(const std::vector<TLangAssignment>& v, const std::string& object,
                                      TLangTargetKind kind = TLangTargetKind::Caption)
{
    for (const TLangAssignment& a : v)
        if (a.Object == object && a.Kind == kind)
            return &a;
    return nullptr;
}

// Builds the opening section by which a file is accepted or refused; the default name matches, and
// another one makes a file to be refused.
std::string Header(const char* software = "SW-7602")
{
    return std::string("[Language ini file]\r\nSoftware=") + software + "\r\nLanguage=Deutsch\r\n";
}

} // namespace

TEST(LanguageTexts, BuiltInEnglish)
{
    const TLanguageTextTable& t = BuiltInLanguageTexts();
    EXPECT_EQ(t[0], "Cannot connect to Network !");
    EXPECT_EQ(t[9], "QZ-Net Answer received");
    EXPECT_EQ(t[26], "Read back process aborted  !");
    EXPECT_EQ(t[81], "Green - OK,   Yellow - Program not found,   Red - Size of program is to large");
    EXPECT_EQ(t[98], "Do you want to save the settings ?");
    EXPECT_EQ(t[99], "");
    EXPECT_EQ(t[102], "Load PID Filter Pgm from ... ");
    EXPECT_EQ(t[103], "Load PSI Pgm from ...");
    EXPECT_EQ(SelectedItemMemoLine(t), " Selected Item:");
    // The total guards the entries that are not compared one by one: a text lost or added anywhere
    // in the table changes it.
    int nonEmpty = static_cast<int>(std::count_if(t.begin(), t.end(), [](const AnsiString& s) { return !s.empty(); }));
    EXPECT_EQ(nonEmpty, 103);
}

TEST(LanguageTexts, MissingOrForeignFileIsNotAccepted)
{
    TTempFolder dir;
    TLanguageFile none = ReadLanguageFile(dir.File("Langu_1.ini"));
    EXPECT_FALSE(none.Accepted);
    EXPECT_EQ(none.Texts, BuiltInLanguageTexts());

    // Another case, another number and an empty name are each enough for refusal; then neither the
    // caption key S0 nor the message key S500 has an effect.
    for (const char* software : {"sw-7602", "SW-7603", ""}) {
        WriteBytes(dir.File("l.ini"), Header(software) + "[General]\r\nS0=Other\r\nS500=Other\r\n");
        TLanguageFile f = ReadLanguageFile(dir.File("l.ini"));
        EXPECT_FALSE(f.Accepted) << software;
        EXPECT_TRUE(f.GeneralCaptions.empty());
        EXPECT_EQ(f.Texts, BuiltInLanguageTexts());
    }
}

TEST(LanguageTexts, AcceptedFileRules)
{
    TTempFolder dir;
    WriteBytes(dir.File("l.ini"),
               Header() +
                   "[General]\r\nS0=  Fenster  \r\nS1=Datei\r\nS2=\r\nS11=Quellanalyse\r\nS44=PID laden ...\r\n"
                   "S54=\r\nS87=ARP-Zeit\r\nS503=\r\nS510=Obere Grenze\r\nS581=Gr\xFCn - OK,   Gelb\r\n"
                   "[SDT-NIT Editor]\r\nS4036=Gruppe\r\nS4038=X\r\nS4041=Y\r\n"
                   "[IP Remux Programmer]\r\nS5009=\r\nS5017=Portnummer\r\nS5019=Ein\r\n"
                   "[Data Rate]\r\nS7010=Zweites\r\n"
                   "[Quick start]\r\nS1=Eins\r\nS2=Zwei\r\nS4=Vier\r\n");
    TLanguageFile f = ReadLanguageFile(dir.File("l.ini"));
    ASSERT_TRUE(f.Accepted);
    EXPECT_EQ(f.Language, "Deutsch");

    ASSERT_TRUE(FindAssignment(f.GeneralCaptions, "FormR"));
    // The blanks around the value of S0 are cut off, so "  Fenster  " arrives as "Fenster".
    EXPECT_EQ(FindAssignment(f.GeneralCaptions, "FormR")->Text, "Fenster");
    EXPECT_EQ(FindAssignment(f.GeneralCaptions, "Men1")->Text, "Datei");
    EXPECT_EQ(FindAssignment(f.GeneralCaptions, "View1"), nullptr); // empty value: unchanged
    EXPECT_EQ(FindAssignment(f.GeneralCaptions, "TabSheet1")->Text, "Quellanalyse");
    // One key can have several targets: S87 sets this label and the next one.
    EXPECT_EQ(FindAssignment(f.GeneralCaptions, "Label9")->Text, "ARP-Zeit");
    EXPECT_EQ(FindAssignment(f.GeneralCaptions, "ARP_IGMP_Label")->Text, "ARP-Zeit");

    // S44 and S54 lie outside the S500 range, yet they feed entries 102 and 100. From S500 on the
    // number decides: S510 is entry 10 and S581 is entry 81.
    EXPECT_EQ(f.Texts[102], "PID laden ...");
    EXPECT_EQ(f.Texts[100], "Save PID Filter Pgm as ..."); // S54 empty: unchanged
    // A message key that is present counts even when it is empty, so the entry is blanked; an
    // absent one such as S511 leaves the English text.
    EXPECT_EQ(f.Texts[3], "");                             // S503 present but empty
    EXPECT_EQ(f.Texts[10], "Obere Grenze");
    EXPECT_EQ(f.Texts[11], "TS Port Lower Limit");         // missing: English
    EXPECT_EQ(f.Texts[9], "QZ-Net Answer received");       // missing S509: English too
    EXPECT_EQ(f.Texts[81], "Gr\xFCn - OK,   Gelb");
    EXPECT_EQ(f.Texts[99], "");

    // The value of S4038 is not used bare: the reader puts "Norm:" and a tab before it.
    EXPECT_EQ(FindAssignment(f.PageCaptions, "Label21")->Text, "Norm:\tX");
    // GroupBox2: S4036 first, then S4041 wins.
    std::vector<AnsiString> group2;
    // Both assignments stay in the list in their order, and FindAssignment would return only the
    // first, so the list is walked here.
    for (const TLangAssignment& a : f.PageCaptions)
        if (a.Object == "GroupBox2")
            group2.push_back(a.Text);
    EXPECT_EQ(group2, (std::vector<AnsiString> {"Gruppe", " Y "}));

    const TLangAssignment* rg2 = FindAssignment(f.PageCaptions, "RadioGroup2", TLangTargetKind::RadioItems);
    ASSERT_TRUE(rg2);
    EXPECT_EQ(rg2->Items, (std::vector<AnsiString> {"IP Address", "IGMP"})); // S5009 empty drops "Port"
    const TLangAssignment* rg1 = FindAssignment(f.PageCaptions, "RadioGroup1", TLangTargetKind::RadioItems);
    EXPECT_EQ(rg1->Items, (std::vector<AnsiString> {"Input PID", "Output PID", "Portnummer"}));
    // The file changes none of these items, yet the assignment is there with the English list.
    const TLangAssignment* rg9 = FindAssignment(f.PageCaptions, "RadioGroup9", TLangTargetKind::RadioItems);
    EXPECT_EQ(rg9->Items, (std::vector<AnsiString> {"Input PID", "Output PID", "Input Number"}));
    const TLangAssignment* item = FindAssignment(f.PageCaptions, "RadioGroup4", TLangTargetKind::RadioItem);
    ASSERT_TRUE(item);
    // Col holds the item's position counted from 0, so S7010 addresses the second button of the
    // group.
    EXPECT_EQ(item->Col, 1);

    int switchedOn = 0;
    // Each match adds 1. The single key S5019 is spread over two runs of 12 check boxes, which
    // gives 24.
    for (const TLangAssignment& a : f.PageCaptions)
        switchedOn += a.Text == "Ein";
    EXPECT_EQ(switchedOn, 24); // CheckBox32..43 and CheckBox82..93

    EXPECT_TRUE(f.ReplaceQuickStart);
    // S4 is kept although S3 is missing, so reading does not stop at the first gap.
    EXPECT_EQ(f.QuickStart, (std::vector<AnsiString> {"Eins", "Zwei", "Vier"}));
}

TEST(LanguageTexts, QuickStartNeedsTheFirstLine)
{
    TTempFolder dir;
    // S2 has a text, but with S1 empty the whole section is passed over, while the file itself
    // stays accepted.
    WriteBytes(dir.File("l.ini"), Header() + "[Quick start]\r\nS1=\r\nS2=Zwei\r\n");
    TLanguageFile f = ReadLanguageFile(dir.File("l.ini"));
    EXPECT_TRUE(f.Accepted);
    EXPECT_FALSE(f.ReplaceQuickStart);
    EXPECT_TRUE(f.QuickStart.empty());
}

TEST(MainState, ClampsKeepIndexesInRange)
{
    // The table shows two ways of limiting. A selection out of range goes back to 1, so output 5
    // gives 1 and not 4; ports and frequencies go to the nearest limit, so port 700000 gives 65535
    // and -1 gives 0.
    struct Case { int32_t (*fn)(int32_t); int32_t in, out; };
    const Case cases[] = {
        {ClampSelectedOutput, 0, 1}, {ClampSelectedOutput, 4, 4}, {ClampSelectedOutput, 5, 1},
        {ClampSelectedIp, 256, 256}, {ClampSelectedIp, 999, 1}, {ClampSelectedIp, -3, 1},
        {ClampControllerType, 2, 2}, {ClampControllerType, 3, 1}, {ClampControllerType, -1, 1},
        {ClampPort, 700000, 65535}, {ClampPort, -1, 0}, {ClampPort, 57000, 57000},
        {ClampNcoFrequency, 100, 120}, {ClampNcoFrequency, 30000000, 25000000},
        {ClampPllFrequency, 100, 400000}, {ClampPllFrequency, 5000000, 5000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.in), c.out) << c.in;
    // The Safe functions clamp when the value is read, so a global that was set out of range still
    // yields a usable index.
    SelectedIp = 999;
    SelectedOutput = 0;
    EXPECT_EQ(SafeSelectedIp(), 1);
    EXPECT_EQ(SafeSelectedOutput(), 1);
    SelectedIp = 0;
}
