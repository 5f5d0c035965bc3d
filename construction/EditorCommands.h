#pragma once
// The commands around the table editors: load and save the table report of an
// output (a damaged file is refused and the current report kept), and what the
// editors' controls hold for a table creation run (the run itself:
// construction/CreationRun.h).
#include "construction/EsEditor.h"
#include "construction/PatEditor.h"
#include "construction/PmtEditor.h"
#include "construction/SdtEditor.h"

constexpr int64_t MaxTableReportSize = 64 * 1024 * 1024;

// Checks a table report image before any editor follows its pointers: its size,
// the area pointers (inside the image, in order, each area with its room) and
// the ES table count fitting before the PAT area. False with the reason.
bool CheckTableReport(const std::vector<uint8_t>& image, AnsiString* why = nullptr);

// Loads a table report file into Report. On success the comment line text is
// FileName + "   file loaded"; otherwise "Cannot open   " + FileName and
// Report is unchanged.
bool LoadTableReportFile(TMemoryStream& Report, const std::string& fileName, AnsiString& comment);
// Saves Report whole; the comment line text "Table Report saved as  " + name
// or "Cannot write  " + name.
bool SaveTableReportFile(const TMemoryStream& Report, const std::string& fileName, AnsiString& comment);

// Default folder of the table report files under the program folder.
std::string TableReportFolder(const std::string& programDir);

// Everything the editors' controls hold, for one creation run.
struct TEditorInputs {
    bool UserDefinedParameters = false;
    std::array<AnsiString, 12> ParameterCells; // StringGrid1 column 2, rows 1..12
    TPatEditorState Pat;
    TPmtEditorState Pmt;
    TSdtEditorState Sdt;
    TNitEditorState Nit;
    TEsEditorState Es;
};

// What the editors of a creation run left for their pages.
struct TCreationResult {
    bool Ok = true;
    AnsiString ParametersPanel; // Panel10
    TEditorResult Pat, Sdt, Nit, Es;
    TPmtEditorResult Pmt;
    std::vector<AnsiString> Messages; // every refusal of an editor or compiler
};
