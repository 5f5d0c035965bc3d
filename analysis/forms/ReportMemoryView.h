#pragma once
// The report memory viewer of the service page: a table view over a
// TReportMemoryGrid (the grid is large, about 1034 x 256 cells, so its texts
// are made as they are drawn), and ShowReportMemory, which the analysis and
// the service page's buttons call.
#include "analysis/ReportMemory.h"

#include <QAbstractTableModel>

class TFrame;
class TMemoryStream;

class TReportMemoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TReportMemoryModel(QObject* parent = nullptr);

    // Shows an image (a copy of it); Comments writes the layout labels.
    void Show(const TMemoryStream& Stream, const AnsiString& Caption, bool Comments);
    const TReportMemoryGrid& Grid() const { return grid_; }

    // Model row r is grid row r + 1, model column c grid column c + 1; the
    // grid's fixed row and column are the headers.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TReportMemoryGrid grid_;
};

// Fills the service page's viewer (TSreportStringGrid, Label18, Label155) of
// the window Frame from Stream with Caption; does nothing unless the
// developing mode is on.
void ShowReportMemory(TFrame* Frame, const TMemoryStream& Stream, const AnsiString& Caption);
