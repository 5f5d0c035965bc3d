#pragma once
// The report container store: creating, counting, inserting and extracting the
// TS report blocks of a TReportContainer (the source report, the four output TS
// reports, the table reports).
//
// Every routine checks the container it is handed (CheckReportContainer): a
// short, truncated or garbled image counts as holding no report, and insert and
// extract then fail and leave every stream unchanged.
#include "analysis/ReportImages.h"

#include <cstdint>

// Largest TS report block an insert accepts (a report of every PID with a full
// PAT of services stays well below it); guards against a garbled size field.
constexpr int64_t MaxTsReportSize = 0x1000000;
// Position value of InsertTSReport that appends (top four bits all set).
constexpr int32_t AppendPosition = static_cast<int32_t>(0xF0000000u);

// Empty container of 4096 bytes: zero-filled, directory entry 0 = 0x1000,
// 0x80C = Ident, creation date at 0xAD0, project name (cut to 256) at 0xAF8/0xAFC.
void InitSourceReport(TMemoryStream& Report, int32_t Ident);
void InitSourceReport(TMemoryStream& Report, int32_t Ident, const AnsiString& projectName, double dayCount);

// Output TS report container of 30720 bytes holding one empty TS report named
// Name (cut to 256) whose TS id field is Number.
void InitOutputTSReport(TMemoryStream& Report, int32_t Number, const AnsiString& Name);
void InitOutputTSReport(TMemoryStream& Report, int32_t Number, const AnsiString& Name,
                        const AnsiString& projectName, double dayCount);

// An empty NIT in the table area at Area (image offset): network_descriptors_length
// and transport_stream_loop_length both 0, section length 13, status accepted.
constexpr uint32_t EmptyNitSectionLength = 13;
// Its body: both loop lengths 0 with their reserved bits set, as EN 300 468 has them.
constexpr uint8_t EmptyNitBody[4] = {0xF0, 0x00, 0xF0, 0x00};
void WriteEmptyNit(TMemoryStream& Report, int64_t Area);

// Checks the container's header and directory: at least 0x1000 bytes, entry 0
// from 0x1000 up to the image size, report starts strictly ascending between
// 0x1000 and entry 0, nothing after the first empty entry. False with a reason
// (if asked) when it does not hold.
bool CheckReportContainer(const TMemoryStream& Container, AnsiString* why = nullptr);

// Number of TS reports; also written at 0x810. A container that fails the
// check counts 0 and is not written.
int32_t CountTSReports(TMemoryStream& Container);

// Inserts Block at Position (1..n+1, AppendPosition appends). The block gets
// its report number (n + 1) at 0x00C and is cut to its size field rounded down
// to 1 KB. False, with container and block unchanged, when the container is
// full (256 reports) or fails the check, or the block's size is below 1 KB or
// above MaxTsReportSize.
bool InsertTSReport(TMemoryStream& Container, TMemoryStream& Block, int32_t Position);

// Copies report N (clamped to 1..n) into Dest from offset 0 and returns its
// number; 0 with Dest unchanged when there is none or the container is garbled.
int32_t ExtractTSReport(TMemoryStream& Container, TMemoryStream& Dest, int32_t N);
