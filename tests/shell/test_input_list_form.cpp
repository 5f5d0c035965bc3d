/*
 * Drives the saving and loading of the input IP address list through the main window's menu
 * actions, and the loading of settings and language at start-up. The fixture answers the file
 * dialogs in place of a user, while the tests trigger actions and read the outcome from the
 * globals InGrid and SelectedIp, the controls and the status text. Those two globals outlive a
 * test, so SetUp saves them and TearDown puts them back. An answer has to be installed before the
 * action that opens the dialog, and the file menus have to be opened by a change of page before an
 * item in them can be chosen.
 */
#include "analysis/forms/AnalyzerPanel.h"
#include "analysis/forms/SourceAnalyzerPage.h"
#include "analysis/ReportStore.h"
#include "common/forms/FileDialog.h"
#include "device/link/Capture.h"
#include "shell/forms/FormR.h"
#include "shell/InputAddressList.h"
#include "shell/LanguageTexts.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include "ShellTestApp.h"
#include "ShellTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class InputListForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShellTestApp();
        savedGrid_ = InGrid;
        savedIp_ = SelectedIp;
    }
    void TearDown() override
    {
        // The installed function captures the fixture, so it is removed here; a dialog opened
        // after this test would otherwise call into a destroyed object.
        TFileDialog::Chooser = nullptr;
        InGrid = savedGrid_;
        SelectedIp = savedIp_;
    }
    // Answers the next dialog with a file, or cancels it with an empty name.
    void Answer(const std::string& file)
    {
        // The name is captured by value because the function is called after Answer has returned.
        // An empty name makes it return false, which stands for Cancel.
        TFileDialog::Chooser = [this, file](TFileDialog& d) {
            asked_ = d.objectName().toStdString();
            d.FileName = file;
            return !file.empty();
        };
    }
    // Chooses a menu item as the user does: the item and the menu it sits in
    // must be enabled and visible, otherwise the choice is refused.
    static ::testing::AssertionResult Choose(QAction* item)
    {
        if (!item)
            return ::testing::AssertionFailure() << "no such item";
        if (!item->isEnabled() || !item->isVisible())
            return ::testing::AssertionFailure() << item->objectName().toStdString() << " is disabled or hidden";
        // A disabled menu does not disable the actions in it, so trigger would still run such an
        // item; the menus holding the action are therefore checked as well.
        for (QObject* o : item->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o))
                if (!menu->menuAction()->isEnabled() || !menu->menuAction()->isVisible())
                    return ::testing::AssertionFailure() << "menu " << menu->objectName().toStdString()
                                                         << " is disabled or hidden";
        item->trigger();
        return ::testing::AssertionSuccess();
    }
    // The file menus open with the refresh that a change of page runs: the
    // tests turn to another page and back, as the user does.
    static void OpenFileMenus(TFormR& form)
    {
        const int start = form.PageControl1->currentIndex();
        // A tab widget reports only a real change of page. From page 0 the form goes to page 1 and
        // back; from another page the first call already reaches page 0 and the second changes
        // nothing.
        form.PageControl1->setCurrentIndex(start == 0 ? 1 : 0);
        form.PageControl1->setCurrentIndex(0);
    }
    TTempFolder dir_;
    std::string asked_;
    // One element more than the list size, since the entries are numbered from 1 to InputListSize.
    std::array<TInGrid, InputListSize + 1> savedGrid_;
    int32_t savedIp_ = 0;
};

} // namespace

TEST_F(InputListForm, SaveAndLoadThroughTheMenus)
{
    TFormR form;
    OpenFileMenus(form);
    auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
    ASSERT_TRUE(memo);
    QLineEdit* edit2 = form.SourceAnalyzerPage->AnalyzerPanel->Edit2;
    ASSERT_TRUE(edit2);
    int gridRedraws = 0;
    // Counts over the whole test: the single signal expected at the end belongs to the load, so
    // the save must add none.
    QObject::connect(&form, &TFrame::InputListChanged, &form, [&] { ++gridRedraws; });

    for (int i = 1; i <= InputListSize; ++i)
        InGrid[static_cast<size_t>(i)] = DefaultInputEntry(i);
    // Entry 5 gets values of its own, which the load has to bring back after the entry is cleared
    // below.
    InGrid[5] = {"239.5.5.5", "Five", 5555, 0, 1};
    const std::string file = dir_.File("list.ini");
    Answer(file);
    ASSERT_TRUE(Choose(form.Save_InputAddressList));
    EXPECT_EQ(asked_, "SaveDialog2");
    EXPECT_EQ(form.StatusText(), "Input IP Address List saved into    " + file + "   file.");

    // A source report with two TS reports is in memory; loading the list empties it.
    InitSourceReport(QZnet.SourceReportStream, 7);
    for (int n = 1; n <= 2; ++n) {
        TMemoryStream output, block;
        InitOutputTSReport(output, n, "TS " + std::to_string(n));
        ASSERT_GT(ExtractTSReport(output, block, 1), 0);
        ASSERT_TRUE(InsertTSReport(QZnet.SourceReportStream, block, AppendPosition));
    }
    // Makes sure that the reports are really there, so that the count of 0 after the load means
    // something.
    ASSERT_EQ(CountTSReports(QZnet.SourceReportStream), 2);
    // Entry and selection are both spoiled here, so the checks below pass only if the load writes
    // them.
    InGrid[5] = TInGrid{};
    SelectedIp = 9;
    ASSERT_TRUE(Choose(form.Load_InputIPAddressList));
    EXPECT_EQ(asked_, "OpenDialog2");
    EXPECT_EQ(form.StatusText(), file + "  file loaded.");
    EXPECT_EQ(InGrid[5].Address, "239.5.5.5");
    EXPECT_EQ(InGrid[5].Port, 5555);
    EXPECT_EQ(InGrid[5].Flags, 1u);
    EXPECT_EQ(SelectedIp, 1); // a list file has no selection
    // The selection is back on entry 1, which was saved with its defaults; port 57000 is shown
    // with a blank before the last three digits.
    EXPECT_EQ(edit2->text(), " Selected IP: 239.123.13.0   Port: 57 000");
    EXPECT_TRUE(memo->toPlainText().startsWith(" \n Load Input IP Address List from file\n \n File Name:\n " +
                                               QString::fromStdString(file)));
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 0);
    EXPECT_EQ(gridRedraws, 1);
}

TEST_F(InputListForm, CancelledDialogsSayCancel)
{
    TFormR form;
    OpenFileMenus(form);
    // The answer stays installed until it is replaced, so this one cancels both the save and the
    // load.
    Answer("");
    ASSERT_TRUE(Choose(form.Save_InputAddressList));
    EXPECT_EQ(form.StatusText(), "Input IP Address List Save as ...     - Cancel.");
    ASSERT_TRUE(Choose(form.Load_InputIPAddressList));
    EXPECT_EQ(form.StatusText(), "Load IP Address List from ...     - Cancel.");
}

TEST_F(InputListForm, OutOfRangeFileLoadsClamped)
{
    TFormR form;
    OpenFileMenus(form);
    // Two ways of limiting meet here: selection 999 falls back to 1, while port 700000 is cut to
    // the highest port, 65535. The file has no address for entry 1, so that takes its default.
    WriteBytes(dir_.File("bad.ini"), "[Settings]\nSelected IP=999\n[Input IP Address List]\nPort-1=700000\n");
    Answer(dir_.File("bad.ini"));
    ASSERT_TRUE(Choose(form.Load_InputIPAddressList));
    EXPECT_EQ(SelectedIp, 1);
    EXPECT_EQ(InGrid[1].Port, 65535);
    EXPECT_EQ(InGrid[1].Address, "239.123.13.0");
}

TEST_F(InputListForm, UnreadableFileKeepsTheList)
{
    TFormR form;
    OpenFileMenus(form);
    // Neither value is a default, so a load that reset the list before reading the file would fail
    // the checks below.
    InGrid[1] = {"239.7.7.7", "Kept", 7000, 0, 1};
    SelectedIp = 3;
    Answer(dir_.Path()); // a folder, not a file
    ASSERT_TRUE(Choose(form.Load_InputIPAddressList));
    EXPECT_EQ(InGrid[1].Address, "239.7.7.7");
    EXPECT_EQ(SelectedIp, 3);
    EXPECT_NE(form.StatusText().find("cannot be read"), std::string::npos);
}

TEST_F(InputListForm, StartUpLoadTakesLanguageAndListFromTheProgramFolder)
{
    // The fixture does not save ProgramDir, so the test does. It uses EXPECT checks throughout,
    // which let it reach the restoring lines at the end even when one fails.
    std::string savedDir = QZnet.ProgramDir;
    QZnet.ProgramDir = dir_.Path();
    WriteBytes(dir_.File("Settings/Langu_1.ini"),
               "[Language ini file]\r\nSoftware=SW-7602\r\nLanguage=Test\r\n[General]\r\nS2=Ansicht\r\n");
    WriteBytes(dir_.File("Settings/DO7602d.ini"),
               "[Settings]\r\nSelected IP=2\r\n[Input IP Address List]\r\nIP Address-2=239.2.2.2\r\nPort-2=2222\r\n");
    TFormR form;
    EXPECT_FALSE(form.SettingsLoaded);
    form.LoadSettings(dir_.File("Settings/DO7602d.ini"));
    EXPECT_TRUE(form.SettingsLoaded);
    EXPECT_EQ(SelectedIp, 2);
    EXPECT_EQ(InGrid[2].Address, "239.2.2.2");
    EXPECT_EQ(form.View1->title(), "Ansicht");
    // A settings file without an [IP Address] section is loaded all the same
    // (its missing keys take their defaults); the language name comes last.
    const std::string status = form.StatusText();
    // With position 0, rfind can match only at the very start, so this checks how the text begins;
    // the next line compares its end.
    EXPECT_EQ(status.rfind(dir_.File("Settings/DO7602d.ini") + "  file loaded.", 0), 0u) << status;
    EXPECT_EQ(status.substr(status.size() - std::string("     Language:  Test").size()), "     Language:  Test");
    // The receiver library beside the program is bound: no error bit set.
    EXPECT_EQ(QZnet.ReceiverErrors, 0);
    EXPECT_NE(StartReceiveProc, nullptr);
    EXPECT_NE(ReceiveProc, nullptr);
    QZnet.ProgramDir = savedDir;
    LanguageTexts = BuiltInLanguageTexts();
}
