// The table creation run's sequence: progress, which output's streams it
// touches, the ASI images for output 1 only, the connection list from all four
// outputs, the analysis, compiler refusals handed to the operator, and the PAT
// rows without a PMT slot and the areas no editor wrote that no inserter
// program plays.
#include "construction/CreationRunFixture.h"
#include "construction/OutputFixtures.h"
#include "fixtures/TableFixture.h"
#include "fixtures/TsFixtures.h"

#include "common/StreamHelpers.h"
#include "construction/AsiPrograms.h"
#include "construction/CreationRun.h"
#include "construction/DevicePrograms.h"
#include "construction/EsTable.h"
#include "construction/OutputEdits.h"
#include "construction/PsiInserter.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"
#include "shell/LanguageTexts.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace tabfix;

namespace {

// Four outputs' streams and the device images, as the shared record holds them.
struct Streams {
    std::array<TMemoryStream, 5> out, report, filter;
    TMemoryStream list, scratch, asi, info, pgm;
    std::vector<int32_t> progress;
    int editorRuns = 0;

    Streams()
    {
        for (int k = 1; k <= 4; ++k) {
            InitTableReport(report[size_t(k)], k, "Run", 0);
            out[size_t(k)].SetSize(0x2000);
        }
        asi.SetSize(TAsiPidFilterProgram::Size);
        std::fill(asi.Bytes().begin(), asi.Bytes().end(), 0x5A);
        pgm.SetSize(TPsiPgmImage::Size);
        std::fill(pgm.Bytes().begin(), pgm.Bytes().end(), 0x11);
        info.SetSize(10);
    }
    TCreationRun Run(int output, int controller)
    {
        TCreationRun run;
        run.SelectedOutput = output;
        run.ControllerType = controller;
        for (size_t k = 1; k <= 4; ++k) {
            run.OutputTs[k] = &out[k];
            run.TableReports[k] = &report[k];
            run.PidFilters[k] = &filter[k];
        }
        run.ConnectionList = &list;
        run.Scratch = &scratch;
        run.AsiPidFilter = &asi;
        run.PsiInfo = &info;
        run.PsiPgm = &pgm;
        run.Progress = [this](int32_t p) { progress.push_back(p); };
        // The editors in automatic mode: one service copied into the report,
        // an elementary stream from ASI input 2 (port 58001 on output 2).
        run.Editors = [this, output](const TMemoryStream&, TMemoryStream& t, TMemoryStream&,
                                     const TCreationProgressCall& p) {
            ++editorRuns;
            SetPatEntries(t, 0, {{11, 0x100}});
            ResizePmtArea(t, 1);
            SetTable(t, PmtCell(t, 1), 0, 0x100, tsfix::Pmt({.programNumber = 11, .pcrPid = 0x101,
                                                              .streams = {{0x02, 0x101, {}}}}));
            SetDwordAt(t, PmtCell(t, 1) + TTableReport::HeaderPmtSource, 0x80000000u);
            if (p)
                p(TCreationProgress::PatPmtApplied);
            SetTable(t, Area(t, TTableReport::SdtPointer), 0, 0x11,
                     tsfix::Sdt({.transportStreamId = 7,
                                 .originalNetworkId = 1,
                                 .services = {tsfix::SdtService::Named(11, 1, "P", "Eleven")}}));
            if (p)
                p(TCreationProgress::SdtNitApplied);
            SetDwordAt(t, TEsTable::Count, 1);
            const int64_t rec = TEsTable::Records;
            SetDwordAt(t, rec + TEsTable::InputPid, 0x4101);
            SetDwordAt(t, rec + TEsTable::OutputPid, 0x4201);
            SetDwordAt(t, rec + TEsTable::SourcePort, output == 2 ? 58001u : 0x20000002u);
            if (output == 2) {
                SetDwordAt(t, rec + TEsTable::SourceRecord, 0x010101EFu); // 239.1.1.1
                SetDwordAt(t, rec + TEsTable::SourceRecord + 4, 58001u);
            }
            return TEditorsOutcome{};
        };
        return run;
    }
};

} // namespace

TEST(CreationRun, ProgressInOrderAndEditorsApplied)
{
    Streams s;
    TCreationRun run = s.Run(1, 1);
    const TCreationRunResult res = CreateTablesAndDevicePrograms(run);
    EXPECT_TRUE(res.Ok) << (res.Messages.empty() ? "" : res.Messages[0]);
    EXPECT_EQ(s.progress, (std::vector<int32_t>{5, 30, 50, 75, 85, 100}));
    EXPECT_EQ(s.editorRuns, 1);
    EXPECT_FALSE(res.Tree.has_value());
    EXPECT_FALSE(res.Analysis.has_value());
    const int64_t pat = TableAreaOffset(s.report[1], TTableReport::PatPmtProgramPointer);
    EXPECT_EQ(DwordAt(s.report[1], pat + 0x10), 1u); // one PMT program
    EXPECT_EQ(s.filter[1].Size(), 256 + 6);           // one PID filter entry
}

TEST(CreationRun, OutputThreeTouchesOnlyItsOwnStreamsButListsAllOutputs)
{
    Streams s;
    // Output 2 already holds an IP source from its last run.
    TCreationRun second = s.Run(2, 1);
    CreateTablesAndDevicePrograms(second);
    ASSERT_EQ(CountIPConnections(s.list), 1);
    const std::vector<uint8_t> before1 = s.report[1].Bytes(), before2 = s.report[2].Bytes();
    const std::vector<uint8_t> filter2 = s.filter[2].Bytes();
    s.list.SetSize(0);
    TCreationRun run = s.Run(3, 1);
    run.ErrorReportPanelVisible = true;
    run.ComputedTsPanelVisible = true;
    const TCreationRunResult res = CreateTablesAndDevicePrograms(run);
    EXPECT_EQ(s.report[1].Bytes(), before1);
    EXPECT_EQ(s.report[2].Bytes(), before2);
    EXPECT_EQ(s.filter[2].Bytes(), filter2);
    EXPECT_TRUE(s.filter[1].Bytes().empty());
    EXPECT_FALSE(s.filter[3].Bytes().empty());
    EXPECT_EQ(CountIPConnections(s.list), 1); // output 2's source
    ASSERT_TRUE(res.Tree.has_value());
    EXPECT_EQ(res.Tree->Roots[1].Text.rfind("Remultiplexer Output - 3", 0), 0u);
    EXPECT_EQ(res.Tree->Roots[2].Children[4].Text.rfind("Service Id: 11   Service Name: Eleven", 0), 0u);
    ASSERT_TRUE(res.Analysis.has_value());
    EXPECT_EQ((*res.Analysis)[1], "\t\t\tIP Remultiplexer Program Analyzer");
    EXPECT_EQ((*res.Analysis)[12], " Number of ESs in the table Report \t1");
}

TEST(CreationRun, AsiImagesComeFromOutputOneOnly)
{
    Streams s;
    const std::vector<uint8_t> asi = s.asi.Bytes(), pgm = s.pgm.Bytes();
    TCreationRun two = s.Run(2, 2);
    two.ErrorReportPanelVisible = true;
    TCreationRunResult res = CreateTablesAndDevicePrograms(two);
    EXPECT_FALSE(res.AsiImagesBuilt);
    EXPECT_EQ(s.asi.Bytes(), asi);
    EXPECT_EQ(s.pgm.Bytes(), pgm);
    ASSERT_TRUE(res.Analysis.has_value()); // reads output 1's image as it stands
    EXPECT_EQ((*res.Analysis)[1], "\t\t\tASI Remultiplexer Program Analyzer");

    TCreationRun one = s.Run(1, 2);
    one.ErrorReportPanelVisible = true;
    res = CreateTablesAndDevicePrograms(one);
    EXPECT_TRUE(res.Ok);
    EXPECT_TRUE(res.AsiImagesBuilt);
    EXPECT_EQ(s.asi.At(TAsiPidFilterProgram::Block(2)), 0x58);
    EXPECT_EQ(DwordAt(s.asi, TAsiPidFilterProgram::RemapperTotal(2)), 1u);
    EXPECT_EQ(s.info.Size(), TPsiInfoImage::Size);
    EXPECT_EQ(res.PsiConversionLines.size(), 9u);
    EXPECT_EQ(s.pgm.At(TPsiPgmImage::Size - 1), 0xFF);
    EXPECT_EQ((*res.Analysis)[8], " PID Filter - 2 Mode \t\t\t88 - Normal (PID Enabling)");

    // The multiformat view rebuilds its own program instead.
    const std::vector<uint8_t> built = s.asi.Bytes();
    TCreationRun multi = s.Run(1, 2);
    multi.MultiformatSelected = true;
    int asi6 = 0;
    multi.BuildAsi6PidFilterProgram = [&asi6](TMemoryStream&, TMemoryStream&) { ++asi6; };
    res = CreateTablesAndDevicePrograms(multi);
    EXPECT_EQ(asi6, 1);
    EXPECT_TRUE(res.Asi6ProgramBuilt);
    EXPECT_FALSE(res.AsiImagesBuilt);
    EXPECT_EQ(s.asi.Bytes(), built);
}

TEST(CreationRun, CompilerRefusalIsAMessageForTheOperator)
{
    Streams s;
    TCreationRun run = s.Run(1, 1);
    auto editors = run.Editors;
    run.Editors = [editors](const TMemoryStream& o, TMemoryStream& t, TMemoryStream& f, const TCreationProgressCall& p) {
        TEditorsOutcome e = editors(o, t, f, p);
        SetDwordAt(t, Area(t, TTableReport::NitPointer) + TTableReport::HeaderSectionLength, 1500);
        return e;
    };
    const TCreationRunResult res = CreateTablesAndDevicePrograms(run);
    EXPECT_FALSE(res.Ok);
    ASSERT_FALSE(res.Messages.empty());
    EXPECT_EQ(s.progress.back(), 100);
}

TEST(CreationRun, ClearedAsiImages)
{
    Streams s;
    ClearAsiImages(s.asi, s.pgm);
    EXPECT_EQ(s.asi.Bytes(), std::vector<uint8_t>(size_t(TAsiPidFilterProgram::Size), 0));
    EXPECT_EQ(s.pgm.Bytes(), std::vector<uint8_t>(size_t(TPsiPgmImage::Size), 0xFF));
}

TEST(CreationRun, ClearingOutputFourLeavesTheOtherReports)
{
    CreateQZnetStreams(QZnet);
    for (int k = 1; k <= 4; ++k) {
        InitTableReport(QZnet.TableReportStream[size_t(k)], k, "Before", 0);
        SetDwordAt(QZnet.TableReportStream[size_t(k)], TEsTable::Count, 7);
    }
    tabfix::TempDir dir;
    QZnet.SettingsFile = dir / "missing.ini";
    QZnet.AsiPidFilterStream.SetSize(TAsiPidFilterProgram::Size);
    std::fill(QZnet.AsiPidFilterStream.Bytes().begin(), QZnet.AsiPidFilterStream.Bytes().end(), 1);
    const std::vector<uint8_t> r1 = QZnet.TableReportStream[1].Bytes();
    ClearPsiEditor(4, 2);
    EXPECT_EQ(QZnet.TableReportStream[1].Bytes(), r1);
    EXPECT_EQ(DwordAt(QZnet.TableReportStream[3], TEsTable::Count), 7u);
    EXPECT_EQ(DwordAt(QZnet.TableReportStream[4], TEsTable::Count), 0u);
    for (int i = 1; i <= 12; ++i) {
        const TInserterEntry& e = PsiInserters[4][size_t(i)];
        EXPECT_TRUE(e.Enabled);
        EXPECT_EQ(e.Reprogram, i <= 3) << i;
        EXPECT_EQ(e.LoadUserPgm, i > 3) << i;
    }
    EXPECT_EQ(QZnet.AsiPidFilterStream.Bytes(), std::vector<uint8_t>(size_t(TAsiPidFilterProgram::Size), 0));
}

TEST(CreationRun, OnePortFillReportsItsProgress)
{
    Streams s;
    TCreationRun run = s.Run(2, 1);
    auto editors = run.Editors;
    run.Editors = [editors](const TMemoryStream& o, TMemoryStream& t, TMemoryStream& f, const TCreationProgressCall& p) {
        TEditorsOutcome e = editors(o, t, f, p);
        SetDwordAt(t, TEsTable::AllPidsFromPort, 1);
        SetDwordAt(t, TEsTable::PortWord, 58002);
        return e;
    };
    std::vector<int32_t> pids;
    run.PidFillProgress = [&pids](int32_t pid) { pids.push_back(pid); };
    CreateTablesAndDevicePrograms(run);
    ASSERT_EQ(pids.size(), 83u); // 0, 100, .., 8100, then the end
    EXPECT_EQ(pids[1], 100);
    EXPECT_EQ(pids.back(), -1);
    EXPECT_EQ(DwordAt(s.filter[2], 188), 8192u); // the stream's own entry and every PID of the port
}

// A PAT row beyond the PMT cells of the table report, in every PMT mode: the
// run leaves it out of the PAT with the row's message and fails, compiles no
// PMT for it, and no inserter program plays a section on PID 0 but the PAT:
// neither the IP remultiplexer's PAT - PMT inserter program (the multiformat
// remultiplexer's inserters are built by the same builder) nor the ASI
// remultiplexer's PSI program.
TEST(CreationRun, PatRowWithoutPmtSlotIsLeftOutInEveryPmtMode)
{
    LanguageTexts = BuiltInLanguageTexts();
    for (uint32_t mode : {0u, 1u, 3u}) {
        SCOPED_TRACE("PMT mode " + std::to_string(mode));
        TMemoryStream out;
        InitOutputTSReport(out, 1001, "Output - 1", "Run", 0);
        ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(77), 1));
        TMemoryStream r, f;
        InitTableReport(r, 1, "Run", 0);
        // The PAT as it stands ("do not modify"): first the service's row; an
        // automatic run makes its PMT cell and the spare.
        TEditorInputs in;
        in.Pat.Mode = 4;
        SetPatEntries(r, 4, {{77, 0x100}});
        ASSERT_TRUE(runfix::CreateTables(out, r, f, in).Ok);
        const int64_t pat = Area(r, TR::PatPointer);
        PutBytes(r, pat + TR::AreaBody + 4, {0x01, 0x2F, 0x10, 0x02}); // row 2: service 303, PMT PID 4098
        SetDwordAt(r, pat + TR::HeaderPatEntries, 2);

        in.Pmt.Mode = mode;
        const TCreationRunResult res = runfix::CreateTables(out, r, f, in);
        EXPECT_FALSE(res.Ok);
        ASSERT_FALSE(res.Messages.empty());
        EXPECT_EQ(res.Messages[0], "PAT row 2 (Service Id 303, PMT PID 4098) has no service in the constructed TS: "
                                   "left out, no PMT made !");
        EXPECT_EQ(PatEntryCount(r), 1);
        EXPECT_EQ(DwordAt(r, Area(r, TR::PatPmtProgramPointer) + TTableProgram::PmtCount), 1u);

        TMemoryStream ip;
        BuildPatPmtInserterProgram(r, ip);
        const Bytes ipTs = outfix::SlotPackets(ip);
        const std::vector<Bytes> pats = outfix::PatStarts(ipTs);
        ASSERT_EQ(pats.size(), 1u);
        dvbdec::DvbpsiErrors().clear();
        const dvbdec::Pat decoded = dvbdec::DecodePat(ipTs, true);
        EXPECT_EQ(decoded.count, 1);
        EXPECT_EQ(decoded.programs.size(), 2u); // the network entry and the service
        EXPECT_TRUE(dvbdec::DvbpsiErrors().empty()) << dvbdec::DvbpsiErrors().front();

        TMemoryStream info, pgm;
        BuildAsiPsiProgram(r, info, pgm);
        const std::vector<Bytes> played = outfix::PatStarts(outfix::PlayedPackets(pgm));
        ASSERT_FALSE(played.empty());
        for (const Bytes& p : played)
            ASSERT_EQ(p, pats[0]);
    }
}

// A table report compiled as it stands: a PAT row behind which lies only the
// spare PMT cell, and SDT and NIT areas no editor wrote (a NIT as an older
// table report file holds it), inserted by their modes. The compilers make
// sections with table_id 0 on PID 0 of them; no inserter program plays one.
TEST(CreationRun, AreasNoEditorWroteNeverPlayASecondPat)
{
    Streams s;
    TMemoryStream& r = s.report[1];
    SetPatEntries(r, 1, {{11, 0x100}, {12, 0x110}});
    ResizePmtArea(r, 1);
    SetTable(r, PmtCell(r, 1), 0, 0x100,
             tsfix::Pmt({.programNumber = 11, .pcrPid = 0x101, .streams = {{0x02, 0x101, {}}}}));
    for (int64_t pointer : {TR::SdtPointer, TR::NitPointer}) {
        const int64_t a = Area(r, pointer);
        std::memset(r.Memory() + a + TR::HeaderMode, 0, 0x20);
        std::memset(r.Memory() + a + TR::AreaBody, 0, 16);
        SetDwordAt(r, a + TR::HeaderMode, 0x80000001u);
    }
    TCreationRun run = s.Run(1, 2);
    run.Editors = nullptr;
    const TCreationRunResult res = CreateTablesAndDevicePrograms(run);
    ASSERT_TRUE(res.AsiImagesBuilt);
    ASSERT_EQ(DwordAt(r, Area(r, TR::PatPmtProgramPointer) + TTableProgram::PmtCount), 2u);
    ASSERT_TRUE(CarriesPatSection(r, Area(r, TR::PatPmtProgramPointer) + 2 * TTableProgram::CellSize));

    // IP PSI inserters: the PAT and the one PMT; no SDT, no NIT.
    TMemoryStream ip;
    BuildPatPmtInserterProgram(r, ip);
    EXPECT_EQ(ip.Size(), 2 * 256);
    EXPECT_EQ(outfix::PatStarts(outfix::SlotPackets(ip)).size(), 1u);
    BuildSdtInserterProgram(r, ip);
    EXPECT_EQ(ip.Size(), 0);
    BuildNitInserterProgram(r, ip);
    EXPECT_EQ(ip.Size(), 0);

    // The ASI PSI program: every section on PID 0 is the PAT.
    BuildPatPmtInserterProgram(r, ip);
    const Bytes patPacket = outfix::PatStarts(outfix::SlotPackets(ip)).at(0);
    const Bytes played = outfix::PlayedPackets(s.pgm);
    ASSERT_FALSE(played.empty());
    for (const Bytes& p : outfix::PatStarts(played))
        ASSERT_EQ(p, patPacket);
    for (int record : {TPsiInfoImage::PmtRecord(2, 1), TPsiInfoImage::FirstSdt, TPsiInfoImage::FirstNit})
        EXPECT_EQ(s.info.At(TPsiInfoImage::Record(record) + TPsiInfoImage::Inserted), 0) << record;
}
