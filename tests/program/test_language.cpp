// The language file's texts on the Data Rate page, as the operator gets them:
// the file lies in the program's Settings folder when the program starts, and
// another one is taken in by loading the settings from the File menu.
#include "ProgramFixture.h"

#include "construction/forms/GridModel.h"

#include "common/forms/Ansi.h"
#include "common/forms/RadioGroupBox.h"
#include "device/clock/forms/DataRatePage.h"
#include "shell/forms/FormR.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

#include <filesystem>
#include <fstream>

namespace {

constexpr int DataRateTab = 6;
constexpr int IpProgrammerTab = 4;
constexpr int AsiProgrammerTab = 5;

// The texts a language file gives the Data Rate page (Windows-1252 bytes).
struct TDataRateTexts {
    std::string Language, Tab, Programmer, ClockSource, PacketFormat, PsiPriority, Query, LoadPgm, PcrCorrector,
        SetPcr, Off, On, SymbolRate, Apply;
};

const TDataRateTexts Magyar = {"Magyar", "Adatsebess\xE9g   (PSI+)", "Adatsebess\xE9g \xE9s form\xE1tum programoz\xF3",
                               "TS \xF3rajel forr\xE1s", "Csomagform\xE1tum", "Magas PSI priorit\xE1s",
                               "Lek\xE9rdez\xE9s", "Adatsebess\xE9g program bet\xF6lt\xE9se", "PCR korrektor",
                               "PCR korrektor be\xE1ll\xEDt\xE1sa", "Ki", "Be", "Szimb\xF3lumsebess\xE9g", "Alkalmaz"};

const TDataRateTexts English = {"English", "Data Rate   (PSI+)", "Data Rate and Format Programmer", "TS Clock Source",
                                "Packet Format", "High PSI Priority", "Query", "Load Data Rate Pgm", "PCR Corrector",
                                "Set PCR Corrector", "Off", "On", "Symbol Rate", "Apply"};

std::string LanguageFile(const TDataRateTexts& t)
{
    // Blanks around a value are not part of it.
    return "[Language ini file]\r\nSoftware=SW-7602\r\nLanguage=" + t.Language + "\r\n" +
           "[General]\r\nS17=" + t.Tab + "\r\nS597=" + t.Programmer + "\r\n" +
           "[Data Rate]\r\nS7002=  " + t.ClockSource + "  \r\nS7003=" + t.PacketFormat +
           "\r\nS7004=" + t.PsiPriority + "\r\nS7005=" + t.Query + "\r\nS7006=" + t.LoadPgm +
           "\r\nS7007=" + t.PcrCorrector + "\r\nS7008=" + t.SetPcr + "\r\nS7009=" + t.Off + "\r\nS7010=" + t.On +
           "\r\nS7014=" + t.SymbolRate + "\r\nS7020=" + t.Apply + "\r\n";
}

class LanguageTexts : public TProgramFixture {
protected:
    void BeforeStart() override { WriteLanguageFile(Magyar); }
    // A Magyar language file with these sections, taken in through Load
    // Settings on a page of a controller view; the page shown again after.
    void LoadLanguageOn(const std::string& sections, const std::string& viewItem, int tab)
    {
        std::ofstream(PathOf("Settings/Langu_1.ini"), std::ios::binary)
            << "[Language ini file]\r\nSoftware=SW-7602\r\nLanguage=Magyar\r\n" << sections;
        ASSERT_TRUE(ChooseMenu("View1", viewItem));
        ASSERT_TRUE(SelectPage(tab));
        ChooseFile(PathOf("Settings/DO7602d.ini"));
        ASSERT_TRUE(ChooseMenu("Load_from", "Load_Settings"));
        ASSERT_TRUE(ChooseMenu("View1", viewItem));
        ASSERT_TRUE(SelectPage(tab));
    }
    void WriteLanguageFile(const TDataRateTexts& t)
    {
        std::ofstream(PathOf("Settings/Langu_1.ini"), std::ios::binary) << LanguageFile(t);
    }
    TDataRatePage* Page() const { return Window()->DataRatePage; }

    // The page's controls show the file's texts.
    void ExpectTexts(const TDataRateTexts& t)
    {
        SCOPED_TRACE(t.Language);
        TDataRatePage* p = Page();
        EXPECT_EQ(ToAnsi(Window()->PageControl1->tabText(DataRateTab)), t.Tab);
        EXPECT_EQ(ToAnsi(p->Label135->text()), "Output - 1   " + t.Programmer);
        EXPECT_EQ(ToAnsi(p->NCOPLLRadioGroup->title()), t.ClockSource);
        EXPECT_EQ(ToAnsi(p->PFRadioGroup->title()), t.PacketFormat);
        EXPECT_EQ(ToAnsi(p->PSIpriorityIPCheckBox9->text()), t.PsiPriority);
        EXPECT_EQ(ToAnsi(p->Button6->text()), t.Query);
        EXPECT_EQ(ToAnsi(p->LoadDataRatePgmButton->text()), t.LoadPgm);
        EXPECT_EQ(ToAnsi(p->RadioGroup4->title()), t.PcrCorrector);
        EXPECT_EQ(ToAnsi(p->PCRcorrButton->text()), t.SetPcr);
        ASSERT_EQ(p->RadioGroup4->Items.size(), 2u);
        EXPECT_EQ(ToAnsi(p->RadioGroup4->Items[0]->text()), t.Off);
        EXPECT_EQ(ToAnsi(p->RadioGroup4->Items[1]->text()), t.On);
        EXPECT_EQ(ToAnsi(p->Label44->text()), t.SymbolRate);
        EXPECT_EQ(ToAnsi(p->ApplyCompButton->text()), t.Apply);
        EXPECT_EQ(ToAnsi(p->ApplyUserButton->text()), t.Apply);
        // Item lists the file does not name stay as they are.
        EXPECT_EQ(p->NCOPLLRadioGroup->Items[1]->text(), "PLL");
        EXPECT_EQ(p->PFRadioGroup->Items[1]->text(), "204");
    }
};

} // namespace

// A page is built when it is first opened, after the window has taken the
// language file in: it shows the file's texts as the pages built at start do.
TEST_F(LanguageTexts, APageFirstOpenedLaterTakesTheFilesTexts)
{
    EXPECT_FALSE(Window()->SheetBuilt(DataRateTab));
    EXPECT_EQ(Find("Label135"), nullptr);
    ASSERT_TRUE(SelectPage(DataRateTab));
    EXPECT_TRUE(Window()->SheetBuilt(DataRateTab));
    ExpectTexts(Magyar);
}

TEST_F(LanguageTexts, DataRatePageInMagyarThenEnglishThroughLoadSettings)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(SelectPage(DataRateTab));
    ExpectTexts(Magyar);
    // The renamed items still choose: the PCR corrector "Be" (on).
    ASSERT_TRUE(Click("RadioGroup4_1"));
    EXPECT_EQ(Page()->RadioGroup4->ItemIndex(), 1);

    // Another language file, taken in by loading the settings.
    WriteLanguageFile(English);
    ChooseFile(PathOf("Settings/DO7602d.ini"));
    ASSERT_TRUE(ChooseMenu("Load_from", "Load_Settings"));
    EXPECT_NE(StatusLine().find("Language:  English"), std::string::npos) << StatusLine();
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(SelectPage(DataRateTab));
    ExpectTexts(English);

    // And back to Magyar.
    WriteLanguageFile(Magyar);
    ChooseFile(PathOf("Settings/DO7602d.ini"));
    ASSERT_TRUE(ChooseMenu("Load_from", "Load_Settings"));
    EXPECT_NE(StatusLine().find("Language:  Magyar"), std::string::npos) << StatusLine();
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(SelectPage(DataRateTab));
    ExpectTexts(Magyar);
}

// A language file grown past the INI reader's 64 MiB is not read at Load
// Settings: the texts in use stay, and the status line names the file.
TEST_F(LanguageTexts, ALanguageFileOverTheCapLeavesTheTextsInUse)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(SelectPage(DataRateTab));
    ExpectTexts(Magyar);
    const std::string file = PathOf("Settings/Langu_1.ini");
    std::filesystem::resize_file(file, uintmax_t {65} * 1024 * 1024); // a sparse tail
    ChooseFile(PathOf("Settings/DO7602d.ini"));
    ASSERT_TRUE(ChooseMenu("Load_from", "Load_Settings"));
    EXPECT_NE(StatusLine().find(file + "  cannot be read (larger than 64 MiB) !   The language texts are unchanged."),
              std::string::npos)
        << StatusLine();
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(SelectPage(DataRateTab));
    ExpectTexts(Magyar);
}

// The ASI Remultiplexer Programmer page's captions of the QZ-720x output clock
// and packet format and of the QZ-7206 general filter.
TEST_F(LanguageTexts, AsiProgrammerCaptionsFromTheFile)
{
    ASSERT_NO_FATAL_FAILURE(LoadLanguageOn("[ASI Remux Programmer]\r\nS6007=Kimeneti \xF3rajel \xE9s csomagform\xE1tum\r\n"
                                           "S6017=\xC1ltal\xE1nos sz\xFBr\xF5\r\n",
                                           "ViewQZ720xTSRemultiplexerController1", AsiProgrammerTab));
    const auto* label = FindAs<QLabel>("Label127");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(ToAnsi(label->text()), "Kimeneti \xF3rajel \xE9s csomagform\xE1tum");
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
    const auto* group = FindAs<QGroupBox>("GroupBox3");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(ToAnsi(group->title()), "\xC1ltal\xE1nos sz\xFBr\xF5");
}

// The column titles of the PID filter grids, drawn from their programs: the
// language file's titles stay when the grids are drawn again.
TEST_F(LanguageTexts, PidFilterGridTitlesFromTheFile)
{
    ASSERT_NO_FATAL_FAILURE(LoadLanguageOn("[IP Remux Programmer]\r\nS5002=Bemeneti PID\r\nS5003=Kimeneti PID\r\n",
                                           "ViewQZ760xIPRemultiplexerandStreamerController1", IpProgrammerTab));
    // Each grid redrawn with its Redraw button: the titles of columns 1 and 2
    // are the file's, the others the built-in ones.
    struct Case {
        const char* Grid;
        const char* Redraw;
        int Col;
        const char* BuiltIn;
    };
    for (const Case& c : {Case {"PFgrid", "SpeedButton38", 0, " No"}, Case {"StringGrid8", "SpeedButton3", 3, " Input"}}) {
        SCOPED_TRACE(c.Grid);
        if (std::string(c.Grid) == "StringGrid8") {
            ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
            ASSERT_TRUE(SelectPage(AsiProgrammerTab));
        }
        const auto* grid = FindAs<QTableView>(c.Grid);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(Click(c.Redraw));
        EXPECT_EQ(CellText(grid, 1, 0), "Bemeneti PID");
        EXPECT_EQ(CellText(grid, 2, 0), "Kimeneti PID");
        EXPECT_EQ(CellText(grid, c.Col, 0), c.BuiltIn);
    }
}
