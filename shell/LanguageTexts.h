#pragma once
// The language texts: the 104 built-in English message texts, and the reader
// of the language file "Settings/Langu_1.ini", which may replace the main
// window's captions, the message texts and the quick-start text. The reader is
// toolkit-free: it says what goes where; the main window applies it by the
// controls' names.
#include "common/Text.h"
#include "state/MainState.h"

#include <array>
#include <string>
#include <vector>

using TLanguageTextTable = std::array<AnsiString, LanguageTextCount>;

// The English texts, index 0..103 (entry 99 empty).
const TLanguageTextTable& BuiltInLanguageTexts();

// The value the language file must give for "Software" to be used.
constexpr const char* LanguageSoftwareName = "SW-7602";
// The language file, relative to the program folder.
constexpr const char* LanguageFileName = "\\Settings\\Langu_1.ini";

// What a text of the language file is put into.
enum class TLangTargetKind {
    Caption,          // caption of a window, menu, menu item, tab sheet, label, button, group box
    PictureCaption,   // caption of a picture button: the picture goes
    Cell,             // cell (Col, Row) of a grid
    ChartTitle,       // title text of a chart
    ChartBottomTitle, // bottom axis title of a chart
    ChartLeftTitle,   // left axis title of a chart
    RadioItem,        // item Col of a radio group
    RadioItems,       // the whole item list of a radio group (Items), first item selected
};

struct TLangAssignment {
    std::string Object;   // the control's name
    TLangTargetKind Kind = TLangTargetKind::Caption;
    int Col = 0, Row = 0;
    AnsiString Text;
    std::vector<AnsiString> Items; // RadioItems only
};

// A composed caption: a control whose caption is built from a language text.
struct TComposedCaption {
    const char* Object;
    int Index;           // into the language texts
    const char* Suffix;
};
const std::vector<TComposedCaption>& ComposedCaptions();
// Memo2's one line, " " + texts[45] + ":".
AnsiString SelectedItemMemoLine(const TLanguageTextTable& texts);

struct TLanguageFile {
    bool Accepted = false;        // "Software" is exactly "SW-7602"
    bool Readable = true;         // false: the file exists but could not be read
    AnsiString ReadError;         // why, when not Readable
    AnsiString Software;          // as read
    AnsiString Language;          // "Language" of an accepted file
    std::vector<TLangAssignment> GeneralCaptions; // [General] S0..S87, applied before the texts
    TLanguageTextTable Texts;     // the language texts after the file
    std::vector<TLangAssignment> PageCaptions;    // the page sections, in application order
    bool ReplaceQuickStart = false;
    std::vector<AnsiString> QuickStart;           // lines for Memo1 when ReplaceQuickStart
};

// Reads the language file fileName. A missing, unreadable or foreign file is
// not accepted and gives the built-in texts and nothing else.
TLanguageFile ReadLanguageFile(const std::string& fileName);
