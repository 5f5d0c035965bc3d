/*
 * Runs the whole Qt program inside the test process and works it as a user would, with mouse and
 * key events sent to its widgets. SetUp copies the shipped defaults into a temporary folder, makes
 * that the working directory and swaps the question, file dialog and prompt hooks for ones that
 * read answers from queues. The actions then find a widget by object name, check that a user could
 * reach it, send the event, run the event loop and report through an AssertionResult. Program
 * state, hooks and link timing are globals, so one fixture runs at a time and TearDown must put
 * them back.
 */
#include "ProgramFixture.h"

#include <deque>

#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "construction/forms/ConstructorDialogs.h"
#include "device/link/LinkTiming.h"
#include "fixtures/TsFixtures.h"
#include "shell/forms/FormR.h"
#include "shell/forms/Startup.h"
#include "state/forms/Confirm.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace {

// What SetUp found in the global hooks and the link timing, held until TearDown puts it back.
// There is one slot for each, so two fixtures must not be set up at the same time.
std::function<bool(const QString&, QPoint)> savedConfirm;
std::function<bool(TFileDialog&)> savedChooser;
std::function<bool(const QString&, const QString&, QString&)> savedPrompt;
TLinkTiming savedTiming;

// Whether a user can reach the widget: shown, enabled, and some of it inside
// the window's visible area.
AssertionResult Reachable(QWidget* w, const std::string& name)
{
    // The null check comes first because the later ones call into the widget. A failed lookup can
    // therefore be passed straight in, and the test gets a message with the name instead of a
    // crash.
    if (!w)
        return AssertionFailure() << name << " not found";
    // Qt reports a widget as not visible when any of its parents is hidden, so a control on a tab
    // page that is not open fails here.
    if (!w->isVisible())
        return AssertionFailure() << name << " is hidden";
    if (!w->isEnabled())
        return AssertionFailure() << name << " is disabled";
    // A widget can count as visible and still have no pixel on view, for instance when it is
    // scrolled out of its area. The event would reach it all the same, so this has to be refused
    // explicitly.
    if (w->visibleRegion().isEmpty())
        return AssertionFailure() << name << " is out of view";
    return AssertionSuccess();
}

} // namespace

// The system's font configuration library keeps a cache for the process'
// life, which the leak checker of the sanitizer build reports at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// Creates the application on the first call and returns the same object afterwards, as Qt allows
// one per process. It is not deleted, so it outlives every test.
QApplication* ProgramTestApp()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so all of
    // these must be static and not locals of the call.
    static int argc = 1;
    static char name[] = "varenholt";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

std::string ShippedDefaultsFolder()
{
    // The environment variable wins over the path built in at compile time, and the current
    // directory is the last resort. That last path is relative, so SetUp has to call this before
    // it changes directory.
    const char* src = std::getenv("VARENHOLT_SOURCE_DIR");
#ifdef VARENHOLT_SOURCE_DIR_DEFAULT
    if (!src)
        src = VARENHOLT_SOURCE_DIR_DEFAULT;
#endif
    return std::string(src ? src : ".") + "/defaults";
}

// Puts the program's globals back to their starting values, since they outlive a program that has
// been destroyed. Call it while no program is running: SetUp does so before the start,
// RestartProgram between two runs, TearDown after the end.
void ResetProgramState()
{
    ControllerType = 0;
    MultiformatSelected = false;
    Asi6GeneralFilter = 0;
    SelectedAsi = 0;
    SelectedOutput = 0;
    SelectedIp = 0;
    DevelopingMode = false;
    SelectedInputItem = 0;
    SelectedOutputItem = 0;
    InGrid = {};
    PsiInserters = {};
    OutputSettings = {};
    OutputReadback = {};
    LanguageTexts = {};
    // QZnet is cleared field by field, not replaced as a whole like the structures above. A field
    // that is not listed here carries its value into the next test.
    TQZnet& q = QZnet;
    q.DeviceIp.clear();
    q.InputGroupAddr = 0;
    q.InputMulticast = false;
    q.InputGroupIp.clear();
    q.InputSenderIp.clear();
    q.AnswerStatus = 0;
    q.CommandPort = 0;
    q.TsPort = 0;
    q.InputPort = 0;
    q.PidPortMin = 0;
    q.PidPortMax = 0;
    q.TsPortOffset = 0;
    q.ReceiverErrors = 0;
    q.SettingsFile.clear();
    q.ProgramDir.clear();
    q.ReceiveLength = 0;
    q.CommandFrame.clear();
    q.SampleTarget = 0;
    q.SampleTimeLimit = 0;
    q.RequestState = 0;
    q.LoadWaitTime = 0;
    q.DescriptorFile.clear();
    q.PidPacketCount = 0;
    q.SectionLength = 0;
    q.SectionNumbers = 0;
    q.SectionStartPos = 0;
    q.AnalyzerMode = 0;
    q.UserBreak = false;
    q.AnalyzerPending = false;
    q.LoopCount = 0;
    q.LoopIndex = 0;
    q.TickCount = 0;
    q.TimerId = 0;
}

// The order matters: the folder has to exist and be current before the program starts, and the
// hooks must be in place before the program can ask anything.
void TProgramFixture::SetUp()
{
    ProgramTestApp();
    char cwd[4096];
    previousDir_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::string pattern = (fs::temp_directory_path() / "varenholt-program-XXXXXX").string();
    // mkdtemp overwrites the X's in the buffer it is given and returns that same buffer, hence the
    // writable string and the copy into folder_.
    char* made = mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    folder_ = made;
    std::error_code ec;
    // Copying a directory this way puts its contents straight into folder_, without a defaults
    // level in between.
    fs::copy(ShippedDefaultsFolder(), folder_, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    ASSERT_FALSE(ec) << "cannot prepare the working folder: " << ec.message();
    // From here on relative paths resolve inside the copy, so a test can change settings files
    // without touching the shipped ones.
    ASSERT_EQ(chdir(folder_.c_str()), 0);

    savedConfirm = ConfirmYesNo;
    savedChooser = TFileDialog::Chooser;
    // The three hooks capture this, so they must be taken out again before the fixture is
    // destroyed.
    ConfirmYesNo = [this](const QString& text, QPoint) {
        questions_.push_back(ToAnsi(text));
        // With no answer queued the test is marked as failed and the question is answered with no.
        // The test then runs on to its end instead of waiting for a user.
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected question: " << ToAnsi(text);
            return false;
        }
        bool yes = answers_.front();
        answers_.pop_front();
        return yes;
    };
    TFileDialog::Chooser = [this](TFileDialog& d) {
        dialogs_.push_back(d.Title);
        if (files_.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << d.Title;
            return false;
        }
        // An empty optional stands for a cancelled dialog. With a.ts and then an empty entry
        // queued, the first dialog returns a.ts and the second returns false with its FileName
        // left alone.
        std::optional<std::string> f = files_.front();
        files_.pop_front();
        if (!f)
            return false;
        d.FileName = *f;
        return true;
    };
    savedPrompt = ConstructorInputQuery;
    ConstructorInputQuery = [this](const QString& caption, const QString&, QString& text) {
        // Prompt captions go into the same list as the yes/no questions, so questions_ shows both
        // kinds in the order they came up.
        questions_.push_back(ToAnsi(caption));
        if (prompts_.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << ToAnsi(caption);
            return false;
        }
        std::optional<std::string> typed = prompts_.front();
        prompts_.pop_front();
        if (!typed)
            return false;
        text = QString::fromStdString(*typed);
        return true;
    };
    // The device link binds an ephemeral local port, so suites run side by side.
    savedTiming = LinkTiming;
    LinkTiming.LocalPort = 0;
    LinkTiming.QueryWaitMs = LinkTiming.SendToWaitMs = LinkTiming.FastSendToWaitMs = AnswerWaitMs;

    // The reset comes before BeforeStart, so whatever a test sets there is still in force when the
    // program starts.
    ResetProgramState();
    BeforeStart();
    // A test that overrides StartInSetUp to return false has to call StartProgram itself.
    if (StartInSetUp())
        StartProgram();
}

// The program ends while the queue hooks are still installed, so a question asked during shutdown
// is answered from the queue too. The real hooks come back after that.
void TProgramFixture::TearDown()
{
    EndProgram();
    QApplication::processEvents();
    ConfirmYesNo = savedConfirm;
    ConstructorInputQuery = savedPrompt;
    TFileDialog::Chooser = savedChooser;
    // Restoring the whole structure also undoes timing a test changed itself, such as the step
    // interval that PrepareIpDevice shortens.
    LinkTiming = savedTiming;
    ResetProgramState();
    // The process leaves the temporary folder before removing it, so that the next test does not
    // start in a directory that is gone.
    if (!previousDir_.empty()) {
        EXPECT_EQ(chdir(previousDir_.c_str()), 0);
    }
    // Errors from the removal land in ec and are ignored; a leftover folder does not fail the
    // test.
    std::error_code ec;
    if (!folder_.empty())
        fs::remove_all(folder_, ec);
    // An answer still queued means that a dialog the test expected never appeared, which counts as
    // a failure just like an unexpected one.
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers to questions left unused";
    EXPECT_TRUE(prompts_.empty()) << prompts_.size() << " answers to prompts left unused";
    EXPECT_TRUE(files_.empty()) << files_.size() << " file dialog answers left unused";
}

std::string TProgramFixture::PathOf(const std::string& relative) const { return JoinPath(folder_, relative); }

// Does nothing when the program already runs, so a second call cannot create it twice. The event
// pass at the end lets work posted during creation finish before the test acts.
void TProgramFixture::StartProgram()
{
    if (running_)
        return;
    CreateProgram();
    running_ = true;
    QApplication::processEvents();
}

// Safe to repeat, as running_ guards it; TearDown calls it even when the test has ended the
// program already. The flag test in the loop catches dialogs as well as popups, because Qt::Popup
// includes the Window bit: Popup is 0x9, Dialog is 0x3, and the two share 0x1.
void TProgramFixture::EndProgram()
{
    if (!running_)
        return;
    // Popups or dialogs still open go with the program.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != Window() && (w->windowFlags() & Qt::Popup))
            w->close();
    DestroyProgram();
    running_ = false;
    QApplication::processEvents();
}

// Starts the program afresh with cleared globals, so what it still knows afterwards comes from the
// files in the folder. The folder, the hooks and the queued answers stay, and BeforeStart is not
// run again.
void TProgramFixture::RestartProgram()
{
    EndProgram();
    ResetProgramState();
    StartProgram();
}

TFormR* TProgramFixture::Window() const { return FormR; }

// Returns false both when there is no visible window to close and when the window refuses. The
// program object is not destroyed here; that stays with EndProgram.
bool TProgramFixture::CloseWindow()
{
    if (!FormR || !FormR->isVisible())
        return false;
    // What the window system's close request does: a close event that the
    // window may refuse, then the window hidden.
    const bool closed = FormR->close();
    QApplication::processEvents();
    return closed;
}

// The main window is searched before the other top-level windows, so a name used in both resolves
// to the main window's widget. Returns null when nothing matches, which Reachable turns into a
// failure.
QWidget* TProgramFixture::Find(const std::string& name) const
{
    QString n = QString::fromStdString(name);
    if (FormR) {
        if (FormR->objectName() == n)
            return FormR;
        if (QWidget* w = FormR->findChild<QWidget*>(n))
            return w;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == n)
            return top;
        if (QWidget* w = top->findChild<QWidget*>(n))
            return w;
    }
    return nullptr;
}

// Clicks the middle of the part that is on view, not of the whole widget. If only the left 40
// pixels of a 100 pixel wide button show, the click lands at x = 19.
AssertionResult TProgramFixture::Click(const std::string& name)
{
    QWidget* w = Find(name);
    AssertionResult ok = Reachable(w, name);
    if (!ok)
        return ok;
    // A check or radio box is clicked on its mark, as a user does: a box
    // that its layout stretches reacts only on its mark and its text.
    QPoint at = w->visibleRegion().boundingRect().center();
    const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
    if (check || qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton opt;
        // The style computes the mark's place from the option's rectangle and direction, so these
        // must be filled from the widget first.
        opt.initFrom(w);
        at = w->style()->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, w)
                 .center();
    }
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
    return AssertionSuccess();
}

// Opens the menu with a click on the bar and then clicks the item, checking before each click that
// it is shown and enabled. Both are found by object name, so the shown text does not matter.
AssertionResult TProgramFixture::ChooseMenu(const std::string& menuName, const std::string& itemName)
{
    if (!FormR)
        return AssertionFailure() << "the program is not running";
    QMenuBar* bar = FormR->menuBar();
    QMenu* menu = FormR->findChild<QMenu*>(QString::fromStdString(menuName));
    if (!bar || !menu)
        return AssertionFailure() << "menu " << menuName << " not found";
    QAction* opener = menu->menuAction();
    if (!opener->isVisible())
        return AssertionFailure() << "menu " << menuName << " is hidden";
    if (!opener->isEnabled())
        return AssertionFailure() << "menu " << menuName << " is disabled";
    // The rectangle is empty when the bar has not laid the entry out, and its centre would then be
    // no place to click.
    QRect at = bar->actionGeometry(opener);
    if (at.isEmpty())
        return AssertionFailure() << "menu " << menuName << " is not on the menu bar";
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at.center());
    if (!RunUntil([menu] { return menu->isVisible(); }, std::chrono::seconds(2)))
        return AssertionFailure() << "menu " << menuName << " did not open";
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QString::fromStdString(itemName))
            item = a;
    // Each failure after the menu has opened must close it first, because an open popup takes the
    // mouse input meant for other widgets.
    auto close = [menu] {
        menu->close();
        QApplication::processEvents();
    };
    if (!item) {
        close();
        return AssertionFailure() << "item " << itemName << " not found in menu " << menuName;
    }
    if (!item->isVisible()) {
        close();
        return AssertionFailure() << "item " << itemName << " is hidden";
    }
    if (!item->isEnabled()) {
        close();
        return AssertionFailure() << "item " << itemName << " is disabled";
    }
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    QApplication::processEvents();
    if (menu->isVisible())
        close();
    return AssertionSuccess();
}

// Opens a page by clicking its tab, counted from 0: with three tabs, 0 to 2 are accepted.
AssertionResult TProgramFixture::SelectPage(int index)
{
    QTabWidget* pages = FormR ? FormR->PageControl1 : nullptr;
    if (!pages)
        return AssertionFailure() << "PageControl1 not found";
    QTabBar* tabs = pages->tabBar();
    if (index < 0 || index >= tabs->count())
        return AssertionFailure() << "no tab " << index;
    if (!tabs->isTabEnabled(index) || !tabs->isTabVisible(index))
        return AssertionFailure() << "tab " << index << " cannot be chosen";
    AssertionResult ok = Reachable(tabs, "PageControl1's tab bar");
    if (!ok)
        return ok;
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
    QApplication::processEvents();
    // The click alone proves nothing, so the result is read back from the page control.
    if (pages->currentIndex() != index)
        return AssertionFailure() << "tab " << index << " did not open";
    return AssertionSuccess();
}

// Replaces the whole content of a line edit or an editable combo box. Enter is sent on request;
// without it, handlers that wait for Return do not run.
AssertionResult TProgramFixture::TypeText(const std::string& name, const std::string& text, bool enter)
{
    QWidget* w = Find(name);
    AssertionResult ok = Reachable(w, name);
    if (!ok)
        return ok;
    QWidget* target = w;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (!combo->isEditable() || !combo->lineEdit())
            return AssertionFailure() << name << " takes no typed text";
        // An editable combo box takes its text in an inner line edit, so the click and the keys go
        // there.
        target = combo->lineEdit();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->isReadOnly())
            return AssertionFailure() << name << " is read-only";
    } else {
        return AssertionFailure() << name << " is no line edit or combo box";
    }
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    // Selecting all and deleting clears the old text; otherwise the new text would be inserted
    // into it.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    QTest::keyClicks(target, FromAnsi(text));
    if (enter)
        QTest::keyClick(target, Qt::Key_Return);
    QApplication::processEvents();
    return AssertionSuccess();
}

// Searches column 0 at every depth, including items under closed parents. The text may be any part
// of the item's, so "Service Id: 10" also matches "Service Id: 101". A missing tree counts as no
// match.
bool TProgramFixture::HasTreeItem(const std::string& treeName, const std::string& text) const
{
    auto* t = FindAs<QTreeWidget>(treeName);
    if (!t)
        return false;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if ((*it)->text(0).contains(QString::fromStdString(text)))
            return true;
    return false;
}

AssertionResult TProgramFixture::LoadTsFile(const std::string& path, const std::string& waitFor)
{
    if (AssertionResult ok = SelectPage(0); !ok)
        return ok;
    // The file has to be named before the menu is chosen, since a file dialog that finds no answer
    // queued fails the test.
    ChooseFile(path);
    if (AssertionResult ok = ChooseMenu("Men1", "Load_TSFile"); !ok)
        return ok;
    // Loading goes on in the event loop after the menu click returns, so the tree is polled until
    // the awaited text shows up.
    if (!RunUntil([&] { return HasTreeItem("TreeView1", waitFor); }))
        return AssertionFailure() << "the source tree never showed " << waitFor << "; status: " << StatusLine();
    return AssertionSuccess();
}

// Inserts the services one after another and stops at the first failure, whose message is
// returned.
AssertionResult TProgramFixture::AddServicesToOutputOne(const std::vector<std::string>& services)
{
    if (AssertionResult ok = SelectPage(1); !ok)
        return ok;
    if (AssertionResult ok = Click("RadioButton2"); !ok)
        return ok;
    // The new service's prompts: no name typed, output "01"; any further
    // prompt cancelled.
    std::deque<QString> typed;
    // The replacement hook refers to the local queue typed, so it must be gone before this method
    // returns. That is why the loop leaves by break and not by return.
    auto fixturePrompt = ConstructorInputQuery;
    ConstructorInputQuery = [&typed](const QString&, const QString&, QString& text) {
        if (typed.empty())
            return false;
        text = typed.front();
        typed.pop_front();
        return true;
    };
    AssertionResult result = AssertionSuccess();
    for (const std::string& service : services) {
        // Filled anew for each service: the first prompt gets an empty text, the second gets 01,
        // and a third would find the queue empty and be cancelled.
        typed = {"", "01"};
        if (!(result = Click("SpeedButton6")) || !(result = ClickTreeItem("TreeView1", service)))
            break;
        // The answer must be queued before the click that raises the question, because the hook
        // looks for it at the moment it is asked.
        AnswerQuestion(true);
        if (!(result = ClickTreeItem("TreeView2", "Service Id: 65535")))
            break;
        // Clicks that reach their widgets do not show that the program accepted the service, so
        // the status line decides.
        if (StatusLine().find("inserted to Output TS") == std::string::npos) {
            result = AssertionFailure() << service << " not inserted: " << StatusLine();
            break;
        }
    }
    ConstructorInputQuery = fixturePrompt;
    return result;
}

void TProgramFixture::LoadTwoServicesIntoOutputOne()
{
    const std::string ts = PathOf("Sources/TS_Files/services.ts");
    const tsfix::Bytes bytes = tsfix::TwoServiceStream();
    // The stream is a temporary that closes at the end of the statement, so the complete file is
    // on disk before the program opens it.
    std::ofstream(ts, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(LoadTsFile(ts, "Service Id: 102"));
    ASSERT_TRUE(AddServicesToOutputOne({"Service Id: 101", "Service Id: 102"}));
}

// Clicks the first item whose column 0 contains the text, opening closed parents on the way.
AssertionResult TProgramFixture::ClickTreeItem(const std::string& treeName, const std::string& text)
{
    auto* tree = FindAs<QTreeWidget>(treeName);
    AssertionResult ok = Reachable(tree, treeName);
    if (!ok)
        return ok;
    QList<QTreeWidgetItem*> found =
        tree->findItems(FromAnsi(text), Qt::MatchContains | Qt::MatchRecursive, 0);
    if (found.isEmpty())
        return AssertionFailure() << "no item \"" << text << "\" in " << treeName;
    QTreeWidgetItem* item = found.front();
    // Open the parents from the top, as a user does: select each and press Right.
    std::vector<QTreeWidgetItem*> parents;
    // Walking up meets the nearest parent first, and inserting at the front turns the order round.
    // For an item under A and then B the loop sees B, then A, and leaves A, B. A has to open
    // first, or B has no place on screen to click.
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        parents.insert(parents.begin(), p);
    for (QTreeWidgetItem* p : parents) {
        // An open parent is skipped because Right on it could move the selection to its child
        // instead.
        if (p->isExpanded())
            continue;
        tree->scrollToItem(p);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(p).center());
        QTest::keyClick(tree, Qt::Key_Right);
        QApplication::processEvents();
    }
    tree->scrollToItem(item);
    QRect r = tree->visualItemRect(item);
    if (r.isEmpty())
        return AssertionFailure() << "item \"" << text << "\" of " << treeName << " cannot be shown";
    // Item rectangles are in viewport coordinates, and it is the viewport that receives the mouse,
    // not the tree's frame.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QApplication::processEvents();
    return AssertionSuccess();
}

// Works for any item view, with row and column counted from 0. The cell is scrolled into view
// before its rectangle is taken, as scrolling moves it.
AssertionResult TProgramFixture::ClickCell(const std::string& gridName, int row, int column)
{
    auto* grid = FindAs<QAbstractItemView>(gridName);
    AssertionResult ok = Reachable(grid, gridName);
    if (!ok)
        return ok;
    QModelIndex index = grid->model() ? grid->model()->index(row, column) : QModelIndex();
    if (!index.isValid())
        return AssertionFailure() << gridName << " has no cell " << row << ", " << column;
    grid->scrollTo(index);
    QRect r = grid->visualRect(index);
    // A cell in a hidden row or column has an empty rectangle even after scrolling.
    if (r.isEmpty())
        return AssertionFailure() << "cell " << row << ", " << column << " of " << gridName << " cannot be shown";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QApplication::processEvents();
    return AssertionSuccess();
}

// Selects the cell by a click, then types into the editor that opens. Without enter the editor
// stays open with the text in it. Empty text is refused, since the first character may be needed
// to open the editor.
AssertionResult TProgramFixture::TypeIntoCell(const std::string& gridName, int row, int column, const std::string& text,
                                              bool enter)
{
    if (text.empty())
        return AssertionFailure() << "nothing to type";
    AssertionResult clicked = ClickCell(gridName, row, column);
    if (!clicked)
        return clicked;
    auto* grid = FindAs<QAbstractItemView>(gridName);
    // Hidden editors are passed over: one that was closed earlier can remain a child of the grid
    // until Qt deletes it.
    auto openEditor = [grid]() -> QLineEdit* {
        for (QLineEdit* e : grid->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    };
    // A grid that edits the current cell at once has its editor open already;
    // otherwise the first key opens it.
    QLineEdit* editor = openEditor();
    std::string rest = text;
    if (!editor) {
        // The key that opens the editor is also its first character, so just the rest follows. For
        // 250, the 2 goes to the grid and 50 to the editor.
        QTest::keyClick(grid, text[0]);
        editor = openEditor();
        rest = text.substr(1);
    } else {
        // An editor that is already open holds the old value; selecting it makes the first typed
        // character replace it.
        editor->selectAll();
    }
    if (!editor)
        return AssertionFailure() << "cell " << row << ", " << column << " of " << gridName << " opens no editor";
    QTest::keyClicks(editor, QString::fromStdString(rest));
    if (enter)
        QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return AssertionSuccess();
}

// Sends the key to the named widget itself, without clicking it first.
AssertionResult TProgramFixture::PressKey(const std::string& name, Qt::Key key)
{
    QWidget* w = Find(name);
    AssertionResult ok = Reachable(w, name);
    if (!ok)
        return ok;
    QTest::keyClick(w, key);
    QApplication::processEvents();
    return AssertionSuccess();
}

std::string TProgramFixture::StatusLine() const { return FormR ? FormR->StatusText() : std::string(); }

// The condition is tested before the clock, so one that already holds succeeds even with a limit
// of zero, and one that comes true in the last pass still counts. The limit is checked between
// passes, so a slow event handler can overrun it.
bool TProgramFixture::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending, so this short sleep keeps the
        // loop from spinning and gives other threads time.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The condition never holds, so the wait ends by its time limit, and the false that RunUntil
// returns is expected here.
void TProgramFixture::RunFor(std::chrono::milliseconds time)
{
    RunUntil([] { return false; }, time);
}
