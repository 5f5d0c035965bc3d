#pragma once
// Layouts of the report memory images: the container of TS reports, one TS
// report with its sample fields, PID records, table areas and PMT service
// slots, and the source records stamped into them.
//
// An image is a TMemoryStream of little-endian dwords and raw bytes at fixed
// offsets, saved and loaded unchanged. The structs below are light views
// (stream + base offset): the constants are byte offsets relative to the start
// of the thing viewed, and every read is bounds-checked (outside the stream it
// gives 0, an empty text or false and never reads out of range). Writes go
// through WriteDwordAt and grow the image like every writer of the program.
//
//   TTsReport r {QZnet.TsReportStream, 0};
//   uint32_t n = r.Get(TTsReport::PidCount);
//   TTableArea pat = r.Area(TTsReport::PatPointer);   // base = block + pointer
//   TPidRecord rec = r.Pid(1);                         // block + 0xC00
//   pat.Set(TTableArea::Status, TTableArea::StatusAccepted);
#include "common/StreamHelpers.h"

#include <cstdint>

// Common part of the views: a stream and the offset of the viewed thing in it.
struct TImageView {
    TMemoryStream* Stream = nullptr;
    int64_t Base = 0;

    TImageView() = default;
    TImageView(TMemoryStream& s, int64_t base) : Stream(&s), Base(base) {}

    bool Valid() const { return Stream != nullptr; }
    // Dword at Base + field; 0 outside the stream.
    uint32_t Get(int64_t field) const { return Stream ? DwordAt(*Stream, Base + field) : 0; }
    bool Get(int64_t field, uint32_t& value) const { return Stream && DwordAt(*Stream, Base + field, value); }
    void Set(int64_t field, uint32_t value) const
    {
        if (Stream)
            SetDwordAt(*Stream, Base + field, value);
    }
    // True when Count bytes from Base + field lie inside the stream.
    bool Inside(int64_t field, int64_t count) const { return Stream && InsideStream(*Stream, Base + field, count); }
    // A text stored as a length dword and its bytes; the length is cut to
    // maxLength and to the bytes present.
    AnsiString CountedText(int64_t lengthField, int64_t textField, uint32_t maxLength) const;
    // Writes a text cut to maxLength as length dword and bytes.
    void SetCountedText(int64_t lengthField, int64_t textField, const AnsiString& text, uint32_t maxLength) const;
    // Copies up to count bytes from Base + field; returns the number copied.
    int64_t ReadBytes(int64_t field, void* dest, int64_t count) const;
    void WriteBytes(int64_t field, const void* src, int64_t count) const;
};

// Source word (TSourceWord): kind in bits 28-31; IP kinds: UDP port in bits
// 0-15, bit 16 for a multicast input; ASI: input number in bits 0-3.
struct TSourceWord {
    static constexpr uint32_t KindIp = 0;       // direct IP input
    static constexpr uint32_t KindIpRemux = 1;  // IP input through the IP remultiplexer
    static constexpr uint32_t KindAsi = 2;
    static constexpr uint32_t KindFile = 3;
    static constexpr uint32_t KindNew = 0xF;    // made by the PSI inserter
    static constexpr uint32_t MulticastBit = 0x10000;

    static uint32_t Kind(uint32_t word) { return word >> 28; }
    static uint32_t Port(uint32_t word) { return word & 0xFFFF; }
    static bool Multicast(uint32_t word) { return (word & MulticastBit) != 0; }
    static uint32_t AsiInput(uint32_t word) { return word & 0xF; }

    // The values the analyser writes.
    static uint32_t IpDirect(uint32_t port, bool multicast) { return (port & 0xFFFF) + (multicast ? MulticastBit : 0); }
    // Through the IP remultiplexer: port + 0x10010000 when multicast, the bare port when unicast.
    static uint32_t IpRemux(uint32_t port, bool multicast) { return (port & 0xFFFF) + (multicast ? 0x10010000u : 0); }
    static uint32_t Asi(uint32_t input) { return 0x20000000u + input; }
    static constexpr uint32_t File = 0x30000000u;
};

// Source record (TSourceRecord, 20 bytes) as a value.
struct TSourceRecord {
    static constexpr int64_t Address = 0;  // IPv4, first octet in the top byte
    static constexpr int64_t Word = 4;     // TSourceWord
    static constexpr int64_t Name = 8;     // 12 bytes
    static constexpr int64_t NameSize = 12;
    static constexpr int64_t RecordSize = 20;

    uint32_t AddressValue = 0;
    uint32_t WordValue = 0;
    char NameBytes[12] = {};

    // IP inputs: the first 12 characters of the input list name followed by blanks.
    void SetInputName(const AnsiString& name);
    AnsiString InputName() const { return AnsiString(NameBytes, sizeof NameBytes); }

    // Reads 20 bytes at offset; false (record cleared) when they are not all inside.
    bool ReadFrom(const TMemoryStream& s, int64_t offset);
    void WriteTo(TMemoryStream& s, int64_t offset) const;
};

// PID record (TPidRecord, 1024 bytes) k = 1..n at TS report + 0xC00 + (k-1)*0x400.
struct TPidRecord : TImageView {
    static constexpr int64_t RecordSize = 0x400;
    static constexpr int64_t Number = 0x08;        // k; bit 31 used by output-report edits
    static constexpr int64_t InputPid = 0x0C;      // PID + 0x4000
    static constexpr int64_t OutputPid = 0x10;     // PID + 0x4000
    static constexpr int64_t Source = 0x14;        // UDP port / 0x20000000 + input / 0x30000000
    static constexpr int64_t ConnectionFlag = 0x18; // 0 = the PID goes into the IP connection list
    static constexpr int64_t Packets = 0x3C;
    static constexpr int64_t BitRate = 0x40;
    static constexpr int64_t SourceRecord = 0x3E8; // TSourceRecord
    static constexpr uint32_t PidMarker = 0x4000;  // added to stored PIDs: "present"

    using TImageView::TImageView;
};

// Table area (TTableArea): one table of a TS report, 2 KB per section slot.
struct TTableArea : TImageView {
    static constexpr int64_t SlotSize = 0x800;
    static constexpr int64_t EditState = 0x08;      // EditedMark once the constructor replaced the table
    static constexpr int64_t Pid = 0x10;
    static constexpr int64_t TableId = 0x14;
    static constexpr int64_t Extension = 0x18;     // 0xFFFFFFFF = any; PAT/SDT: TS id found; PMT slot: service_id + 0x10000
    static constexpr int64_t Packets = 0x1C;       // at most 1024; EIT: packets of PID 18
    static constexpr int64_t SectionLength = 0x20; // 0xFF000000 added per rejected attempt
    static constexpr int64_t Status = 0x24;
    static constexpr int64_t Errors = 0x28;
    static constexpr int64_t SourceValue = 0x38;
    static constexpr int64_t ServiceCount = 0x40;  // PAT only
    static constexpr int64_t SectionNumber = 0x48; // SDT sections 1.. only
    static constexpr int64_t LastSectionNumber = 0x4C;
    static constexpr int64_t EditorHeader = 0x100; // table reports: +0x100..+0x3E7
    static constexpr int64_t SourceRecord = 0x3E8;
    static constexpr int64_t Body = 0x400;         // section from its byte 8 up to before CRC_32
    static constexpr int64_t BodyRoom = 0x400;     // bytes of body room in one 2 KB slot
    static constexpr int64_t EitAreaSize = 0x1000;  // the EIT area, last of an analysed report

    static constexpr uint32_t StatusNotFound = 0;      // "Not found"
    static constexpr uint32_t StatusNotEnoughData = 1; // "Not enought data"
    static constexpr uint32_t StatusAccepted = 2;
    static constexpr uint32_t AnyExtension = 0xFFFFFFFFu;
    static constexpr uint32_t RejectedAttempt = 0xFF000000u;
    static constexpr uint32_t EditedMark = 0x80000000u;

    using TImageView::TImageView;
    // Slot k of a table with several sections (SDT): area + k * 0x800.
    TTableArea Section(int k) const { return Stream ? TTableArea(*Stream, Base + k * SlotSize) : TTableArea(); }
};

// PMT service slot (TServiceSlot, 4 KB): slot i of the PMT area at
// PMT pointer + (i-1)*0x1000. Carries every TTableArea field for the PMT.
struct TServiceSlot : TTableArea {
    static constexpr int64_t ServiceSlotSize = 0x1000;
    static constexpr uint32_t ServiceIdMarker = 0x10000; // added to the service_id in Extension
    static constexpr int64_t ServiceType = 0x3C;
    static constexpr int64_t ProviderNameLength = 0x2A8; // at most 75
    static constexpr int64_t ProviderName = 0x2AC;
    static constexpr uint32_t ProviderNameMax = 75;
    static constexpr int64_t ServiceNameLength = 0x2F8;
    static constexpr int64_t ServiceName = 0x2FC;
    // Room up to the source record at +0x3E8: a longer DVB name is cut here.
    static constexpr uint32_t ServiceNameMax = 236;
    static constexpr int64_t SdtEntry = 0x800;     // the service's SDT loop entry as found
    static constexpr int64_t SdtEntryRoom = 0x800;

    using TTableArea::TTableArea;
    AnsiString ProviderNameText() const { return CountedText(ProviderNameLength, ProviderName, ProviderNameMax); }
    AnsiString ServiceNameText() const { return CountedText(ServiceNameLength, ServiceName, ServiceNameMax); }
};

// One transport stream's report (TTsReport). Base is the block start: 0 in
// TsReportStream, the directory start inside a container.
struct TTsReport : TImageView {
    static constexpr int64_t Size = 0x000;          // block size; rounded down to 1 KB on insertion
    static constexpr int64_t Flags = 0x008;         // TS constructor flag word
    static constexpr int64_t Number = 0x00C;        // position when inserted
    static constexpr int64_t AreaDistance = 0x010;  // 0xC00 to first area in 1 KB units
    // Area pointers, offsets from the block start, 0 = none.
    static constexpr int64_t PatPointer = 0x14;
    static constexpr int64_t PmtPointer = 0x18;     // first service slot
    static constexpr int64_t SdtPointer = 0x1C;
    static constexpr int64_t NitPointer = 0x20;
    static constexpr int64_t CatPointer = 0x24;
    static constexpr int64_t TdtPointer = 0x28;
    static constexpr int64_t TotPointer = 0x2C;
    static constexpr int64_t BatPointer = 0x30;
    static constexpr int64_t EitPointer = 0x34;
    static constexpr int64_t UserDefPointer = 0x38;
    static constexpr int64_t User2Pointer = 0x3C;
    static constexpr int64_t User3Pointer = 0x40;
    static constexpr int64_t IpConPointer = 0x44;
    static constexpr int64_t PidFilterPointer = 0x48;
    static constexpr int64_t PatPmtPointer = 0x4C;
    static constexpr int64_t SdtPgmPointer = 0x50;
    static constexpr int64_t NitPgmPointer = 0x54;
    static constexpr int64_t NextPgmPointer = 0x58;
    static constexpr int AreaPointerCount = 18;
    static constexpr int64_t LastPointerSlot = 0x3FC;  // pointer dwords may run up to here
    // Sample fields, written by the analyser.
    static constexpr int64_t BytesCaptured = 0x40C;
    static constexpr int64_t UsableBytes = 0x410;
    static constexpr int64_t FirstSync = 0x414;
    static constexpr int64_t PacketSize = 0x418;    // 188, 204, or 256 when neither was found
    static constexpr int64_t SyncErrors = 0x41C;
    static constexpr int64_t PacketCount = 0x420;
    static constexpr int64_t DurationUs = 0x424;
    static constexpr int64_t DeviceBitRate = 0x428;
    static constexpr int64_t DeviceByteRate = 0x42C;
    static constexpr int64_t PlainCapture = 0x430;  // 1 plain capture or file, 0 device frames
    static constexpr int64_t Reserved434 = 0x434;
    static constexpr int64_t Bytes188 = 0x438;
    static constexpr int64_t CensusPackets = 0x43C;
    static constexpr int64_t PidCount = 0x440;
    static constexpr int64_t TsId = 0x444;          // transport_stream_id; empty output report: output number
    static constexpr int64_t TickDurationUs = 0x448;
    static constexpr int64_t LossMeasure = 0x454;
    // Source fields.
    static constexpr int64_t GroupAddress = 0x6C8;
    static constexpr int64_t InputPort = 0x6CC;     // UDP port / 0x20000000 + input / 0
    static constexpr int64_t AnalysisDate = 0x6D8;  // 8-byte day count
    static constexpr int64_t DeviceAddress = 0x6E4;
    static constexpr int64_t SourceCode = 0x6E8;
    static constexpr int64_t ErrorTotal = 0x6F4;
    static constexpr int64_t NameLength = 0x6F8;
    static constexpr int64_t Name = 0x6FC;
    static constexpr uint32_t NameMax = 256;
    static constexpr int64_t NameRecord = ErrorTotal; // error total, name length and name: kept as one run
    static constexpr int64_t NameRecordSize = 260;
    static constexpr int64_t FirstPidRecord = 0xC00;

    // Source code (0x6E8) kinds in bits 0-1.
    static constexpr uint32_t SourceCodeIp = 0;
    static constexpr uint32_t SourceCodeIpRemux = 1;
    static constexpr uint32_t SourceCodeAsi = 2;
    static constexpr uint32_t SourceCodeFile = 3;
    static constexpr uint32_t SourceCodeMulticast = 0x80000000u;

    using TImageView::TImageView;

    static int64_t AreaPointerField(int i) { return PatPointer + 4 * i; } // i = 0..17
    static const char* AreaPointerName(int i);                         // "PAT", "PMT", ... "Next Pgm"
    static int64_t PidRecordOffset(int k) { return FirstPidRecord + (k - 1) * TPidRecord::RecordSize; }

    TPidRecord Pid(int k) const { return Stream ? TPidRecord(*Stream, Base + PidRecordOffset(k)) : TPidRecord(); }
    // The area a pointer field names (pointer 0 gives an invalid view).
    TTableArea Area(int64_t pointerField) const;
    TServiceSlot Service(int i) const; // slot i = 1.. of the PMT area
    AnsiString NameText() const { return CountedText(NameLength, Name, NameMax); }
};

// Where the analyser places the areas of a report with n PID records, s
// services in the PAT and q = last_section_number of the first SDT section.
struct TAreaPlacement {
    int64_t Pat, Pmt, Sdt, Nit, Cat, Tdt, Tot, Bat, Eit, Size;
};
TAreaPlacement AnalysedAreaPlacement(int64_t n, int64_t s, int64_t q);

// Area placement of the empty output TS report (block-relative).
struct TEmptyOutputReport {
    static constexpr int64_t BlockSize = 0x6800;
    static constexpr int64_t Pat = 0x1000, Pmt = 0x1800, Sdt = 0x2800, Nit = 0x3000, Cat = 0x3800, Tdt = 0x4000,
                             Tot = 0x4800, Bat = 0x5000, Eit = 0x5800;
};

// The container of TS reports (TReportContainer).
struct TReportContainer : TImageView {
    static constexpr int64_t Directory = 0x000;     // entry 0: end of used data
    static constexpr int DirectoryEntries = 256;    // entries 0..255
    static constexpr int MaxReports = 256;
    static constexpr int64_t Ident = 0x80C;
    static constexpr int64_t ReportCount = 0x810;
    static constexpr int64_t CreationDate = 0xAD0;  // 8-byte day count
    static constexpr int64_t ProjectNameLength = 0xAF8;
    static constexpr int64_t ProjectName = 0xAFC;
    static constexpr uint32_t ProjectNameMax = 256;
    static constexpr int64_t TableReportHeader = 0xC00; // 0xC00..0xFFF, table reports only
    static constexpr int64_t FirstReport = 0x1000;
    static constexpr int64_t EmptySourceSize = 4096;
    static constexpr int64_t OutputReportSize = 30720;

    using TImageView::TImageView;
    static int64_t EntryOffset(int k) { return Directory + 4 * k; } // k = 0..255
    uint32_t Entry(int k) const { return (k >= 0 && k < DirectoryEntries) ? Get(EntryOffset(k)) : 0; }
    AnsiString ProjectNameText() const { return CountedText(ProjectNameLength, ProjectName, ProjectNameMax); }
};

// Adds 1 to the dword at ErrorOffset (a table area's error count) and 1 to
// the report's error total (TTsReport::ErrorTotal) of the same stream.
void CountTableError(int64_t ErrorOffset, TMemoryStream& Stream);
