#pragma once
// The ES table of a table report: the elementary streams the device forwards
// into an output, one 1024-byte record per forwarded PID, from 0x1C00 up to the
// PAT area, their count at 0x1440. The ES editor keeps its settings in spare
// words of record 0.
#include "common/MemoryStream.h"

#include <cstdint>

namespace TEsTable {
constexpr int64_t Records = 0x1C00;     // record j at 0x1C00 + 1024 j
constexpr int64_t RecordSize = 1024;
constexpr int64_t Count = 0x1440;
// Fields of a record.
constexpr int64_t InputPid = 0x0C;      // PID + 0x4000
constexpr int64_t OutputPid = 0x10;     // PID + 0x4000
constexpr int64_t SourcePort = 0x14;
constexpr int64_t DataRate = 0x40;      // bit/s
constexpr int64_t SourceRecord = 0x3E8; // TSourceRecord, 20 bytes
// Editor settings in record 0 (absolute offsets).
constexpr int64_t ModeWord = 0x1D00;
constexpr int64_t AllPidsFromPort = 0x1D04;
constexpr int64_t PortRecordValid = 0x1D08;
constexpr int64_t PortWord = 0x1D18;
constexpr int64_t PortRecord = 0x1F84;
} // namespace TEsTable

// Replaces the ES table of Report by Records (1024-byte records, the last one
// the spare): the PAT area and everything after it move to 0x1C00 + the size of
// Records, every non-zero area pointer moves with them and the count becomes
// records - 1. False, with Report unchanged, when Records is not a whole,
// non-zero number of records or the report's PAT pointer lies outside it.
bool StoreEsTable(TMemoryStream& Report, const TMemoryStream& Records);
