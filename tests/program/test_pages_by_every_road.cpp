// Every page looks the same whichever road builds it. The same session (a
// device query answered, in the analyzer view an automatic analyzer run) runs
// in each controller view with its pages built in another order: each by its
// tab before the session (shown while it is built), by a menu opened after it
// (built out of sight), or by the session itself (the pages a device answer
// shows its result on; the start-up settings load builds the Source Analyzer
// page in every order) and the rest by their tabs after it. Then every page is
// opened by its tab, as a user opens it, and every named control's
// visibility, enabled state, texts, check and colours are compared with the
// first order's.
#include "ProgramFixture.h"

#include "DeviceEmulator.h"
#include "fixtures/CaptureTestSupport.h"

#include "common/IniFile.h"
#include "device/link/forms/FormRd.h"
#include "shell/forms/FormR.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextEdit>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int PageCount = 9;

struct TView {
    const char* name;
    const char* controllerType;
    const char* multiformat;
    emu::Kind device;
    bool analysis; // an automatic analyzer run of one input follows the query
};
const TView Views[] = {
    {"analyzer", "0", "0", emu::Kind::IpRemultiplexer, true},
    {"qz760x", "1", "0", emu::Kind::IpRemultiplexer, false},
    {"qz720x", "2", "0", emu::Kind::AsiRemultiplexer, false},
    {"qz7206", "2", "1", emu::Kind::Multiformat, false},
};

void PrintTo(const TView& view, std::ostream* out) { *out << view.name; }

// When the pages are built: the order each road gives them.
enum class TOrder { TabsFirst, SessionFirst, MenuAfterSession };
const char* OrderName(TOrder o)
{
    switch (o) {
    case TOrder::TabsFirst:
        return "each page by its tab before the session";
    case TOrder::SessionFirst:
        return "by the session's answers and analysis, the rest by their tabs after it";
    case TOrder::MenuAfterSession:
        return "by a menu's first opening after the session";
    }
    return "";
}

std::string ColourText(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

// A text as the pages show it, with the rates a run measures on the stream
// (the source tree's data rates) left out.
std::string Shown(const QString& text)
{
    static const QRegularExpression rate(QStringLiteral("\\d[\\d ]* ?(k?bit/s)"));
    return QString(text).replace(rate, QStringLiteral("n \\1")).toStdString();
}

// The items of a view's model: every cell's text and colours.
void ItemsOf(const QAbstractItemView* view, std::ostream& out)
{
    const QAbstractItemModel* m = view->model();
    if (!m)
        return;
    std::vector<QModelIndex> parents = {QModelIndex()};
    while (!parents.empty()) {
        const QModelIndex parent = parents.back();
        parents.pop_back();
        for (int r = 0; r < m->rowCount(parent); ++r)
            for (int c = 0; c < m->columnCount(parent); ++c) {
                const QModelIndex i = m->index(r, c, parent);
                out << " [" << r << "," << c << "]" << Shown(m->data(i).toString());
                for (int role : {int(Qt::BackgroundRole), int(Qt::ForegroundRole)})
                    if (const QVariant v = m->data(i, role); v.isValid())
                        out << "/" << ColourText(v.value<QBrush>().color());
                if (c == 0 && m->hasChildren(i))
                    parents.push_back(i);
            }
    }
}

// What a user sees of a control: shown, enabled, its texts, its check, its colours.
std::string StateOf(const QWidget* w)
{
    std::ostringstream s;
    s << (w->isVisible() ? "shown" : "hidden") << (w->isEnabled() ? "" : " disabled");
    if (const auto* l = qobject_cast<const QLabel*>(w))
        s << " text=" << Shown(l->text()) << (l->pixmap().isNull() ? "" : " picture");
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        s << " text=" << Shown(b->text());
        if (b->isCheckable())
            s << (b->isChecked() ? " checked" : " unchecked");
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        s << " title=" << Shown(g->title());
        if (g->isCheckable())
            s << (g->isChecked() ? " checked" : " unchecked");
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        s << " text=" << Shown(e->text());
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        s << " text=" << Shown(c->currentText()) << " items=" << c->count();
    if (const auto* m = qobject_cast<const QPlainTextEdit*>(w))
        s << " text=" << Shown(m->toPlainText());
    if (const auto* m = qobject_cast<const QTextEdit*>(w))
        s << " text=" << Shown(m->toPlainText());
    if (const auto* b = qobject_cast<const QAbstractSpinBox*>(w))
        s << " text=" << Shown(b->text());
    if (const auto* g = qobject_cast<const QProgressBar*>(w))
        s << " gauge=" << g->minimum() << ".." << g->value() << ".." << g->maximum();
    if (const auto* v = qobject_cast<const QAbstractItemView*>(w))
        ItemsOf(v, s);
    const QPalette& p = w->palette();
    s << " colours=" << ColourText(p.color(QPalette::Window)) << "," << ColourText(p.color(QPalette::WindowText)) << ","
      << ColourText(p.color(QPalette::Base)) << "," << ColourText(p.color(QPalette::Text)) << ","
      << ColourText(p.color(QPalette::Button)) << (w->autoFillBackground() ? " filled" : "");
    for (const char* property : {"Color", "ForeColor"})
        if (const QVariant v = w->property(property); v.isValid())
            s << " " << property << "=" << v.toString().toStdString();
    if (!w->styleSheet().isEmpty())
        s << " style=" << w->styleSheet().toStdString();
    return s.str();
}

// Every named control on a page's sheet.
std::map<std::string, std::string> PageState(QWidget* sheet)
{
    std::map<std::string, std::string> state;
    for (const QWidget* w : sheet->findChildren<QWidget*>()) {
        const std::string name = w->objectName().toStdString();
        if (!name.empty() && name.rfind("qt_", 0) != 0)
            state[name] = StateOf(w);
    }
    return state;
}

// The report memo after a run tells what the run's live capture caught (a
// datagram lost on a loaded machine changes it), which no road decides: its
// text is left out, the rest of it compared.
void LeaveOutRunReport(std::map<std::string, std::string>& page)
{
    const auto memo = page.find("Memo1");
    if (memo == page.end())
        return;
    const size_t text = memo->second.find(" text=");
    const size_t colours = memo->second.find(" colours=");
    if (text != std::string::npos && colours != std::string::npos)
        memo->second.erase(text, colours - text);
}

using TPages = std::vector<std::map<std::string, std::string>>;

class PageRoads : public TProgramFixture, public ::testing::WithParamInterface<TView> {
protected:
    bool StartInSetUp() const override { return false; }

    // The session in one order of building; the pages as each opens by its tab.
    TPages Run(TOrder order)
    {
        const TView& view = GetParam();
        {
            TIniFile ini(PathOf("Settings/DO7602d.ini"));
            ini.WriteString("Settings", "Controller Type", view.controllerType);
            ini.WriteString("Settings", "QZ-7206", view.multiformat);
            ini.WriteString("IP Address", "Use QZ-Net", "0");
            ini.WriteString("IP Address List", "IP Address 1", "127.0.0.1");
            ini.WriteString("IP Address", "portCom", std::to_string(device_.Port()));
            ini.WriteString("Settings", "AutoMode", "1");
            for (int i = 1; i <= 256; ++i)
                ini.WriteString("Input IP Address List", "Enabled-" + std::to_string(i), i == 1 ? "1" : "0");
            ini.WriteString("Input IP Address List", "IP Address-1", "127.0.0.1");
            ini.WriteString("Input IP Address List", "Port-1", std::to_string(inputPort_));
            EXPECT_TRUE(ini.UpdateFile());
        }
        StartProgram();
        if (order == TOrder::TabsFirst) {
            for (int i = 0; i < PageCount; ++i)
                EXPECT_TRUE(SelectPage(i));
        }

        // The session: the device query on the Source Analyzer page, then in
        // the analyzer view one automatic analyzer run.
        EXPECT_TRUE(SelectPage(0));
        EXPECT_TRUE(Click("QueryButton"));
        EXPECT_TRUE(RunUntil([&] {
            const std::string said = FindAs<QLabel>("Label9")->text().toStdString();
            return said == "Gigabit Answer received" || said == "QZ-Net Answer received";
        })) << FindAs<QLabel>("Label9")->text().toStdString();
        EXPECT_TRUE(RunUntil([] { return !FormRd->Busy(); }));
        if (view.analysis) {
            captest::TsSender sender(captest::TestStream(3000), "127.0.0.1", inputPort_);
            EXPECT_TRUE(Click("StartAutoSpeedButton"));
            EXPECT_TRUE(RunUntil([&] { return StatusLine() == "End of Auto Analyzer process"; }, std::chrono::seconds(90)))
                << StatusLine();
        }
        if (order == TOrder::MenuAfterSession) {
            EXPECT_TRUE(ChooseMenu("Helpmenu", "English1"));
        }

        TPages pages;
        for (int i = 0; i < PageCount; ++i) {
            EXPECT_TRUE(SelectPage(i));
            RunFor(std::chrono::milliseconds(50));
            pages.push_back(PageState(Window()->PageSheet(i)));
            if (view.analysis)
                LeaveOutRunReport(pages.back());
        }
        EndProgram();
        ResetProgramState();
        return pages;
    }

    // One device and one input port for every order: the pages show their numbers.
    emu::DeviceEmulator device_{GetParam().device};
    const uint16_t inputPort_ = captest::FreeUdpPort();
};

TEST_P(PageRoads, EveryPageIsTheSameWhicheverRoadBuildsIt)
{
    const TPages first = Run(TOrder::TabsFirst);
    for (TOrder order : {TOrder::SessionFirst, TOrder::MenuAfterSession}) {
        SCOPED_TRACE(OrderName(order));
        const TPages pages = Run(order);
        ASSERT_EQ(pages.size(), first.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            for (const auto& [name, state] : first[i]) {
                const auto other = pages[i].find(name);
                EXPECT_EQ(other == pages[i].end() ? std::string("missing") : other->second, state)
                    << "tab " << i << ": " << name;
            }
            for (const auto& [name, state] : pages[i])
                EXPECT_TRUE(first[i].count(name)) << "tab " << i << ": " << name << " only on this road";
        }
    }
    // What every road gives: the PAT - PMT page on its background, and the
    // TS Constructor's memo describing the input selection (none).
    EXPECT_EQ(first[2].at("Panel5").rfind("shown", 0), 0u) << first[2].at("Panel5");
    EXPECT_NE(first[1].at("Memo2").find("text= Source Platform:\n \n Selected Item: None"), std::string::npos)
        << first[1].at("Memo2");
}

INSTANTIATE_TEST_SUITE_P(Views, PageRoads, ::testing::ValuesIn(Views),
                         [](const ::testing::TestParamInfo<TView>& info) { return std::string(info.param.name); });

} // namespace
