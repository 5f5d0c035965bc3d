// The language texts on the main window: the built-in English texts, and the
// language file's captions applied by control name.
#include "common/forms/Ansi.h"
#include "common/forms/MemoText.h"
#include "common/forms/RadioGroupBox.h"
#include "construction/forms/GridModel.h"
#include "shell/forms/FormR.h"
#include "shell/LanguageTexts.h"
#include "state/QZnet.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

namespace {

// Puts text where the kind of target shows it. The order of the tests matters: the window and the
// sheets are QWidgets like the labels and buttons, so they are told apart first, and a sheet's
// caption goes to its tab. A target of none of these kinds is left as it is.
void SetCaption(TFormR* form, QObject* target, const QString& text)
{
    if (target == form) {
        form->setWindowTitle(text);
    } else if (auto* menu = qobject_cast<QMenu*>(target)) {
        menu->setTitle(text);
    } else if (auto* action = qobject_cast<QAction*>(target)) {
        action->setText(text);
    } else if (auto* w = qobject_cast<QWidget*>(target); w && form->PageIndexOf(w) >= 0) {
        form->PageControl1->setTabText(form->PageIndexOf(w), text);
    } else if (auto* label = qobject_cast<QLabel*>(target)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(target)) {
        group->setTitle(text); // a radio group's caption too
    } else if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        edit->setText(text);
    } else if (auto* chart = qobject_cast<QChartView*>(target)) {
        chart->chart()->setTitle(text);
    }
}

// A grid's fixed row 0 is its horizontal header when the grid shows one.
void SetCell(QTableWidget* grid, int col, int row, const QString& text)
{
    // The row's upper bound is checked further down, because it depends on whether row 0 is the
    // header.
    if (col < 0 || row < 0 || col >= grid->columnCount())
        return;
    bool headerRow = grid->horizontalHeader() && !grid->horizontalHeader()->isHidden();
    if (headerRow && row == 0) {
        QTableWidgetItem* item = grid->horizontalHeaderItem(col);
        if (!item)
            grid->setHorizontalHeaderItem(col, item = new QTableWidgetItem);
        item->setText(text);
        return;
    }
    // With the header shown the items start one row lower: row 3 of the assignment is item row 2.
    // Without it row 3 stays 3.
    int r = headerRow ? row - 1 : row;
    if (r >= grid->rowCount())
        return;
    QTableWidgetItem* item = grid->item(r, col);
    if (!item)
        grid->setItem(r, col, item = new QTableWidgetItem);
    item->setText(text);
}

// A grid drawn from a model: the titles of row 0.
void SetCell(QTableView* grid, int col, int row, const QString& text)
{
    // Only the titles can be set this way; an assignment to any other row, or to a view with
    // another model, does nothing.
    if (auto* model = qobject_cast<TGridModel*>(grid->model()); model && row == 0)
        model->SetTitle(col, ToAnsi(text));
}

// The group's buttons in item order. For a plain group box only its direct children count, so
// buttons of a box nested inside it do not shift the indexes.
QList<QRadioButton*> RadioItems(QGroupBox* group)
{
    if (auto* box = qobject_cast<TRadioGroupBox*>(group))
        return QList<QRadioButton*>(box->Items.begin(), box->Items.end());
    return group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Replaces all items of the group and leaves the first one selected, whatever was selected before.
void RebuildRadioItems(QGroupBox* group, const std::vector<AnsiString>& items)
{
    if (auto* box = qobject_cast<TRadioGroupBox*>(group)) {
        QStringList texts;
        for (const AnsiString& text : items)
            texts << FromAnsi(text);
        box->SetItems(texts);
        box->SetItemIndex(0);
        return;
    }
    // RadioItems returns a list of its own, so deleting the buttons does not disturb the loop;
    // each deleted button also leaves its parent and the layout.
    for (QRadioButton* b : RadioItems(group))
        delete b;
    QLayout* layout = group->layout();
    if (!layout)
        layout = new QVBoxLayout(group);
    bool first = true;
    for (const AnsiString& text : items) {
        auto* b = new QRadioButton(FromAnsi(text), group);
        layout->addWidget(b);
        if (first)
            b->setChecked(true);
        first = false;
    }
}

// The control an assignment names, looked for below scope (the window, or a
// sheet built after the language was applied).
QObject* TargetOf(TFormR* form, QWidget* scope, const std::string& name)
{
    // findChild looks only below scope and would not find the window itself. For a single sheet
    // the answer is null, so the window title is not set again.
    if (name == "FormR")
        return scope == form ? form : nullptr;
    return scope->findChild<QObject*>(QString::fromStdString(name));
}

// Carries out one assignment of the language file. A target whose type does not suit the
// assignment's kind is skipped without a message.
void Apply(TFormR* form, QWidget* scope, const TLangAssignment& a)
{
    QObject* target = TargetOf(form, scope, a.Object);
    if (!target)
        return; // a control the window does not have (yet)
    QString text = FromAnsi(a.Text);
    switch (a.Kind) {
    case TLangTargetKind::Caption:
        SetCaption(form, target, text);
        break;
    case TLangTargetKind::PictureCaption:
        if (auto* b = qobject_cast<QAbstractButton*>(target)) {
            // The icon goes, since a button with both would show the text beside the picture.
            b->setIcon(QIcon());
            b->setText(text);
        } else {
            SetCaption(form, target, text);
        }
        break;
    case TLangTargetKind::Cell:
        // QTableWidget is itself a QTableView, so it has to be tested first; the second branch is
        // for grids drawn from a model.
        if (auto* grid = qobject_cast<QTableWidget*>(target))
            SetCell(grid, a.Col, a.Row, text);
        else if (auto* view = qobject_cast<QTableView*>(target))
            SetCell(view, a.Col, a.Row, text);
        break;
    case TLangTargetKind::ChartTitle:
    case TLangTargetKind::ChartBottomTitle:
    case TLangTargetKind::ChartLeftTitle:
        if (auto* view = qobject_cast<QChartView*>(target)) {
            QChart* chart = view->chart();
            if (a.Kind == TLangTargetKind::ChartTitle) {
                chart->setTitle(text);
            } else {
                // Only the first axis of the direction gets the title; a chart without axes stays
                // as it is.
                auto axes = chart->axes(a.Kind == TLangTargetKind::ChartBottomTitle ? Qt::Horizontal : Qt::Vertical);
                if (!axes.isEmpty())
                    axes.first()->setTitleText(text);
            }
        }
        break;
    case TLangTargetKind::RadioItem:
        if (auto* group = qobject_cast<QGroupBox*>(target)) {
            auto items = RadioItems(group);
            // For a radio item Col carries the index of the item, counted from 0.
            if (a.Col >= 0 && a.Col < items.size())
                items[a.Col]->setText(text);
        }
        break;
    case TLangTargetKind::RadioItems:
        if (auto* group = qobject_cast<QGroupBox*>(target))
            RebuildRadioItems(group, a.Items);
        break;
    }
}

// Sets the captions made of a language text and a fixed suffix. The texts are read from
// LanguageTexts, so that must hold the wanted language before the call.
void ApplyComposedCaptions(TFormR* form, QWidget* scope)
{
    for (const TComposedCaption& c : ComposedCaptions())
        if (auto* target = TargetOf(form, scope, c.Object))
            SetCaption(form, target, FromAnsi(LanguageTexts[static_cast<size_t>(c.Index)] + c.Suffix));
    if (auto* memo = scope->findChild<QWidget*>("Memo2"))
        SetMemoLines(memo, {SelectedItemMemoLine(LanguageTexts)});
}

// An accepted language file's captions on the controls below scope, in the
// file's order; takeTexts: its texts become the ones in use first.
void ApplyLanguageFile(TFormR* form, QWidget* scope, const TLanguageFile& file, bool takeTexts)
{
    // The order decides which text stays when a control is named more than once: general captions,
    // then composed captions, then page captions, the later one replacing the earlier.
    for (const TLangAssignment& a : file.GeneralCaptions)
        Apply(form, scope, a);
    // Must come before the composed captions, which are built from LanguageTexts.
    if (takeTexts)
        LanguageTexts = file.Texts;
    ApplyComposedCaptions(form, scope);
    for (const TLangAssignment& a : file.PageCaptions)
        Apply(form, scope, a);
    if (file.ReplaceQuickStart)
        if (auto* memo = scope->findChild<QWidget*>("Memo1"))
            SetMemoLines(memo, file.QuickStart);
}

} // namespace

void TFormR::ApplyLanguage()
{
    // Set before the file is read, so it is true after every outcome, including an unreadable
    // file.
    LanguageApplied = true;
    const AnsiString& folder = QZnet.ProgramDir.empty() ? FormFolder : QZnet.ProgramDir;
    const std::string path = JoinPath(folder, LanguageFileName);
    auto file = std::make_shared<TLanguageFile>(ReadLanguageFile(path));
    if (!file->Readable) {
        // Unread, the file would turn every text back to English.
        SetStatus(StatusText() + "     " + path + "  cannot be read (" + file->ReadError +
                  ") !   The language texts are unchanged.");
        // With no earlier file the run goes on, and the window gets the built-in English texts.
        if (LanguageFile)
            return; // the texts of the file read before stay
    }
    // Dropped before the new file is judged: when that one is not accepted, LanguageFile stays
    // null and sheets built later get only the composed captions in English.
    LanguageFile.reset();
    LanguageTexts = BuiltInLanguageTexts();
    ApplyComposedCaptions(this, this);
    if (!file->Accepted)
        return; // every text stays English and the status line as it is
    ApplyLanguageFile(this, this, *file, true);
    SetStatus(StatusText() + "     Language:  " + file->Language);
    // Kept for the sheets built later; moved last because the lines above still read it.
    LanguageFile = std::move(file);
}

// Passing false keeps LanguageTexts as ApplyLanguage left it. The search starts at the sheet, so
// controls elsewhere in the window are not written again.
void TFormR::ApplyLanguageToSheet(QWidget* sheet)
{
    // The texts in use stay; only the sheet's own controls take them.
    if (LanguageFile)
        ApplyLanguageFile(this, sheet, *LanguageFile, false);
    else
        ApplyComposedCaptions(this, sheet);
}
