// The descriptor editor and directory, the selected output's table report and
// the file dialogs of the table editor pages.
#include "construction/forms/TableEditorPage.h"

#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/GridColumns.h"
#include "common/forms/GridEditing.h"
#include "construction/forms/EditorWidgets.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

// Lets the user pick descriptors from a directory file and put them into rows of an editor grid.
// Clicks in either grid are remembered as row numbers, and the copy needs both.
// MakeDescriptorControls has to run first, since LoadDirectory, ShowDescriptorText and the
// selection methods use its widgets without a null test. Row numbers start at 1, so 0 can stand
// for nothing selected; loading a directory or showing a text puts the row of that grid back to 0.
// The grid widgets hold the working data, which a copy reads out, changes and shows again.
TTableEditorPage::TTableEditorPage(TFrame* form, const char* name, bool pmtPage, uint32_t selectedColour)
    : QObject(form), form_(form), pmtPage_(pmtPage), selectedColour_(selectedColour)
{
    setObjectName(name);
}

void TTableEditorPage::SetStatus(const AnsiString& text) { form_->SetStatus(text); }

TMemoryStream* TTableEditorPage::SelectedReport() const
{
    // The output number is used as the index without subtracting 1, so 0 is no output here and
    // gives null, which the caller has to test for.
    const bool valid = SelectedOutput >= 1 && SelectedOutput <= OutputCount;
    return valid ? &QZnet.TableReportStream[static_cast<size_t>(SelectedOutput)] : nullptr;
}

bool TTableEditorPage::RunFileDialog(TFileDialog* dialog, const TFileChoice& choice)
{
    // All four settings are written before each run, because the dialog would otherwise open with
    // those of its last use.
    dialog->DefaultExt = choice.DefaultExt;
    dialog->Filter = choice.Filter;
    dialog->Title = choice.Title;
    dialog->InitialDir = choice.InitialDir;
    if (dialog->Execute())
        return true;
    SetStatus(choice.CancelText);
    return false;
}

// ---- descriptor editor and directory ----

void TTableEditorPage::MakeDescriptorControls(QGridLayout* layout, const TDescriptorSlots& controls, int minHeight,
                                              TCopyButtons buttons)
{
    using namespace EditorControls;
    // A layout that is not yet installed on a widget gives null here, so the caller installs it
    // first.
    QWidget* group = layout->parentWidget();
    // Each control is stored in the page's slot and, where the methods below need it, in a private
    // pointer as well.
    editor_ = controls.Editor.Control = SetUpEditorGrid(group, controls.Editor.Name, minHeight);
    directoryGrid_ = controls.Directory.Control = SetUpEditorGrid(group, controls.Directory.Name, minHeight);
    ShowGrid(editor_, DescriptorEditorGrid(10, pmtPage_));
    source_ = controls.Source.Control = Label(group, controls.Source.Name, "Source: ");
    comment_ = controls.Comment.Control = Label(group, controls.Comment.Name);
    QPushButton* toEditor = controls.CopyToEditor.Control =
        MakeButton(group, controls.CopyToEditor.Name, "Copy the Selected Descriptor into selected place of Editor");
    QPushButton* toTable = controls.CopyToTable.Control =
        MakeButton(group, controls.CopyToTable.Name, controls.CopyToTable.Caption);
    // The directory's source and the selected descriptor's comment (or the
    // load's file name) each on a line of its own: either may be long.
    if (buttons == CopyButtonsStacked)
        PlaceControls(layout, {{editor_, 0, 0, 1, 2},
                               {toTable, 1, 0, 1, 2},
                               {toEditor, 2, 0, 1, 2},
                               {source_, 3, 0, 1, 2},
                               {comment_, 4, 0, 1, 2},
                               {directoryGrid_, 5, 0, 1, 2}});
    else
        PlaceControls(layout, {{editor_, 0, 0, 1, 2},
                               {toTable, 1, 0},
                               {toEditor, 1, 1},
                               {source_, 2, 0, 1, 2},
                               {comment_, 3, 0, 1, 2},
                               {directoryGrid_, 4, 0, 1, 2}});
    // Ignored takes the text's width out of the layout's calculation, so a long file name or
    // comment cannot force the page wider.
    for (QLabel* l : {source_, comment_})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QTableWidget* grid : {editor_, directoryGrid_})
        ShowAllColumns(grid);
    // The callback's second argument is the row; the first is not needed, because whole rows are
    // selected.
    OnSelectCell(editor_, [this](int, int r) { SelectEditorRow(r); });
    OnSelectCell(directoryGrid_, [this](int, int r) { SelectDirectoryRow(r); });
    connect(toEditor, &QPushButton::clicked, this, [this] { CopyDirectoryRowToEditor(); });
}

bool TTableEditorPage::LoadDirectory(const std::string& fileName, AnsiString* refusal)
{
    // The file is read into a local value that replaces directory_ only at the end, so a failed
    // load also leaves the selected row and its comments usable.
    TDescriptorDirectory d = LoadDescriptorDirectory(fileName);
    if (!d.Readable) {
        // StatusText is optional, yet it is read here without a test: a directory that is not
        // Readable must come with one.
        comment_->setText(FromAnsi(*d.StatusText));
        if (refusal)
            *refusal = *d.StatusText;
        return false;
    }
    source_->setText(FromAnsi(d.NameLabel));
    if (d.StatusText)
        comment_->setText(FromAnsi(*d.StatusText));
    // The directory's rows under the grid's own headings.
    for (int c = 0; c < d.Grid.ColCount() && c < directoryGrid_->columnCount(); ++c)
        d.Grid.SetCell(c, 0, CellText(directoryGrid_, c, 0));
    ShowGrid(directoryGrid_, d.Grid);
    // The old number would now point at a different descriptor, so a copy has to wait for a new
    // click.
    directoryRow_ = 0;
    directory_ = std::move(d);
    return true;
}

void TTableEditorPage::ShowDescriptorText(const AnsiString& text)
{
    ShowGrid(editor_, SplitDescriptorText(text, pmtPage_));
    editorRow_ = 0;
}

void TTableEditorPage::SelectEditorRow(int row)
{
    // Row 0 is not a descriptor; a click there leaves the earlier selection in force.
    if (row < 1)
        return;
    editorRow_ = row;
    PaintSelectedRow(editor_, row, selectedColour_);
}

void TTableEditorPage::SelectDirectoryRow(int row)
{
    if (row < 1)
        return;
    directoryRow_ = row;
    PaintSelectedRow(directoryGrid_, row, selectedColour_);
    // The comment is looked up in directory_ by grid row, so the grid and directory_ must be
    // replaced together, as LoadDirectory does.
    comment_->setText(FromAnsi(DirectorySelectionText(directory_, row)));
}

void TTableEditorPage::CopyDirectoryRowToEditor()
{
    if (editorRow_ <= 0 || directoryRow_ <= 0)
        return;
    // The editor is read back from its widget, so the other rows keep what their cells hold now,
    // not what was last loaded.
    TGrid editor = ReadGrid(editor_);
    CopyDirectoryRow(ReadGrid(directoryGrid_), directoryRow_, editor, editorRow_);
    ShowGrid(editor_, editor);
    // The cells have been refilled, so the mark is painted again; editorRow_ stays, and the next
    // copy goes to the same row.
    PaintSelectedRow(editor_, editorRow_, selectedColour_);
}
