#pragma once
// The ES table of a table report: the elementary streams the device forwards
// into an output, one 1024-byte record per forwarded PID, from 0x1C00 up to the
// PAT area, their count at 0x1440. The ES editor keeps its settings in spare
// words of record 0.
#include "common/MemoryStream.h"
#include "construction/TableReport.h"

#include <cstdint>

namespace TEsTable {
// The records are the PID records of the table report's TS block (TPidRecord).
constexpr int64_t Records = TTableReport::BlockStart + TTsReport::FirstPidRecord; // record j at Records + 1024 j
constexpr int64_t RecordSize = TPidRecord::RecordSize;
constexpr int64_t Count = TTableReport::EsRecordCount;
// Fields of a record.
constexpr int64_t InputPid = TPidRecord::InputPid;   // PID + 0x4000
constexpr int64_t OutputPid = TPidRecord::OutputPid; // PID + 0x4000
constexpr int64_t SourcePort = TPidRecord::Source;
constexpr int64_t DataRate = TPidRecord::BitRate;    // bit/s
constexpr int64_t SourceRecord = TPidRecord::SourceRecord; // TSourceRecord, 20 bytes
// Editor settings in spare words of record 0 (image offsets).
constexpr int64_t ModeWord = TTableReport::EsModeWord;
constexpr int64_t AllPidsFromPort = ModeWord + 0x04;
constexpr int64_t PortRecordValid = ModeWord + 0x08;
constexpr int64_t PortWord = ModeWord + 0x18;
constexpr int64_t PortRecord = ModeWord + 0x284;
} // namespace TEsTable

// Replaces the ES table of Report by Records (1024-byte records, the last one
// the spare): the PAT area and everything after it move to 0x1C00 + the size of
// Records, every non-zero area pointer moves with them and the count becomes
// records - 1. False, with Report unchanged, when Records is not a whole,
// non-zero number of records or the report's PAT pointer lies outside it.
bool StoreEsTable(TMemoryStream& Report, const TMemoryStream& Records);
