// The TS fixtures checked against libdvbpsi and the MPEG-2 packet rules.
#include "fixtures/TsFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/cat.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/bat.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/tot.h>
#include <dvbpsi/dr_40.h>
#include <dvbpsi/dr_47.h>
#include <dvbpsi/dr_48.h>

using namespace tsfix;

namespace {

// ---- A small packet parser of our own, to look at what the writer made ----
struct ParsedPacket {
    bool pusi = false;
    uint16_t pid = 0;
    uint8_t afc = 0;
    uint8_t cc = 0;
    bool hasPcr = false;
    uint64_t pcr = 0;
    // Stays at 188, one past the packet's end, when the packet carries no payload.
    size_t payloadOffset = 188;
};

// Reads one packet header from p, which must point to at least 188 readable bytes. The sync byte
// is not checked here; the tests that care compare p[0] with 0x47 themselves.
ParsedPacket Parse(const uint8_t* p)
{
    ParsedPacket r;
    r.pusi = (p[1] & 0x40) != 0;
    // The PID is 13 bits wide, so the three flag bits above it are masked off: bytes 0xDA 0xBC
    // give PID 0x1ABC.
    r.pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
    // Bit 1 of this value announces an adaptation field and bit 0 a payload, so 3 means both.
    r.afc = (p[3] >> 4) & 3;
    r.cc = p[3] & 0x0F;
    size_t at = 4;
    if (r.afc & 2) {
        uint8_t len = p[4];
        // An adaptation field of length 0 has no flags byte, and p[5] would then already belong to
        // the payload, so the length is tested first.
        if (len > 0 && (p[5] & 0x10)) {
            // The PCR base has 33 bits: four whole bytes and the top bit of p[10]. Six reserved
            // bits separate it from the 9-bit extension. The 27 MHz value is base x 300 +
            // extension; 123456789 is stored as base 411522 and extension 189.
            uint64_t base = uint64_t(p[6]) << 25 | uint64_t(p[7]) << 17 | uint64_t(p[8]) << 9 | uint64_t(p[9]) << 1 |
                            (p[10] >> 7);
            uint64_t ext = uint64_t(p[10] & 1) << 8 | p[11];
            r.hasPcr = true;
            r.pcr = base * 300 + ext;
        }
        // The length byte does not count itself, hence 5 and not 4. A length of 180 puts the
        // payload at 185 and leaves room for 3 bytes.
        at = 5 + len;
    }
    // The length is not checked against the packet, so a wrong one gives an offset above 188; the
    // mux test asserts that this does not happen.
    r.payloadOffset = (r.afc & 1) ? at : 188;
    return r;
}

// Returns pointers into ts, not copies, so ts must outlive the result and must not be resized
// meanwhile. An incomplete packet at the end is left out. The size must be above 0, or the loop
// would not advance.
std::vector<const uint8_t*> Packets(const Bytes& ts, int size)
{
    std::vector<const uint8_t*> v;
    for (size_t i = 0; i + static_cast<size_t>(size) <= ts.size(); i += static_cast<size_t>(size))
        v.push_back(ts.data() + i);
    return v;
}

// ---- libdvbpsi harness ----
std::vector<std::string>* g_messages = nullptr;
// Error callback given to each libdvbpsi handle. The messages go to the vector g_messages points
// to, and are dropped while it is null.
void Message(dvbpsi_t*, const dvbpsi_msg_level_t, const char* msg)
{
    if (g_messages)
        g_messages->push_back(msg);
}

// Owns one libdvbpsi handle. A decoder has to be detached before its handle is deleted: the
// destructor does it for a demux if the flag is set, while a test that attaches a PAT, PMT or CAT
// decoder detaches it itself.
struct Dvbpsi {
    dvbpsi_t* h = dvbpsi_new(&Message, DVBPSI_MSG_ERROR);
    bool demux = false;
    ~Dvbpsi()
    {
        if (demux)
            dvbpsi_DetachDemux(h);
        dvbpsi_delete(h);
    }
    // Pushes the packets of one PID (the first 188 bytes of each packet).
    void Feed(const Bytes& ts, int size, uint16_t pid)
    {
        for (const uint8_t* p : Packets(ts, size)) {
            // A libdvbpsi decoder expects the packets of a single PID and does not filter them.
            // Packets of other PIDs would upset its continuity check and its section assembly.
            if (Parse(p).pid != pid)
                continue;
            // The library takes a pointer to writable bytes, so it gets a copy and the fixture
            // stays untouched. With 204-byte packets the 16 trailing bytes are left behind here.
            uint8_t buf[188];
            std::memcpy(buf, p, 188);
            dvbpsi_packet_push(h, buf);
        }
    }
};

// Descriptor texts come with a length and no terminating zero. The bytes are taken over without
// any character set conversion.
std::string Name(const uint8_t* b, size_t n) { return std::string(reinterpret_cast<const char*>(b), n); }

struct DecodedPat {
    // Number of callbacks, so that a test can tell a table delivered once from none or several.
    int count = 0;
    uint16_t tsId = 0;
    uint8_t version = 0;
    std::vector<std::pair<uint16_t, uint16_t>> programs;
};
// Called by libdvbpsi once a whole PAT is assembled, with all its sections merged into one program
// list. The callback owns the table and has to delete it after copying what the test needs.
void OnPat(void* data, dvbpsi_pat_t* pat)
{
    auto* d = static_cast<DecodedPat*>(data);
    ++d->count;
    d->tsId = pat->i_ts_id;
    d->version = pat->i_version;
    // A later PAT replaces the list. The other callbacks append to their lists, so there a second
    // table would add to the first.
    d->programs.clear();
    for (auto* p = pat->p_first_program; p; p = p->p_next)
        d->programs.emplace_back(p->i_number, p->i_pid);
    dvbpsi_pat_delete(pat);
}

struct DecodedPmt {
    int count = 0;
    uint16_t pcrPid = 0;
    std::vector<uint8_t> programTags;
    struct Es {
        uint8_t type;
        uint16_t pid;
        std::vector<uint8_t> tags;
    };
    std::vector<Es> streams;
};
// Keeps only the tags of the descriptors, in table order: those of the program in programTags,
// those of each stream with its stream.
void OnPmt(void* data, dvbpsi_pmt_t* pmt)
{
    auto* d = static_cast<DecodedPmt*>(data);
    ++d->count;
    d->pcrPid = pmt->i_pcr_pid;
    for (auto* x = pmt->p_first_descriptor; x; x = x->p_next)
        d->programTags.push_back(x->i_tag);
    for (auto* es = pmt->p_first_es; es; es = es->p_next) {
        DecodedPmt::Es e{es->i_type, es->i_pid, {}};
        for (auto* x = es->p_first_descriptor; x; x = x->p_next)
            e.tags.push_back(x->i_tag);
        d->streams.push_back(e);
    }
    dvbpsi_pmt_delete(pmt);
}

struct Service {
    uint16_t id;
    uint8_t runningStatus;
    bool eitPf;
    uint8_t type;
    std::string provider, name;
};

// Every SI table that the demux meets, decoded.
struct SiTables {
    int sdtCount = 0;
    uint16_t sdtTsId = 0, sdtOnid = 0;
    std::vector<Service> services;
    int nitCount = 0;
    uint16_t networkId = 0;
    std::string networkName;
    std::vector<std::pair<uint16_t, uint16_t>> nitStreams;
    int batCount = 0;
    uint16_t bouquetId = 0;
    std::string bouquetName;
    int eitCount = 0;
    // The start is the 40-bit field as transmitted: 16 bits of modified Julian date, then hours,
    // minutes and seconds in BCD. The durations below are 24-bit BCD in the same way.
    std::vector<std::pair<uint16_t, uint64_t>> events; // id, start
    std::vector<uint32_t> durations;
    int totCount = 0, tdtCount = 0;
    uint64_t utc = 0;
    std::vector<uint8_t> totTags;
};

void OnSdt(void* data, dvbpsi_sdt_t* sdt)
{
    auto* t = static_cast<SiTables*>(data);
    ++t->sdtCount;
    t->sdtTsId = sdt->i_extension;
    t->sdtOnid = sdt->i_network_id;
    for (auto* s = sdt->p_first_service; s; s = s->p_next) {
        // A service without a service descriptor is still listed, with type 0 and empty names.
        Service v{s->i_service_id, s->i_running_status, s->b_eit_present, 0, "", ""};
        for (auto* x = s->p_first_descriptor; x; x = x->p_next) {
            if (x->i_tag != 0x48)
                continue;
            // The decoded descriptor lives no longer than the table, so the names are copied into
            // strings before the table is deleted below.
            dvbpsi_service_dr_t* dr = dvbpsi_DecodeServiceDr(x);
            if (dr) {
                v.type = dr->i_service_type;
                v.provider = Name(dr->i_service_provider_name, dr->i_service_provider_name_length);
                v.name = Name(dr->i_service_name, dr->i_service_name_length);
            }
        }
        t->services.push_back(v);
    }
    dvbpsi_sdt_delete(sdt);
}

void OnNit(void* data, dvbpsi_nit_t* nit)
{
    auto* t = static_cast<SiTables*>(data);
    ++t->nitCount;
    t->networkId = nit->i_network_id;
    for (auto* x = nit->p_first_descriptor; x; x = x->p_next)
        if (x->i_tag == 0x40)
            if (dvbpsi_network_name_dr_t* dr = dvbpsi_DecodeNetworkNameDr(x))
                t->networkName = Name(dr->i_name_byte, dr->i_name_length);
    for (auto* ts = nit->p_first_ts; ts; ts = ts->p_next)
        t->nitStreams.emplace_back(ts->i_ts_id, ts->i_orig_network_id);
    dvbpsi_nit_delete(nit);
}

void OnBat(void* data, dvbpsi_bat_t* bat)
{
    auto* t = static_cast<SiTables*>(data);
    ++t->batCount;
    t->bouquetId = bat->i_extension;
    for (auto* x = bat->p_first_descriptor; x; x = x->p_next)
        if (x->i_tag == 0x47)
            if (dvbpsi_bouquet_name_dr_t* dr = dvbpsi_DecodeBouquetNameDr(x))
                t->bouquetName = Name(dr->i_char, dr->i_name_length);
    dvbpsi_bat_delete(bat);
}

void OnEit(void* data, dvbpsi_eit_t* eit)
{
    auto* t = static_cast<SiTables*>(data);
    ++t->eitCount;
    for (auto* e = eit->p_first_event; e; e = e->p_next) {
        t->events.emplace_back(e->i_event_id, e->i_start_time);
        t->durations.push_back(e->i_duration);
    }
    dvbpsi_eit_delete(eit);
}

void OnTot(void* data, dvbpsi_tot_t* tot)
{
    auto* t = static_cast<SiTables*>(data);
    // TDT and TOT share one libdvbpsi decoder and one callback, and only the table id tells them
    // apart. Both write utc, so the last one to arrive decides its value.
    if (tot->i_table_id == 0x70)
        ++t->tdtCount;
    else
        ++t->totCount;
    t->utc = tot->i_utc_time;
    for (auto* x = tot->p_first_descriptor; x; x = x->p_next)
        t->totTags.push_back(x->i_tag);
    dvbpsi_tot_delete(tot);
}

// The demux calls this when it meets a table id and extension it has no decoder for. The matching
// decoder is attached with the same data pointer, so all tables end up in one SiTables. Table ids
// that are not listed get no decoder and are skipped.
void OnNewSubtable(dvbpsi_t* h, uint8_t tableId, uint16_t ext, void* data)
{
    // The paired ids are the table for the actual stream or network and the one for another: 0x42
    // and 0x46 for the SDT, 0x40 and 0x41 for the NIT. The range 0x4E to 0x6F covers the
    // present/following and the schedule EITs.
    if (tableId == 0x42 || tableId == 0x46)
        dvbpsi_sdt_attach(h, tableId, ext, &OnSdt, data);
    else if (tableId == 0x40 || tableId == 0x41)
        dvbpsi_nit_attach(h, tableId, ext, &OnNit, data);
    else if (tableId == 0x4A)
        dvbpsi_bat_attach(h, tableId, ext, &OnBat, data);
    else if (tableId >= 0x4E && tableId <= 0x6F)
        dvbpsi_eit_attach(h, tableId, ext, &OnEit, data);
    else if (tableId == 0x70 || tableId == 0x73)
        dvbpsi_tot_attach(h, tableId, ext, &OnTot, data);
}

SiTables DecodeSi(const Bytes& ts, int size, uint16_t pid)
{
    // Declared before the handle, so it is destroyed after it: the decoders hold its address until
    // they are detached.
    SiTables t;
    Dvbpsi d;
    d.demux = dvbpsi_AttachDemux(d.h, &OnNewSubtable, &t);
    // An ASSERT would not compile here, because it returns without a value and this function
    // returns one.
    EXPECT_TRUE(d.demux);
    d.Feed(ts, size, pid);
    return t;
}

std::string LongName(char c, size_t n) { return std::string(n, c); }

} // namespace

TEST(TsFixtures, CrcAndTimeEncodingMatchTheStandards)
{
    // The usual check string for CRC algorithms; the expected number is the published result for
    // CRC-32/MPEG-2.
    const char* check = "123456789";
    EXPECT_EQ(Crc32Mpeg2(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);
    // EN 300 468 annex C: 93/10/13 12:45:00 is 0xC079124500.
    EXPECT_EQ(EncodeUtcTime({1993, 10, 13, 12, 45, 0}), (Bytes{0xC0, 0x79, 0x12, 0x45, 0x00}));
}

class PacketSizeTest : public ::testing::TestWithParam<int> {};

TEST_P(PacketSizeTest, PatPmtSdtDecodeWithLibdvbpsi)
{
    const int size = GetParam();
    // Program number 0 is the entry for the network PID and not a service; the decoder must return
    // it in the list like the others.
    Bytes pat = Pat({.transportStreamId = 0x1234, .programs = {{0, 0x10}, {101, 0x100}, {102, 0x200}}, .version = 5});
    Bytes pmt = Pmt({.programNumber = 101,
                     .pcrPid = 0x101,
                     .streams = {{0x02, 0x101, StreamIdentifierDescriptor(1)},
                                 {0x04, 0x102, Concat({LanguageDescriptor("hun"), StreamIdentifierDescriptor(2)})},
                                 {0x06, 0x103, {}}},
                     .programInfo = CaDescriptor(0x0B00, 0x1FF0)});
    // Long names make the SDT span several packets; 0xE1/0xE9 pass as they stand.
    SdtSpec sdtSpec{.transportStreamId = 0x1234, .originalNetworkId = 0x22};
    for (uint16_t i = 0; i < 4; ++i)
        sdtSpec.services.push_back(
            SdtService::Named(static_cast<uint16_t>(101 + i), 0x01, "Provider \xE1" + std::to_string(i), LongName('a' + i, 200)));
    sdtSpec.services[1].eitPresentFollowing = true;
    sdtSpec.services[1].runningStatus = 1;
    Bytes sdt = Sdt(sdtSpec);
    // Four full payloads hold 736 bytes, so a longer section has to run into a fifth packet and
    // tests the assembly across packets.
    ASSERT_GT(sdt.size(), 4u * 184);

    TsWriter w(size);
    w.Section(0x0000, pat);
    // Null packets between the tables must not disturb the decoding.
    w.Null(3);
    w.Section(0x0100, pmt);
    w.Section(0x0011, sdt);
    Bytes ts = w.Take();
    ASSERT_EQ(ts.size() % static_cast<size_t>(size), 0u);

    DecodedPat dp;
    {
        // The inner block ends the handle's life while dp, to which the decoder writes, still
        // exists.
        Dvbpsi d;
        ASSERT_TRUE(dvbpsi_pat_attach(d.h, &OnPat, &dp));
        d.Feed(ts, size, 0x0000);
        dvbpsi_pat_detach(d.h);
    }
    EXPECT_EQ(dp.count, 1);
    EXPECT_EQ(dp.tsId, 0x1234);
    EXPECT_EQ(dp.version, 5);
    EXPECT_EQ(dp.programs, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0x10}, {101, 0x100}, {102, 0x200}}));

    DecodedPmt dm;
    {
        Dvbpsi d;
        // The PMT decoder is bound to one program number, which must be the one in the section.
        ASSERT_TRUE(dvbpsi_pmt_attach(d.h, 101, &OnPmt, &dm));
        d.Feed(ts, size, 0x0100);
        dvbpsi_pmt_detach(d.h);
    }
    EXPECT_EQ(dm.count, 1);
    EXPECT_EQ(dm.pcrPid, 0x101);
    EXPECT_EQ(dm.programTags, std::vector<uint8_t>{0x09});
    ASSERT_EQ(dm.streams.size(), 3u);
    EXPECT_EQ(dm.streams[1].type, 0x04);
    EXPECT_EQ(dm.streams[1].pid, 0x102);
    // 0x0A is the language descriptor and 0x52 the stream identifier, in the order in which they
    // were joined above.
    EXPECT_EQ(dm.streams[1].tags, (std::vector<uint8_t>{0x0A, 0x52}));
    EXPECT_TRUE(dm.streams[2].tags.empty());

    SiTables si = DecodeSi(ts, size, 0x0011);
    EXPECT_EQ(si.sdtCount, 1);
    EXPECT_EQ(si.sdtTsId, 0x1234);
    EXPECT_EQ(si.sdtOnid, 0x22);
    ASSERT_EQ(si.services.size(), 4u);
    EXPECT_EQ(si.services[2].id, 103);
    EXPECT_EQ(si.services[2].type, 0x01);
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the 2 would become part of the escape.
    EXPECT_EQ(si.services[2].provider, "Provider \xE1" "2");
    EXPECT_EQ(si.services[2].name, LongName('c', 200));
    EXPECT_TRUE(si.services[1].eitPf);
    EXPECT_EQ(si.services[1].runningStatus, 1);
    // This service was left at its defaults, so the fixture's default running status of 4 shows
    // here.
    EXPECT_EQ(si.services[0].runningStatus, 4);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PacketSizeTest, ::testing::Values(188, 204));

TEST(TsFixtures, MultiSectionTablePackedWithPointerField)
{
    SdtSpec spec{.transportStreamId = 7, .originalNetworkId = 0x3001};
    for (uint16_t i = 0; i < 40; ++i)
        spec.services.push_back(SdtService::Named(static_cast<uint16_t>(1000 + i), 0x19, "P", "Service " + std::to_string(i)));
    std::vector<Bytes> sections = SdtSections(spec, 7);
    // At most 7 services go into a section: 40 are five full sections and one with the remaining
    // 5.
    ASSERT_EQ(sections.size(), 6u);
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_TRUE(SectionCrcValid(sections[i]));
        // Byte 6 is the section number and byte 7 the last section number. Counting starts at 0,
        // so six sections give 5.
        EXPECT_EQ(sections[i][6], i);
        EXPECT_EQ(sections[i][7], 5);
    }
    TsWriter w;
    w.Sections(0x11, sections);
    Bytes ts = w.Take();
    int pointerAbove0 = 0;
    for (const uint8_t* p : Packets(ts, 188)) {
        ParsedPacket pp = Parse(p);
        // The first payload byte of such a packet is the pointer field. Above 0 it means that the
        // end of the previous section comes before the new one.
        if (pp.pusi && p[pp.payloadOffset] > 0)
            ++pointerAbove0;
    }
    EXPECT_GT(pointerAbove0, 0); // sections start inside packets

    SiTables si = DecodeSi(ts, 188, 0x11);
    // Six sections make one table, so the callback runs once with all 40 services.
    EXPECT_EQ(si.sdtCount, 1);
    ASSERT_EQ(si.services.size(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(si.services[i].id, 1000 + i);
        EXPECT_EQ(si.services[i].name, "Service " + std::to_string(i));
    }

    // A multi-section PAT comes back whole as well.
    PatSpec pat{.transportStreamId = 9};
    for (uint16_t i = 1; i <= 300; ++i)
        pat.programs.push_back({i, static_cast<uint16_t>(0x100 + i)});
    std::vector<Bytes> patSections = PatSections(pat, 100);
    // 300 programs at 100 to a section.
    ASSERT_EQ(patSections.size(), 3u);
    TsWriter pw;
    pw.Sections(0, patSections);
    DecodedPat dp;
    {
        Dvbpsi d;
        ASSERT_TRUE(dvbpsi_pat_attach(d.h, &OnPat, &dp));
        d.Feed(pw.Data(), 188, 0);
        dvbpsi_pat_detach(d.h);
    }
    EXPECT_EQ(dp.count, 1);
    ASSERT_EQ(dp.programs.size(), 300u);
    EXPECT_EQ(dp.programs[299], (std::pair<uint16_t, uint16_t>{300, 0x100 + 300}));
}

TEST(TsFixtures, OtherSiTablesDecodeWithLibdvbpsi)
{
    UtcTime now{2026, 12, 17, 1, 46, 23};
    Bytes nit = Nit({.networkId = 0x3001,
                     .networkDescriptors = NetworkNameDescriptor("Varenholt Net"),
                     .streams = {{7, 0x3001, ServiceListDescriptor({{1000, 1}, {1001, 2}})}, {8, 0x3001, {}}}});
    Bytes bat = Bat({.bouquetId = 0x55, .bouquetDescriptors = BouquetNameDescriptor("Bouquet"), .streams = {{7, 0x3001, {}}}});
    // The second event starts when the first ends: 01:46:23 plus 5400 seconds is 03:16:23.
    Bytes eit = Eit({.serviceId = 1000,
                     .transportStreamId = 7,
                     .originalNetworkId = 0x3001,
                     .events = {{1, now, 5400, 4, false, ShortEventDescriptor("eng", "News", "Today")},
                                {2, {2026, 12, 17, 3, 16, 23}, 1800, 1, false, {}}}});
    Bytes tdt = Tdt(now);
    Bytes tot = Tot(now, LocalTimeOffsetDescriptor("HUN", 60));
    Bytes cat = Cat(CaDescriptor(0x0B00, 0x1FF0), 3);
    // The TDT is missing from this list because it carries no CRC. Its 8 bytes are the 3-byte
    // header and the 5-byte time.
    for (const Bytes* s : {&nit, &bat, &eit, &tot, &cat})
        EXPECT_TRUE(SectionCrcValid(*s));
    EXPECT_EQ(tdt.size(), 8u);

    TsWriter w;
    w.Section(0x10, nit);
    w.Section(0x11, bat);
    w.Section(0x12, eit);
    w.Section(0x12, eit); // libdvbpsi completes an EIT on its second arrival
    w.Sections(0x14, {tdt, tot});
    w.Section(0x01, cat);
    Bytes ts = w.Take();

    SiTables nitT = DecodeSi(ts, 188, 0x10);
    EXPECT_EQ(nitT.nitCount, 1);
    EXPECT_EQ(nitT.networkId, 0x3001);
    EXPECT_EQ(nitT.networkName, "Varenholt Net");
    EXPECT_EQ(nitT.nitStreams, (std::vector<std::pair<uint16_t, uint16_t>>{{7, 0x3001}, {8, 0x3001}}));

    SiTables batT = DecodeSi(ts, 188, 0x11);
    EXPECT_EQ(batT.batCount, 1);
    EXPECT_EQ(batT.bouquetId, 0x55);
    EXPECT_EQ(batT.bouquetName, "Bouquet");

    SiTables eitT = DecodeSi(ts, 188, 0x12);
    EXPECT_EQ(eitT.eitCount, 1);
    ASSERT_EQ(eitT.events.size(), 2u);
    EXPECT_EQ(eitT.events[0].first, 1);
    const Bytes utc = EncodeUtcTime(now);
    // Joins the five encoded bytes, most significant first, into the 40-bit form in which
    // libdvbpsi reports times.
    uint64_t utc40 = 0;
    for (uint8_t b : utc)
        utc40 = utc40 << 8 | b;
    EXPECT_EQ(eitT.events[0].second, utc40);
    EXPECT_EQ(eitT.durations[0], 0x013000u); // 01:30:00 in BCD

    SiTables timeT = DecodeSi(ts, 188, 0x14);
    EXPECT_EQ(timeT.tdtCount, 1);
    EXPECT_EQ(timeT.totCount, 1);
    EXPECT_EQ(timeT.utc, utc40);
    EXPECT_EQ(timeT.totTags, std::vector<uint8_t>{0x58});

    int cats = 0;
    {
        Dvbpsi d;
        // A lambda without captures converts to the plain function pointer the library wants, so
        // the counter travels through the data pointer. Only a CAT with version 3 and a CA
        // descriptor in front is counted, but each one is deleted.
        ASSERT_TRUE(dvbpsi_cat_attach(
            d.h,
            [](void* data, dvbpsi_cat_t* c) {
                if (c->i_version == 3 && c->p_first_descriptor && c->p_first_descriptor->i_tag == 0x09)
                    ++*static_cast<int*>(data);
                dvbpsi_cat_delete(c);
            },
            &cats));
        d.Feed(ts, 188, 0x01);
        dvbpsi_cat_detach(d.h);
    }
    EXPECT_EQ(cats, 1);
}

TEST(TsFixtures, CorruptedCrcIsRejected)
{
    Bytes good = Pat({.transportStreamId = 1, .programs = {{1, 0x100}}});
    Bytes bad = good;
    CorruptCrc(bad);
    EXPECT_TRUE(SectionCrcValid(good));
    EXPECT_FALSE(SectionCrcValid(bad));
    // The damage is confined to the last byte, so only the CRC can be the cause of the rejection.
    EXPECT_EQ(Bytes(bad.begin(), bad.end() - 1), Bytes(good.begin(), good.end() - 1));

    std::vector<std::string> messages;
    // The global now points to a local vector and has to be reset before this test returns, or
    // later errors would be written to a dead object.
    g_messages = &messages;
    TsWriter w;
    w.Section(0, bad);
    DecodedPat dp;
    {
        Dvbpsi d;
        ASSERT_TRUE(dvbpsi_pat_attach(d.h, &OnPat, &dp));
        d.Feed(w.Data(), 188, 0);
        // A section with a bad CRC must not reach the callback. The same decoder then has to
        // accept the good one that follows.
        EXPECT_EQ(dp.count, 0);
        w.Section(0, good);
        d.Feed(w.Data(), 188, 0);
        dvbpsi_pat_detach(d.h);
    }
    g_messages = nullptr;
    EXPECT_EQ(dp.count, 1);
    EXPECT_FALSE(messages.empty()); // libdvbpsi named the bad CRC
}

TEST(TsFixtures, MuxRatesContinuityAndPcr)
{
    for (int size : {188, 204}) {
        SCOPED_TRACE(size);
        TsMux mux(10'000'000, size);
        mux.AddSections(0x0000, 100'000, {Pat({.transportStreamId = 1, .programs = {{1, 0x100}}})});
        mux.AddSections(0x0011, 200'000, SdtSections({.transportStreamId = 1, .originalNetworkId = 2,
                                                       .services = {SdtService::Named(1, 1, "P", LongName('s', 250)),
                                                                    SdtService::Named(2, 1, "P", LongName('t', 250))}},
                                                      1),
                        true);
        mux.AddPes(0x0101, 6'000'000, 0xE0, true);
        mux.AddPes(0x0102, 1'000'000, 0xC0);
        const size_t n = 5000;
        Bytes ts = mux.Build(n);
        ASSERT_EQ(ts.size(), n * static_cast<size_t>(size));

        std::map<uint16_t, size_t> counts;
        std::map<uint16_t, int> lastCc;
        uint64_t lastPcr = 0;
        size_t pcrs = 0, pos = 0;
        for (const uint8_t* p : Packets(ts, size)) {
            ASSERT_EQ(p[0], 0x47);
            ParsedPacket pp = Parse(p);
            ASSERT_LE(pp.payloadOffset, 188u);
            ++counts[pp.pid];
            // The counter of null packets has no meaning, and a packet without payload does not
            // advance its counter, so neither takes part in the check.
            if (pp.pid != NullPid && (pp.afc & 1)) {
                if (lastCc.count(pp.pid)) {
                    // The counter has 4 bits, so 15 is followed by 0.
                    EXPECT_EQ(pp.cc, (lastCc[pp.pid] + 1) & 0x0F) << "PID " << pp.pid << " packet " << pos;
                }
                lastCc[pp.pid] = pp.cc;
            }
            // The expected value is the number of bits before the packet times 27 MHz over 10
            // Mbit/s. Packet 10 of 188 bytes comes after 15040 bits, which is a PCR of 40608.
            if (pp.hasPcr) {
                EXPECT_EQ(pp.pid, 0x0101);
                // The comparison is strict and starts from 0, so the first PCR may not be in
                // packet 0, where the time would be 0.
                EXPECT_GT(pp.pcr, lastPcr);
                // The PCR is the 27 MHz time of the packet at the mux rate.
                EXPECT_EQ(pp.pcr, pos * static_cast<uint64_t>(size) * 8 * 27 / 10);
                lastPcr = pp.pcr;
                ++pcrs;
            }
            ++pos;
        }
        // A stream's share of the packets is its share of the mux rate: 6 Mbit/s of 10 gives 3000
        // of the 5000 packets.
        auto expected = [&](int64_t rate) { return static_cast<double>(n) * static_cast<double>(rate) / 10'000'000; };
        EXPECT_NEAR(static_cast<double>(counts[0x0000]), expected(100'000), 1.0);
        EXPECT_NEAR(static_cast<double>(counts[0x0011]), expected(200'000), 1.0);
        EXPECT_NEAR(static_cast<double>(counts[0x0101]), expected(6'000'000), 1.0);
        EXPECT_NEAR(static_cast<double>(counts[0x0102]), expected(1'000'000), 1.0);
        // Null packets fill what the four streams leave: 10 less 7.3 Mbit/s. Each stream may be
        // off by one packet, so the tolerance here is four.
        EXPECT_NEAR(static_cast<double>(counts[NullPid]), expected(2'700'000), 4.0);
        EXPECT_GT(pcrs, 100u);

        // The sections in the mux decode.
        SiTables si = DecodeSi(ts, size, 0x0011);
        EXPECT_GE(si.sdtCount, 1);
        ASSERT_GE(si.services.size(), 2u);
        EXPECT_EQ(si.services[1].name, LongName('t', 250));
    }
}

TEST(TsFixtures, PacketFieldsAndContinuityControl)
{
    TsWriter w(204, 0xAA);
    PacketOptions o;
    o.pusi = true;
    o.pcr = 123456789ull;
    o.transportError = true;
    o.stuffWithAdaptation = true;
    w.Packet(0x1ABC, Bytes{1, 2, 3}, o);
    w.AdaptationOnly(0x1ABC, 987654321ull); // no payload: counter stays
    w.SetContinuity(0x1ABC, 5);              // a jump
    w.Packet(0x1ABC, Bytes(184, 0x33));
    w.Pes(0x200, 0xC0, Bytes(500, 0x11), 90000);
    Bytes ts = w.Take();
    ASSERT_EQ(ts.size() % 204, 0u);
    auto packets = Packets(ts, 204);
    // Three packets written one by one, then three of the PES: 500 data bytes and a 14-byte header
    // are 514 bytes, more than two payloads of 184 and less than three.
    ASSERT_EQ(packets.size(), 3u + 3u);
    for (const uint8_t* p : packets)
        for (int i = 188; i < 204; ++i)
            ASSERT_EQ(p[i], 0xAA);

    ParsedPacket a = Parse(packets[0]);
    EXPECT_TRUE(a.pusi);
    // The top bit of byte 1 is the transport error indicator, which Parse does not report.
    EXPECT_TRUE(packets[0][1] & 0x80);
    EXPECT_EQ(a.pid, 0x1ABC);
    EXPECT_EQ(a.afc, 3);
    EXPECT_EQ(a.cc, 0);
    EXPECT_TRUE(a.hasPcr);
    EXPECT_EQ(a.pcr, 123456789ull);
    EXPECT_EQ(a.payloadOffset, 185u); // adaptation stuffing fills the packet
    EXPECT_EQ(packets[0][185], 1);

    ParsedPacket b = Parse(packets[1]);
    EXPECT_EQ(b.afc, 2);
    EXPECT_EQ(b.cc, 0);
    EXPECT_EQ(b.pcr, 987654321ull);
    // 4 header bytes, the length byte and 183 more fill the 188 bytes.
    EXPECT_EQ(packets[1][4], 183);

    ParsedPacket c = Parse(packets[2]);
    EXPECT_EQ(c.afc, 1);
    EXPECT_EQ(c.cc, 5);
    // Continuity gives the counter for the next payload packet, one after the 5 just sent.
    EXPECT_EQ(w.Continuity(0x1ABC), 6);

    ParsedPacket pes = Parse(packets[3]);
    EXPECT_TRUE(pes.pusi);
    const uint8_t* pl = packets[3] + pes.payloadOffset;
    EXPECT_EQ(Bytes(pl, pl + 4), (Bytes{0, 0, 1, 0xC0}));
    // The PES length counts what follows it: 3 bytes of flags and header length, 5 of PTS and 500
    // of data.
    EXPECT_EQ(pl[4] << 8 | pl[5], 3 + 5 + 500);
    EXPECT_EQ(Parse(packets[5]).cc, 2);
    EXPECT_FALSE(Parse(packets[5]).pusi);

    // A payload has at most 184 bytes, and 190 is no packet size; both must be refused with an
    // exception.
    EXPECT_THROW(w.Packet(1, Bytes(185, 0)), std::invalid_argument);
    EXPECT_THROW(TsWriter(190), std::invalid_argument);
}

TEST(TsFixtures, CaptureFramesLayoutCountersAndTime)
{
    TsWriter w;
    w.Null(200); // 37600 bytes: 26 whole payloads
    Bytes ts = w.Take();
    // Replaces the null packets by a pattern that repeats every 256 bytes. The payload size of
    // 1428 is no multiple of 256, so a payload taken from a neighbouring frame's place would not
    // compare equal.
    for (size_t i = 0; i < ts.size(); ++i)
        ts[i] = static_cast<uint8_t>(i * 7);
    CaptureFrameOptions o;
    o.bitRate = 20'000'000;
    o.firstTimeStamp = 0xFFFFF000u; // wraps during the capture
    o.firstCounter = 250;           // wraps from 255 to 0
    o.lostBefore = {10};
    o.repeatedCounter = {20};
    Bytes frames = CaptureFrames(ts, o);
    ASSERT_EQ(frames.size(), 26 * CaptureFrameSize);

    const uint64_t ticksPerFrame = CapturePayloadSize * 8 * 25'000'000ull / 20'000'000; // exact: 14280
    uint8_t expectedCounter = 250;
    uint64_t sent = 0;
    for (size_t i = 0; i < 26; ++i) {
        const uint8_t* f = frames.data() + i * CaptureFrameSize;
        if (i > 0) {
            // A lost frame leaves a gap, so the counter goes from 3 to 5 at frame 10. At frame 20
            // it repeats the 14 of frame 19.
            int step = i == 10 ? 2 : i == 20 ? 0 : 1;
            expectedCounter = static_cast<uint8_t>(expectedCounter + step);
            // Time runs on even where the counter stands still: a repeated counter counts as one
            // frame sent, and a lost frame adds its own duration.
            sent += step == 0 ? 1 : step;
        }
        EXPECT_EQ(std::memcmp(f + 1454, "QZ-Net", 6), 0);
        EXPECT_EQ(f[1428 + 7], expectedCounter) << i;
        // The time stamp is stored least significant byte first. The top byte is widened to
        // unsigned before the shift, since it would not fit a signed int.
        uint32_t stamp = static_cast<uint32_t>(f[1429] | f[1430] << 8 | f[1431] << 16 | uint32_t(f[1432]) << 24);
        // The start is 4096 ticks below the 32-bit limit, so the stamp wraps at frame 1 already:
        // 14280 ticks later it reads 10184.
        EXPECT_EQ(stamp, static_cast<uint32_t>(0xFFFFF000u + sent * ticksPerFrame)) << i;
        EXPECT_EQ(std::memcmp(f, ts.data() + i * CapturePayloadSize, CapturePayloadSize), 0);
        EXPECT_EQ(f[1428], 0);
        EXPECT_EQ(f[1428 + 25], 0);
    }
}

TEST(TsFixtures, WholeSamplesOfTheirSize)
{
    const Bytes crafted = SectionSearchStress();
    // Dividing first rounds down to whole packets: 2053 of them, or 385964 bytes.
    ASSERT_EQ(crafted.size(), 386'000u / 188 * 188);
    size_t pmtStarts = 0, sdtStarts = 0;
    for (size_t o = 0; o < crafted.size(); o += 188) {
        const uint8_t* p = crafted.data() + o;
        ASSERT_EQ(p[0], 0x47);
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        if (!(p[1] & 0x40))
            continue;
        // p[4] is the pointer field, and the section starts that many bytes after it. This holds
        // for packets without an adaptation field.
        const uint8_t* s = p + 5 + p[4];
        if (pid == 0) {
            EXPECT_EQ(((s[1] & 0x0F) << 8 | s[2]), 9 + 4 * 253); // 253 entries, one packet after another
        } else if (pid == 0x100 && s[0] == 0x02) {
            ++pmtStarts;
            // The section announces 4093 bytes, far more than the 183 that can follow the pointer
            // field in one packet.
            EXPECT_EQ(((s[1] & 0x0F) << 8 | s[2]), 0xFFD);
        } else if (pid == 0x11 && s[0] == 0x42 && s[7] == 255) {
            EXPECT_EQ(s[6], 0); // the first section, which announces 255 more
        } else if (pid == 0x11 && s[0] == 0x42) {
            // The branch above has already taken the sections that announce 255 more, so only the
            // other SDT starts are counted.
            ++sdtStarts;
        }
    }
    EXPECT_EQ(pmtStarts, 500u);
    EXPECT_EQ(sdtStarts, 500u);
    // The size argument is an upper limit: 60000 bytes give 319 whole packets.
    EXPECT_EQ(SectionSearchStress(60'000).size(), 60'000u / 188 * 188);
    EXPECT_EQ(BenignSample(386'000).size(), 386'000u / 188 * 188);
}
