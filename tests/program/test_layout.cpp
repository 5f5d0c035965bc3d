// Every page in every controller view, in its opening state and in each state
// that its own buttons, boxes, menu items and editor panels open, with a
// stream loaded and a device answering: at the window's opening size each
// control lies wholly inside the window (no page scrolls), each text (label,
// button, box, heading, grid cell, tree line, chart title) shows whole, the
// value panels have room for their values, gauges write their percentage in
// their middle, and every text stands out from the pixels behind it, there and
// in a larger window. One screenshot per view, page and state is kept in the
// build folder (layout-<view>-<page>-<state>.png, and -larger.png).
#include "ProgramFixture.h"

#include "device/link/forms/FormRd.h"
#include "DeviceEmulator.h"
#include "shell/forms/FormR.h"
#include "state/LinkGate.h"
#include "state/QZnet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>
#include <QtCharts/QChartView>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace {

using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

struct TView {
    const char* item;
    const char* name;
    emu::Kind device; // the device kind the view's pages talk to
};
const TView Views[] = {
    {"ViewMulticastNetworkAnalyzer1", "analyzer", emu::Kind::IpRemultiplexer},
    {"ViewQZ760xIPRemultiplexerandStreamerController1", "qz760x", emu::Kind::IpRemultiplexer},
    {"ViewQZ720xTSRemultiplexerController1", "qz720x", emu::Kind::AsiRemultiplexer},
    {"ViewQZ7206TSRemultiplexerController", "qz7206", emu::Kind::Multiformat},
};

bool Interactive(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// What a user reads or works: the controls, and the labels, gauges and charts.
bool Shows(const QWidget* w)
{
    return Interactive(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QChartView*>(w) || qobject_cast<const QGroupBox*>(w);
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

int TextWidth(const QFontMetrics& fm, const QString& text, int flags = 0)
{
    return fm.boundingRect(QRect(0, 0, 100000, 100000), flags | Qt::TextExpandTabs, text).width();
}

QString WithoutMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(QRgb c)
{
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> t {};
        for (int v = 0; v < 256; ++v) {
            const double s = v / 255.0;
            t[static_cast<size_t>(v)] = s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return 0.2126 * linear[static_cast<size_t>(qRed(c))] + 0.7152 * linear[static_cast<size_t>(qGreen(c))] +
           0.0722 * linear[static_cast<size_t>(qBlue(c))];
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour of a part of the screen (a gauge's groove).
QRgb FillOf(const QImage& shot, QRect r)
{
    std::map<QRgb, int> count;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++count[shot.pixel(x, y) | 0xFF000000u];
    QRgb fill = 0;
    int most = 0;
    for (const auto& [c, n] : count)
        if (n > most) {
            most = n;
            fill = c;
        }
    return fill;
}

// A text of marks only (blanks, a lone dash for "none"): no reading matter,
// and drawn in strokes thinner than a pixel.
bool Marks(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// How a text stands out from what lies behind it: every pixel of its part of
// the screen against the colour behind that pixel, which is the colour its
// pixel row shows most (a text is drawn on a fill that is even along each of
// its rows: a panel, a cell, a button's face, a row of an editor page's
// background picture, a chart's plot). A text's ink is the pixel that stands
// out most; a part that shows nothing but its fill has a contrast of 1. Where
// a glyph's stroke is thinner than a pixel or bends, its core keeps a little
// of the fill: a pixel at least seven eighths of the way from the fill to
// black or to white is black or white ink.
struct TInk {
    double contrast = 1;
    QRgb ink = 0, fill = 0; // the ink pixel and the colour behind it
};

TInk InkOf(const QImage& shot, QRect r)
{
    TInk best;
    r = r.intersected(shot.rect());
    std::vector<std::pair<QRgb, int>> row;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        row.clear();
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = line[x] | 0xFF000000u;
            auto it = std::find_if(row.begin(), row.end(), [c](const auto& e) { return e.first == c; });
            if (it == row.end())
                row.emplace_back(c, 1);
            else
                ++it->second;
        }
        if (row.empty())
            continue;
        const QRgb fill = std::max_element(row.begin(), row.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
        for (const auto& counted : row) {
            QRgb c = counted.first;
            auto near = [c, fill](int target) {
                const int pixel[] = {qRed(c), qGreen(c), qBlue(c)}, behind[] = {qRed(fill), qGreen(fill), qBlue(fill)};
                for (int k = 0; k < 3; ++k)
                    if (8 * std::abs(pixel[k] - target) > std::abs(behind[k] - target))
                        return false;
                return true;
            };
            if (near(0))
                c = qRgb(0, 0, 0);
            else if (near(255))
                c = qRgb(255, 255, 255);
            if (const double k = Contrast(c, fill); k > best.contrast) {
                best.contrast = k;
                best.ink = c;
                best.fill = fill;
            }
        }
    }
    return best;
}

class LayoutFixture : public TProgramFixture {
protected:
    void BeforeStart() override
    {
        // A loaded run (the sanitizer build's above all) may hold an answer
        // longer than the designed wait; this test measures no answer time.
    }

    // The page shown: the scroll area its sheet lies in.
    QWidget* Page() const { return Window()->PageControl1->currentWidget(); }

    // The window settled: its layouts done, its grids fitted, repainted.
    void Settle()
    {
        RunFor(std::chrono::milliseconds(120));
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // The part of w that shows: its rectangle in window co-ordinates, cut by
    // every ancestor.
    QRect Shown(const QWidget* w) const
    {
        QRect r(w->mapTo(Window(), QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p && p != Window(); p = p->parentWidget())
            r = r.intersected(QRect(p->mapTo(Window(), QPoint(0, 0)), p->size()));
        return r.intersected(Window()->rect());
    }

    std::vector<const QWidget*> ShownWidgets() const
    {
        std::vector<const QWidget*> all;
        for (const QWidget* w : Page()->findChildren<QWidget*>())
            if (w->isVisible() && Shows(w) && !PartOfControl(w))
                all.push_back(w);
        return all;
    }

    // No page scrolls; every control, label, gauge and chart lies wholly inside the window.
    void CheckInside(const std::string& where, std::ostream& faults) const
    {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(Page())) {
            if (area->horizontalScrollBar()->maximum() > 0)
                faults << where << ": the page scrolls sideways\n";
            if (area->verticalScrollBar()->maximum() > 0)
                faults << where << ": the page scrolls down by " << area->verticalScrollBar()->maximum() << "\n";
        }
        for (const QWidget* w : ShownWidgets()) {
            const QRect r(w->mapTo(Window(), QPoint(0, 0)), w->size());
            const QRect shown = Shown(w);
            if (shown.size() != r.size())
                faults << where << ": " << Name(w) << " at x " << r.left() << ".." << r.right() << ", y " << r.top()
                       << ".." << r.bottom() << " shows only " << shown.width() << "x" << shown.height() << " of "
                       << r.width() << "x" << r.height() << "\n";
        }
    }

    // Each text shows whole: labels (tabs expanded, wrapped ones in their
    // height), buttons and boxes, group titles and combo boxes' choices.
    void CheckTexts(const std::string& where, std::ostream& faults) const
    {
        for (const QWidget* w : ShownWidgets()) {
            const QFontMetrics fm(w->font());
            int need = 0, room = 0;
            QString text;
            if (const auto* l = qobject_cast<const QLabel*>(w)) {
                text = l->text();
                if (text.isEmpty() || Qt::mightBeRichText(text))
                    continue;
                const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
                int indent = l->indent();
                if (indent < 0 && l->frameWidth() > 0)
                    indent = fm.horizontalAdvance(QLatin1Char('x')) / 2 - l->margin();
                room = cr.width() - ((l->alignment() & (Qt::AlignLeft | Qt::AlignRight)) ? std::max(indent, 0) : 0);
                const int flags = static_cast<int>(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
                if (l->wordWrap()) {
                    const QRect b = fm.boundingRect(QRect(0, 0, std::max(room, 1), 100000), flags | Qt::TextExpandTabs, text);
                    if (b.height() > cr.height() || b.width() > room)
                        faults << where << ": " << Name(w) << " wraps \"" << text.toStdString() << "\" into "
                               << b.width() << "x" << b.height() << " but has " << room << "x" << cr.height() << "\n";
                    continue;
                }
                need = TextWidth(fm, text, flags);
            } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
                text = WithoutMnemonic(b->text());
                if (text.isEmpty())
                    continue;
                need = TextWidth(fm, text);
                room = b->width();
                if (qobject_cast<const QCheckBox*>(b))
                    need += b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                            b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
                else if (qobject_cast<const QRadioButton*>(b))
                    need += b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                            b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
                else
                    need += 4;
            } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
                text = WithoutMnemonic(g->title());
                if (text.isEmpty())
                    continue;
                need = TextWidth(fm, text) + 8;
                room = g->width();
            } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
                text = c->currentText();
                if (text.isEmpty() || c->isEditable())
                    continue;
                need = TextWidth(fm, text) + c->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, c) + 8;
                room = c->width();
            } else {
                continue;
            }
            if (need > room)
                faults << where << ": " << Name(w) << " is " << room << " wide for \"" << text.toStdString() << "\" ("
                       << need << ")\n";
        }
    }

    // Each grid column and heading as wide as its texts (the rows on screen).
    void CheckColumns(const std::string& where, std::ostream& faults) const
    {
        for (const QTableView* grid : Page()->findChildren<QTableView*>()) {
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
                auto consider = [&](const QString& text, int extra) {
                    const int w = static_cast<int>(std::ceil(fm.horizontalAdvance(text))) + extra;
                    if (w > need) {
                        need = w;
                        widest = text.toStdString();
                    }
                };
                for (int r = first; r <= last; ++r)
                    consider(m->data(m->index(r, c)).toString(), margin);
                if (grid->horizontalHeader()->isVisible())
                    consider(m->headerData(c, Qt::Horizontal).toString(), 2 * margin);
                if (grid->columnWidth(c) < need)
                    faults << where << ": " << Name(grid) << " column " << c << " is " << grid->columnWidth(c)
                           << " wide for \"" << widest << "\" (" << need << ")\n";
            }
        }
    }

    // A grid of a few columns shows them all side by side. A grid of more
    // shows whole each column that it shows in part, but for its last (its
    // long texts run on; the grid scrolls to them). Only the program grids
    // and the report memory, whose packets and memory rows are wider than any
    // window, scroll through their columns.
    inline static const std::set<std::string> ScrollingGrids = {"AsiPsiGrid", "PSIgrid", "TSreportStringGrid"};
    void CheckAllColumnsShown(const std::string& where, std::ostream& faults) const
    {
        for (const QTableView* grid : Page()->findChildren<QTableView*>()) {
            if (!grid->isVisible() || !grid->model() || ScrollingGrids.count(Name(grid)))
                continue;
            const int columns = grid->model()->columnCount();
            if (columns <= 8) {
                if (grid->horizontalScrollBar()->maximum() > 0)
                    faults << where << ": " << Name(grid) << " shows " << grid->viewport()->width() << " px of its "
                           << columns << " columns' " << grid->horizontalHeader()->length() << "\n";
                continue;
            }
            const int edge = grid->viewport()->width();
            const int cut = grid->columnAt(edge - 1);
            int last = columns - 1;
            while (last > 0 && grid->isColumnHidden(last))
                --last;
            if (cut >= 0 && cut < last && grid->columnViewportPosition(cut) + grid->columnWidth(cut) > edge) {
                const QString heading = grid->model()->data(grid->model()->index(0, cut)).toString().trimmed();
                faults << where << ": " << Name(grid) << " shows " << edge - grid->columnViewportPosition(cut)
                       << " px of column " << cut << " (\"" << heading.toStdString() << "\"), "
                       << grid->columnWidth(cut) << " wide\n";
            }
        }
    }

    // Each line of an opened tree shows whole (a wide tree scrolls sideways).
    void CheckTrees(const std::string& where, std::ostream& faults) const
    {
        for (const QTreeWidget* tree : Page()->findChildren<QTreeWidget*>()) {
            if (!tree->isVisible())
                continue;
            const QFontMetrics fm(tree->font());
            const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
            int cut = 0;
            std::string first;
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
                const QTreeWidgetItem* item = *it;
                bool open = true;
                for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
                    open = open && p->isExpanded();
                if (!open || item->isHidden())
                    continue;
                for (int c = 0; c < tree->columnCount(); ++c) {
                    const QString text = item->text(c);
                    if (text.isEmpty())
                        continue;
                    int need = fm.horizontalAdvance(text) + margin;
                    if (!item->icon(c).isNull())
                        need += tree->iconSize().width() + 4;
                    const QRect r = tree->visualItemRect(item);
                    const int room = tree->header()->sectionSize(c) -
                                     (c == 0 ? r.left() + tree->header()->offset() - tree->header()->sectionViewportPosition(0) : 0);
                    if (need > room && ++cut == 1)
                        first = text.toStdString() + "\" (" + std::to_string(need) + " for " + std::to_string(room) + ")";
                }
            }
            if (cut > 0)
                faults << where << ": " << Name(tree) << " cuts " << cut << " lines, the first \"" << first << "\n";
        }
    }

    // Chart titles, axis titles and labels drawn whole (a cut one ends in "...").
    void CheckCharts(const std::string& where, std::ostream& faults) const
    {
        for (const QChartView* chart : Page()->findChildren<QChartView*>()) {
            if (!chart->isVisible() || !chart->scene())
                continue;
            for (const QGraphicsItem* item : chart->scene()->items()) {
                const auto* t = dynamic_cast<const QGraphicsTextItem*>(item);
                if (t && t->isVisible() && t->toPlainText().endsWith(QLatin1String("...")))
                    faults << where << ": " << Name(chart) << " cuts a text to \"" << t->toPlainText().toStdString()
                           << "\"\n";
            }
        }
    }

    // Every text shown against the pixels behind it: at least 4.5:1, and 3:1
    // for the text of a control that cannot be used now (drawn dimmer on
    // purpose). Labels, buttons, boxes, group titles, combo boxes, edits,
    // memos, and the headings and cells of the grids and trees on screen.
    void CheckTextContrast(const QImage& grabbed, const std::string& where, std::ostream& faults) const
    {
        const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
        auto check = [&](const QWidget* on, QRect r, bool enabled, const std::string& what) {
            r = QRect(on->mapTo(Window(), r.topLeft()), r.size()).intersected(Shown(on));
            if (r.width() < 2 || r.height() < 2)
                return;
            const TInk ink = InkOf(shot, r);
            const double least = enabled ? 4.5 : 3.0;
            if (ink.contrast < least)
                faults << where << ": " << (enabled ? "" : "disabled ") << what << " has a contrast of "
                       << std::round(ink.contrast * 100) / 100 << ":1 (" << QColor(ink.ink).name().toStdString()
                       << " on " << QColor(ink.fill).name().toStdString() << ")\n";
        };
        for (const QWidget* w : ShownWidgets()) {
            const QRect all = w->rect();
            const bool enabled = w->isEnabled();
            const std::string name = Name(w);
            if (const auto* l = qobject_cast<const QLabel*>(w)) {
                if (!Marks(l->text()))
                    check(w, l->contentsRect(), enabled, name);
            } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
                if (Marks(b->text()))
                    continue;
                const bool box = qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b);
                const int skip = box ? b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                                           b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b)
                                     : 3;
                check(w, all.adjusted(skip, 3, -3, -3), enabled, name);
            } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
                if (Marks(g->title()))
                    continue;
                QStyleOptionGroupBox o;
                o.initFrom(g);
                o.text = g->title();
                o.textAlignment = g->alignment();
                o.lineWidth = 1;
                o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
                check(w, g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g), enabled,
                      name + " title");
            } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
                if (!Marks(c->currentText()))
                    check(w, all.adjusted(3, 3, -24, -3), enabled, name);
            } else if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
                if (!Marks(e->text()))
                    check(w, all.adjusted(3, 3, -3, -3), enabled, name);
            } else if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
                if (!Marks(s->text()))
                    check(w, all.adjusted(3, 3, -20, -3), enabled, name);
            } else if (const auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
                if (!Marks(p->toPlainText()))
                    check(p->viewport(), p->viewport()->rect(), enabled, name);
            } else if (const auto* t = qobject_cast<const QTextEdit*>(w)) {
                if (!Marks(t->toPlainText()))
                    check(t->viewport(), t->viewport()->rect(), enabled, name);
            } else if (const auto* v = qobject_cast<const QAbstractItemView*>(w)) {
                CheckViewContrast(v, name, check);
            }
        }
    }

    // The headings and the cells on screen of a grid or a tree.
    template <class Check>
    void CheckViewContrast(const QAbstractItemView* v, const std::string& name, const Check& check) const
    {
        const QAbstractItemModel* m = v->model();
        if (!m)
            return;
        const auto* table = qobject_cast<const QTableView*>(v);
        const auto* tree = qobject_cast<const QTreeView*>(v);
        std::vector<const QHeaderView*> headers;
        if (table)
            headers = {table->horizontalHeader(), table->verticalHeader()};
        else if (tree)
            headers = {tree->header()};
        for (const QHeaderView* h : headers) {
            if (!h || !h->isVisible())
                continue;
            for (int s = 0; s < h->count(); ++s) {
                if (h->isSectionHidden(s) || Marks(m->headerData(s, h->orientation()).toString()))
                    continue;
                const int at = h->sectionViewportPosition(s);
                const QRect r = h->orientation() == Qt::Horizontal ? QRect(at, 0, h->sectionSize(s), h->height())
                                                                   : QRect(0, at, h->width(), h->sectionSize(s));
                if (h->viewport()->rect().contains(r))
                    check(h->viewport(), r.adjusted(3, 2, -3, -2), v->isEnabled(),
                          name + " heading " + std::to_string(s));
            }
        }
        const QRect screen = v->viewport()->rect();
        auto cell = [&](const QModelIndex& i) {
            if (Marks(m->data(i).toString()))
                return;
            // A cell cut by the grid's edge is reached by scrolling (a tree's
            // long line runs on to the right).
            QRect r = v->visualRect(i);
            if (r.top() < 0 || r.bottom() > screen.bottom() || (table && (r.left() < 0 || r.right() > screen.right())))
                return;
            r = r.intersected(screen);
            if (!m->data(i, Qt::DecorationRole).isNull())
                r.setLeft(r.left() + v->iconSize().width() + 4);
            check(v->viewport(), r.adjusted(2, 1, -2, -1), v->isEnabled() && (m->flags(i) & Qt::ItemIsEnabled),
                  name + " cell " + std::to_string(i.row()) + "," + std::to_string(i.column()));
        };
        if (table) {
            const int top = std::max(0, table->rowAt(0)), left = std::max(0, table->columnAt(0));
            int bottom = table->rowAt(screen.height() - 1), right = table->columnAt(screen.width() - 1);
            bottom = bottom < 0 ? m->rowCount() - 1 : bottom;
            right = right < 0 ? m->columnCount() - 1 : right;
            for (int r = top; r <= bottom; ++r)
                for (int c = left; c <= right; ++c)
                    if (!table->isRowHidden(r) && !table->isColumnHidden(c))
                        cell(m->index(r, c));
        } else if (tree) {
            for (QModelIndex i = tree->indexAt(QPoint(1, 1)); i.isValid() && tree->visualRect(i).top() < screen.height();
                 i = tree->indexBelow(i))
                for (int c = 0; c < m->columnCount(i.parent()); ++c)
                    cell(i.siblingAtColumn(c));
        }
    }

    // A gauge writes its percentage in its middle: the pixels beside its bar
    // that stand out from its groove lie around its centre.
    void CheckGauges(const QImage& shot, const std::string& where, std::ostream& faults) const
    {
        for (const QProgressBar* g : Page()->findChildren<QProgressBar*>()) {
            if (!g->isVisible() || !g->isTextVisible() || g->text().isEmpty() || g->maximum() <= g->minimum())
                continue;
            const QRect r = QRect(g->mapTo(Window(), QPoint(0, 0)), g->size()).adjusted(3, 3, -3, -3).intersected(shot.rect());
            const int bar = static_cast<int>(static_cast<long long>(r.width()) * (g->value() - g->minimum()) /
                                             (g->maximum() - g->minimum()));
            const QRect groove = r.adjusted(bar + 3, 0, 0, 0);
            const QRgb fill = FillOf(shot, groove);
            QRect text;
            for (int y = groove.top(); y <= groove.bottom(); ++y)
                for (int x = groove.left(); x <= groove.right(); ++x)
                    if (Contrast(shot.pixel(x, y) | 0xFF000000u, fill) >= 2.0)
                        text |= QRect(x, y, 1, 1);
            // A bar past the middle hides where the text stands.
            if (text.isEmpty() || bar > r.width() / 3)
                continue;
            const QPoint off = text.center() - r.center();
            if (std::abs(off.x()) > r.width() / 8 || std::abs(off.y()) > std::max(3, r.height() / 4))
                faults << where << ": " << Name(g) << " writes \"" << g->text().toStdString() << "\" " << off.x()
                       << "," << off.y() << " px from its middle\n";
        }
    }

    // Where each control of the page lies, to see that filling a page's grids
    // and trees moves nothing.
    std::map<std::string, QRect> Places(bool labelsOnly = false) const
    {
        std::map<std::string, QRect> places;
        for (const QWidget* w : ShownWidgets())
            if (!w->objectName().isEmpty() && (!labelsOnly || qobject_cast<const QLabel*>(w)))
                places[w->objectName().toStdString()] = QRect(w->mapTo(Window(), QPoint(0, 0)), w->size());
        return places;
    }

    void CheckSteady(const std::map<std::string, QRect>& before, const std::string& where, std::ostream& faults,
                     bool labelsOnly = false) const
    {
        for (const auto& [name, now] : Places(labelsOnly)) {
            auto b = before.find(name);
            if (b != before.end() && b->second != now)
                faults << where << ": " << name << " moved from " << b->second.x() << "," << b->second.y() << " "
                       << b->second.width() << "x" << b->second.height() << " to " << now.x() << "," << now.y() << " "
                       << now.width() << "x" << now.height() << "\n";
        }
    }

    QImage Keep(const std::string& file)
    {
        // The window as it paints itself now (a grab of the screen may still
        // hold a page that was shown before).
        const QImage shot = Window()->grab().toImage();
        const std::string path = std::string(VARENHOLT_SHOT_DIR) + "/" + file;
        EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
        return shot;
    }

    // Every check on the page as it shows now; the shot is kept.
    void CheckState(int page, const std::string& state, std::ostream& faults)
    {
        Settle();
        const std::string where = viewName_ + " page " + std::to_string(page + 1) + " " + state;
        const QImage shot = Keep("layout-" + viewName_ + "-" + std::to_string(page + 1) + "-" + state + ".png");
        CheckInside(where, faults);
        CheckTexts(where, faults);
        CheckColumns(where, faults);
        CheckAllColumnsShown(where, faults);
        CheckTrees(where, faults);
        CheckCharts(where, faults);
        CheckTextContrast(shot, where, faults);
        CheckGauges(shot, where, faults);
        // The texts stay readable in a larger window (the editor pages'
        // background pictures run on down).
        const QSize opening = Window()->size();
        Window()->resize(opening + Larger);
        Settle();
        CheckTextContrast(Keep("layout-" + viewName_ + "-" + std::to_string(page + 1) + "-" + state + "-larger.png"),
                          where + " larger", faults);
        Window()->resize(opening);
        Settle();
    }

    // How much larger than its opening size the window is made.
    static constexpr QSize Larger {260, 300};
    std::string viewName_;

    // Opens every line of a tree as a user does: the first line selected, then
    // "*" on each top line.
    AssertionResult OpenTree(const std::string& name)
    {
        auto* tree = FindAs<QTreeWidget>(name);
        if (!tree || !tree->isVisible())
            return ::testing::AssertionFailure() << name << " is not shown";
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            tree->scrollToItem(top);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(top).center());
            QTest::keyClick(tree, Qt::Key_Asterisk);
            QApplication::processEvents();
        }
        return AssertionSuccess();
    }

    // The largest values the device's answers carry, so the value panels
    // show their widest texts.
    void WidestValues(emu::DeviceEmulator& dev)
    {
        switch (dev.DeviceKind()) {
        case emu::Kind::IpRemultiplexer: {
            emu::IpState s = dev.Ip();
            s.PortFilterPackets = 664894; // 1 000 000 kbit/s
            s.IgmpStreams = 65535;
            s.AllStreams = 65535;
            dev.SetIp(s);
            break;
        }
        case emu::Kind::AsiRemultiplexer: {
            emu::AsiState s = dev.Asi();
            s.Type = 7208;
            for (auto* inputs : {&s.OutputInputs, &s.InternalInputs})
                for (emu::AsiMuxInput& in : *inputs) {
                    in.Count = 60000;
                    in.Errors = 255;
                    in.Losses = 255;
                }
            s.Correct = s.Corrected = s.Uncorrected = 65535;
            s.PcrErrors = s.PcrLosses = 255;
            s.Stages.fill(0);
            s.FifoRate = 65535;
            s.FifoPackets = 127;
            dev.SetAsi(s);
            break;
        }
        case emu::Kind::Multiformat: {
            emu::Asi6State s = dev.Asi6();
            s.SdramInput = s.Inserted = 0xFFFFF;
            s.SdramUsage = 0xFFFF;
            s.Input1Field = 0x8FFFFF;
            s.OutputFlags = 0x82; // 188-byte packets, clock from TS input 1: the clock note shows
            dev.SetAsi6(s);
            break;
        }
        }
    }

    int Lines(const char* memo) const
    {
        auto* m = FindAs<QPlainTextEdit>(memo);
        return m ? m->blockCount() : 0;
    }
    // No exchange out and the device link free (a result handled): a
    // command pressed now goes out.
    static bool Idle() { return FormRd && !FormRd->Busy() && LinkGate.Free(); }

    struct TState {
        const char* name;
        std::function<AssertionResult()> open;
        bool fillsOnly = false;    // the state fills the page's views: nothing may move
        bool valuesArrive = false; // the device's values fill the page's labels: no label may move
    };

    // The states a page's own buttons, boxes, menu items and panels open, in
    // the order a user may open them.
    std::vector<TState> StatesOf(int page)
    {
        auto click = [this](const char* name) { return [this, name] { return Click(name); }; };
        auto clickAndWait = [this](const char* name, std::function<bool()> done) {
            return [this, name, done]() -> AssertionResult {
                if (AssertionResult ok = Click(name); !ok)
                    return ok;
                if (!RunUntil(done, std::chrono::seconds(30)))
                    return ::testing::AssertionFailure() << "no answer after " << name << "; status: " << StatusLine();
                return AssertionSuccess();
            };
        };
        const auto sent = [this] { return dev_->LogCount(); };
        switch (page) {
        case 0: {
            // The device panel filled by a query's answer.
            std::vector<TState> states;
            QWidget* query = Find("QueryButton");
            if (query && query->isEnabled())
                states.push_back({"queried", clickAndWait("QueryButton", [this] {
                                      auto* type = FindAs<QLabel>("Label2");
                                      return type && type->text() != "Type:" && Idle();
                                  }),
                                  false, true});
            // Then the input list with names typed into it, long ones as the
            // stations carry them (the list widens: last).
            if (QWidget* list = Find("InputGrid"); list && list->isVisible())
                states.push_back({"named", [this] {
                    for (auto [row, name] : {std::pair{1, "Nordlicht Eins HD"}, std::pair{2, "Kanal Suedwest Info"},
                                             std::pair{3, "Radio Elbtal"}})
                        if (AssertionResult ok = TypeIntoCell("InputGrid", row, 5, name); !ok)
                            return ok;
                    return AssertionSuccess();
                }});
            return states;
        }
        case 1:
            // "Do not change TS" first: a click on a tree line then only selects it.
            return {{"trees", [this] {
                         if (AssertionResult ok = Click("RadioButton1"); !ok)
                             return ok;
                         if (AssertionResult ok = OpenTree("TreeView1"); !ok)
                             return ok;
                         return OpenTree("TreeView2");
                     }, true}};
        case 2:
            return {{"created", click("AutoEditor_CreatePGM_Button"), true},
                    {"pmt", [this] { return ClickCell("mPATgrid", 1, 1); }, true}};
        case 3:
            return {{"sdt", click("SDT_ViewButton")},
                    {"nit", click("NIT_ViewButton")},
                    {"es", click("ViewES_EditorButton")},
                    {"error-report", click("ErrorReportButton")},
                    {"computed-ts", [this] {
                         if (AssertionResult ok = Click("ViewComputedTSButton"); !ok)
                             return ok;
                         return OpenTree("TreeView3");
                     }}};
        case 4:
            return {{"inserters", [this] { return ChooseMenu("View1", "ViewOutputInserter1121"); }}};
        case 5:
            if (viewName_ == "qz7206")
                return {{"queried",
                         clickAndWait("Query_ASI6_Button", [sent, n = sent()] { return sent() > n && Idle(); }), false,
                         true}};
            // A clock and format choice not yet sent marks its captions.
            if (viewName_ == "qz720x")
                return {{"format-changed", click("RadioButton24"), true}};
            return {};
        case 6: {
            std::vector<TState> states = {{"pat-pmt-program", click("ViewPAT_PgmButton")},
                                          {"sdt-program", click("ViewSDT_PgmButton")},
                                          {"nit-program", click("ViewNIT_PgmButton")}};
            // Each standard of the data-rate computer, chosen with the arrow key.
            QWidget* standards = Find("DRStandardComboBox");
            if (standards && standards->isEnabled())
                for (const char* name : {"dvb-s", "dvb-s2", "dvb-c", "dvb-t-2k", "dvb-t-8k"})
                    states.push_back({name, [this] {
                                          QWidget* combo = Find("DRStandardComboBox");
                                          QTest::keyClick(combo, Qt::Key_Down);
                                          QApplication::processEvents();
                                          return AssertionSuccess();
                                      }});
            return states;
        }
        case 7: {
            // Stop, then the one-time report once the cycle's last exchange
            // has been handled (a command while the link is held is refused).
            auto stopThenReport = [this, clickAndWait](const char* stop, const char* report, std::function<bool()> done) {
                return [this, clickAndWait, stop, report, done]() -> AssertionResult {
                    if (AssertionResult ok = Click(stop); !ok)
                        return ok;
                    if (!RunUntil(Idle, std::chrono::seconds(30)))
                        return ::testing::AssertionFailure() << "the link stays busy after " << stop;
                    return clickAndWait(report, done)();
                };
            };
            if (viewName_ == "qz720x")
                return {{"running", clickAndWait("SpeedButton41", [sent, n = sent()] { return sent() >= n + 8 && Idle(); }),
                         false, true},
                        {"report", stopThenReport("SpeedButton43", "SpeedButton44", [this] {
                             return Lines("Memo7") > 10 && Window()->findChild<QProgressBar*>("Gauge6")->value() == 1 &&
                                    Idle();
                         })}};
            if (viewName_ == "qz7206")
                return {{"running", clickAndWait("ASI6_Run_SpeedButton", [sent, n = sent()] { return sent() >= n + 4 && Idle(); }),
                         false, true},
                        {"report", stopThenReport("ASI6_Stop_SpeedButton", "ASI6_Diagnostics_SpeedButton",
                                                  [this] { return Lines("Memo8") > 10 && Idle(); })}};
            return {{"running", clickAndWait("SpeedButton32", [sent, n = sent()] { return sent() >= n + 3 && Idle(); }),
                     false, true},
                    {"report", stopThenReport("SpeedButton31", "SpeedButton34",
                                              [this] { return Lines("Memo6") > 10 && Idle(); })}};
        }
        case 8:
            return {{"developing", [this] {
                         if (AssertionResult ok = ChooseMenu("men5", "About_1a"); !ok)
                             return ok;
                         QWidget* version = Find("Version");
                         if (!version || !version->isVisible())
                             return ::testing::AssertionFailure() << "the about box shows no version";
                         QTest::mouseDClick(version, Qt::LeftButton, Qt::NoModifier, version->rect().center());
                         QApplication::processEvents();
                         return Click("OKButton");
                     }},
                    {"report-memory", click("ProbaButtonDrawNewTS")}};
        default:
            return {};
        }
    }

    std::unique_ptr<emu::DeviceEmulator> dev_;
};

class PageLayout : public LayoutFixture, public ::testing::WithParamInterface<TView> {};
using LargerWindow = LayoutFixture;

} // namespace

TEST_P(PageLayout, EveryPageFitsTheOpeningWindowInEveryStateItOpens)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    ASSERT_TRUE(RunUntil([&] { return Window()->windowHandle() && Window()->windowHandle()->isExposed(); },
                         std::chrono::seconds(30)));
    const TView& view = GetParam();
    viewName_ = view.name;
    dev_ = std::make_unique<emu::DeviceEmulator>(view.device);
    WidestValues(*dev_);
    // The device: the emulator's command port is the test's own, its address
    // typed into the device panel as a user does.
    QZnet.CommandPort = dev_->Port();
    ASSERT_TRUE(ChooseMenu("View1", view.item));
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
    ASSERT_EQ(QZnet.DeviceIp, "127.0.0.1");

    // A stream of two services analysed, both put into output 1.
    ASSERT_NO_FATAL_FAILURE(LoadTwoServicesIntoOutputOne());

    std::ostringstream faults;
    for (int page = 0; page < Window()->PageControl1->count(); ++page) {
        if (!Window()->PageControl1->isTabVisible(page) || !Window()->PageControl1->isTabEnabled(page))
            continue;
        ASSERT_TRUE(SelectPage(page));
        CheckState(page, "open", faults);
        const std::map<std::string, QRect> opening = Places();
        for (const TState& state : StatesOf(page)) {
            const AssertionResult opened = state.open();
            EXPECT_TRUE(opened) << view.name << " page " << page + 1 << " " << state.name;
            if (!opened)
                continue;
            CheckState(page, state.name, faults);
            if (state.fillsOnly || state.valuesArrive)
                CheckSteady(opening, std::string(view.name) + " page " + std::to_string(page + 1) + " " + state.name,
                            faults, state.valuesArrive);
        }
    }
    EXPECT_TRUE(faults.str().empty()) << faults.str();
}

INSTANTIATE_TEST_SUITE_P(Views, PageLayout, ::testing::ValuesIn(Views),
                         [](const ::testing::TestParamInfo<TView>& info) { return std::string(info.param.name); });

// The room a larger window gives goes to the grids, trees, memos and charts:
// each of them on every page of every view grows, and they reach on into the
// new room at the right and at the bottom (none of it stays empty).
TEST_F(LargerWindow, WidensTheGridsMemosAndCharts)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    ASSERT_TRUE(RunUntil([&] { return Window()->windowHandle() && Window()->windowHandle()->isExposed(); },
                         std::chrono::seconds(30)));
    const QSize opening = Window()->size(), more = Larger;
    auto views = [&] {
        std::map<std::string, QRect> shown;
        for (const QWidget* w : ShownWidgets())
            if (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
                qobject_cast<const QTextEdit*>(w) || qobject_cast<const QChartView*>(w))
                shown[Name(w)] = QRect(w->mapTo(Window(), QPoint(0, 0)), w->size());
        return shown;
    };
    auto reach = [](const std::map<std::string, QRect>& shown) {
        QPoint far;
        for (const auto& [name, r] : shown)
            far = QPoint(std::max(far.x(), r.right()), std::max(far.y(), r.bottom()));
        return far;
    };
    std::ostringstream faults;
    for (const TView& view : Views) {
        ASSERT_TRUE(ChooseMenu("View1", view.item));
        for (int page = 0; page < Window()->PageControl1->count(); ++page) {
            if (!Window()->PageControl1->isTabVisible(page) || !Window()->PageControl1->isTabEnabled(page))
                continue;
            Window()->resize(opening);
            ASSERT_TRUE(SelectPage(page));
            Settle();
            const std::map<std::string, QRect> small = views();
            Window()->resize(opening + more);
            Settle();
            const std::map<std::string, QRect> large = views();
            const std::string where = std::string(view.name) + " page " + std::to_string(page + 1);
            Keep("layout-" + std::string(view.name) + "-" + std::to_string(page + 1) + "-larger.png");
            for (const auto& [name, r] : large) {
                auto s = small.find(name);
                if (s != small.end() && r.width() * r.height() <= s->second.width() * s->second.height())
                    faults << where << ": " << name << " stays " << r.width() << "x" << r.height() << "\n";
            }
            if (small.empty())
                continue;
            const QPoint grown = reach(large) - reach(small);
            if (grown.x() < more.width() / 2 || grown.y() < more.height() / 2)
                faults << where << ": the grids, memos and charts reach only " << grown.x() << " px further right and "
                       << grown.y() << " px further down\n";
        }
        Window()->resize(opening);
    }
    EXPECT_TRUE(faults.str().empty()) << faults.str();
}

int main(int argc, char** argv)
{
    ProgramTestApp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
