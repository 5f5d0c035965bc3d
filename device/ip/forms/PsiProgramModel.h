#pragma once
// The PSI inserter program editor's grid (PSIgrid) as a model over the
// editor's own program: one row per 256-byte slot and ten empty rows for new
// slots, one column per byte, the heading row and column as the grid's row 0
// and column 0. The program is the editor's alone: it is written only when
// the editor shows a program (ShowPsiEditorProgram), loads a file or compiles
// the grid, so programs that the device machines build or read back in the
// shared record do not change what the operator edits. The texts are made
// from the program's bytes as they are drawn; only cells typed into since the
// program was shown are kept apart, so a program of any size costs no memory
// beyond its own.
#include "construction/PsiInserter.h"

#include <QAbstractTableModel>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <array>

class TPsiProgramModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The grid as the window opens it: no program, 256 empty numbered rows.
    explicit TPsiProgramModel(QObject* parent = nullptr);

    // Shows a copy of program; cells typed before are dropped.
    void Show(const TMemoryStream& program);
    // Shows the editor's program as it is now (after a load put a program
    // into Program()); cells typed before are dropped.
    void Show();
    // The program := the grid's bytes with the automatic rules of options,
    // shown again; compiled gets a copy of it.
    void Compile(const TPsiEditorOptions& options, TMemoryStream& compiled);

    // The editor's program: the bytes shown, without the typed cells.
    TMemoryStream& Program() { return program_; }
    const TMemoryStream& Program() const { return program_; }
    int32_t ShownSlots() const { return slots_; }
    const TPsiEditorEdits& Edits() const { return edits_; }
    AnsiString CellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TMemoryStream program_;
    int32_t slots_ = 0;
    int32_t rows_ = 0; // with the heading row
    TPsiEditorEdits edits_;
};

// Draws PSIgrid's cells: the background, the text (the 256 byte texts laid
// out once), the selection and the focus frame; a cell's editor is the
// styled delegate's own line edit.
class TPsiCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TPsiCellDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::array<QStaticText, 256> bytes_;
};
