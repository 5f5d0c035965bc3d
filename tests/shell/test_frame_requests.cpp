// The frame's requests to the pages: every signal a page or the window emits
// to have a page show something is heard once the pages are built, and the
// pages read what the frame holds (the project name, the newest window).
#include "analysis/forms/SourceAnalyzerPage.h"
#include "construction/forms/TsConstructorPage.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "shell/forms/FormR.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include "ShellTestApp.h"

#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The window as main() makes it, with the question a test may ask of it.
class TProbeWindow : public TFormR {
public:
    using QObject::isSignalConnected;
};

} // namespace

TEST(FrameRequests, EverySignalOfTheFrameIsConnectedOnceThePagesAreBuilt)
{
    ShellTestApp();
    TProbeWindow form;
    form.BuildAllSheets();
    const QMetaObject& frame = TFrame::staticMetaObject;
    int count = 0;
    for (int i = frame.methodOffset(); i < frame.methodCount(); ++i) {
        const QMetaMethod m = frame.method(i);
        if (m.methodType() != QMetaMethod::Signal)
            continue;
        ++count;
        EXPECT_TRUE(form.isSignalConnected(m)) << m.methodSignature().toStdString() << " is not connected";
    }
    EXPECT_GE(count, 8);
}

TEST(FrameRequests, TheRequestsReachThePagesThatShowThem)
{
    ShellTestApp();
    TFormR form;
    form.BuildAllSheets();
    QTreeWidget* tree = form.TsConstructorPage->TreeView1;
    ASSERT_NE(tree, nullptr);
    tree->clear();
    emit form.SourceReportChanged();
    EXPECT_GT(tree->topLevelItemCount(), 0); // the source report's root lines
    emit form.SourceReportCleared();
    EXPECT_EQ(tree->topLevelItemCount(), 0);

    emit form.PsiConversionReported({"first line", "second line"});
    EXPECT_EQ(form.AsiProgrammerPage->Memo5->toPlainText().toStdString(), "first line\nsecond line");
}

TEST(FrameRequests, ThePagesReadTheProjectNameAndTheWindowFromTheFrame)
{
    ShellTestApp();
    TFormR form;
    form.SourceAnalyzerPage->Edit1->setText("Studio B");
    EXPECT_EQ(form.ProjectName(), "Studio B");
    EXPECT_EQ(MainFrame(), &form);
    {
        TFormR second;
        EXPECT_EQ(MainFrame(), &second);
    }
    EXPECT_EQ(MainFrame(), &form);
}
