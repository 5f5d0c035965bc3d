/*
 * Turns a plain description of transport streams into the binary reports that the construction
 * code works on. A Ts with its Service and Es entries goes to MakeTsBlock, which sizes the block
 * from the number of distinct PIDs and of services and then fills it in by offset. MakeSource
 * initialises a report and appends one such block for each Ts, while FreshOutput initialises an
 * output report to construct into. Nothing is shared between calls, so a test may change the
 * streams it gets.
 */
#pragma once
// Source reports built directly from the report image layouts, for the
// constructor tests: one TS report block with PID records, a PAT, one PMT
// service slot per service (and the spare slot), an SDT and the other areas
// placed as the analyser places them.
#include "analysis/ReportImages.h"
#include "analysis/ReportStore.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace repfix {

struct Es {
    uint8_t type;
    uint16_t pid;
    std::string lang {}; // ISO 639 descriptor when not empty
};

struct Service {
    uint16_t sid;
    uint16_t pmtPid;
    // Goes into the PMT body only: a PCR PID that is neither one of the streams nor in extraPids
    // gets no PID record.
    uint16_t pcrPid;
    std::vector<Es> streams {};
    std::string name;
    uint8_t type = 1;
};

struct Ts {
    uint16_t tsId = 1;
    std::vector<Service> services {};
    std::vector<uint16_t> extraPids {};// further PIDs (tables, ...)
    // Its low 16 bits also become the input port of the block.
    uint32_t sourceWord = 5000;      // TSourceWord of every record
    uint32_t address = 0xEF010101;   // 239.1.1.1
    uint32_t rate = 1000000;         // bit/s of every PID
    std::string name = "Input";
};

inline void Put(TMemoryStream& s, int64_t off, uint32_t v) { SetDwordAt(s, off, v); }

// One TS report block as the analyser leaves it.
inline TMemoryStream MakeTsBlock(const Ts& ts)
{
    // A set, so a PID used twice gets one record, and the records come in ascending PID order
    // whatever the order of the services.
    std::set<uint16_t> pids(ts.extraPids.begin(), ts.extraPids.end());
    for (const Service& s : ts.services) {
        pids.insert(s.pmtPid);
        for (const Es& e : s.streams)
            pids.insert(e.pid);
    }
    const int64_t n = static_cast<int64_t>(pids.size());
    const int64_t sc = static_cast<int64_t>(ts.services.size());
    const TAreaPlacement a = AnalysedAreaPlacement(n, sc, 0);
    TMemoryStream b(a.Size);
    Put(b, TTsReport::Size, static_cast<uint32_t>(a.Size));
    Put(b, TTsReport::AreaDistance, static_cast<uint32_t>(n + 2));
    // The order is that of the AreaPointerField indexes; two entries swapped would make readers
    // take one table's area for another's.
    const int64_t ptrs[9] = {a.Pat, a.Pmt, a.Sdt, a.Nit, a.Cat, a.Tdt, a.Tot, a.Bat, a.Eit};
    for (int i = 0; i < 9; ++i)
        Put(b, TTsReport::AreaPointerField(i), static_cast<uint32_t>(ptrs[i]));
    Put(b, TTsReport::PidCount, static_cast<uint32_t>(n));
    Put(b, TTsReport::TsId, ts.tsId);
    Put(b, TTsReport::SourceCode, 0x80000000u);
    Put(b, TTsReport::InputPort, ts.sourceWord & 0xFFFF);
    TTsReport r(b, 0);
    r.SetCountedText(TTsReport::NameLength, TTsReport::Name, ts.name, 256);
    // Records count from 1, and the number stored in a record matches its place. For TwoServices
    // the PIDs 0, 17, 256, 257, 258, 512 and 513 become records 1 to 7.
    int k = 1;
    for (uint16_t pid : pids) {
        const int64_t o = TTsReport::PidRecordOffset(k);
        Put(b, o + TPidRecord::Number, static_cast<uint32_t>(k));
        // The PID stays readable in the low 13 bits: 257 is stored as 0x4101. Input and output get
        // the same value, so the stream starts out not remapped.
        Put(b, o + TPidRecord::InputPid, pid + 0x4000u);
        Put(b, o + TPidRecord::OutputPid, pid + 0x4000u);
        Put(b, o + TPidRecord::Source, ts.sourceWord);
        Put(b, o + TPidRecord::BitRate, ts.rate);
        TSourceRecord sr;
        sr.AddressValue = ts.address;
        sr.WordValue = ts.sourceWord;
        sr.SetInputName(ts.name);
        sr.WriteTo(b, o + TPidRecord::SourceRecord);
        ++k;
    }
    // PAT.
    Put(b, a.Pat + TTableArea::Pid, 0);
    Put(b, a.Pat + TTableArea::Extension, ts.tsId);
    // Five header bytes behind the length field, four of CRC and four for each service: 17 for two
    // services.
    Put(b, a.Pat + TTableArea::SectionLength, static_cast<uint32_t>(9 + 4 * sc));
    Put(b, a.Pat + TTableArea::Status, 2);
    Put(b, a.Pat + TTableArea::ServiceCount, static_cast<uint32_t>(sc));
    for (int64_t i = 0; i < sc; ++i) {
        const Service& s = ts.services[static_cast<size_t>(i)];
        // Entries are in section byte order, unlike the fields set with Put: service 101 with PMT
        // PID 256 becomes 00 65 E1 00, where 0xE0 sets the three reserved bits above the 13 bit
        // PID.
        uint8_t* e = b.Memory() + a.Pat + TTableArea::Body + i * 4;
        e[0] = static_cast<uint8_t>(s.sid >> 8);
        e[1] = static_cast<uint8_t>(s.sid);
        e[2] = static_cast<uint8_t>(0xE0 | (s.pmtPid >> 8));
        e[3] = static_cast<uint8_t>(s.pmtPid);
    }
    // PMT slots.
    for (int64_t i = 0; i < sc; ++i) {
        const Service& s = ts.services[static_cast<size_t>(i)];
        // Slots are 0x1000 bytes apart and in the order of the PAT entries. The body is copied in
        // without a length check, so a service's streams have to fit its slot.
        const int64_t slot = a.Pmt + i * 0x1000;
        std::vector<uint8_t> body {static_cast<uint8_t>(0xE0 | (s.pcrPid >> 8)), static_cast<uint8_t>(s.pcrPid), 0xF0,
                                   0x00};
        for (const Es& e : s.streams) {
            std::vector<uint8_t> desc;
            // Tag 0x0A, length 4, three letters and an audio type of 0. Just the first three
            // characters are taken, so a language that is not empty needs three.
            if (!e.lang.empty())
                desc = {0x0A, 4, static_cast<uint8_t>(e.lang[0]), static_cast<uint8_t>(e.lang[1]),
                        static_cast<uint8_t>(e.lang[2]), 0};
            // Audio 258 in "hun" gives 04 E1 02 F0 06 and then the six descriptor bytes; without a
            // language the length is 0 and the next stream follows at once.
            body.insert(body.end(), {e.type, static_cast<uint8_t>(0xE0 | (e.pid >> 8)), static_cast<uint8_t>(e.pid),
                                     static_cast<uint8_t>(0xF0 | (desc.size() >> 8)), static_cast<uint8_t>(desc.size())});
            body.insert(body.end(), desc.begin(), desc.end());
        }
        Put(b, slot + TTableArea::Pid, s.pmtPid);
        Put(b, slot + TTableArea::TableId, 2);
        // The service id is in the low 16 bits: 101 is stored as 0x10065, so a reader has to mask
        // it.
        Put(b, slot + TTableArea::Extension, s.sid + 0x10000u);
        // The body already holds the PCR PID and the empty program info. Service 101 of
        // TwoServices has 4 + 5 + 11 = 20 body bytes, which gives 29.
        Put(b, slot + TTableArea::SectionLength, static_cast<uint32_t>(5 + body.size() + 4));
        Put(b, slot + TTableArea::Status, 2);
        Put(b, slot + TServiceSlot::ServiceType, s.type);
        TServiceSlot(b, slot).SetCountedText(TServiceSlot::ServiceNameLength, TServiceSlot::ServiceName, s.name, 236);
        std::memcpy(b.Memory() + slot + TTableArea::Body, body.data(), body.size());
    }
    // SDT.
    Put(b, a.Sdt + TTableArea::Pid, 17);
    Put(b, a.Sdt + TTableArea::TableId, 0x42);
    Put(b, a.Sdt + TTableArea::Extension, ts.tsId);
    // The length is fixed and no service entries are written here; the names and types given in Ts
    // go into the PMT slots.
    Put(b, a.Sdt + TTableArea::SectionLength, 20);
    Put(b, a.Sdt + TTableArea::Status, 2);
    b.Memory()[a.Sdt + TTableArea::Body] = 0x00;
    b.Memory()[a.Sdt + TTableArea::Body + 1] = 0x22;
    Put(b, a.Nit + TTableArea::Extension, 0xFFFFFFFFu);
    return b;
}

// Transport stream 7 of two services, 101 ("Alpha": video 257 with PCR and
// audio 258 in Hungarian) and 102 (unnamed: video 513 with PCR), and PIDs 0
// and 17.
inline Ts TwoServices()
{
    Ts ts;
    ts.tsId = 7;
    ts.services = {
        Service {.sid = 101, .pmtPid = 256, .pcrPid = 257,
                 .streams = {{0x02, 257, ""}, {0x04, 258, "hun"}}, .name = "Alpha", .type = 1},
        Service {.sid = 102, .pmtPid = 512, .pcrPid = 513, .streams = {{0x02, 513, ""}}, .name = "", .type = 2},
    };
    // The PIDs of the PAT and the SDT belong to no service, so they would have no records without
    // this.
    ts.extraPids = {0, 17};
    return ts;
}

// A source report holding the given transport streams in order.
inline TMemoryStream MakeSource(const std::vector<Ts>& list)
{
    TMemoryStream src;
    InitSourceReport(src, 0, "Test", 45000.0);
    for (const Ts& t : list) {
        TMemoryStream block = MakeTsBlock(t);
        // Appending keeps the order of the list; an empty list leaves just the initialised report.
        InsertTSReport(src, block, AppendPosition);
    }
    return src;
}

inline TMemoryStream FreshOutput(int n = 1)
{
    TMemoryStream out;
    // The output number shows in both the id and the name: 1 gives 1001 and "Output - 1".
    InitOutputTSReport(out, 1000 + n, "Output - " + std::to_string(n), "Test", 45000.0);
    return out;
}

} // namespace repfix
