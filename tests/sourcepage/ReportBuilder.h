/*
 * Turns a plain description of a transport stream (PIDs, services, tables) into a binary report
 * image. MakeTsReport first asks AnalysedAreaPlacement where each area goes, then writes the
 * header, PID records, PAT, service slots and remaining tables at those offsets. MakeSourceReport
 * builds such blocks one by one and appends them to a container stream, and SimpleIpReport
 * supplies a ready-made spec whose PIDs and service agree with each other.
 */
#pragma once
// Builds TS report images by hand, laid out as the analyser lays them out, so
// the source tree and the report files can be tested without a stream.
#include "analysis/ReportImages.h"
#include "analysis/ReportStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace srcfix {

using Bytes = std::vector<uint8_t>;

struct EsSpec {
    uint8_t type = 2;
    uint16_t pid = 0;
    Bytes descriptors;
};

struct ServiceSpec {
    uint16_t sid = 1;
    uint16_t pmtPid = 0x100;
    int32_t serviceType = 1;
    std::string name;          // empty: no SDT name
    bool pmtCollected = true;
    uint16_t pcrPid = 0x101;
    std::vector<EsSpec> es;
};

// sectionLength is stored as given and not derived from body, so the two may disagree.
struct TableSpec {
    bool present = false;
    uint32_t sectionLength = 0;
    uint32_t extension = 0xFFFFFFFFu;
    Bytes body;
};

struct PidSpec {
    uint16_t pid = 0;
    uint32_t rate = 0;
};

struct ReportSpec {
    uint32_t sourceCode = 0;          // bits 0-1 kind, bits 8-11 ASI input
    uint32_t groupAddress = 0;
    uint32_t inputPort = 0;
    uint32_t sourceWord = 0;          // TSourceWord stamped into the PID records
    uint32_t tsId = 1;
    std::string name = "Input";
    std::vector<PidSpec> pids;
    bool patPresent = true;
    // 0xFFFFFFFF means no override. Another value sets both the area placement and the stored
    // count, while the PAT body, its section length and the service slots still follow services.
    uint32_t patCountOverride = 0xFFFFFFFFu; // stored PAT entry count instead of the services'
    std::vector<ServiceSpec> services;
    TableSpec sdt, nit, cat, tdt, tot, bat, eit;
};

inline void PutBytes(TMemoryStream& s, int64_t at, const Bytes& b)
{
    if (b.empty())
        return;
    s.SetPosition(at);
    s.Write(b.data(), static_cast<int64_t>(b.size()));
}

// One TS report block (offset 0 of the returned stream).
inline TMemoryStream MakeTsReport(const ReportSpec& spec)
{
    using R = TTsReport;
    using A = TTableArea;
    using S = TServiceSlot;
    const int64_t n = static_cast<int64_t>(spec.pids.size());
    const uint32_t patCount =
        spec.patCountOverride != 0xFFFFFFFFu ? spec.patCountOverride : static_cast<uint32_t>(spec.services.size());
    const TAreaPlacement p = AnalysedAreaPlacement(n, patCount, 0);
    TMemoryStream s(p.Size);
    TTsReport t(s, 0);
    t.Set(R::Size, static_cast<uint32_t>(p.Size));
    t.Set(R::AreaDistance, static_cast<uint32_t>(n + 2));
    // The order must match the index that AreaPointerField takes, or a header pointer would lead
    // to another table's area.
    const int64_t areas[9] = {p.Pat, p.Pmt, p.Sdt, p.Nit, p.Cat, p.Tdt, p.Tot, p.Bat, p.Eit};
    for (int i = 0; i < 9; ++i)
        t.Set(R::AreaPointerField(i), static_cast<uint32_t>(areas[i]));
    t.Set(R::PidCount, static_cast<uint32_t>(n));
    t.Set(R::TsId, spec.tsId);
    t.Set(R::GroupAddress, spec.groupAddress);
    t.Set(R::InputPort, spec.inputPort);
    t.Set(R::SourceCode, spec.sourceCode);
    t.SetCountedText(R::NameLength, R::Name, spec.name, R::NameMax);
    // k counts from 1 for the record and its stored Number, while spec.pids counts from 0.
    for (int64_t k = 1; k <= n; ++k) {
        TPidRecord rec = t.Pid(static_cast<int>(k));
        rec.Set(TPidRecord::Number, static_cast<uint32_t>(k));
        // A PID has 13 bits, so 0x4000 sets a bit outside it: PID 0x101 is stored as 0x4101.
        rec.Set(TPidRecord::InputPid, spec.pids[k - 1].pid + 0x4000u);
        rec.Set(TPidRecord::OutputPid, spec.pids[k - 1].pid + 0x4000u);
        rec.Set(TPidRecord::BitRate, spec.pids[k - 1].rate);
        rec.Set(TPidRecord::SourceRecord + TSourceRecord::Word, spec.sourceWord);
    }
    TTableArea pat(s, p.Pat);
    // Without patPresent the status, extension and length are left out, but the count and the
    // program entries below are still written.
    if (spec.patPresent) {
        pat.Set(A::Status, A::StatusAccepted);
        pat.Set(A::Extension, spec.tsId);
        // The 9 bytes are the 5 header bytes after the length field plus the 4-byte CRC; one
        // service gives 9 + 4 = 13.
        pat.Set(A::SectionLength, 9 + 4 * static_cast<uint32_t>(spec.services.size()));
    }
    pat.Set(A::ServiceCount, patCount);
    for (size_t i = 0; i < spec.services.size(); ++i) {
        const ServiceSpec& sv = spec.services[i];
        // Big-endian program entry with the three reserved bits above the PID set: sid 100 on PMT
        // PID 0x100 gives 00 64 E1 00.
        PutBytes(s, p.Pat + A::Body + 4 * static_cast<int64_t>(i),
                 {uint8_t(sv.sid >> 8), uint8_t(sv.sid), uint8_t(0xE0 | (sv.pmtPid >> 8)), uint8_t(sv.pmtPid)});
        TServiceSlot slot(s, p.Pmt + static_cast<int64_t>(i) * S::ServiceSlotSize);
        slot.Set(S::Pid, sv.pmtPid);
        slot.Set(S::TableId, 2);
        // The sid fills the low 16 bits and bit 16 is set above it, so sid 100 is stored as
        // 0x10064.
        slot.Set(S::Extension, sv.sid + 0x10000u);
        slot.Set(S::ServiceType, static_cast<uint32_t>(sv.serviceType));
        slot.SetCountedText(S::ServiceNameLength, S::ServiceName, sv.name, 255);
        // An uncollected PMT keeps its slot with PID, type and name, but gets no status, length or
        // body.
        if (!sv.pmtCollected)
            continue;
        // PCR PID, then a program info length of 0, so the elementary stream loop follows
        // directly.
        Bytes body = {uint8_t(0xE0 | (sv.pcrPid >> 8)), uint8_t(sv.pcrPid), 0xF0, 0x00};
        for (const EsSpec& e : sv.es) {
            const size_t dl = e.descriptors.size();
            // Five fixed bytes precede the descriptors, whose length field has 12 bits, so dl must
            // stay below 4096. Type 2 on PID 0x101 without descriptors gives 02 E1 01 F0 00.
            body.insert(body.end(), {e.type, uint8_t(0xE0 | (e.pid >> 8)), uint8_t(e.pid), uint8_t(0xF0 | (dl >> 8)),
                                     uint8_t(dl)});
            body.insert(body.end(), e.descriptors.begin(), e.descriptors.end());
        }
        slot.Set(S::Status, A::StatusAccepted);
        // Header rest and CRC add 9 again: one stream without descriptors gives 4 + 5 + 9 = 18.
        slot.Set(S::SectionLength, static_cast<uint32_t>(body.size() + 9));
        PutBytes(s, slot.Base + S::Body, body);
    }
    const struct {
        const TableSpec* spec;
        int64_t at;
    } tables[] = {{&spec.sdt, p.Sdt}, {&spec.nit, p.Nit}, {&spec.cat, p.Cat}, {&spec.tdt, p.Tdt},
                  {&spec.tot, p.Tot}, {&spec.bat, p.Bat}, {&spec.eit, p.Eit}};
    for (const auto& tb : tables) {
        if (!tb.spec->present)
            continue;
        TTableArea a(s, tb.at);
        a.Set(A::Status, A::StatusAccepted);
        a.Set(A::SectionLength, tb.spec->sectionLength);
        a.Set(A::Extension, tb.spec->extension);
        PutBytes(s, tb.at + A::Body, tb.spec->body);
    }
    // Keeps the stream at the size stored in R::Size; the rewind is needed because PutBytes moved
    // the position.
    s.SetSize(p.Size);
    s.SetPosition(0);
    return s;
}

// A source report holding the given reports, in order.
inline TMemoryStream MakeSourceReport(const std::vector<ReportSpec>& reports, int32_t ident = 2007001,
                                      const std::string& project = "Headend")
{
    TMemoryStream c;
    InitSourceReport(c, ident, project, 45000.5);
    for (const ReportSpec& r : reports) {
        TMemoryStream block = MakeTsReport(r);
        InsertTSReport(c, block, AppendPosition);
    }
    CountTSReports(c); // the count at 0x810 as every reader leaves it
    return c;
}

// A small IP report with one service.
inline ReportSpec SimpleIpReport(uint32_t tsId = 1, uint16_t sid = 100)
{
    ReportSpec r;
    r.sourceCode = 0x80000100; // multicast, row 1
    r.groupAddress = 0xEF010203;
    r.inputPort = 57001;
    // The port sits in the low 16 bits with bit 16 set above it.
    r.sourceWord = 57001 + 0x10000;
    r.tsId = tsId;
    r.name = "News";
    // PID 0 carries the PAT and 17 the SDT; 0x100 and 0x101 must match the PMT and stream PIDs of
    // the service below.
    r.pids = {{0, 15000}, {17, 1504000}, {0x100, 20000}, {0x101, 3000000}};
    ServiceSpec s;
    s.sid = sid;
    s.pmtPid = 0x100;
    s.name = "News One";
    s.pcrPid = 0x101;
    s.es = {{2, 0x101, {}}};
    r.services = {s};
    r.sdt = {true, 30, tsId, {0x00, 0x01, 0xFF}};
    return r;
}

} // namespace srcfix
