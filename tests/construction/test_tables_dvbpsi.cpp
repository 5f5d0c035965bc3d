// Tables compiled from a table report, made into PSI inserter programs and saved
// as program files: the companion TS file of each program is decoded by
// libdvbpsi, an independent PSI/SI decoder, and must carry the same services,
// PIDs, stream types, names and network, with no CRC or syntax error.
//
// The table report is filled the way the editors fill it in automatic mode:
// each table's body copied from a section of the constructed output stream
// (here, sections written by the test's own TS writer).
#include "fixtures/TableFixture.h"
#include "fixtures/TsFixtures.h"

#include "analysis/ReportImages.h"
#include "analysis/ReportStore.h"
#include "analysis/TsAnalysis.h"
#include "construction/PsiInserter.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/dr_0a.h>
#include <dvbpsi/dr_40.h>
#include <dvbpsi/dr_48.h>

using namespace tabfix;
namespace TR = TTableReport;

namespace {

// ---- libdvbpsi harness ----
std::vector<std::string> g_errors;
// libdvbpsi reports CRC and syntax errors only through this callback, so they are collected here
// and the test checks at its end that the list is empty.
void Message(dvbpsi_t*, const dvbpsi_msg_level_t, const char* msg) { g_errors.push_back(msg); }

// Owns one libdvbpsi handle, which carries one attached decoder at a time. Whoever attaches a
// decoder has to detach it before this object is destroyed, and the object must not be copied,
// since both copies would delete the same handle.
struct Decoder {
    dvbpsi_t* h = dvbpsi_new(&Message, DVBPSI_MSG_ERROR);
    ~Decoder() { dvbpsi_delete(h); }
    void Feed(const Bytes& ts, uint16_t pid)
    {
        for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
            uint8_t p[188];
            std::copy_n(ts.begin() + static_cast<std::ptrdiff_t>(at), 188, p);
            // The PID is the low five bits of byte 1 followed by byte 2, so 0x41 0x02 gives 0x102.
            // The library does not choose packets by PID itself, so packets of other tables must
            // be kept from it here.
            if (((p[1] & 0x1F) << 8 | p[2]) == pid)
                dvbpsi_packet_push(h, p);
        }
    }
};

// The inserter writes the continuity counter of every slot whose byte 207 is 1;
// the companion file holds the packets as the device receives them, so the
// packets are numbered here as the device numbers them before decoding.
Bytes AsSent(Bytes ts)
{
    // One counter for each PID, starting at 0 on its first packet. Without this numbering
    // libdvbpsi would see gaps or repeats between the packets of a long section and could not join
    // them.
    std::map<int, uint8_t> cc;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        // Null packets have no defined continuity counter and stay as they are.
        const int pid = (ts[at + 1] & 0x1F) << 8 | ts[at + 2];
        if (pid == 0x1FFF)
            continue;
        // Only the low four bits are the counter; the high bits hold the scrambling and adaptation
        // flags and must be kept. The mask makes the count go from 15 back to 0.
        ts[at + 3] = static_cast<uint8_t>((ts[at + 3] & 0xF0) | (cc[pid]++ & 0x0F));
    }
    return ts;
}

// Takes a length because descriptor texts have no terminating zero.
std::string Text(const uint8_t* b, size_t n) { return std::string(reinterpret_cast<const char*>(b), n); }

// Collects what the callback delivers. The entries are appended and never cleared, so they
// describe a single table only while count is 1, which the test checks.
struct Pat {
    int count = 0;
    uint16_t tsId = 0;
    uint8_t version = 0;
    std::vector<std::pair<uint16_t, uint16_t>> programs;
};
void OnPat(void* d, dvbpsi_pat_t* pat)
{
    auto* r = static_cast<Pat*>(d);
    ++r->count;
    r->tsId = pat->i_ts_id;
    r->version = pat->i_version;
    for (auto* p = pat->p_first_program; p; p = p->p_next)
        r->programs.emplace_back(p->i_number, p->i_pid);
    // The callback owns the table it is given, so everything needed is copied out before the table
    // is released. The same holds for the other table callbacks.
    dvbpsi_pat_delete(pat);
}

// One decoded PMT, with its streams in the order of the section so that they can be compared index
// by index with the service they came from.
struct Pmt {
    int count = 0;
    uint16_t program = 0;
    uint8_t version = 0;
    uint16_t pcrPid = 0;
    std::vector<std::tuple<uint8_t, uint16_t, std::string>> streams; // type, PID, language
};
void OnPmt(void* d, dvbpsi_pmt_t* pmt)
{
    auto* r = static_cast<Pmt*>(d);
    ++r->count;
    r->program = pmt->i_program_number;
    r->version = pmt->i_version;
    r->pcrPid = pmt->i_pcr_pid;
    for (auto* es = pmt->p_first_es; es; es = es->p_next) {
        std::string lang;
        // Tag 0x0A is the ISO 639 language descriptor. Only its first code is taken, and a stream
        // without one keeps an empty language.
        for (auto* x = es->p_first_descriptor; x; x = x->p_next)
            if (x->i_tag == 0x0A)
                if (auto* dr = dvbpsi_DecodeISO639Dr(x); dr && dr->i_code_count > 0)
                    lang = Text(dr->code[0].iso_639_code, 3);
        r->streams.emplace_back(es->i_type, es->i_pid, lang);
    }
    dvbpsi_pmt_delete(pmt);
}

// Holds both SDT and NIT results because the demux passes one and the same pointer to whichever
// table it finds.
struct Si {
    int sdtCount = 0, nitCount = 0;
    uint16_t sdtTsId = 0, sdtOnid = 0, networkId = 0;
    uint8_t sdtVersion = 0, nitVersion = 0;
    std::vector<std::tuple<uint16_t, uint8_t, std::string, std::string>> services; // id, type, provider, name
    std::string networkName;
    std::vector<std::pair<uint16_t, uint16_t>> nitStreams;
};
void OnSdt(void* d, dvbpsi_sdt_t* sdt)
{
    auto* r = static_cast<Si*>(d);
    ++r->sdtCount;
    // For an SDT the extension field of the section header is the transport stream id; the
    // original network id comes from the start of the body.
    r->sdtTsId = sdt->i_extension;
    r->sdtOnid = sdt->i_network_id;
    r->sdtVersion = sdt->i_version;
    // A service is recorded only through its service descriptor (tag 0x48), so a lost or damaged
    // descriptor shows up as a missing entry when the test compares the sizes.
    for (auto* s = sdt->p_first_service; s; s = s->p_next)
        for (auto* x = s->p_first_descriptor; x; x = x->p_next)
            if (x->i_tag == 0x48)
                if (auto* dr = dvbpsi_DecodeServiceDr(x))
                    r->services.emplace_back(s->i_service_id, dr->i_service_type,
                                             Text(dr->i_service_provider_name, dr->i_service_provider_name_length),
                                             Text(dr->i_service_name, dr->i_service_name_length));
    dvbpsi_sdt_delete(sdt);
}
void OnNit(void* d, dvbpsi_nit_t* nit)
{
    auto* r = static_cast<Si*>(d);
    ++r->nitCount;
    r->networkId = nit->i_network_id;
    r->nitVersion = nit->i_version;
    // The network name is in the first descriptor loop of the NIT, which belongs to the network;
    // the streams have loops of their own.
    for (auto* x = nit->p_first_descriptor; x; x = x->p_next)
        if (x->i_tag == 0x40)
            if (auto* dr = dvbpsi_DecodeNetworkNameDr(x))
                r->networkName = Text(dr->i_name_byte, dr->i_name_length);
    for (auto* ts = nit->p_first_ts; ts; ts = ts->p_next)
        r->nitStreams.emplace_back(ts->i_ts_id, ts->i_orig_network_id);
    dvbpsi_nit_delete(nit);
}
// The demux calls this when it meets a table id and extension it has no decoder for. Only the SDT
// (0x42) and NIT (0x40) of the actual stream get one; other tables on the PID are left undecoded.
void OnNewTable(dvbpsi_t* h, uint8_t tableId, uint16_t ext, void* d)
{
    if (tableId == 0x42)
        dvbpsi_sdt_attach(h, tableId, ext, &OnSdt, d);
    else if (tableId == 0x40)
        dvbpsi_nit_attach(h, tableId, ext, &OnNit, d);
}
Si DecodeSi(const Bytes& ts, uint16_t pid)
{
    // Declared before the decoder so that it outlives it, because the callbacks write into it
    // through the pointer given to the demux.
    Si si;
    Decoder dec;
    // An EXPECT and not an ASSERT, since the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(dvbpsi_AttachDemux(dec.h, &OnNewTable, &si));
    dec.Feed(ts, pid);
    dvbpsi_DetachDemux(dec.h);
    return si;
}

// ---- The output stream the table report is built from ----
constexpr uint16_t TsId = 3000;
// The settings file written by EmptyReport does not name this id, so the stream parameter keeps
// its default of 65535. An SDT decoded with 0x22 therefore took it from the copied body.
constexpr uint16_t Onid = 0x22;
constexpr uint16_t NetworkId = 1001;

// The expected values for the whole test: the sections are written from these services, and the
// decoded tables are compared with them again.
struct Service {
    uint16_t id, pmtPid, pcrPid;
    std::vector<tsfix::PmtStream> streams;
    std::string provider, name;
};

// Four services chosen for their differences: several stream types, a PMT longer than one packet,
// a service without PCR, and short texts. Bytes above 0x7F in the texts check that names pass
// through unchanged.
std::vector<Service> Services()
{
    std::vector<Service> s;
    s.push_back({101, 0x100, 0x101,
                 {{0x02, 0x101, tsfix::StreamIdentifierDescriptor(1)},
                  {0x04, 0x102, tsfix::LanguageDescriptor("hun")},
                  {0x06, 0x103, {}}},
                 "Provider \xE1", std::string(150, 'a')});
    // Forty audio streams: a PMT of three packets.
    Service many{102, 0x200, 0x201, {}, "Provider B", std::string(150, 'b') + "\xE9"};
    // The PIDs run from 0x201 to 0x228. Each stream takes 5 bytes and a 6-byte descriptor, 440 in
    // all; with 16 bytes of header and CRC and the pointer field that makes 457, more than the 368
    // of two packets.
    for (uint16_t i = 0; i < 40; ++i)
        many.streams.push_back({0x03, static_cast<uint16_t>(0x201 + i), tsfix::LanguageDescriptor(i % 2 ? "eng" : "deu")});
    s.push_back(many);
    // PID 0x1FFF as PCR PID means that the service has no PCR.
    s.push_back({103, 0x300, 0x1FFF, {{0x1B, 0x301, {}}}, "C", std::string(150, 'c')});
    s.push_back({104, 0x400, 0x401, {{0x24, 0x401, {}}}, "D", "Four"});
    return s;
}

tsfix::Bytes PatSection(const std::vector<Service>& services)
{
    // Program 0 is not a service: it gives the PID of the NIT and has to come first to match the
    // list the test expects.
    tsfix::PatSpec pat{.transportStreamId = TsId, .programs = {{0, 0x10}}};
    for (const Service& s : services)
        pat.programs.push_back({s.id, s.pmtPid});
    return tsfix::Pat(pat);
}
tsfix::Bytes PmtSection(const Service& s)
{
    return tsfix::Pmt({.programNumber = s.id, .pcrPid = s.pcrPid, .streams = s.streams});
}
tsfix::Bytes SdtSection(const std::vector<Service>& services)
{
    tsfix::SdtSpec sdt{.transportStreamId = TsId, .originalNetworkId = Onid};
    for (const Service& s : services)
        sdt.services.push_back(tsfix::SdtService::Named(s.id, 0x01, s.provider, s.name));
    return tsfix::Sdt(sdt);
}
// Describes this stream and a second one, so the decoded list shows that entries after the first
// are kept as well.
tsfix::Bytes NitSection()
{
    return tsfix::Nit({.networkId = NetworkId,
                       .networkDescriptors = tsfix::NetworkNameDescriptor("Varenholt Net"),
                       .streams = {{TsId, Onid, {}}, {3001, Onid, {}}}});
}

// An empty table report of output 1 with stream parameters from the settings file.
TMemoryStream EmptyReport(const TempDir& dir)
{
    TMemoryStream r;
    InitTableReport(r, 1, "Decoder check", 0);
    // The four versions differ from each other, so a table compiled with another table's version
    // is noticed. 40 does not fit the five-bit version field and must come out as 8.
    const std::string ini = "[Stream Parameters Output-1]\r\nPAT-Version Number=5\r\nPMT-Version Number=6\r\n"
                            "SDT-Version Number=7\r\nNIT-Version Number=40\r\nNetwork Id=1001\r\n";
    WriteFile(dir / "DO7602d.ini", Bytes(ini.begin(), ini.end()));
    TMemoryStream outputTs;
    // The output report only needs to be long enough to hold the TS id field that is read from it.
    outputTs.SetSize(0x2000);
    SetDwordAt(outputTs, TR::TransportStreamId, TsId);
    ApplyStreamParametersFromIni(outputTs, r, dir / "DO7602d.ini", 1);
    return r;
}

// The table report as the editors leave it in automatic mode, the bodies taken
// from the sections the test wrote.
TMemoryStream ReportFromSections(const TempDir& dir, const std::vector<Service>& services)
{
    TMemoryStream r = EmptyReport(dir);
    // Program 0 is left out here although the decoded PAT must contain it, so the PAT compiler has
    // to supply that entry.
    std::vector<std::pair<uint16_t, uint16_t>> patEntries;
    for (const Service& s : services)
        patEntries.emplace_back(s.id, s.pmtPid);
    SetPatEntries(r, 0, patEntries);
    // The area has to be sized for the number of services before any cell is addressed. Cells are
    // numbered from 1, hence i + 1 below.
    ResizePmtArea(r, static_cast<int>(services.size()));
    for (size_t i = 0; i < services.size(); ++i) {
        const int64_t cell = PmtCell(r, static_cast<int>(i + 1));
        SetTable(r, cell, 0, services[i].pmtPid, PmtSection(services[i]));
        SetDwordAt(r, cell + TR::HeaderPmtSource, 0x80000000u);
    }
    SetTable(r, Area(r, TR::SdtPointer), 0, 0x11, SdtSection(services));
    SetTable(r, Area(r, TR::NitPointer), 0, 0x10, NitSection());
    return r;
}

// The stream multiplexed with video and audio, analysed by the program's
// sample analysis, and the tables it found copied into the table report as
// the automatic editors copy them from the output stream.
TMemoryStream ReportFromAnalysedStream(const TempDir& dir, const std::vector<Service>& services)
{
    tsfix::TsMux mux(12'000'000);
    mux.AddSections(0x0000, 20'000, {PatSection(services)});
    for (const Service& s : services)
        mux.AddSections(s.pmtPid, 40'000, {PmtSection(s)});
    mux.AddSections(0x0011, 40'000, {SdtSection(services)});
    mux.AddSections(0x0010, 20'000, {NitSection()});
    // These are the PCR PIDs of the first two services, so the tables share the stream with other
    // packets as in a real multiplex.
    mux.AddPes(0x0101, 3'000'000, 0xE0, true);
    mux.AddPes(0x0201, 3'000'000, 0xE0, true);
    const tsfix::Bytes ts = mux.Build(6000);

    // The analysis takes its input from global state instead of arguments. The streams have to be
    // created before the sample is written, and the sample has to be complete before
    // AnalyzeTsSample is called.
    QZnet.RequestState = 0x10000001;
    QZnet.AnalyzerMode = 0;
    QZnet.TickCount = 0;
    CreateQZnetStreams(QZnet);
    ControllerType = 3;
    InitSourceReport(QZnet.SourceReportStream, 1000000);
    // Emptied and rewound first so that the sample holds nothing but this stream, even when an
    // earlier test has used the global one.
    QZnet.SampleStream.SetSize(0);
    QZnet.SampleStream.SetPosition(0);
    QZnet.SampleStream.Write(ts.data(), static_cast<int64_t>(ts.size()));
    TAnalysisView view;
    AnalyzeTsSample(view);

    // Two views of the same report: the plain stream for copying bytes, and the structured one for
    // finding the areas and service slots.
    const TMemoryStream& a = QZnet.TsReportStream;
    TTsReport analysed(QZnet.TsReportStream, 0);
    // section_length is a 12-bit field, so any higher bits are dropped.
    auto sectionLength = [](const TTableArea& area) { return area.Get(TTableArea::SectionLength) & 0xFFF; };
    auto copyTable = [&](TMemoryStream& r, int64_t header, const TTableArea& from, uint8_t tableId, uint32_t ext) {
        // The length includes 5 header bytes and 4 CRC bytes that are not part of the body, so a
        // length of 13 means 4 bytes to copy. Below 9 the unsigned L - 9 would wrap round to a
        // huge count.
        const uint32_t L = sectionLength(from);
        EXPECT_GE(L, 9u);
        SetDwordAt(r, header + TR::HeaderMode, 0x80000000u);
        SetDwordAt(r, header + TR::HeaderTableId, tableId);
        SetDwordAt(r, header + TR::HeaderExtension, ext);
        SetDwordAt(r, header + TR::HeaderPid, from.Get(TTableArea::Pid) & 0x1FFF);
        SetDwordAt(r, header + TR::HeaderSectionLength, L);
        PutBytes(r, header + TR::AreaBody, GetBytes(a, from.Base + TTableArea::Body, L - 9));
    };

    TMemoryStream r = EmptyReport(dir);
    // Service slots, like PMT cells, are numbered from 1, so both loops below run from 1 to n
    // inclusive.
    const int n = static_cast<int>(analysed.Area(TTsReport::PatPointer).Get(TTableArea::ServiceCount));
    EXPECT_EQ(n, static_cast<int>(services.size()));
    std::vector<std::pair<uint16_t, uint16_t>> patEntries;
    for (int i = 1; i <= n; ++i) {
        const TServiceSlot slot = analysed.Service(i);
        // The extension of a PMT section is its program number, so each PAT entry is made from the
        // slot of its PMT.
        patEntries.emplace_back(static_cast<uint16_t>(slot.Get(TTableArea::Extension) & 0xFFFF),
                                static_cast<uint16_t>(slot.Get(TTableArea::Pid) & 0x1FFF));
    }
    SetPatEntries(r, 0, patEntries);
    ResizePmtArea(r, n);
    for (int i = 1; i <= n; ++i) {
        const TServiceSlot slot = analysed.Service(i);
        const int64_t cell = PmtCell(r, i);
        copyTable(r, cell, slot, 2, slot.Get(TTableArea::Extension) & 0xFFFF);
        SetDwordAt(r, cell + TR::HeaderPmtSource, 0x80000000u);
    }
    // The extension is passed as 0 for SDT and NIT, so the ids the test expects cannot come from
    // these headers. The stream parameters set in EmptyReport hold both the TS id and the network
    // id.
    copyTable(r, Area(r, TR::SdtPointer), analysed.Area(TTsReport::SdtPointer), 0x42, 0);
    copyTable(r, Area(r, TR::NitPointer), analysed.Area(TTsReport::NitPointer), 0x40, 0);
    return r;
}

// The parameter chooses how the report is filled: false from the written sections, true by way of
// the analysis.
class TablesDecodedByLibdvbpsi : public ::testing::TestWithParam<bool> {};

} // namespace

// Runs the full chain for one report: compile the four tables, build and save three inserter
// programs, then decode the saved packets. PAT and PMTs share one program, SDT and NIT have one
// each.
TEST_P(TablesDecodedByLibdvbpsi, PatPmtSdtNitFromInserterProgramFiles)
{
    TempDir dir;
    const std::vector<Service> services = Services();
    TMemoryStream report = GetParam() ? ReportFromAnalysedStream(dir, services) : ReportFromSections(dir, services);
    // The compilers work on the report itself, and the programs are built from that same report
    // afterwards, so all four must have succeeded first.
    for (auto* compile : {&CompilePATProgram, &CompilePMTPrograms, &CompileSDTProgram, &CompileNITProgram}) {
        const TCompileResult res = compile(report);
        ASSERT_TRUE(res.Ok) << (res.Messages.empty() ? "" : res.Messages[0]);
    }

    // The programmer's road: build each inserter's program and save it.
    TMemoryStream program;
    // One stream is used for all three programs, so each has to be saved before the next is built.
    // It still holds the NIT program at the end, which the last comparison relies on.
    BuildPatPmtInserterProgram(report, program);
    ASSERT_GT(SavePsiProgramFile(dir / "Oins_", 101, program, "", 0), 0);
    BuildSdtInserterProgram(report, program);
    ASSERT_GT(SavePsiProgramFile(dir / "Oins_", 102, program, "", 0), 0);
    BuildNitInserterProgram(report, program);
    ASSERT_GT(SavePsiProgramFile(dir / "Oins_", 103, program, "", 0), 0);

    // The list is global and shared by both parameter runs, so messages from an earlier run must
    // go before decoding starts.
    g_errors.clear();
    const Bytes patPmt = AsSent(ReadFile(dir / "Oins_101.ts"));
    ASSERT_EQ(patPmt.size() % 188, 0u);
    EXPECT_EQ(patPmt.size() / 188, 1u + 1u + 3u + 1u + 1u + 32u); // PAT, the four PMTs, null packets

    Pat pat;
    {
        Decoder dec;
        ASSERT_TRUE(dvbpsi_pat_attach(dec.h, &OnPat, &pat));
        dec.Feed(patPmt, 0);
        dvbpsi_pat_detach(dec.h);
    }
    EXPECT_EQ(pat.count, 1);
    EXPECT_EQ(pat.tsId, TsId);
    EXPECT_EQ(pat.version, 5);
    // The comparison includes the order: program 0 with the NIT PID first, then the services in
    // the order of the report.
    std::vector<std::pair<uint16_t, uint16_t>> programs = {{0, 0x10}};
    for (const Service& s : services)
        programs.emplace_back(s.id, s.pmtPid);
    EXPECT_EQ(pat.programs, programs);

    for (const Service& s : services) {
        Pmt pmt;
        // Each service gets a fresh decoder, because a PMT decoder is attached for one program
        // number and is fed from one PID.
        Decoder dec;
        ASSERT_TRUE(dvbpsi_pmt_attach(dec.h, s.id, &OnPmt, &pmt));
        dec.Feed(patPmt, s.pmtPid);
        // Detached before the checks, since a failing ASSERT returns at once and would destroy the
        // decoder with its table still attached.
        dvbpsi_pmt_detach(dec.h);
        EXPECT_EQ(pmt.count, 1) << s.id;
        EXPECT_EQ(pmt.program, s.id);
        EXPECT_EQ(pmt.version, 6);
        EXPECT_EQ(pmt.pcrPid, s.pcrPid);
        ASSERT_EQ(pmt.streams.size(), s.streams.size()) << s.id;
        for (size_t i = 0; i < s.streams.size(); ++i) {
            EXPECT_EQ(std::get<0>(pmt.streams[i]), s.streams[i].streamType);
            EXPECT_EQ(std::get<1>(pmt.streams[i]), s.streams[i].pid);
            // Recognises a language descriptor with a single entry: tag, length, three letters and
            // the audio type make 6 bytes, with the letters at positions 2 to 4.
            if (s.streams[i].esInfo.size() == 6 && s.streams[i].esInfo[0] == 0x0A) {
                EXPECT_EQ(std::get<2>(pmt.streams[i]),
                          std::string(s.streams[i].esInfo.begin() + 2, s.streams[i].esInfo.begin() + 5));
            }
        }
    }

    const Bytes sdtTs = AsSent(ReadFile(dir / "Oins_102.ts"));
    // The four services take 170, 171, 161 and 15 bytes; with 15 for header and CRC and 1 for the
    // pointer field that is 533, between the 368 bytes of two packets and the 552 of three.
    EXPECT_EQ(sdtTs.size() / 188, 32u + 3u); // names long enough for three packets
    const Si sdt = DecodeSi(sdtTs, 0x11);
    EXPECT_EQ(sdt.sdtCount, 1);
    EXPECT_EQ(sdt.sdtTsId, TsId);
    EXPECT_EQ(sdt.sdtOnid, Onid);
    EXPECT_EQ(sdt.sdtVersion, 7);
    ASSERT_EQ(sdt.services.size(), services.size());
    for (size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(std::get<0>(sdt.services[i]), services[i].id);
        EXPECT_EQ(std::get<1>(sdt.services[i]), 0x01);
        EXPECT_EQ(std::get<2>(sdt.services[i]), services[i].provider);
        EXPECT_EQ(std::get<3>(sdt.services[i]), services[i].name);
    }

    const Si nit = DecodeSi(AsSent(ReadFile(dir / "Oins_103.ts")), 0x10);
    EXPECT_EQ(nit.nitCount, 1);
    EXPECT_EQ(nit.networkId, NetworkId);
    // The settings file gave 40, and five bits of it remain: 40 & 0x1F = 8.
    EXPECT_EQ(nit.nitVersion, 40 & 0x1F);
    EXPECT_EQ(nit.networkName, "Varenholt Net");
    EXPECT_EQ(nit.nitStreams, (std::vector<std::pair<uint16_t, uint16_t>>{{TsId, Onid}, {3001, Onid}}));

    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();

    // The programs read back from the .doi files are the programs built.
    TMemoryStream loaded;
    // Number 103 is the NIT program, the last one built, so the loaded bytes can be compared with
    // what the program stream still holds.
    ASSERT_EQ(LoadPsiProgramFile(dir / "Oins_103.doi", 1, loaded), 1);
    EXPECT_EQ(loaded.Bytes(), program.Bytes());
}

INSTANTIATE_TEST_SUITE_P(Sources, TablesDecodedByLibdvbpsi, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ from each other.
                             return std::string(i.param ? "AnalysedStream" : "WrittenSections");
                         });
