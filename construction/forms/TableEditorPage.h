#pragma once
// What the two table editor pages (PAT - PMT, SDT - NIT - ...) have alike:
// the window they belong to and its status line, the table report of the
// selected output, the window's file dialogs, and a descriptor editor beside
// a descriptor directory. The base makes, fills and selects the descriptor
// controls; each page names them, places its own buttons beside them and
// copies the editor's descriptors into its tables.
#include "common/Text.h"
#include "construction/EditorGrids.h"
#include "construction/forms/EditorWidgets.h"

#include <QObject>
#include <cstdint>
#include <string>

class QGridLayout;
class QLabel;
class TFileDialog;
class TFrame;
class TMemoryStream;

// A page's descriptor controls.
struct TDescriptorSlots {
    TControlSlot<QTableWidget> Editor;      // the descriptor editor: a descriptor a row (tag, length, body)
    TControlSlot<QTableWidget> Directory;   // the descriptors of the directory file
    TControlSlot<QLabel> Source;            // "Source: " and the directory's name
    TControlSlot<QLabel> Comment;           // the directory's status, then the selected row's comment
    TControlSlot<QPushButton> CopyToEditor; // the selected directory row into the selected editor row
    TControlSlot<QPushButton> CopyToTable;  // the editor's descriptors into the page's table (the page's handler)
};

// Where the two copy buttons stand below the descriptor editor: side by side
// (copy to the table first), or one above the other (copy to the table on top).
enum TCopyButtons { CopyButtonsSideBySide, CopyButtonsStacked };

// What a file dialog is set to before it runs, and what the status line says
// when it is cancelled.
struct TFileChoice {
    const char* DefaultExt;
    const char* Filter;
    const char* Title;
    AnsiString InitialDir;
    const char* CancelText;
};

class TTableEditorPage : public QObject {
    Q_OBJECT
public:
    // The descriptor directory of a file, shown in the directory grid. False
    // when the file could not be read: the directory shown stays, and the
    // directory's comment line (and refusal, when given) says why.
    bool LoadDirectory(const std::string& fileName, AnsiString* refusal = nullptr);

protected:
    // pmtPage: the PAT - PMT page's descriptor editor (its own header texts);
    // selectedColour: the colour ($BBGGRR) of a selected descriptor row.
    TTableEditorPage(TFrame* form, const char* name, bool pmtPage, uint32_t selectedColour);

    // Makes the descriptor controls in the layout's widget: the editor (empty
    // rows) across the top, the copy buttons below it, then the source and
    // comment labels and the directory across the bottom; both grids at least
    // minHeight pixels high. A click on a row of either grid selects it.
    void MakeDescriptorControls(QGridLayout* layout, const TDescriptorSlots& controls, int minHeight,
                                TCopyButtons buttons);
    // A descriptor text split into the editor's rows, none of them selected.
    void ShowDescriptorText(const AnsiString& text);

    // The table report of the selected output; null when none is selected.
    TMemoryStream* SelectedReport() const;
    void SetStatus(const AnsiString& text);
    // Runs one of the window's file dialogs set for a kind of file; false
    // (and the cancel on the status line) when no file was chosen.
    bool RunFileDialog(TFileDialog* dialog, const TFileChoice& choice);

    TFrame* form_;

private:
    void SelectEditorRow(int row);
    void SelectDirectoryRow(int row);
    // The selected directory row copied into the selected editor row.
    void CopyDirectoryRowToEditor();

    const bool pmtPage_;
    const uint32_t selectedColour_;
    QTableWidget* editor_ = nullptr;
    QTableWidget* directoryGrid_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* comment_ = nullptr;
    int32_t editorRow_ = 0; // the selected rows, 0 when none
    int32_t directoryRow_ = 0;
    // The directory that filled the directory grid (for the comments).
    TDescriptorDirectory directory_;
};
