#pragma once
// Puts trees built as data (TTreeLine) into a QTreeWidget. Each item keeps its
// TTreeItemCode, image and selected image in its data roles.
#include "analysis/SourceTree.h"

#include <Qt>

class QTreeWidget;

// Data roles of a tree item (column 0).
constexpr int TreeCodeRole = Qt::UserRole;          // TTreeItemCode (uint)
constexpr int TreeImageRole = Qt::UserRole + 1;     // image index
constexpr int TreeSelectedImageRole = Qt::UserRole + 2;

// Replaces every item of Tree with Lines; no line is expanded.
void FillTreeWidget(QTreeWidget* Tree, const std::vector<TTreeLine>& Lines);

// The input tree of the source report: rebuilds Tree from Container, copying
// each TS report into Work in turn (Work keeps the last one).
void ShowSourceReportTree(TMemoryStream& Container, TMemoryStream& Work, QTreeWidget* Tree);
