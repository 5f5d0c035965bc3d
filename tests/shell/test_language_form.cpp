/*
 * Checks how the language file Langu_1.ini, read from the Settings folder below the program
 * folder, changes the main window's captions, menus, message texts and page controls. The fixture
 * points QZnet.ProgramDir to a temporary folder; a test writes the file there if it needs one,
 * builds the form, calls ApplyLanguage and reads the controls. Controls are addressed by object
 * name, so those that a page lacks must be made under the right name before ApplyLanguage runs.
 * ProgramDir and LanguageTexts are shared by the whole program, and TearDown restores both.
 */
#include "common/forms/RadioGroupBox.h"
#include "device/clock/forms/DataRatePage.h"
#include "shell/forms/FormR.h"
#include "shell/LanguageTexts.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include "ShellTestApp.h"
#include "ShellTestSupport.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <gtest/gtest.h>

namespace {

// Controls as the pages make them, for the language file to address.
struct PageControls {
    // These pointers own nothing: the controls belong to the form's widget tree and are destroyed
    // with it, so they must not be used after the form is gone.
    QLabel* Label7;
    QLabel* Label1;
    QPushButton* QueryButton;
    QToolButton* StartAutoSpeedButton;
    QPlainTextEdit* Memo1;
    QPlainTextEdit* Memo2;
    QGroupBox* RadioGroup2;
    QTableWidget* CONgrid;
    QChartView* Chart1;
};

// The page's own control where the page has built it, else one made here.
template <typename T>
T* Add(QWidget* page, const char* name)
{
    // The search starts at the window and not at the page, so a control of this type and name on
    // another page is taken too. A newly made one is owned by the page passed in.
    if (T* existing = page->window()->findChild<T*>(name))
        return existing;
    T* w = new T(page);
    w->setObjectName(name);
    return w;
}

PageControls AddPageControls(TFormR& form)
{
    PageControls c {};
    QWidget* source = form.findChild<QWidget*>("TabSheet1");
    QWidget* constructor = form.findChild<QWidget*>("TabSheet2");
    QWidget* ipProgrammer = form.findChild<QWidget*>("TabSheet5");
    QWidget* diagnostics = form.findChild<QWidget*>("TabSheet8");
    c.Label7 = Add<QLabel>(source, "Label7");
    c.Label7->setText("Input IP Address List");
    // Label1 and Memo2 are given no text here, because ApplyLanguage is expected to compose it
    // from the message texts.
    c.Label1 = Add<QLabel>(source, "Label1");
    c.QueryButton = Add<QPushButton>(source, "QueryButton");
    c.QueryButton->setText("Query");
    c.StartAutoSpeedButton = Add<QToolButton>(source, "StartAutoSpeedButton");
    // The button needs a real icon first; only then does a null icon after ApplyLanguage show that
    // the caption has replaced it.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::green);
    c.StartAutoSpeedButton->setIcon(QIcon(pixmap));
    c.Memo1 = Add<QPlainTextEdit>(source, "Memo1");
    c.Memo1->setPlainText("quick start");
    c.Memo2 = Add<QPlainTextEdit>(constructor, "Memo2");
    // The IP programmer page's own sort group and connection grid where the
    // page has them; otherwise ones made here like them.
    const bool pageBuilt = form.findChild<QTableWidget*>("CONgrid") != nullptr;
    // The search for CONgrid had to come before these two calls: Add creates a missing grid, and
    // the search would then succeed in any case.
    c.RadioGroup2 = Add<QGroupBox>(ipProgrammer, "RadioGroup2");
    c.CONgrid = Add<QTableWidget>(ipProgrammer, "CONgrid");
    if (!pageBuilt) {
        auto* layout = new QVBoxLayout(c.RadioGroup2);
        // The buttons become direct children of the group, which is where RadioTexts looks for
        // them.
        for (const char* item : {"IP Address", "Port", "IGMP"})
            layout->addWidget(new QRadioButton(item, c.RadioGroup2));
        c.CONgrid->setColumnCount(4);
        c.CONgrid->setRowCount(3);
        c.CONgrid->setHorizontalHeaderLabels({"#", "Input IP", "Port", "Name"});
    }
    c.Chart1 = Add<QChartView>(diagnostics, "Chart1");
    return c;
}

// A grid's heading cell: in its horizontal header when the grid shows one,
// else in its fixed row 0.
QString HeadingText(const QTableWidget* grid, int col)
{
    // isHidden asks for the header's own state. isVisible would also be false as long as the form
    // itself is not shown, as in these tests.
    const bool headerRow = grid->horizontalHeader() && !grid->horizontalHeader()->isHidden();
    const QTableWidgetItem* item = headerRow ? grid->horizontalHeaderItem(col) : grid->item(0, col);
    return item ? item->text() : QString();
}

QStringList RadioTexts(QGroupBox* group)
{
    QStringList out;
    // A star marks the checked button, so one list compares texts and choice together: "IP
    // Address*" means that this button is chosen.
    for (QRadioButton* b : group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly))
        out << b->text() + (b->isChecked() ? "*" : "");
    return out;
}

class LanguageForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShellTestApp();
        savedDir_ = QZnet.ProgramDir;
        QZnet.ProgramDir = dir_.Path();
    }
    void TearDown() override
    {
        QZnet.ProgramDir = savedDir_;
        LanguageTexts = BuiltInLanguageTexts();
    }
    void WriteLanguageFile(const std::string& bytes) { WriteBytes(dir_.File("Settings/Langu_1.ini"), bytes); }
    TTempFolder dir_;
    std::string savedDir_;
};

} // namespace

TEST_F(LanguageForm, WithoutAFileEverythingIsEnglish)
{
    TFormR form;
    PageControls c = AddPageControls(form);
    // Every text is spoiled first, so the comparison below shows that ApplyLanguage refills the
    // whole table even when there is no file.
    LanguageTexts.fill("x");
    form.SetStatus("Settings loaded");
    form.ApplyLanguage();
    EXPECT_EQ(LanguageTexts, BuiltInLanguageTexts());
    EXPECT_EQ(c.Label1->text(), "Name:");
    EXPECT_EQ(c.Memo2->toPlainText(), " Selected Item:");
    EXPECT_EQ(c.Memo1->toPlainText(), "quick start");
    EXPECT_EQ(form.StatusText(), "Settings loaded"); // no language named
}

TEST_F(LanguageForm, FileChangesCaptionsMenusAndMessages)
{
    // The file holds single bytes in the Windows-1252 code page: 0xF5 has to arrive as õ and 0x80
    // as the euro sign. S5009 is present without a value, which is a different case from a key
    // that is absent.
    WriteLanguageFile("[Language ini file]\r\nSoftware=SW-7602\r\nLanguage=Magyar\r\n"
                      "[General]\r\nS0=Varenholt \xF5r\r\nS1=F\xE1jl\r\nS11=Forr\xE1s elemz\xE9s\r\n"
                      "S20=\xDAj forr\xE1s \x80\r\nS502=Az eszk\xF6z nem v\xE1laszol !\r\nS504=N\xE9v\r\n"
                      "[Source Analyzer]\r\nS1000=Bemeneti lista\r\nS1017=Lek\xE9rdez\xE9s\r\nS1018=Ind\xEDt\r\n"
                      "[IP Remux Programmer]\r\nS5001=Bemeneti IP\r\nS5009=\r\n"
                      "[Diagnostics]\r\nS8000=Adatsebess\xE9g\r\n"
                      "[Quick start]\r\nS1=Els\xF5 sor\r\nS3=Harmadik\r\n");
    TFormR form;
    PageControls c = AddPageControls(form);
    form.SetStatus("Settings loaded");
    form.ApplyLanguage();

    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Varenholt õr"));
    EXPECT_EQ(form.Men1->title(), QString::fromUtf8("Fájl"));
    EXPECT_EQ(form.PageControl1->tabText(0), QString::fromUtf8("Forrás elemzés"));
    EXPECT_EQ(form.PageControl1->tabText(1), "TS Constructor"); // no key: unchanged
    EXPECT_EQ(form.File_NewSource->text(), QString::fromUtf8("Új forrás €"));
    EXPECT_EQ(form.File_Exit->text(), "Exit");

    // Message texts: replaced, or English where the file has no key.
    EXPECT_EQ(LanguageTexts[2], "Az eszk\xF6z nem v\xE1laszol !");
    // S502 fills entry 2, and S503, absent here, would fill entry 3: the index is the key number
    // less 500. The table keeps the file's raw bytes, while texts set on widgets are converted.
    EXPECT_EQ(LanguageTexts[3], "Check IP address and cable !");
    EXPECT_EQ(c.Label1->text(), QString::fromUtf8("Név:")); // composed again from the new texts

    // Page controls on three pages.
    EXPECT_EQ(c.Label7->text(), "Bemeneti lista");
    EXPECT_EQ(c.QueryButton->text(), QString::fromUtf8("Lekérdezés"));
    EXPECT_EQ(c.StartAutoSpeedButton->text(), QString::fromUtf8("Indít"));
    EXPECT_TRUE(c.StartAutoSpeedButton->icon().isNull());
    EXPECT_EQ(HeadingText(c.CONgrid, 1), "Bemeneti IP");
    EXPECT_EQ(HeadingText(c.CONgrid, 2).trimmed(), "Port");
    // The empty S5009 drops the Port button. Absent keys leave their items in English, as with the
    // other two, and the first button is still the chosen one after the change.
    EXPECT_EQ(RadioTexts(c.RadioGroup2), (QStringList {"IP Address*", "IGMP"}));
    EXPECT_EQ(c.Chart1->chart()->title(), QString::fromUtf8("Adatsebesség"));

    // S2 is absent from the section, so the first and third lines follow each other without a gap.
    EXPECT_EQ(c.Memo1->toPlainText(), QString::fromUtf8("Elsõ sor\nHarmadik"));
    EXPECT_EQ(form.StatusText(), "Settings loaded     Language:  Magyar");

    // Applying again starts from English: a file now without the message key
    // gives the English text back.
    WriteLanguageFile("[Language ini file]\r\nSoftware=SW-7602\r\nLanguage=Magyar\r\n");
    form.ApplyLanguage();
    EXPECT_EQ(LanguageTexts[2], "Device answer not received !");
    // Label1 is composed from entry 4 and a colon, which is why S504 gave "Név:" above and why it
    // returns to English together with the table.
    EXPECT_EQ(c.Label1->text(), "Name:");
}

TEST_F(LanguageForm, FileOfAnotherSoftwareIsIgnored)
{
    // The software name is compared with regard to case, so "sw-7602" does not match "SW-7602" and
    // neither S1 nor S502 takes effect.
    WriteLanguageFile("[Language ini file]\r\nSoftware=sw-7602\r\nLanguage=X\r\n[General]\r\nS1=Datei\r\nS502=Y\r\n");
    TFormR form;
    form.SetStatus("ok");
    form.ApplyLanguage();
    EXPECT_EQ(form.Men1->title(), "   File   ");
    EXPECT_EQ(LanguageTexts[2], "Device answer not received !");
    EXPECT_EQ(form.StatusText(), "ok");
}

// The radio groups of the pages (TRadioGroupBox): the caption, an item's text,
// and a new item list that still chooses.
TEST_F(LanguageForm, RadioGroupBoxesTakeCaptionItemsAndNewItemLists)
{
    WriteLanguageFile("[Language ini file]\r\nSoftware=SW-7602\r\nLanguage=Magyar\r\n"
                      "[IP Remux Programmer]\r\nS5007=Rendez\xE9s\r\nS5015=Bemeneti PID\r\nS5016=\r\n"
                      "S5017=Port sz\xE1m\r\n"
                      "[Data Rate]\r\nS7007=PCR korrektor\r\nS7009=Ki\r\nS7010=Be\r\n");
    TFormR form;
    // The lookup takes any group box and the cast comes second. A RadioGroup1 of another type is
    // thus not doubled by a new one but stops the test at the null check.
    QGroupBox* existing = form.findChild<QGroupBox*>("RadioGroup1");
    auto* sort = qobject_cast<TRadioGroupBox*>(existing);
    if (!existing)
        sort = new TRadioGroupBox("Sort", {"Input PID", "Output PID", "Port Number"}, "RadioGroup1",
                                  form.findChild<QWidget*>("TabSheet5"));
    ASSERT_NE(sort, nullptr) << "RadioGroup1 is no radio group box";
    ASSERT_NE(form.DataRatePage, nullptr);
    TRadioGroupBox* pcr = form.DataRatePage->RadioGroup4;
    form.ApplyLanguage();

    EXPECT_EQ(sort->title(), QString::fromUtf8("Rendezés"));
    ASSERT_EQ(sort->Items.size(), 2u); // the empty key drops its item
    EXPECT_EQ(sort->Items[0]->text(), "Bemeneti PID");
    EXPECT_EQ(sort->Items[1]->text(), QString::fromUtf8("Port szám"));
    EXPECT_EQ(sort->ItemIndex(), 0);
    int clicks = 0;
    // The signal comes from the group and the click goes to one of its new buttons, so a count of
    // 1 shows that the button is connected, and connected once.
    QObject::connect(sort, &TRadioGroupBox::clicked, [&] { ++clicks; });
    sort->Items[1]->click();
    EXPECT_EQ(sort->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);

    EXPECT_EQ(pcr->title(), "PCR korrektor");
    // S7009 and S7010 each change the text of one item in place, so the group keeps its two
    // buttons.
    ASSERT_EQ(pcr->Items.size(), 2u);
    EXPECT_EQ(pcr->Items[0]->text(), "Ki");
    EXPECT_EQ(pcr->Items[1]->text(), "Be");
}
