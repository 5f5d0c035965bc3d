// The Source Analyzer page as a user sees it in the started program: the
// input address list's grid.
#include "ProgramFixture.h"

#include "shell/forms/FormR.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include <cmath>

namespace {

class SourceAnalyzerProgram : public TProgramFixture {};

} // namespace

// InputGrid's headings and row captions, and all six columns readable side by
// side at the window's opening size, in both views that show the list.
TEST_F(SourceAnalyzerProgram, TheInputListShowsItsHeadingsAndRowCaptionsWhole)
{
    const char* headings[] = {" Input", "      IP Address", "   Port", "   Status", "M-U", "      Name"};
    for (const char* view : {"ViewMulticastNetworkAnalyzer1", "ViewQZ760xIPRemultiplexerandStreamerController1"}) {
        SCOPED_TRACE(view);
        ASSERT_TRUE(ChooseMenu("View1", view));
        ASSERT_TRUE(SelectPage(0));
        RunFor(std::chrono::milliseconds(50));
        auto* grid = FindAs<QTableWidget>("InputGrid");
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->isVisible());
        ASSERT_EQ(grid->columnCount(), 6);
        for (int c = 0; c < 6; ++c) {
            const QTableWidgetItem* h = grid->horizontalHeaderItem(c);
            EXPECT_EQ(h ? h->text().toStdString() : std::string("<none>"), headings[c]) << c;
        }
        for (int r : {1, 2, 256}) {
            const QTableWidgetItem* item = grid->item(r, 0);
            EXPECT_EQ(item ? item->text().toStdString() : std::string("<none>"), " Input " + std::to_string(r)) << r;
        }
        EXPECT_TRUE(grid->isRowHidden(0));

        // Each column as wide as its heading and the texts on screen, and the
        // six side by side in the grid's view.
        const QFontMetricsF fm(grid->font());
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
        int total = 0;
        for (int c = 0; c < 6; ++c) {
            int need = static_cast<int>(std::ceil(fm.horizontalAdvance(grid->horizontalHeaderItem(c)->text()))) + margin;
            const int last = grid->rowAt(grid->viewport()->height() - 1);
            for (int r = std::max(1, grid->rowAt(0)); r >= 0 && r <= (last < 0 ? 256 : last); ++r)
                if (const QTableWidgetItem* item = grid->item(r, c))
                    need = std::max(need, static_cast<int>(std::ceil(fm.horizontalAdvance(item->text()))) + margin);
            EXPECT_GE(grid->columnWidth(c), need) << "column " << c;
            total += grid->columnWidth(c);
        }
        EXPECT_LE(total, grid->viewport()->width()) << "the list scrolls sideways";
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    }
}
