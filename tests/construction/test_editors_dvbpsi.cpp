// The table editors end to end: an output built by the TS constructor from an
// analysed stream (made by ffmpeg at test time, or from report fixtures), the
// editors applied in each mode by the table creation run, the tables compiled
// and turned into PSI inserter programs, and the programs decoded by libdvbpsi,
// an independent PSI/SI decoder: it must find exactly the services, PIDs, names
// and descriptors the editors' grids show.
#include "construction/CreationRunFixture.h"
#include "construction/OutputFixtures.h"
#include "fixtures/AnalysisTestUtil.h"
#include "fixtures/TableFixture.h"

#include "construction/ConstructorActions.h"
#include "construction/DevicePrograms.h"
#include "construction/EditorCommands.h"
#include "construction/EsTable.h"
#include "construction/PsiInserter.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace TR = TTableReport;

namespace {

using Bytes = std::vector<uint8_t>;
using outfix::Automatic;
using outfix::ConstructOutput;

// ---- libdvbpsi: the shared decoders, the descriptors as the grids show them ----
// The inserter programs' packets all carry continuity counter 0: they are
// numbered as the device numbers them.
constexpr bool Renumber = true;
std::vector<std::string>& g_errors = dvbdec::DvbpsiErrors();

std::string Hex(const Bytes& b) { return DescriptorText(b.data(), b.size()); }

using Pat = dvbdec::Pat;
Pat DecodePat(const Bytes& ts) { return dvbdec::DecodePat(ts, Renumber); }

struct Pmt {
    int count = 0;
    uint16_t program = 0, pcrPid = 0;
    std::string programInfo;
    std::vector<std::tuple<uint8_t, uint16_t, std::string>> streams; // type, PID, descriptor text
};
Pmt DecodePmt(const Bytes& ts, uint16_t program, uint16_t pid)
{
    const dvbdec::Pmt d = dvbdec::DecodePmt(ts, program, pid, Renumber);
    Pmt r{d.count, d.program, d.pcrPid, Hex(d.programInfo), {}};
    for (size_t i = 0; i < d.streams.size(); ++i)
        r.streams.emplace_back(d.streams[i].first, d.streams[i].second, Hex(d.streamDescriptors[i]));
    return r;
}

struct Si {
    int sdtCount = 0, nitCount = 0;
    uint16_t onid = 0, networkId = 0;
    std::vector<std::tuple<uint16_t, int, std::string, std::string, std::string>> services; // id, type, provider, name, loop
    std::string networkDescriptors;
    std::vector<std::tuple<uint16_t, uint16_t, std::string>> nitStreams;
};
Si DecodeSdt(const Bytes& ts)
{
    const dvbdec::Sdt d = dvbdec::DecodeSdt(ts, Renumber);
    Si r;
    r.sdtCount = d.count;
    r.onid = d.onid;
    for (const dvbdec::SdtEntry& e : d.entries)
        r.services.emplace_back(e.id, e.type, e.provider, e.name, Hex(e.descriptors));
    return r;
}
Si DecodeNit(const Bytes& ts)
{
    const dvbdec::Nit d = dvbdec::DecodeNit(ts, Renumber);
    Si r;
    r.nitCount = d.count;
    r.networkId = d.networkId;
    r.networkDescriptors = Hex(d.networkDescriptors);
    for (const auto& [tsId, onid, descriptors] : d.streams)
        r.nitStreams.emplace_back(tsId, onid, Hex(descriptors));
    return r;
}

using tabfix::ReadFile;
using tabfix::TempDir;

// The companion TS file of an inserter program built from the table report.
Bytes ProgramTs(const TempDir& dir, void (*build)(const TMemoryStream&, TMemoryStream&), const TMemoryStream& report,
                int number)
{
    TMemoryStream program;
    build(report, program);
    EXPECT_GT(SavePsiProgramFile(dir / "Oins_", number, program, "", 0), 0);
    return ReadFile(dir / ("Oins_" + std::to_string(number) + ".ts"));
}

uint16_t Num(const AnsiString& s) { return static_cast<uint16_t>(FirstNumberInText(s)); }

// What the PAT and PMT grids show, against what libdvbpsi decodes from the programs.
void ExpectPatPmtAsShown(const TempDir& dir, const TMemoryStream& report)
{
    const Bytes ts = ProgramTs(dir, &BuildPatPmtInserterProgram, report, 101);
    const Pat pat = DecodePat(ts);
    ASSERT_EQ(pat.count, 1);
    const int n = PatEntryCount(report);
    const TPatGridView patGrid = ShowPATGrid(report, false);
    std::vector<std::pair<uint16_t, uint16_t>> shown = {{0, 0x10}};
    for (int r = 0; r < n; ++r)
        shown.emplace_back(Num(patGrid.Rows[static_cast<size_t>(r)].first), Num(patGrid.Rows[static_cast<size_t>(r)].second));
    EXPECT_EQ(pat.programs, shown);
    std::set<uint16_t> esPids;
    for (int s = 1; s <= n; ++s) {
        const TPmtGridView v = ShowPMTGrid(report, static_cast<uint32_t>(s));
        const uint16_t sid = Num(v.Grid.Cell(2, 1)), pid = Num(v.Grid.Cell(2, 2));
        const Pmt pmt = DecodePmt(ts, sid, pid);
        ASSERT_EQ(pmt.count, 1) << "service " << s;
        EXPECT_EQ(pmt.program, sid);
        EXPECT_EQ(pmt.pcrPid, Num(v.Grid.Cell(2, 3)));
        EXPECT_EQ(pmt.programInfo, v.Grid.Cell(3, 4));
        std::vector<std::tuple<uint8_t, uint16_t, std::string>> rows;
        for (int r = 5; !v.Grid.Cell(2, r).empty(); ++r)
            rows.emplace_back(static_cast<uint8_t>(FirstNumberInText(v.Grid.Cell(1, r))), Num(v.Grid.Cell(2, r)),
                              v.Grid.Cell(3, r));
        EXPECT_EQ(pmt.streams, rows) << "service " << s;
        for (auto& e : rows)
            esPids.insert(std::get<1>(e));
    }
}

void ExpectSdtAsShown(const TempDir& dir, const TMemoryStream& report)
{
    const Si sdt = DecodeSdt(ProgramTs(dir, &BuildSdtInserterProgram, report, 102));
    ASSERT_EQ(sdt.sdtCount, 1);
    const TSdtGridView v = ShowSDTGrid(report);
    std::vector<std::tuple<uint16_t, int, std::string, std::string, std::string>> rows;
    for (int r = 1; !v.Grid.Cell(1, r).empty(); ++r)
        rows.emplace_back(Num(v.Grid.Cell(1, r)),
                          v.Grid.Cell(6, r).empty() ? -1 : FirstNumberInText(v.Grid.Cell(6, r)), v.Grid.Cell(8, r),
                          v.Grid.Cell(7, r), v.Grid.Cell(9, r));
    EXPECT_EQ(sdt.services, rows);
    EXPECT_EQ(sdt.onid, DwordAt(report, TStreamParameters::OriginalNetworkId) & 0xFFFF);
}

void ExpectNitAsShown(const TempDir& dir, const TMemoryStream& report)
{
    const Si nit = DecodeNit(ProgramTs(dir, &BuildNitInserterProgram, report, 103));
    ASSERT_EQ(nit.nitCount, 1);
    const TNitGridView v = ShowNITGrid(report);
    EXPECT_EQ(nit.networkId, DwordAt(report, TStreamParameters::NetworkId) & 0xFFFF);
    EXPECT_EQ(nit.networkDescriptors, v.Grid.Cell(2, 1));
    std::vector<std::tuple<uint16_t, uint16_t, std::string>> rows;
    for (int k = 1; !v.Grid.Cell(2, 2 * k).empty(); ++k) {
        const AnsiString& ids = v.Grid.Cell(2, 2 * k);
        rows.emplace_back(Num(ids), Num(ids.substr(ids.find('O'))), v.Grid.Cell(2, 2 * k + 1));
    }
    EXPECT_EQ(nit.nitStreams, rows);
}

// The settings file of the stream parameters.
void UseSettings(const TempDir& dir)
{
    std::ofstream(dir / "settings.ini") << "[Stream Parameters Output-1]\r\nOriginal Network Id=8716\r\n";
    QZnet.SettingsFile = dir / "settings.ini";
    SelectedOutput = 1;
}

// A source report as the analyser leaves it: every table area of a stream
// carries the source record of its input.
TMemoryStream MakeSource(const std::vector<repfix::Ts>& list)
{
    TMemoryStream src;
    InitSourceReport(src, 0, "Test", 45000.0);
    for (const repfix::Ts& t : list) {
        TMemoryStream block = repfix::MakeTsBlock(t);
        TSourceRecord sr;
        sr.AddressValue = t.address;
        sr.WordValue = t.sourceWord;
        sr.SetInputName(t.name);
        const int64_t pmt = DwordAt(block, TTsReport::PmtPointer);
        for (size_t i = 0; i < t.services.size(); ++i)
            sr.WriteTo(block, pmt + 0x1000 * static_cast<int64_t>(i) + TTableArea::SourceRecord);
        for (int64_t ptr : {TTsReport::PatPointer, TTsReport::SdtPointer})
            sr.WriteTo(block, DwordAt(block, ptr) + TTableArea::SourceRecord);
        InsertTSReport(src, block, AppendPosition);
    }
    return src;
}

} // namespace

TEST(EditorsDecodedByLibdvbpsi, FfmpegStreamThroughEveryEditor)
{
    if (!outfix::HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the real-muxer test needs it";
    TempDir dir;
    UseSettings(dir);
    const std::string file = dir / "two.ts";
    const std::string cmd = outfix::TwoProgramCommand(file);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    atest::ResetRecord();
    atest::RecordingView view;
    ASSERT_TRUE(LoadTsFileSample(file, view)) << view.Text();
    TMemoryStream src = QZnet.SourceReportStream;
    const TMemoryStream out = ConstructOutput(src, {0x12001, 0x22001});

    // Automatic PAT, PMT (service ids from 1000, full remapping), SDT; manual NIT.
    TMemoryStream report, filter;
    InitTableReport(report, 1, "ffmpeg", 0);
    TEditorInputs in = Automatic();
    TCreationRunResult run = runfix::CreateTables(out, report, filter, in);
    ASSERT_TRUE(run.Ok) << (run.Messages.empty() ? "" : run.Messages[0]);
    g_errors.clear();
    ExpectPatPmtAsShown(dir, report);
    ExpectSdtAsShown(dir, report);
    ExpectNitAsShown(dir, report);
    const TSdtGridView sdt = ShowSDTGrid(report);
    EXPECT_EQ(Num(sdt.Grid.Cell(1, 1)), 1000);
    EXPECT_EQ(sdt.Grid.Cell(7, 1), "Alpha");
    EXPECT_EQ(sdt.Grid.Cell(8, 2), "ProvB");
    EXPECT_EQ(Num(ShowPMTGrid(report, 2).Grid.Cell(2, 2)), 153);

    // Manual PAT: the editor's own entries; manual PMT of service 2 with a
    // descriptor from the directory; manual SDT with inserted names.
    in.Pat.Mode = 1;
    in.Pat.Grid = TGrid(6, 257);
    const TPatGridView shownPat = ShowPATGrid(report, false);
    in.Pat.Grid.SetCell(1, 1, shownPat.Rows[0].first);
    in.Pat.Grid.SetCell(2, 1, shownPat.Rows[0].second);
    in.Pat.Grid.SetCell(1, 3, shownPat.Rows[1].first);
    in.Pat.Grid.SetCell(2, 3, shownPat.Rows[1].second);
    in.Pmt.Mode = 1;
    in.Pmt.PatSelection = 2;
    in.Pmt.Grid = ShowPMTGrid(report, 2).Grid;
    const TDescriptorDirectory dirFile =
        LoadDescriptorDirectory(DescriptorDirectoryFile(std::string(VARENHOLT_SOURCE_DIR) + "/defaults"));
    TGrid editor = SplitDescriptorText(in.Pmt.Grid.Cell(3, 6), true);
    for (int c = 1; c <= 3; ++c)
        editor.SetCell(c, 2, dirFile.Grid.Cell(c, 2)); // the language descriptor
    AnsiString text;
    int32_t total = 0, count = 0;
    JoinDescriptorRows(editor, text, total, count);
    in.Pmt.Grid.SetCell(3, 6, text);
    in.Pmt.Grid.SetCell(2, 5, " 4000");
    in.Sdt.Mode = 1;
    in.Sdt.Grid = ShowSDTGrid(report).Grid;
    run = runfix::CreateTables(out, report, filter, in);
    ASSERT_TRUE(run.Ok) << (run.Messages.empty() ? "" : run.Messages[0]);
    TGrid names = ShowSDTGrid(report).Grid;
    names.SetCell(7, 2, "Beta Zwei");
    names.SetCell(8, 2, "Provider \xE9");
    ASSERT_TRUE(InsertServiceNames(report, names, 2).Ok);
    for (auto* compile : {&CompilePATProgram, &CompilePMTPrograms, &CompileSDTProgram, &CompileNITProgram})
        ASSERT_TRUE(compile(report).Ok);
    ExpectPatPmtAsShown(dir, report);
    ExpectSdtAsShown(dir, report);
    EXPECT_TRUE(ShowPMTGrid(report, 2).Grid.Cell(3, 6).find("0A04656E6700") != std::string::npos);
    EXPECT_EQ(Num(ShowPMTGrid(report, 2).Grid.Cell(2, 5)), 4000);
    EXPECT_EQ(ShowSDTGrid(report).Grid.Cell(7, 2), "Beta Zwei");
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
}

TEST(EditorsDecodedByLibdvbpsi, FullRemappingOfCollidingSources)
{
    TempDir dir;
    UseSettings(dir);
    // Two sources whose PIDs collide, and a second service of the first source
    // sharing its audio PID; a PCR on a PID of its own.
    repfix::Ts a;
    a.tsId = 1;
    a.sourceWord = 5000;
    a.address = 0xEF010101;
    a.services = {{.sid = 11, .pmtPid = 0x100, .pcrPid = 0x101, .streams = {{0x02, 0x101, ""}, {0x03, 0x102, "eng"}}, .name = "One"},
                  {.sid = 12, .pmtPid = 0x200, .pcrPid = 0x1F0, .streams = {{0x02, 0x201, ""}, {0x03, 0x102, "eng"}}, .name = "Two"}};
    a.extraPids = {0, 17, 0x1F0};
    repfix::Ts b;
    b.tsId = 2;
    b.sourceWord = 6000;
    b.address = 0xEF010102;
    b.services = {{.sid = 21, .pmtPid = 0x100, .pcrPid = 0x101, .streams = {{0x02, 0x101, ""}, {0x03, 0x102, "ger"}}, .name = "Three"}};
    b.extraPids = {0, 17};
    TMemoryStream src = MakeSource({a, b});
    const TMemoryStream out = ConstructOutput(src, {0x12001, 0x22001, 0x12002});

    TMemoryStream report, filter;
    InitTableReport(report, 1, "remap", 0);
    TEditorInputs in = Automatic();
    const TCreationRunResult run = runfix::CreateTables(out, report, filter, in);
    ASSERT_TRUE(run.Ok) << (run.Messages.empty() ? "" : run.Messages[0]);
    ExpectPatPmtAsShown(dir, report);

    // New PIDs: start 103 + 50 per service; the shared audio keeps one PID.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> outOf; // (input PID, port) -> output PID
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> inOf;  // output PID -> (input PID, port)
    const uint32_t count = DwordAt(report, TEsTable::Count);
    for (uint32_t k = 0; k < count; ++k) {
        const int64_t r = TEsTable::Records + TEsTable::RecordSize * k;
        const uint32_t i = DwordAt(report, r + 0x0C) & 0x1FFF, o = DwordAt(report, r + 0x10) & 0x1FFF,
                       p = DwordAt(report, r + 0x14) & 0xFFFF;
        EXPECT_TRUE(!inOf.count(o) || inOf[o] == std::make_pair(i, p)) << "output PID " << o << " taken twice";
        inOf[o] = {i, p};
        outOf[{i, p}] = o;
    }
    // Every stream of every PMT is forwarded from its source under its new PID,
    // and no two streams of different sources share an output PID.
    const uint32_t expected[][4] = {{1, 0x101, 5000, 104}, {1, 0x102, 5000, 105}, {2, 0x201, 5000, 154},
                                    {2, 0x102, 5000, 105}, {3, 0x101, 6000, 204}, {3, 0x102, 6000, 205}};
    for (const auto& e : expected) {
        EXPECT_EQ(outOf[std::make_pair(e[1], e[2])], e[3]) << "service " << e[0] << " PID " << e[1];
        EXPECT_EQ(inOf[e[3]], std::make_pair(e[1], e[2]));
    }
    const TPmtGridView second = ShowPMTGrid(report, 2);
    EXPECT_EQ(Num(second.Grid.Cell(2, 2)), 153);
    EXPECT_EQ(Num(second.Grid.Cell(2, 3)), 156); // the PCR on an entry of its own
    EXPECT_EQ(Num(second.Grid.Cell(1, 7)), 0xFE);
    EXPECT_EQ(Num(second.Grid.Cell(2, 6)), 105);  // the audio shared with service 1

    // The PID filter program and the IP connection list follow the ES table.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> entries;
    for (int k = 1; k <= static_cast<int>(DwordAt(filter, 188)); ++k) {
        const TPidFilterEntry pe = TPidFilterProgram::Entry(filter, k);
        entries.insert({pe.In & 0x1FFFu, pe.Out & 0x1FFFu, pe.PortValue});
    }
    for (const auto& [o, ip] : inOf)
        EXPECT_TRUE(entries.count({ip.first, o, ip.second})) << o;
    EXPECT_EQ(entries.size(), inOf.size());
    TMemoryStream list, scratch;
    BuildIPConnectionList(report, true, list, scratch);
    BuildIPConnectionList(report, false, list, scratch);
    ASSERT_EQ(CountIPConnections(list), 2);
    EXPECT_EQ(DwordAt(list, 0), 0xEF010101u);
    EXPECT_EQ(DwordAt(list, 20), 0xEF010102u);
}
