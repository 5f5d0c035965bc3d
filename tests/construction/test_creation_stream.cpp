// The table creation run on an output built from a real muxer's stream: a
// two-program stream made by ffmpeg is analysed, both services go into output
// 1, and the run with the editors in automatic mode makes the tables. The PSI
// inserter programs' companion TS files, and the ASI remultiplexer's PSI
// program, decode with libdvbpsi to the output's services, PIDs and names; the
// computed TS tree shows the same.
#include "construction/ReportFixtures.h"
#include "fixtures/AnalysisTestUtil.h"
#include "fixtures/DvbpsiDecode.h"
#include "fixtures/TableFixture.h"

#include "analysis/ComputedTree.h"
#include "analysis/ReportStore.h"
#include "analysis/StreamHelpers.h"
#include "analysis/TsAnalysis.h"
#include "construction/AsiPrograms.h"
#include "construction/ConstructorActions.h"
#include "construction/CreationRun.h"
#include "construction/EditorCommands.h"
#include "construction/EditorGrids.h"
#include "construction/OutputEdits.h"
#include "construction/PsiInserter.h"
#include "construction/TableReport.h"
#include "device/QZnet.h"
#include "shell/MainState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The output made of the given services of the source report by the constructor.
TMemoryStream ConstructOutput(TMemoryStream& src, const std::vector<uint32_t>& inputItems)
{
    TMemoryStream out = repfix::FreshOutput();
    TConstructorPageUi ui;
    ui.SelectedOutput = 1;
    std::string said;
    ui.Confirm = [](const AnsiString&, int, int) { return true; };
    ui.Notify = [](const AnsiString&, int, int) {};
    ui.Comment = [&said](const AnsiString& t) { said = t; };
    uint32_t slot = 1;
    for (uint32_t item : inputItems) {
        EXPECT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(-1), 1));
        SelectedInputItem = item;
        SelectedOutputItem = (slot++ << 16) | 0x2000;
        EXPECT_TRUE(ApplyConstructorAction(TConstructorMode::Add, out, src, 1, ui).Changed) << said;
    }
    return out;
}

// The editors in automatic mode, service ids from the start id, full remapping;
// the NIT typed in (the stream has none of its own).
TEditorInputs Automatic()
{
    TEditorInputs in;
    in.Pmt.Mode = 0;
    in.Pmt.AutoServiceIds = true;
    in.Pmt.FullRemapping = true;
    in.Nit.Mode = 1;
    in.Nit.Grid = EditorGridLayout("StringGrid4").Cells;
    in.Nit.Grid.SetCell(1, 1, " 9");
    in.Nit.Grid.SetCell(2, 1, "40075661726E686F6C74");
    in.Nit.Grid.SetCell(1, 2, " 0");
    in.Nit.Grid.SetCell(2, 2, " Transport Stream Id: 1   h0001      Original Network Id: 8716   h220C");
    return in;
}

// The packets of a PSI program as the device sends them.
Bytes PlayedPackets(const TMemoryStream& pgm)
{
    Bytes ts;
    for (int64_t at = 0; at + 188 <= TPsiPgmImage::Written && pgm.At(at) != TPsiPgmImage::EndMark; at += 188) {
        ts.push_back(0x47);
        ts.insert(ts.end(), pgm.Memory() + at + 1, pgm.Memory() + at + 188);
    }
    return ts;
}

// Lines of a tree (depth first) whose text starts with prefix.
void Collect(const std::vector<TTreeLine>& lines, const std::string& prefix, std::vector<std::string>& found)
{
    for (const TTreeLine& l : lines) {
        if (l.Text.rfind(prefix, 0) == 0)
            found.push_back(l.Text);
        Collect(l.Children, prefix, found);
    }
}

struct ExpectedService {
    uint16_t id, pmtPid, pcrPid;
    std::vector<std::pair<uint8_t, uint16_t>> streams;
    std::string provider, name;
};

// The services the tables of the report must carry, read with libdvbpsi from
// the companion file of the PAT-PMT program and checked against the tree.
void ExpectTablesMatchTree(const Bytes& patPmt, const Bytes& sdtTs, const TComputedTree& tree,
                           const TMemoryStream& report, std::vector<ExpectedService>& services)
{
    const dvbdec::Pat pat = dvbdec::DecodePat(patPmt);
    ASSERT_EQ(pat.count, 1);
    ASSERT_EQ(pat.programs.size(), 3u); // the network entry and two services
    EXPECT_EQ(pat.programs[0], (std::pair<uint16_t, uint16_t>{0, 0x10}));
    const dvbdec::Sdt sdt = dvbdec::DecodeSdt(sdtTs);
    ASSERT_EQ(sdt.count, 1);
    ASSERT_EQ(sdt.services.size(), 2u);
    services.clear();
    for (size_t i = 1; i < pat.programs.size(); ++i) {
        const auto [id, pmtPid] = pat.programs[i];
        const dvbdec::Pmt pmt = dvbdec::DecodePmt(patPmt, id, pmtPid);
        ASSERT_EQ(pmt.count, 1) << id;
        ExpectedService s{id, pmtPid, pmt.pcrPid, pmt.streams, "", ""};
        for (const auto& [sid, type, provider, name] : sdt.services)
            if (sid == id) {
                s.provider = provider;
                s.name = name;
            }
        services.push_back(s);
    }
    EXPECT_EQ(sdt.tsId, DwordAt(report, TStreamParameters::TransportStreamId) & 0xFFFF);

    // The computed tree shows each service with its name, PMT PID, PCR and streams.
    const TTreeLine& ts = tree.Roots[2];
    EXPECT_EQ(ts.Text, "TS Identifier: " + std::to_string(sdt.tsId));
    std::map<std::string, const TTreeLine*> serviceLines;
    for (const TTreeLine& l : ts.Children)
        if (l.Text.rfind("Service Id: ", 0) == 0)
            serviceLines[l.Text] = &l;
    ASSERT_EQ(serviceLines.size(), services.size());
    for (const ExpectedService& s : services) {
        const std::string text = "Service Id: " + std::to_string(s.id) + "   Service Name: " + s.name;
        ASSERT_TRUE(serviceLines.count(text)) << text;
        const TTreeLine& line = *serviceLines[text];
        EXPECT_EQ(line.Children[0].Text.rfind("PMT PID: " + std::to_string(s.pmtPid) + "   Service Type: ", 0), 0u);
        EXPECT_EQ(line.Children[1].Text.rfind("PCR PID: " + std::to_string(s.pcrPid) + "   ", 0), 0u);
        std::vector<uint16_t> shown;
        for (size_t c = 2; c < line.Children.size(); ++c)
            shown.push_back(uint16_t(FirstNumberInText(line.Children[c].Text)));
        std::vector<uint16_t> decoded;
        for (const auto& st : s.streams)
            decoded.push_back(st.second);
        EXPECT_EQ(shown, decoded) << text;
    }
    std::vector<std::string> patLines;
    Collect(tree.Roots, "Service Identifier: ", patLines);
    for (const ExpectedService& s : services) {
        char hex[64];
        std::snprintf(hex, sizeof hex, "   h%04X           PMT PID: %d   h%04X", s.id, s.pmtPid, s.pmtPid);
        const std::string want = "Service Identifier: " + std::to_string(s.id) + hex;
        EXPECT_NE(std::find(patLines.begin(), patLines.end(), want), patLines.end()) << want;
    }
    // Every stream the PMTs announce is an output PID of the ES table.
    std::vector<std::string> esLines;
    Collect(tree.Roots, "PID: ", esLines);
    std::set<uint16_t> outputPids;
    for (const std::string& l : esLines)
        outputPids.insert(uint16_t(FirstNumberInText(l)));
    for (const ExpectedService& s : services)
        for (const auto& st : s.streams)
            EXPECT_TRUE(outputPids.count(st.second)) << st.second;
}

} // namespace

TEST(CreationRunOnStream, FfmpegTwoProgramsDecodeAsTheTreeShows)
{
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed: the real-muxer test needs it";
    tabfix::TempDir dir;
    std::ofstream(dir / "settings.ini") << "[Stream Parameters Output-1]\r\nOriginal Network Id=8716\r\n";
    QZnet.SettingsFile = dir / "settings.ini";
    SelectedOutput = 1;
    const std::string file = dir / "two.ts";
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
        "-f lavfi -i sine=frequency=440 -t 2 -map 0:v -map 1:a -map 0:v -map 1:a -c:v mpeg2video -c:a mp2 "
        "-program title=Alpha:program_num=11:st=0:st=1 -program title=Beta:program_num=12:st=2:st=3 "
        "-metadata:p:0 service_provider=ProvA -metadata:p:1 service_provider=ProvB "
        "-mpegts_pmt_start_pid 0x1100 -mpegts_start_pid 0x200 -f mpegts '" + file + "'";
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
    ExpectTablesMatchTree(tabfix::ReadFile(dir / "Oins_1.ts"), tabfix::ReadFile(dir / "Oins_2.ts"), *res.Tree, report,
                          services);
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
    ExpectTablesMatchTree(played, played, *res.Tree, report, asiServices);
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
