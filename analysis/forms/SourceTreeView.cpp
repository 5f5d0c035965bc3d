/*
 * Turns trees built as plain data into the items of a QTreeWidget. For the source report the lines
 * are built from its container first, then the widget is emptied and refilled. Each line becomes
 * an item with its children already attached before it joins the widget.
 */
#include "analysis/forms/SourceTreeView.h"

#include "analysis/forms/TreeImages.h"
#include "common/forms/Ansi.h"
#include "state/MainState.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace {

QTreeWidgetItem* MakeItem(const TTreeLine& line)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, FromAnsi(line.Text));
    item->setIcon(0, TreeLineIcon(line.Image, line.SelectedImage));
    item->setData(0, TreeCodeRole, QVariant::fromValue<uint>(line.Code));
    item->setData(0, TreeImageRole, line.Image);
    item->setData(0, TreeSelectedImageRole, line.SelectedImage);
    QList<QTreeWidgetItem*> children;
    children.reserve(static_cast<qsizetype>(line.Children.size()));
    for (const TTreeLine& c : line.Children)
        children.push_back(MakeItem(c));
    item->addChildren(children);
    return item;
}

} // namespace

void FillTreeWidget(QTreeWidget* Tree, const std::vector<TTreeLine>& Lines)
{
    if (!Tree)
        return;
    // Updates stay off while the items are swapped, so the widget does not paint the intermediate
    // states.
    Tree->setUpdatesEnabled(false);
    Tree->clear();
    QList<QTreeWidgetItem*> top;
    top.reserve(static_cast<qsizetype>(Lines.size()));
    for (const TTreeLine& l : Lines)
        top.push_back(MakeItem(l));
    Tree->addTopLevelItems(top);
    Tree->setUpdatesEnabled(true);
}

void ShowSourceReportTree(TMemoryStream& Container, TMemoryStream& Work, QTreeWidget* Tree)
{
    FillTreeWidget(Tree, BuildSourceReportTree(Container, Work, MultiformatSelected));
}
