#pragma once
// Edits of an output TS report: the container whose first TS report block (at
// 0x1000) the operator builds on the TS Constructor page. Every routine keeps
// the image consistent: area pointers, record and slot counts, the end of used
// data, the block size and the start of any block behind the first.
//
// The routines work on the image only. What they need of the page (the input
// dialog of a PID collision, the status line, the selection reset) comes in
// through TConstructorUi; a missing callback is simply not called.
#include "analysis/ReportImages.h"
#include "common/StreamHelpers.h"

#include <array>
#include <cstdint>
#include <functional>

// The output TS report is a report container whose first TS report block
// starts at 0x1000; its layout is the one of TReportContainer and TTsReport.
// The names below are the image offsets of that block's fields, derived from
// those descriptions (view the block with OutputBlock()).
namespace OutputReport {
constexpr int64_t Block = TReportContainer::FirstReport;
constexpr int64_t BlockSize = Block + TTsReport::Size;          // size of block 1
constexpr int64_t AreaDistance = Block + TTsReport::AreaDistance; // PID records + 1, in 1 KB units
constexpr int64_t FirstPointerSlot = Block + TTsReport::PatPointer;
constexpr int64_t PmtPointer = Block + TTsReport::PmtPointer;
constexpr int64_t SdtPointer = Block + TTsReport::SdtPointer;
constexpr int64_t LastPointerSlot = Block + TTsReport::LastPointerSlot;
constexpr int64_t FirstUserPointer = Block + TTsReport::UserDefPointer;
constexpr int64_t PidCount = Block + TTsReport::PidCount;
constexpr int64_t TsId = Block + TTsReport::TsId;
constexpr int64_t NameRecord = Block + TTsReport::NameRecord;
constexpr int64_t FirstRecord = Block + TTsReport::FirstPidRecord;
constexpr int64_t RecordSize = TPidRecord::RecordSize;
constexpr int64_t SlotSize = TServiceSlot::ServiceSlotSize;
constexpr int32_t MaxPid = 8191;
// The largest output report file taken: a report with a record for each of the
// 8192 PIDs (8 MB), 256 service slots (1 MB) and every user table area stays
// far below it.
constexpr int64_t MaxFileSize = 64 * 1024 * 1024;
} // namespace OutputReport

// The output report's first TS report block as a view.
inline TTsReport OutputBlock(TMemoryStream& Report) { return TTsReport(Report, OutputReport::Block); }
inline TTsReport OutputBlock(const TMemoryStream& Report)
{
    return TTsReport(const_cast<TMemoryStream&>(Report), OutputReport::Block);
}

// Work table of the PID remapping, indexed by output PID 0..8191. Rebuilt from
// the output report at the start of every insert.
struct TPidOccupancy {
    std::array<uint32_t, 8192> Used {};
    std::array<uint32_t, 8192> Source {};
    std::array<uint32_t, 8192> InputPid {};
};
extern TPidOccupancy PidOccupancy;

// What the edits ask of the page.
struct TConstructorUi {
    // Input dialog: caption, prompt, text (default in, typed text out); false = Cancel.
    std::function<bool(const AnsiString& caption, const AnsiString& prompt, AnsiString& text)> InputQuery;
    // Yes/No confirmation at an offset from the main window; true = Yes.
    std::function<bool(const AnsiString& text, int left, int top)> Confirm;
    // Message box with a single button.
    std::function<void(const AnsiString& text, int left, int top)> Notify;
    std::function<void(const AnsiString& text)> Comment; // the status line CommentLabel1
    std::function<void()> ResetSelection;                // ResetConstructorSelection
    int32_t SelectedOutput = 1;

    void Say(const AnsiString& text) const
    {
        if (Comment)
            Comment(text);
    }
    void Reset() const
    {
        if (ResetSelection)
            ResetSelection();
    }
};

enum class TInsertResult {
    Inserted,       // a new record was added under NewPid
    AlreadyPresent, // the same stream of the same source is in the output already
    Cancelled,      // the operator cancelled the PID dialog
    NoFreePid,      // every output PID 100..8190 is taken: nothing inserted
    Refused         // the output report is damaged: nothing changed
};

// Checks that an output TS report can be edited and walked: a sound container,
// a first block that holds its PID records, area pointers inside the block and
// behind the records, a PMT area in front of the SDT. False with a reason.
bool CheckOutputReport(const TMemoryStream& Report, AnsiString* why = nullptr);

// End of block 1 (start of block 2, or the end of used data).
int64_t OutputBlockEnd(const TMemoryStream& Report);
// Number of service slots of the PMT area, the spare last one included.
int32_t ServiceSlotCount(const TMemoryStream& Report);
// Image offset of service slot i (1-based); 0 when there is no PMT area.
int64_t ServiceSlotOffset(const TMemoryStream& Report, int32_t i);

void RebuildPidOccupancy(const TMemoryStream& Report, bool withInputPids);

// First free output PID from Start upwards to 8190, then from 100; -1 when none.
int32_t NextFreeOutputPid(int32_t Start);

// Adds the area of the table (TableId, PID): makes a standard area valid and
// empties it, inserts an empty service slot in front of the spare slot
// (TableId 2), or adds a 4 KB user-defined area at the end of block 1. False
// (image unchanged) when the report is damaged or no user-table slot is free.
// The caller redraws the output tree.
bool CreateNewTable(int32_t PID, int32_t TableId, TMemoryStream& Report, const TConstructorUi* ui = nullptr);

// Copies the record of PID in TS report TsNumber of Source into Report under a
// free output PID (the PID itself when it is free). Flags bit 0 marks the
// record as a single elementary stream. Silent resolves a collision with the
// first free PID; otherwise the operator is asked through ui.
TInsertResult InsertElementaryStream(int32_t PID, int32_t TsNumber, int32_t Flags, int32_t& NewPid, bool Silent,
                                     const TMemoryStream& Source, TMemoryStream& Report,
                                     const TConstructorUi* ui = nullptr);

// Adds a "User Defined" record for PID from a UDP port (9..65535) or an ASI
// input (0..8). A collision is always asked through ui.
TInsertResult InsertUserDefinedES(int32_t PID, int32_t SourceNumber, int32_t& NewPid, TMemoryStream& Report,
                                  const TConstructorUi* ui = nullptr);
// The source word of a user-defined stream.
uint32_t UserDefinedSourceWord(int32_t SourceNumber);

// Image offset of the last record of TS report TsNumber whose output PID is
// PID, and its source word; 0 and 0 when there is none.
void FindPIDRecord(int32_t PID, int32_t TsNumber, int32_t& RecordOffset, uint32_t& SourceWord,
                   const TMemoryStream& Report);

// Removes the record at RecordOffset when its output PID field is PID + 0x4000.
bool RemovePIDRecord(int32_t PID, int32_t RecordOffset, TMemoryStream& Report);

// Removes service Index (1 .. slots - 1): its PAT entry, the records of its
// PMT PID and elementary streams, and its slot. False (image unchanged) for an
// index that names no service slot or a damaged report.
bool RemoveService(int32_t Index, TMemoryStream& Report);

// Service id word of the new-service command from the typed number (-1 when
// nothing was typed): bit 16 set when a number was typed; id 65535 when out of range.
uint32_t NewServiceIdWord(int32_t typed);

// New service slot with its PAT entry (new-service command). False (image
// unchanged) when the PAT is full (255 entries) or the report is damaged.
bool AddNewServiceSlot(TMemoryStream& Report, uint32_t IdWord, int32_t ServiceType);

// Replaces the image of an output report by bytes read from a file, after
// checking them; false with the reason and the report unchanged otherwise (a
// file larger than OutputReport::MaxFileSize is refused unread). Never throws.
bool LoadOutputReportImage(TMemoryStream& Report, const std::string& fileName, AnsiString* why = nullptr);
