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
#include <fstream>
#include <functional>

namespace {

class SourceAnalyzerProgram : public TProgramFixture {
protected:
    // Each column of the list as wide as its heading and its texts on screen,
    // and the six side by side in the grid's view.
    void ExpectEveryColumnWhole(const QTableWidget* grid)
    {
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
};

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
        ExpectEveryColumnWhole(grid);
    }
}

// Names as the stations carry them, typed into the list or loaded with a list
// file: the list widens to show its six columns whole, at the window's
// opening size.
TEST_F(SourceAnalyzerProgram, TheInputListShowsLongNamesWholeTypedOrLoaded)
{
    const std::string list = PathOf("Settings/Named.ini");
    {
        std::ofstream out(list);
        out << "[Input IP Address List]\r\n";
        for (int i = 1; i <= 6; ++i)
            out << "IP Address-" << i << "=239.123.14." << i << "\r\nPort-" << i << "=5800" << i << "\r\nEnabled-" << i
                << "=1\r\nName-" << i << "=" << (i == 4 ? "Kanal Suedwest Regional HD" : "Radio Elbtal") << "\r\n";
    }
    const struct {
        const char* how;
        std::function<::testing::AssertionResult()> name;
        const char* shown; // the name's cell text
    } roads[] = {
        {"typed", [this] { return TypeIntoCell("InputGrid", 2, 5, "Nordlicht Eins HD"); }, " Nordlicht Eins HD"},
        {"loaded", [&] {
             ChooseFile(list);
             return ChooseMenu("Load_from", "Load_InputIPAddressList");
         }, " Kanal Suedwest Regional HD"},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.how);
        ASSERT_TRUE(ChooseMenu("View1", "ViewMulticastNetworkAnalyzer1"));
        ASSERT_TRUE(SelectPage(0));
        auto* grid = FindAs<QTableWidget>("InputGrid");
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(road.name());
        ASSERT_TRUE(RunUntil([&] {
            for (int r = 1; r <= 6; ++r)
                if (grid->item(r, 5) && grid->item(r, 5)->text() == road.shown)
                    return true;
            return false;
        }));
        // The list widened and the page laid out anew: the page still fits
        // the window, the report beside the list gave way.
        auto shown = [&] { return QRect(grid->mapTo(Window(), QPoint(0, 0)), grid->size()); };
        RunUntil([&] { return grid->horizontalScrollBar()->maximum() == 0 && Window()->rect().contains(shown()); });
        ExpectEveryColumnWhole(grid);
        EXPECT_TRUE(Window()->rect().contains(shown()));
    }
}
