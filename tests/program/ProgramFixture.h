#pragma once
// The program as a user starts it, for the program-level tests of every page.
//
// Each test gets a fresh working folder prepared from the shipped defaults/ as
// scripts/run.sh prepares one (nothing there is overwritten), runs in it (the
// current directory is the program folder) and creates the program exactly as
// main() does (CreateProgram: main window, device-link form with the settings
// loaded, about box; the window shown). Tear-down ends the program, restores
// the folder and removes the working folder, so tests pass in any order in one
// process.
//
// The helpers act only as a user can: through mouse and key events on visible,
// enabled widgets and on menus opened from the menu bar. Each returns a gtest
// AssertionResult that says why it could not act (not found, hidden, disabled),
// so a test writes ASSERT_TRUE(Click("QueryButton")).
//
// Questions (ConfirmYesNo) and file dialogs (TFileDialog::Chooser) are answered
// from queues the test fills before it acts; a question or dialog with no
// answer queued fails the test and is answered No / Cancel.
#include "common/Text.h"

#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class QApplication;
class TFormR;

// The test program's one application object.
QApplication* ProgramTestApp();

class TProgramFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Hooks for a suite: what to do in the prepared working folder before the
    // program starts (e.g. write a settings file), and after it has started.
    virtual void BeforeStart() {}

    // The working folder (the program folder) and a path inside it
    // ("Settings/DO7602d.ini").
    const std::string& Folder() const { return folder_; }
    std::string PathOf(const std::string& relative) const;

    // Starts the program (SetUp does it unless StartInSetUp() is false) and ends it.
    virtual bool StartInSetUp() const { return true; }
    void StartProgram();
    void EndProgram();
    // Ends and starts the program again in the same working folder (a restart).
    void RestartProgram();

    TFormR* Window() const;

    // The link's answer waits of every test: seconds, so that an answer the
    // emulator gives comes in time on any machine (an answer ends the wait at
    // once; only an exchange the device leaves unanswered waits it out). A
    // test about a silent or late device sets shorter waits itself; TearDown
    // restores the designed ones.
    static constexpr int32_t AnswerWaitMs = 5000;

    // A widget of the main window (or of its menus and dialogs) by objectName; null when none.
    QWidget* Find(const std::string& name) const;
    template <class T>
    T* FindAs(const std::string& name) const { return dynamic_cast<T*>(Find(name)); }

    // Left click in the middle of a visible, enabled widget.
    ::testing::AssertionResult Click(const std::string& name);
    // Opens the menu from the menu bar (menuName: the QMenu's objectName, e.g.
    // "View1") and clicks its item (the QAction's objectName). Fails when the
    // menu or the item is hidden or disabled.
    ::testing::AssertionResult ChooseMenu(const std::string& menuName, const std::string& itemName);
    // Clicks the tab of PageControl1 with this index.
    ::testing::AssertionResult SelectPage(int index);
    // Clicks into a line edit or an editable combo box, replaces its text by
    // typing text, and presses Enter when enter is set.
    ::testing::AssertionResult TypeText(const std::string& name, const std::string& text, bool enter = true);
    // Clicks the first item of a tree widget whose text in column 0 contains
    // text (the item is scrolled into view; its parents are expanded as a
    // user would, by clicking their expand marks).
    ::testing::AssertionResult ClickTreeItem(const std::string& treeName, const std::string& text);
    // Clicks a cell of a table widget (scrolled into view first).
    ::testing::AssertionResult ClickCell(const std::string& gridName, int row, int column);
    // Types into a cell of an editable grid as a user does: a click on the
    // cell, the keys (the first opens the cell's editor), Enter when enter is
    // set (otherwise the cell's editor stays open with the text).
    ::testing::AssertionResult TypeIntoCell(const std::string& gridName, int row, int column, const std::string& text,
                                            bool enter = true);
    // Presses and releases a key on a visible, enabled widget (a grid's arrow keys).
    ::testing::AssertionResult PressKey(const std::string& name, Qt::Key key);

    // Whether a tree widget has an item whose text in column 0 contains text.
    bool HasTreeItem(const std::string& treeName, const std::string& text) const;
    // File → Load TS File with this file from the Source Analyzer page, until
    // the source tree shows an item containing waitFor.
    ::testing::AssertionResult LoadTsFile(const std::string& path, const std::string& waitFor);
    // On the TS Constructor page: each source tree item named (a service)
    // added to output 1 as a new service, as a user does it (new service
    // button, the source service, yes, the output stream's empty service).
    ::testing::AssertionResult AddServicesToOutputOne(const std::vector<std::string>& services);
    // A stream of two services (101 and 102) written into the working folder
    // and loaded (LoadTsFile), then both put into output 1
    // (AddServicesToOutputOne); call it in ASSERT_NO_FATAL_FAILURE.
    void LoadTwoServicesIntoOutputOne();

    // Closes the main window as the close button of its title bar does (the
    // window's close question is asked); true when the window went.
    bool CloseWindow();

    // Answers for the questions and file dialogs the next actions raise.
    void AnswerQuestion(bool yes) { answers_.push_back(yes); }
    void ChooseFile(const std::string& path) { files_.push_back(path); }
    void CancelFileDialog() { files_.push_back(std::nullopt); }
    // Answers for the text prompts of the TS Constructor (identifiers, names):
    // the text typed and OK, or Cancel.
    void TypeIntoPrompt(const std::string& text) { prompts_.push_back(text); }
    void CancelPrompt() { prompts_.push_back(std::nullopt); }
    // What was asked so far (question texts; dialog titles).
    const std::vector<std::string>& QuestionsAsked() const { return questions_; }
    const std::vector<std::string>& DialogsShown() const { return dialogs_; }

    // The status line (CommentLabel1).
    std::string StatusLine() const;

    // Runs the event loop until done() holds or the time is up; false on time-out.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Runs the event loop for a while.
    void RunFor(std::chrono::milliseconds time);

private:
    std::string folder_;
    std::string previousDir_;
    std::deque<bool> answers_;
    std::deque<std::optional<std::string>> files_;
    std::deque<std::optional<std::string>> prompts_;
    std::vector<std::string> questions_;
    std::vector<std::string> dialogs_;
    bool running_ = false;
};

// The shipped defaults folder of the source tree.
std::string ShippedDefaultsFolder();

// Puts the program-wide state back to its values at program start (what a
// fresh process has): the main-window state and the plain fields of the
// shared record.
void ResetProgramState();
