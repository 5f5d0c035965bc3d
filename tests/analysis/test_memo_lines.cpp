/*
 * Checks that ReloadMemoLines turns the line breaks a memo shows by wrapping into real ones, and
 * leaves the text alone where nothing wraps. Widgets need a QApplication, so each test calls App()
 * first.
 */
#include "analysis/forms/MemoLines.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {
// QApplication keeps references to argc and argv, so they are static and live as long as it does.
QApplication* App()
{
    static int argc = 1;
    static char name[] = "analysis_forms_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}
} // namespace

TEST(MemoLines, WrappedLinesBecomeRealLines)
{
    App();
    QPlainTextEdit memo;
    memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo.resize(160, 300);
    memo.show();
    const QString longLine = QString("word ").repeated(40).trimmed();
    memo.setPlainText("first\n" + longLine + "\nlast");
    QApplication::processEvents();
    ReloadMemoLines(&memo);
    const QStringList lines = memo.toPlainText().split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.first(), "first");
    EXPECT_EQ(lines.last(), "last");
    // Nothing lost or added apart from the line breaks.
    QString rejoined = lines.mid(1, lines.size() - 2).join("");
    // Blanks are left out of the comparison because a break may take the place of one.
    EXPECT_EQ(rejoined.remove(' '), QString(longLine).remove(' '));
    for (const QString& l : lines)
        EXPECT_LE(l.trimmed().size(), longLine.size() / 2);
}

TEST(MemoLines, UnwrappedMemoKeepsItsLines)
{
    App();
    QTextEdit memo;
    memo.setLineWrapMode(QTextEdit::NoWrap);
    memo.resize(100, 100);
    memo.setPlainText(" PAT Section \t\t\tNot found\n\n Result");
    ReloadMemoLines(&memo);
    EXPECT_EQ(memo.toPlainText(), " PAT Section \t\t\tNot found\n\n Result");
    QPlainTextEdit empty;
    ReloadMemoLines(&empty);
    EXPECT_EQ(empty.toPlainText(), "");
    // A null memo must be accepted without a crash.
    ReloadMemoLines(static_cast<QPlainTextEdit*>(nullptr));
}
