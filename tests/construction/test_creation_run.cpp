// The table creation run's sequence: progress, which output's streams it
// touches, the ASI images for output 1 only, the connection list from all four
// outputs, the analysis, and compiler refusals handed to the operator.
#include "fixtures/TableFixture.h"
#include "fixtures/TsFixtures.h"

#include "analysis/StreamHelpers.h"
#include "construction/AsiPrograms.h"
#include "construction/CreationRun.h"
#include "construction/DevicePrograms.h"
#include "construction/EsTable.h"
#include "construction/TableReport.h"
#include "device/link/QZnet.h"
#include "shell/MainState.h"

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
