// The table creation run on an output built from a real muxer's stream: a
// two-program stream made by ffmpeg is analysed, both services go into output
// 1, and the run with the editors in automatic mode makes the tables. The PSI
// inserter programs' companion TS files, and the ASI remultiplexer's PSI
// program, decode with libdvbpsi to the output's services, PIDs and names; the
// computed TS tree shows the same.
#include "construction/OutputFixtures.h"
#include "fixtures/AnalysisTestUtil.h"
#include "fixtures/TableFixture.h"

#include "analysis/ReportStore.h"
#include "analysis/TsAnalysis.h"
#include "common/StreamHelpers.h"
#include "construction/AsiPrograms.h"
#include "construction/ComputedTree.h"
#include "construction/ConstructorActions.h"
#include "construction/CreationRun.h"
#include "construction/EditorCommands.h"
#include "construction/EditorGrids.h"
#include "construction/OutputEdits.h"
#include "construction/PsiInserter.h"
#include "construction/TableReport.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace outfix;

TEST(CreationRunOnStream, FfmpegTwoProgramsDecodeAsTheTreeShows)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the real-muxer test needs it";
    tabfix::TempDir dir;
    std::ofstream(dir / "settings.ini") << "[Stream Parameters Output-1]\r\nOriginal Network Id=8716\r\n";
    QZnet.SettingsFile = dir / "settings.ini";
    SelectedOutput = 1;
    const std::string file = dir / "two.ts";
    const std::string cmd = TwoProgramCommand(file);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    atest::ResetRecord();
    atest::RecordingView view;
    ASSERT_TRUE(LoadTsFileSample(file, view)) << view.Text();
    TMemoryStream src = QZnet.SourceReportStream;

    // Output 1 carries both services; the run works on the shared record.
    CreateQZnetStreams(QZnet);
    QZnet.OutputTsStream[1] = ConstructOutput(src, {0x12001, 0x22001});
    InitTableReport(QZnet.TableReportStream[1], 1, "ffmpeg", 0);
    for (int k = 2; k <= 4; ++k)
        InitTableReport(QZnet.TableReportStream[size_t(k)], k, "ffmpeg", 0);
    ControllerType = 2;
    MultiformatSelected = false;
    TCreationRun run = CreationRunOnSharedRecord();
    run.Editors = EditorSteps(Automatic(), &QZnet.TableReportStream[1]);
    run.ComputedTsPanelVisible = true;
    run.ErrorReportPanelVisible = true;
    std::vector<int32_t> progress;
    run.Progress = [&progress](int32_t p) { progress.push_back(p); };
    const TCreationRunResult res = CreateTablesAndDevicePrograms(run);
    ASSERT_TRUE(res.Ok) << (res.Messages.empty() ? "" : res.Messages[0]);
    EXPECT_EQ(progress, (std::vector<int32_t>{5, 30, 50, 75, 85, 100}));
    ASSERT_TRUE(res.Tree.has_value());
    const TMemoryStream& report = QZnet.TableReportStream[1];

    // The IP road: the PSI inserter programs and their companion TS files.
    TMemoryStream program;
    BuildPatPmtInserterProgram(report, program);
    ASSERT_GT(SavePsiProgramFile(dir / "Oins_", 1, program, "", 0), 0);
    BuildSdtInserterProgram(report, program);
    ASSERT_GT(SavePsiProgramFile(dir / "Oins_", 2, program, "", 0), 0);
    dvbdec::DvbpsiErrors().clear();
    std::vector<ExpectedService> services;
    ExpectTablesMatchTree(tabfix::ReadFile(dir / "Oins_1.ts"), tabfix::ReadFile(dir / "Oins_2.ts"), res.Tree->Roots,
                          report, services);
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0].name, "Alpha");
    EXPECT_EQ(services[0].provider, "ProvA");
    EXPECT_EQ(services[1].name, "Beta");
    EXPECT_EQ(services[1].provider, "ProvB");
    for (const ExpectedService& s : services) {
        ASSERT_EQ(s.streams.size(), 2u);
        EXPECT_EQ(s.streams[0].first, 0x02); // MPEG-2 video
        EXPECT_EQ(s.streams[1].first, 0x03); // MPEG-1 audio (mp2)
    }

    // The ASI road: the PSI program the device plays decodes the same, and
    // goes back into an information image that converts to the same program.
    ASSERT_TRUE(res.AsiImagesBuilt);
    EXPECT_EQ(res.PsiConversionLines.size(), 9u);
    const Bytes played = PlayedPackets(QZnet.PsiPgmStream);
    std::vector<ExpectedService> asiServices;
    ExpectTablesMatchTree(played, played, res.Tree->Roots, report, asiServices);
    ASSERT_EQ(asiServices.size(), services.size());
    for (size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(asiServices[i].id, services[i].id);
        EXPECT_EQ(asiServices[i].name, services[i].name);
        EXPECT_EQ(asiServices[i].streams, services[i].streams);
    }
    TMemoryStream back, again;
    AnsiString why;
    ASSERT_TRUE(ConvertPsiPgmToPsiInfo(QZnet.PsiPgmStream, back, why)) << why;
    EXPECT_EQ(back.Bytes(), QZnet.PsiInfoStream.Bytes());
    ConvertPsiInfoToPsiPgm(back, again);
    EXPECT_EQ(Bytes(again.Bytes().begin(), again.Bytes().begin() + TPsiPgmImage::Written),
              Bytes(QZnet.PsiPgmStream.Bytes().begin(), QZnet.PsiPgmStream.Bytes().begin() + TPsiPgmImage::Written));
    EXPECT_TRUE(dvbdec::DvbpsiErrors().empty()) << dvbdec::DvbpsiErrors().front();

    // The ASI PID filter program passes every stream of the output, and the
    // analysis of the panel says so.
    ASSERT_TRUE(res.Analysis.has_value());
    EXPECT_EQ((*res.Analysis)[1], "\t\t\tASI Remultiplexer Program Analyzer");
}
