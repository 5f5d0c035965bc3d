/*
 * Gives each test its own main window and scratch directory, and turns what the window shows
 * (comment label, memo, input tree) into plain strings to compare. SetUp resets the shared globals
 * before it builds the form, so the form is constructed on that state. A test calls Answer before
 * the action that opens a file dialog; the Chooser hook then returns that path and logs the dialog
 * in dialogs_.
 */
#pragma once
// A main window on the offscreen platform with a fresh shared record, and the
// file dialogs of the Source Analyzer answered by the test.
#include "analysis/forms/SourceAnalyzerPage.h"
#include "analysis/forms/SourceTreeView.h"
#include "analysis/ReportStore.h"
#include "common/forms/FileDialog.h"
#include "construction/forms/TsConstructorPage.h"
#include "shell/forms/FormR.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace srcfix {

inline QApplication& App()
{
    // QApplication holds argc by reference and keeps using argv, so both must live as long as the
    // application, which is created on the first call and never deleted.
    static int argc = 1;
    static char name[] = "analysis_source_page_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        CreateQZnetStreams(QZnet);
        InitSourceReport(QZnet.SourceReportStream, 0, "", 45000.0);
        QZnet.TsReportStream.SetSize(0);
        ControllerType = 0;
        MultiformatSelected = false;
        // Process id plus test name keep test programs running side by side out of each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() /
               ("srcpage_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        form_ = std::make_unique<TFormR>();
        // The main window's own dialogs answer: the name of each asked, and
        // the file (none: Cancel).
        TFileDialog::Chooser = [this](TFileDialog& dialog) {
            // A dialog with another parent is logged under the fixed text, so a test that compares
            // dialogs_ with object names fails on it.
            dialogs_.push_back(dialog.parent() == form_.get() ? dialog.objectName().toStdString()
                                                               : "not the main window's dialog");
            dialog.FileName = QFile::encodeName(answer_).toStdString();
            return !answer_.isEmpty();
        };
    }
    void TearDown() override
    {
        // The hook is static and its lambda holds this, so it must be cleared before the fixture
        // goes away.
        TFileDialog::Chooser = nullptr;
        form_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Answer(const std::string& path) { answer_ = QString::fromStdString(path); }

    // The input tree: TreeView1 of the TS Constructor page.
    QTreeWidget* Tree() { return form_->TsConstructorPage->TreeView1; }
    std::string Comment() { return form_->CommentLabel1->text().toStdString(); }
    std::vector<std::string> MemoLines()
    {
        // An empty memo gives one empty string, not an empty list.
        std::vector<std::string> out;
        for (const QString& l : form_->SourceAnalyzerPage->Memo1->toPlainText().split('\n'))
            out.push_back(l.toStdString());
        return out;
    }
    bool MemoHas(const std::string& line)
    {
        for (const std::string& l : MemoLines())
            if (l == line)
                return true;
        return false;
    }

    // Every line of the tree as "depth|text|image|selected|code".
    static void Collect(QTreeWidgetItem* item, int depth, std::vector<std::string>& out)
    {
        // A parent comes before its children, depth counting from 0; a role without data reads as
        // empty text, or 0 for the code.
        out.push_back(std::to_string(depth) + "|" + item->text(0).toStdString() + "|" +
                      item->data(0, TreeImageRole).toString().toStdString() + "|" +
                      item->data(0, TreeSelectedImageRole).toString().toStdString() + "|" +
                      std::to_string(item->data(0, TreeCodeRole).toUInt()));
        for (int i = 0; i < item->childCount(); ++i)
            Collect(item->child(i), depth + 1, out);
    }
    std::vector<std::string> TreeLines()
    {
        std::vector<std::string> out;
        QTreeWidget* t = Tree();
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            Collect(t->topLevelItem(i), 0, out);
        return out;
    }
    // The first item whose text starts with prefix.
    QTreeWidgetItem* FindItem(const std::string& prefix)
    {
        // Walks depth-first through nested items too; rfind at position 0 matches only at the
        // start of the text.
        QTreeWidgetItemIterator it(Tree());
        for (; *it; ++it)
            if ((*it)->text(0).toStdString().rfind(prefix, 0) == 0)
                return *it;
        return nullptr;
    }

    std::filesystem::path dir_;
    std::unique_ptr<TFormR> form_;
    // Stays in force for later dialogs until Answer is called again; initially empty, so dialogs
    // are cancelled.
    QString answer_;
    std::vector<std::string> dialogs_;
};

} // namespace srcfix
