// Every page in every controller view at the window's opening size: each
// visible control lies wholly inside the window (a long page may scroll
// vertically, never sideways), and each grid column is wide enough for the
// texts it shows. One screenshot per view and page is kept in the build folder.
#include "ProgramFixture.h"

#include "shell/forms/FormR.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QWindow>

#include <cmath>
#include <sstream>

namespace {

struct TView { const char* item; const char* name; };
const TView Views[] = {
    {"ViewMulticastNetworkAnalyzer1", "analyzer"},
    {"ViewQZ760xIPRemultiplexerandStreamerController1", "qz760x"},
    {"ViewQZ720xTSRemultiplexerController1", "qz720x"},
    {"ViewQZ7206TSRemultiplexerController", "qz7206"},
};

bool Interactive(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// Whether w is part of another control (a combo box's line edit, a view's
// cell editor or header, a scroll bar's buttons) rather than a control itself.
bool PartOfControl(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QTextEdit*>(p) ||
            qobject_cast<const QPlainTextEdit*>(p))
            return true;
    return false;
}

std::string Name(const QWidget* w)
{
    std::string n = w->objectName().toStdString();
    if (n.empty())
        n = std::string(w->metaObject()->className()) + " in " +
            (w->parentWidget() ? w->parentWidget()->objectName().toStdString() : std::string("?"));
    return n;
}

class PageLayout : public TProgramFixture {
protected:
    // The part of w that shows: its rectangle in window co-ordinates, cut by
    // every ancestor; scroll areas' viewports cut sideways only (a long page
    // scrolls down).
    QRect Shown(const QWidget* w) const
    {
        QRect r(w->mapTo(Window(), QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p && p != Window(); p = p->parentWidget()) {
            QRect pr(p->mapTo(Window(), QPoint(0, 0)), p->size());
            const auto* area = p->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) : nullptr;
            if (area && area->viewport() == p && !qobject_cast<const QAbstractItemView*>(area)) {
                pr.setTop(std::min(pr.top(), r.top()));
                pr.setBottom(std::max(pr.bottom(), r.bottom()));
            }
            r = r.intersected(pr);
        }
        return r.intersected(Window()->rect());
    }

    void CheckControls(const std::string& where, std::ostream& faults) const
    {
        const QWidget* sheet = Window()->PageControl1->currentWidget();
        const QRect whole(QPoint(0, 0), Window()->size());
        for (const QWidget* w : sheet->findChildren<QWidget*>()) {
            if (!w->isVisible() || !Interactive(w) || PartOfControl(w))
                continue;
            const QRect r(w->mapTo(Window(), QPoint(0, 0)), w->size());
            const QRect shown = Shown(w);
            if (r.left() < 0 || r.right() > whole.right() || shown.width() != r.width() || shown.height() != r.height())
                faults << where << ": " << Name(w) << " at x " << r.left() << ".." << r.right() << ", y " << r.top()
                       << ".." << r.bottom() << " shows only " << shown.width() << "x" << shown.height() << " of "
                       << r.width() << "x" << r.height() << "\n";
        }
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(Window()->PageControl1->currentWidget()))
            if (area->horizontalScrollBar()->maximum() > 0)
                faults << where << ": the page scrolls sideways\n";
    }

    void CheckColumns(const std::string& where, std::ostream& faults) const
    {
        const QWidget* sheet = Window()->PageControl1->currentWidget();
        for (const QTableView* grid : sheet->findChildren<QTableView*>()) {
            if (!grid->isVisible() || !grid->model())
                continue;
            const QAbstractItemModel* m = grid->model();
            // A cell's text is drawn inside the delegate's margins and the grid line.
            const QFontMetricsF fm(grid->font());
            const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
            const int first = std::max(0, grid->rowAt(0));
            int last = grid->rowAt(grid->viewport()->height() - 1);
            if (last < 0)
                last = m->rowCount() - 1;
            for (int c = 0; c < m->columnCount(); ++c) {
                if (grid->isColumnHidden(c) || grid->columnWidth(c) == 0)
                    continue;
                int need = 0;
                std::string widest;
                auto consider = [&](const QString& text) {
                    const int w = static_cast<int>(std::ceil(fm.horizontalAdvance(text))) + margin;
                    if (w > need) {
                        need = w;
                        widest = text.toStdString();
                    }
                };
                for (int r = first; r <= last; ++r)
                    consider(m->data(m->index(r, c)).toString());
                if (grid->horizontalHeader()->isVisible())
                    consider(m->headerData(c, Qt::Horizontal).toString());
                if (grid->columnWidth(c) < need)
                    faults << where << ": " << Name(grid) << " column " << c << " is " << grid->columnWidth(c)
                           << " wide for \"" << widest << "\" (" << need << ")\n";
            }
        }
    }

    void Keep(const std::string& file)
    {
        const QImage shot = Window()->screen()->grabWindow(Window()->winId()).toImage();
        const std::string path = std::string(VARENHOLT_SHOT_DIR) + "/" + file;
        EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
    }
};

} // namespace

TEST_F(PageLayout, EveryPageFitsTheOpeningWindowInEveryView)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    ASSERT_TRUE(RunUntil([&] { return Window()->windowHandle() && Window()->windowHandle()->isExposed(); },
                         std::chrono::seconds(30)));
    std::ostringstream faults;
    for (const TView& view : Views) {
        ASSERT_TRUE(ChooseMenu("View1", view.item));
        for (int page = 0; page < Window()->PageControl1->count(); ++page) {
            if (!Window()->PageControl1->isTabVisible(page) || !Window()->PageControl1->isTabEnabled(page))
                continue;
            ASSERT_TRUE(SelectPage(page));
            RunFor(std::chrono::milliseconds(150));
            const std::string where = std::string(view.name) + " page " + std::to_string(page + 1);
            CheckControls(where, faults);
            CheckColumns(where, faults);
            Keep("layout-" + std::string(view.name) + "-" + std::to_string(page + 1) + ".png");
        }
    }
    EXPECT_TRUE(faults.str().empty()) << faults.str();
}

// The room a larger window gives goes to the grids, trees and memos.
TEST_F(PageLayout, ALargerWindowWidensTheGridsAndMemos)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    ASSERT_TRUE(RunUntil([&] { return Window()->windowHandle() && Window()->windowHandle()->isExposed(); },
                         std::chrono::seconds(30)));
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    const QSize opening = Window()->size();
    auto viewsArea = [&] {
        long long area = 0;
        for (const QWidget* w : Window()->PageControl1->currentWidget()->findChildren<QWidget*>())
            if (w->isVisible() && !PartOfControl(w) &&
                (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
                 qobject_cast<const QTextEdit*>(w)))
                area += static_cast<long long>(w->width()) * w->height();
        return area;
    };
    for (int page = 0; page < Window()->PageControl1->count(); ++page) {
        if (!Window()->PageControl1->isTabVisible(page) || !Window()->PageControl1->isTabEnabled(page))
            continue;
        Window()->resize(opening);
        ASSERT_TRUE(SelectPage(page));
        RunFor(std::chrono::milliseconds(100));
        const long long small = viewsArea();
        if (small == 0)
            continue;
        Window()->resize(opening + QSize(260, 300));
        RunFor(std::chrono::milliseconds(100));
        EXPECT_GT(viewsArea(), small * 11 / 10) << "page " << page + 1;
    }
    Window()->resize(opening);
}

int main(int argc, char** argv)
{
    ProgramTestApp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
