// The whole analysis of fixture streams and of real muxer output: the text
// report, the LEDs, the TS report image and the appended source report.
#include "fixtures/AnalysisTestUtil.h"

#include "analysis/NameTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using namespace atest;
using tsfix::Bytes;

namespace {

// Report lines are compared whole, so the leading space and the number of tabs are part of the
// expected text.
const std::string OkPat = " Result \t\t\t\tPAT Analysis OK";
const std::string ErrorFound = " Result \t\t\t\tError found !";

// Builds the heading that opens a table's block in the text report. The tests search for it and
// then address the following lines relative to its index.
std::string Banner(const std::string& t)
{
    return " " + std::string(33, '-') + "    " + t + " Analyzer    " + std::string(33, '-');
}

// Switches for ServiceStream. Leaving out the PAT or the second PMT removes just that table, while
// the other tables still refer to both services.
struct StreamSpec {
    int PacketSize = 188;
    bool WithPat = true;
    bool WithSecondPmt = true;
    size_t Packets = 5000;
};

// Two services (101 on PMT PID 0x100, 102 on 0x200) behind a network entry,
// an SDT of two sections, NIT, CAT, TDT, TOT, BAT and EIT.
Bytes ServiceStream(const StreamSpec& spec = {})
{
    using namespace tsfix;
    TsMux mux(15'000'000, spec.PacketSize);
    // Program number 0 is the network entry, which points to the NIT PID and is not a service. The
    // report must therefore count two services out of three entries.
    if (spec.WithPat)
        mux.AddSections(0x0000, 40'000,
                        {Pat({.transportStreamId = 0x0ABC, .programs = {{0, 0x0010}, {101, 0x100}, {102, 0x200}}})});
    mux.AddSections(0x0100, 40'000,
                    {Pmt({.programNumber = 101,
                          .pcrPid = 0x101,
                          .streams = {{0x02, 0x101, {}}, {0x03, 0x102, LanguageDescriptor("deu")}}})});
    if (spec.WithSecondPmt)
        mux.AddSections(0x0200, 40'000, {Pmt({.programNumber = 102, .pcrPid = 0x201, .streams = {{0x1B, 0x201, {}}}})});
    // With one service per section, the names of service 102 are found only if the second section
    // is read too.
    mux.AddSections(0x0011, 40'000,
                    SdtSections({.transportStreamId = 0x0ABC,
                                 .originalNetworkId = 0x22,
                                 .services = {SdtService::Named(101, 0x01, "Provider A", "Service One"),
                                              SdtService::Named(102, 0x19, "Provider B", "Service Two")}},
                                1));
    mux.AddSections(0x0010, 30'000,
                    {Nit({.networkId = 0x3001,
                          .networkDescriptors = NetworkNameDescriptor("Net"),
                          .streams = {{0x0ABC, 0x22, {}}}})});
    mux.AddSections(0x0001, 20'000, {Cat(CaDescriptor(0x0B00, 0x1F0))});
    mux.AddSections(0x0014, 20'000, {Tdt({2024, 5, 6, 7, 8, 9}), Tot({2024, 5, 6, 7, 8, 9})});
    // The BAT shares PID 0x0011 with the SDT, just as TDT and TOT share 0x0014, so the PID alone
    // does not identify a table in this stream.
    mux.AddSections(0x0011, 20'000, {Bat({.bouquetId = 0x10, .bouquetDescriptors = BouquetNameDescriptor("Bq")})});
    mux.AddSections(0x0012, 30'000,
                    {Eit({.serviceId = 101, .transportStreamId = 0x0ABC, .originalNetworkId = 0x22,
                          .events = {{.eventId = 1, .durationSeconds = 600,
                                      .descriptors = ShortEventDescriptor("deu", "News", "Today")}}})});
    mux.AddPes(0x0101, 8'000'000, 0xE0, true);
    mux.AddPes(0x0102, 200'000, 0xC0);
    mux.AddPes(0x0201, 4'000'000, 0xE0, true);
    return mux.Build(spec.Packets);
}

// Checks everything that must not depend on the packet size, first the text lines, then the LEDs,
// then the binary image. It reads the global report and sample as well as the view, so it has to
// run before another analysis replaces them.
void ExpectServiceReport(const RecordingView& v)
{
    const std::string text = v.Text();
    EXPECT_TRUE(v.Has(" Synchron Error \t\t\tNot found")) << text;
    // ServiceStream feeds eleven PIDs to the mux; the twelfth has to come from the mux itself.
    EXPECT_TRUE(v.Has(" Number of PIDs in the TS\t\t12")) << text;
    const int pat = v.Find(Banner("PAT"));
    // At least 1, because the line before the banner is read next; an assertion stops the test
    // before a bad index is used.
    ASSERT_GE(pat, 1) << text;
    EXPECT_EQ(v.Lines[static_cast<size_t>(pat) - 1], " ");
    // The length counts the bytes after the length field: 5 of header, 3 entries of 4 and 4 of
    // CRC, which makes 21.
    EXPECT_EQ(v.Find(" PAT Section Length\t\t21   Section OK"), pat + 2) << text;
    EXPECT_EQ(v.Lines[static_cast<size_t>(pat) + 3], " Transport Stream Identifier \t\t2748");
    EXPECT_EQ(v.Lines[static_cast<size_t>(pat) + 4], " Number of Services \t\t2");
    EXPECT_EQ(v.Lines[static_cast<size_t>(pat) + 5], OkPat);

    const int pmt = v.Find(Banner("PMT"));
    ASSERT_GT(pmt, pat);
    const std::vector<std::string> service1 = {" Service - 1", " Service Identifier\t\t\t101\th 0065",
                                               " PMT PID \t\t\t256\th 0100"};
    for (size_t i = 0; i < service1.size(); ++i)
        EXPECT_EQ(v.Lines[static_cast<size_t>(pmt) + 1 + i], service1[i]);
    EXPECT_TRUE(v.Has(" Service Identifier\t\t\t102\th 0066")) << text;
    EXPECT_TRUE(v.Has(" PMT PID \t\t\t512\th 0200")) << text;
    // The search starts at the PMT banner so that the result line belongs to that block.
    EXPECT_NE(v.Find(" Result \t\t\t\tPMT Analysis OK", pmt), -1) << text;
    EXPECT_TRUE(v.Has(" Original Network Id\t\t\t34   h0022")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tSDT Analyzes OK")) << text;
    EXPECT_TRUE(v.Has(" Number of packets at PID = 16 \t" +
                      std::to_string(Report().Area(TTsReport::NitPointer).Get(TTableArea::Packets))));
    // A descriptor has two bytes of tag and length before its text: 2 + 3 for "Net" here, and 2 +
    // 2 for "Bq" in the BAT below.
    EXPECT_TRUE(v.Has(" Network Descriptors Length\t\t5   h0005")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tNIT Analysis OK")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tCAT Analysis OK")) << text;
    EXPECT_TRUE(v.Has(" TDT Section Length\t\t0   Section OK")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tTDT Analysis OK")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tTOT Analysis OK")) << text;
    EXPECT_TRUE(v.Has(" Bouquet Descriptors Length\t\t4   h0004")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tBAT Analysis OK")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tEIT Analysis OK")) << text;
    // The image's error total is 2 for this stream, yet no table block may print the error result.
    EXPECT_EQ(std::count(v.Lines.begin(), v.Lines.end(), ErrorFound), 0) << text;
    for (int i = 0; i < TableLedCount; ++i) {
        const auto led = static_cast<TTableLed>(i);
        EXPECT_EQ(v.Leds.at(led), TableLedColor(led)) << TableLedName(led);
    }

    // The image: areas where the placement puts them, names from both SDT sections.
    TTsReport r = Report();
    // The arguments follow from the stream: 12 PIDs, 2 services, and last_section_number 1 of the
    // two-section SDT. A change to ServiceStream that alters one of these must be repeated here.
    const TAreaPlacement a = AnalysedAreaPlacement(12, 2, 1);
    EXPECT_EQ(r.Get(TTsReport::PatPointer), a.Pat);
    EXPECT_EQ(r.Get(TTsReport::PmtPointer), a.Pmt);
    EXPECT_EQ(r.Get(TTsReport::SdtPointer), a.Sdt);
    EXPECT_EQ(r.Get(TTsReport::NitPointer), a.Nit);
    EXPECT_EQ(r.Get(TTsReport::EitPointer), a.Eit);
    EXPECT_EQ(r.Get(TTsReport::AreaDistance), 14u);
    EXPECT_EQ(r.Get(TTsReport::TsId), 0x0ABCu);
    EXPECT_EQ(r.Get(TTsReport::ErrorTotal), 2u); // the TDT's refused attempts
    EXPECT_EQ(r.Service(1).ServiceNameText(), "Service One");
    EXPECT_EQ(r.Service(1).ProviderNameText(), "Provider A");
    EXPECT_EQ(r.Service(2).ServiceNameText(), "Service Two");
    EXPECT_EQ(r.Service(2).Get(TServiceSlot::ServiceType), 0x19u);
    // The id sits in the low 16 bits with 0x10000 added, so service 102 is stored as 0x10066.
    EXPECT_EQ(r.Service(2).Get(TTableArea::Extension), 0x10000u + 102);
    // Entries are four bytes with a big-endian program number first, so 101 appears in the second
    // byte of the first entry.
    EXPECT_EQ(QZnet.TsReportStream.At(a.Pat + 0x400 + 1), 101); // network entry dropped
    // Two entries of four bytes end at 0x408, and a kept network entry would make this dword
    // nonzero.
    EXPECT_EQ(DwordAt(QZnet.TsReportStream, a.Pat + 0x408), 0u);
    EXPECT_EQ(r.Area(TTsReport::EitPointer).Get(TTableArea::Pid), 0x4012u);
    EXPECT_EQ(r.Get(TTsReport::Size), static_cast<uint32_t>(a.Size));
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 1);
    EXPECT_EQ(v.TreeRedraws, 1);

    // The analysis took each table's packets from the census; a plain walk
    // of the sample finds the same.
    for (int64_t pointer : {TTsReport::PatPointer, TTsReport::SdtPointer, TTsReport::NitPointer,
                            TTsReport::CatPointer, TTsReport::TdtPointer}) {
        TTableArea area = r.Area(pointer);
        // Leaves its result in the global PidPacketCount, which is compared with the packet count
        // that the area already holds.
        CollectPIDPackets(static_cast<int32_t>(area.Get(TTableArea::Pid)));
        EXPECT_EQ(static_cast<uint32_t>(QZnet.PidPacketCount), area.Get(TTableArea::Packets)) << pointer;
    }
}

// The process id and test name keep parallel runs apart. An existing directory is accepted, and
// the caller removes it at the end of the test.
std::filesystem::path TempDir()
{
    const auto base = std::filesystem::temp_directory_path() /
                      ("varenholt_analysis_" + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(base);
    return base;
}

// Binary mode keeps newline bytes in the stream data unchanged on every platform. The file is
// closed on return, so all bytes are written before a loader opens it.
void WriteFile(const std::filesystem::path& p, const Bytes& b)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace

TEST(TsAnalysis, StreamOf188BytePackets)
{
    RecordingView v = AnalyzeBytes(ServiceStream());
    // 5000 packets of 188 bytes make 940 000 bytes. These are 7 520 000 bits, and the time gate of
    // 7 520 ms follows from a rate of 1 000 000 bit/s, not from the 15 Mbit/s given to the mux.
    EXPECT_EQ(v.Lines[0], " Sample Size \t\t\t940 000 Byte");
    EXPECT_EQ(v.Lines[1], " Time Gate \t\t\t7 520 ms");
    EXPECT_EQ(v.Lines[2], " Format       \t\t\t188");
    ExpectServiceReport(v);
    EXPECT_EQ(v.Gauges.front(), 60);
    EXPECT_EQ(v.Gauges.back(), 92);
    EXPECT_EQ(Report().Get(TTsReport::SourceCode), 3u);
    EXPECT_EQ(DwordAt(QZnet.SourceRecordStream, 4), 0x30000000u);
    EXPECT_EQ(Report().Pid(1).Get(TPidRecord::Source), 0x30000000u);
}

// The 16 extra bytes per packet must not reach the sections or the counts, so the same
// expectations are applied unchanged; only the printed format differs.
TEST(TsAnalysis, StreamOf204BytePackets)
{
    StreamSpec s;
    s.PacketSize = 204;
    RecordingView v = AnalyzeBytes(ServiceStream(s));
    EXPECT_TRUE(v.Has(" Format       \t\t\t204")) << v.Text();
    ExpectServiceReport(v);
}

TEST(TsAnalysis, DeviceCaptureFramesWithAGap)
{
    StreamSpec s;
    s.Packets = 20000;
    const Bytes ts = ServiceStream(s);
    // The device lost a frame early on: the longer run behind it is analysed.
    const Bytes frames = tsfix::CaptureFrames(ts, {.bitRate = 15'000'000, .lostBefore = {200}});
    // The analysis takes its input from globals, so the record is reset first, and the sample,
    // mode and input row are set before the call.
    ResetRecord();
    PutSample(frames);
    ControllerType = 1;
    QZnet.RequestState = static_cast<int32_t>(0x80030001u);
    QZnet.AnalyzerMode = 1;
    QZnet.InputMulticast = true;
    QZnet.InputPort = 57001;
    InGrid[3].Address = "239.1.2.3";
    InGrid[3].Port = 57001;
    InGrid[3].Name = "Input Three";
    RecordingView v;
    AnalyzeTsSample(v);
    // Put back to 3, as the other tests here do after changing it, because the value outlives the
    // test.
    ControllerType = 3;
    TTsReport r = Report();
    // Each captured frame takes 1460 bytes, of which 1428 are stream data. That is no multiple of
    // 188, so packets run across frame borders and a lost frame breaks the packet grid.
    const uint32_t frameCount = static_cast<uint32_t>(frames.size() / 1460);
    // the run's bytes, cut to whole megabytes and rounded up to a packet
    const uint32_t used = (frameCount - 200) * 1428u;
    // The run holds about 3.47 million bytes, which is cut to 3 000 000. That is 15957 whole
    // packets and a rest, so one more packet is taken, giving 15958 * 188 = 3 000 104.
    EXPECT_EQ(r.Get(TTsReport::UsableBytes), (used / 1000000 * 1000000 / 188 + 1) * 188);
    // The order of the integer divisions matters: 200 000 divided by roughly 2 630 frames is cut
    // to 75 before the multiplication, so the result is 7500.
    EXPECT_EQ(r.Get(TTsReport::LossMeasure), ((200u * 1000) / frameCount) * 100);
    // The tolerance is 0.1 percent of the mux rate.
    EXPECT_NEAR(r.Get(TTsReport::DeviceBitRate), 15'000'000.0, 15'000.0);
    EXPECT_EQ(r.Get(TTsReport::SourceCode), 0x80000300u);
    EXPECT_EQ(r.Get(TTsReport::InputPort), 57001u);
    EXPECT_EQ(DwordAt(QZnet.SourceRecordStream, 0), 0xEF010203u);
    EXPECT_EQ(DwordAt(QZnet.SourceRecordStream, 4), 57001u + 0x10010000u);
    EXPECT_EQ(r.NameText(), "Input Three");
    EXPECT_TRUE(v.Has(" Result \t\t\t\tPAT Analysis OK")) << v.Text();
    EXPECT_TRUE(v.Has(" Result \t\t\t\tSDT Analyzes OK")) << v.Text();
    // PID rates count the packets of the rounded sample over the whole run's
    // duration: the video PID's 8 Mbit/s scaled by that ratio
    const double share = double(r.Get(TTsReport::UsableBytes)) / used;
    for (uint32_t k = 1; k <= r.Get(TTsReport::PidCount); ++k) {
        // The record stores the PID with 0x4000 added, so this is video PID 0x101. The share is
        // about 0.86, which puts the expected rate near 6.9 Mbit/s.
        if (r.Pid(static_cast<int>(k)).Get(TPidRecord::InputPid) == 0x4101) {
            EXPECT_NEAR(r.Pid(static_cast<int>(k)).Get(TPidRecord::BitRate), 8'000'000.0 * share, 400'000.0);
        }
    }
    // InGrid and the multicast flag are global, so they are cleared for the tests that follow.
    InGrid[3] = TInGrid();
    QZnet.InputMulticast = false;
}

TEST(TsAnalysis, StreamWithoutPat)
{
    StreamSpec s;
    s.WithPat = false;
    RecordingView v = AnalyzeBytes(ServiceStream(s));
    const int pat = v.Find(Banner("PAT"));
    ASSERT_GE(pat, 0) << v.Text();
    // These lines must follow each other without a gap. With no PAT there are no services to look
    // up, so the PMT block goes straight from its banner to an OK result.
    const std::vector<std::string> expected = {Banner("PAT"),
                                               " Number of packets at PID = 0 \t0",
                                               " PAT Section \t\t\tNot found",
                                               ErrorFound,
                                               " Number of Errors \t\t\t3",
                                               " ",
                                               " ",
                                               Banner("PMT"),
                                               " Result \t\t\t\tPMT Analysis OK"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(v.Lines[static_cast<size_t>(pat) + i], expected[i]) << i;
    TTsReport r = Report();
    // The PMT area still occupies 0x1000 bytes although no service was found, and the SDT that
    // follows is analysed without help from the PAT.
    EXPECT_EQ(r.Get(TTsReport::SdtPointer), r.Get(TTsReport::PmtPointer) + 0x1000);
    EXPECT_EQ(r.Area(TTsReport::PatPointer).Get(TTableArea::Status), 0u);
    EXPECT_TRUE(v.Has(" Result \t\t\t\tSDT Analyzes OK"));
    EXPECT_EQ(v.Leds.at(TTableLed::Pat), LedGrey);
}

// The PAT still announces service 102, so its block must appear and report the missing section
// instead of being left out.
TEST(TsAnalysis, ServiceWithoutPmt)
{
    StreamSpec s;
    s.WithSecondPmt = false;
    RecordingView v = AnalyzeBytes(ServiceStream(s));
    const int second = v.Find(" Service - 2");
    ASSERT_GT(second, 0);
    // The first three lines of the block are the heading, the service identifier and the PMT PID.
    EXPECT_EQ(v.Lines[static_cast<size_t>(second) + 3], " PMT Section \t\t\tNot found");
    const int result = v.Find(ErrorFound, second);
    ASSERT_GT(result, second);
    // An error line behind the SDT banner would belong to another table.
    EXPECT_LT(result, v.Find(Banner("SDT")));
    EXPECT_EQ(v.Lines[static_cast<size_t>(result) + 1], " Number of Errors \t\t\t1");
    EXPECT_EQ(Report().Service(1).Get(TTableArea::Errors), 1u); // counted on the first service slot
    EXPECT_EQ(v.Leds.at(TTableLed::Pmt), LedGrey);
}

// Compares two runs that differ in one damaged sync byte, so errors counted for other reasons
// cancel out. Three sync errors are printed but add nothing to the total; four add exactly 1.
TEST(TsAnalysis, SyncErrorsAboveThreeCountOnce)
{
    uint32_t totals[2] = {};
    for (int errors : {3, 4}) {
        Bytes b = ServiceStream();
        // Hits packets 1000, 1097, 1194 and 1291. They lie far apart, so intact packets surround
        // each damaged one and the packet grid can still be recognised.
        for (int k = 0; k < errors; ++k)
            b[static_cast<size_t>(1000 + 97 * k) * 188] = 0x00;
        RecordingView v = AnalyzeBytes(b);
        EXPECT_TRUE(v.Has(" Synchron Error \t\t\t" + std::to_string(errors))) << v.Text();
        totals[errors - 3] = Report().Get(TTsReport::ErrorTotal);
    }
    EXPECT_EQ(totals[1], totals[0] + 1);
}

TEST(TsAnalysis, GarbageTruncatedAndEmptySamples)
{
    const std::string notFound = " Transport Stream  ======  Not found ! \t============";
    {
        // Even an empty sample gets size, time gate and a final message. No report is stored, but
        // the tree is still redrawn once.
        RecordingView v = AnalyzeBytes({});
        EXPECT_EQ(v.Lines, (std::vector<std::string>{" Sample Size \t\t\t0 Byte", " Time Gate \t\t\t0 ms", notFound}));
        EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 0);
        EXPECT_EQ(v.TreeRedraws, 1);
    }
    {
        // Refused although every byte equals the sync byte.
        RecordingView v = AnalyzeBytes(Bytes(2999, 0x47));
        EXPECT_TRUE(v.Has(notFound));
    }
    // The fixed seed makes a failing sample repeatable.
    std::mt19937 rng(7);
    for (size_t size : {3001u, 5000u, 65536u, 400000u}) {
        Bytes g(size);
        for (auto& x : g)
            x = static_cast<uint8_t>(rng());
        RecordingView v = AnalyzeBytes(g);
        // What random bytes look like to the analysis is left open; the run only has to end and
        // print at least the three lines that an empty sample also gives.
        EXPECT_GE(v.Lines.size(), 3u);
    }
    // Garbage with sync bytes and section headers in every packet.
    {
        Bytes g(188 * 3000);
        for (auto& x : g)
            x = static_cast<uint8_t>(rng());
        for (size_t o = 0; o < g.size(); o += 188) {
            g[o] = 0x47;
            // Sets the payload start flag, clears the error and priority flags, and keeps only bit
            // 8 of the PID's upper part.
            g[o + 1] = static_cast<uint8_t>(0x40 | (g[o + 1] & 0x01));
            // Limits the low PID byte to 0x00-0x07 and 0x10-0x17. The random packets thus gather
            // on 32 PIDs, among them those of the PAT, CAT, NIT, SDT, EIT and TDT, and feed random
            // section data to the table analysis.
            g[o + 2] &= 0x17;
        }
        RecordingView v = AnalyzeBytes(g);
        EXPECT_TRUE(v.Has(" Format       \t\t\t188"));
        EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 1);
    }
    // A stream cut inside a packet and inside a section.
    Bytes ts = ServiceStream();
    // The first cut leaves 88 bytes of the last packet, the second 77 bytes after 40 packets, and
    // the third 32 bytes after 11 packets.
    for (size_t cut : {ts.size() - 100, size_t(188 * 40 + 77), size_t(2100)}) {
        RecordingView v = AnalyzeBytes(Bytes(ts.begin(), ts.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_GE(v.Lines.size(), 3u);
    }
}

TEST(TsAnalysis, FullSourceReportIsSaid)
{
    const Bytes ts = ServiceStream();
    ResetRecord();
    // The smallest filler used here is 0x400 zero bytes whose first dword holds its own length.
    TMemoryStream block;
    block.SetSize(0x400);
    SetDwordAt(block, 0, 0x400);
    for (int i = 0; i < 256; ++i) {
        // InsertTSReport gets a fresh copy each time, so nothing it does to its argument can carry
        // over to the next insert.
        TMemoryStream b = block;
        ASSERT_TRUE(InsertTSReport(QZnet.SourceReportStream, b, AppendPosition));
    }
    PutSample(ts);
    RecordingView v;
    AnalyzeTsSample(v);
    // The container stays at 256 reports: the new one neither replaces an old one nor raises the
    // count, and the user is told so in the text.
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 256);
    EXPECT_TRUE(v.Has(" Source Report is full (256 Reports) - this Report is not stored !")) << v.Text();
}

TEST(TsAnalysis, StopButtonEndsAnAnalyzerRun)
{
    // Asks for a stop at the first query and records whether the gauge timer was ended, which has
    // to happen on this early exit too.
    struct StopView : RecordingView {
        bool Stopped = false;
        bool StopRequested() override { return true; }
        void StopGaugeTimer() override { Stopped = true; }
    } v;
    ResetRecord();
    PutSample(ServiceStream());
    ControllerType = 0;
    QZnet.AnalyzerMode = 1;
    AnalyzeTsSample(v);
    // Both globals go back to the values used by the other tests before the checks are made.
    ControllerType = 3;
    QZnet.AnalyzerMode = 0;
    EXPECT_TRUE(v.Stopped);
    // The stop takes effect before the first report line is printed.
    EXPECT_TRUE(v.Lines.empty());
}

TEST(LoadTsFileSample, SmallMissingAndLargeFiles)
{
    const auto dir = TempDir();
    ResetRecord();
    {
        WriteFile(dir / "small.ts", Bytes(1500, 0x47));
        RecordingView v;
        // The loader returns false, but the file size is still printed ahead of the refusal.
        EXPECT_FALSE(LoadTsFileSample((dir / "small.ts").string(), v));
        EXPECT_EQ(v.Lines.back(), " File Size is very small (<2k), select another TS File ! ");
        EXPECT_TRUE(v.Has(" File Size \t\t\t1 500 Byte"));
    }
    // A directory exists but cannot be read as a file; it must end with the same message as a
    // missing path.
    for (const auto& name : {dir / "missing.ts", dir}) {
        RecordingView v;
        EXPECT_FALSE(LoadTsFileSample(name.string(), v));
        EXPECT_EQ(v.Lines.back(), " Cannot open  " + name.string());
    }
    {
        // 30 MB of one PID: the first 20 000 000 bytes are analysed.
        tsfix::TsWriter w;
        // Rounding up gives 159575 packets, or 30 000 100 bytes, safely above the 20 000 000 that
        // are copied.
        const size_t packets = 30'000'000 / 188 + 1;
        for (size_t i = 0; i < packets; ++i)
            w.Packet(0x44, Bytes(184, 0x5A));
        WriteFile(dir / "large.ts", w.Take());
        // A larger sample of an earlier capture must not leak into this one.
        QZnet.WorkStream.Bytes().assign(30'000'000, 0x47);
        QZnet.SampleStream.Bytes().assign(30'000'000, 0x47);
        RecordingView v;
        // A value other than 3 shows two things: the load still records source code 3 in the
        // report, and the caller's setting comes back afterwards.
        ControllerType = 1;
        EXPECT_TRUE(LoadTsFileSample((dir / "large.ts").string(), v));
        EXPECT_EQ(ControllerType, 1); // restored
        ControllerType = 3;
        EXPECT_TRUE(v.Has(" Copy Size \t\t20 000 000 Byte")) << v.Text();
        EXPECT_TRUE(v.Has(" Transport Stream Name \t\tTS from File"));
        EXPECT_EQ(v.Comment, "Analyzer Process finished.");
        EXPECT_EQ(DwordAt(QZnet.SourceReportStream, TReportContainer::Ident), 1000000u);
        ASSERT_EQ(CountTSReports(QZnet.SourceReportStream), 1);
        TMemoryStream rep;
        // Reports are numbered from 1, and the extracted copy starts at offset 0 of its own
        // stream.
        ExtractTSReport(QZnet.SourceReportStream, rep, 1);
        TTsReport r {rep, 0};
        EXPECT_EQ(r.Get(TTsReport::SourceCode), 3u);
        // 20 000 000 bytes hold 106382 whole packets, or 159 998 528 bits. At 1 000 000 bit/s the
        // sample lasts 160 s, which gives 999 990.8 and is cut to 999990.
        EXPECT_EQ(r.Pid(1).Get(TPidRecord::BitRate), 999990u);
        EXPECT_EQ(r.NameText(), ProjectName + " - 0");
    }
    std::filesystem::remove_all(dir);
}

TEST(TsAnalysis, RealMuxerOutputFromFfmpeg)
{
    // The shell lookup fails when the tool is absent, and the test is then skipped instead of
    // failed.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed: the real-muxer test needs it";
    const auto dir = TempDir();
    const auto file = dir / "two_programs.ts";
    // Mapping the video and audio inputs twice yields four output streams, so each program owns a
    // pair: 0 and 1 for Alpha, 2 and 3 for Beta. From the start values, the PMTs get PIDs 0x1100
    // and 0x1101 and the streams 0x200 to 0x203. The path is quoted for the shell.
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
        "-f lavfi -i sine=frequency=440 -t 2 -map 0:v -map 1:a -map 0:v -map 1:a "
        "-c:v mpeg2video -c:a mp2 "
        "-program title=Alpha:program_num=11:st=0:st=1 -program title=Beta:program_num=12:st=2:st=3 "
        "-metadata:p:0 service_provider=ProvA -metadata:p:1 service_provider=ProvB -mpegts_pmt_start_pid 0x1100 -mpegts_start_pid 0x200 "
        "-f mpegts '" + file.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    ResetRecord();
    RecordingView v;
    ASSERT_TRUE(LoadTsFileSample(file.string(), v)) << v.Text();
    const std::string text = v.Text();
    EXPECT_TRUE(v.Has(" Format       \t\t\t188")) << text;
    EXPECT_TRUE(v.Has(" Number of Services \t\t2")) << text;
    EXPECT_TRUE(v.Has(" Service Identifier\t\t\t11\th 000B")) << text;
    EXPECT_TRUE(v.Has(" Service Identifier\t\t\t12\th 000C")) << text;
    EXPECT_TRUE(v.Has(" PMT PID \t\t\t4352\th 1100")) << text;
    EXPECT_TRUE(v.Has(" PMT PID \t\t\t4353\th 1101")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tPAT Analysis OK")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tPMT Analysis OK")) << text;
    EXPECT_TRUE(v.Has(" Result \t\t\t\tSDT Analyzes OK")) << text;

    TMemoryStream rep;
    ASSERT_EQ(ExtractTSReport(QZnet.SourceReportStream, rep, 1), 1);
    TTsReport r {rep, 0};
    // Looking up a PID that was not reported inserts a count of 0, so the check below fails for it
    // instead of reading a missing entry.
    std::map<uint32_t, uint32_t> pids; // PID -> packets
    for (uint32_t k = 1; k <= r.Get(TTsReport::PidCount); ++k)
        pids[r.Pid(static_cast<int>(k)).Get(TPidRecord::InputPid) - 0x4000] =
            r.Pid(static_cast<int>(k)).Get(TPidRecord::Packets);
    for (uint32_t pid : {0x0u, 0x11u, 0x1100u, 0x1101u, 0x200u, 0x201u, 0x202u, 0x203u})
        EXPECT_GT(pids[pid], 0u) << pid;

    // One row per program, in the order of the service slots; slot numbers start at 1, hence the i
    // - 1 below.
    struct Expected {
        uint32_t Sid, PmtPid;
        const char* Name;
        const char* Provider;
        uint32_t Video, Audio;
    } expected[] = {{11, 0x1100, "Alpha", "ProvA", 0x200, 0x201}, {12, 0x1101, "Beta", "ProvB", 0x202, 0x203}};
    for (int i = 1; i <= 2; ++i) {
        const Expected& e = expected[i - 1];
        TServiceSlot s = r.Service(i);
        EXPECT_EQ(s.Get(TTableArea::Extension), 0x10000u + e.Sid);
        EXPECT_EQ(s.Get(TTableArea::Pid), e.PmtPid);
        EXPECT_EQ(s.Get(TTableArea::Status), TTableArea::StatusAccepted);
        EXPECT_EQ(s.ServiceNameText(), e.Name);
        EXPECT_EQ(s.ProviderNameText(), e.Provider);
        EXPECT_EQ(ServiceTypeName(static_cast<int32_t>(s.Get(TServiceSlot::ServiceType))), "Digital Television Service");
        // PMT body: PCR PID, program_info_length, then the ES loop.
        const int64_t body = s.Base + TTableArea::Body;
        // Lengths in a PMT are 12 bits wide, so the upper four bits of the first byte are masked
        // off. The loop starts behind the program descriptors, whatever their size.
        const uint32_t infoLength = ((rep.At(body + 2) & 0x0F) << 8) | rep.At(body + 3);
        int64_t es = body + 4 + infoLength;
        const uint32_t type1 = rep.At(es), pid1 = ((rep.At(es + 1) & 0x1F) << 8) | rep.At(es + 2);
        // An entry is 5 fixed bytes plus its own descriptors, so the second one can only be found
        // through the first one's length.
        es += 5 + (((rep.At(es + 3) & 0x0F) << 8) | rep.At(es + 4));
        const uint32_t type2 = rep.At(es), pid2 = ((rep.At(es + 1) & 0x1F) << 8) | rep.At(es + 2);
        EXPECT_EQ(type1, 0x02u);
        EXPECT_EQ(pid1, e.Video);
        // MPEG audio has more than one stream type number, so the short name is compared instead
        // of the number.
        EXPECT_EQ(StreamTypeShortName(static_cast<int32_t>(type2)), "Audio");
        EXPECT_EQ(pid2, e.Audio);
    }
    std::filesystem::remove_all(dir);
}

TEST(TsAnalysis, SectionCountOfAFailedSdtIsNotUsed)
{
    // A PAT in two sections leaves last_section_number 1 behind; with no SDT
    // in the stream no further SDT slots are searched and the NIT follows the
    // SDT area directly.
    using namespace tsfix;
    TsMux mux(5'000'000);
    // One program per section is what gives this PAT its last_section_number of 1.
    mux.AddSections(0x0000, 40'000,
                    PatSections({.transportStreamId = 9, .programs = {{1, 0x100}, {2, 0x200}}}, 1));
    mux.AddPes(0x0101, 2'000'000);
    RecordingView v = AnalyzeBytes(mux.Build(3000));
    TTsReport r = Report();
    EXPECT_TRUE(v.Has(" SDT Section \t\t\tNot found")) << v.Text();
    EXPECT_EQ(r.Get(TTsReport::NitPointer), r.Get(TTsReport::SdtPointer) + 0x800);
    // One service and last section number 0 are expected here; a leftover 1 would shift the EIT
    // area as well.
    EXPECT_EQ(r.Get(TTsReport::EitPointer), AnalysedAreaPlacement(r.Get(TTsReport::PidCount), 1, 0).Eit);
}

TEST(TsAnalysis, DamagedSdtEntryStaysInsideItsSlot)
{
    // One SDT entry whose descriptor loop claims more bytes than the section
    // holds, with a service name of 250 bytes.
    using namespace tsfix;
    const std::string longName(250, 'N');
    Bytes descriptor = ServiceDescriptor(0x01, "", longName);
    // The entry is for service 101 (00 65). Its last two bytes, 8F FF, carry a loop length of
    // 0xFFF = 4095, while only the 255 bytes of the descriptor follow.
    const Bytes body = Concat({Bytes {0x00, 0x22, 0xFF, 0x00, 0x65, 0xFC, 0x8F, 0xFF}, descriptor});
    Bytes sdt = LongSection({.tableId = 0x42, .tableIdExtension = 1, .privateBit = true}, body);
    TsMux mux(5'000'000);
    mux.AddSections(0x0000, 40'000, {Pat({.transportStreamId = 1, .programs = {{101, 0x100}, {102, 0x200}}})});
    mux.AddSections(0x0100, 40'000, {Pmt({.programNumber = 101, .pcrPid = 0x101, .streams = {{0x02, 0x101, {}}}})});
    mux.AddSections(0x0200, 40'000, {Pmt({.programNumber = 102, .pcrPid = 0x201, .streams = {{0x02, 0x201, {}}}})});
    mux.AddSections(0x0011, 40'000, {sdt});
    RecordingView v = AnalyzeBytes(mux.Build(3000));
    EXPECT_TRUE(v.Has(" Result \t\t\t\tSDT Analyzes OK")) << v.Text();
    TTsReport r = Report();
    TServiceSlot one = r.Service(1);
    // The name is cut from 250 to 236 bytes, and the stored length must match the shortened text.
    // The source record of the same slot must survive, which the check of its word below confirms.
    EXPECT_EQ(one.Get(TServiceSlot::ServiceNameLength), 236u);
    EXPECT_EQ(one.ServiceNameText(), std::string(236, 'N'));
    EXPECT_EQ(one.Get(TServiceSlot::SourceRecord + TSourceRecord::Word), 0x30000000u); // not overwritten
    // the second slot's header is untouched by the first one's SDT entry
    TServiceSlot two = r.Service(2);
    EXPECT_EQ(two.Get(TTableArea::Pid), 0x200u);
    EXPECT_EQ(two.Get(TTableArea::Extension), 0x10000u + 102);
    EXPECT_EQ(two.Get(TTableArea::Status), TTableArea::StatusAccepted);
    // The SDT has no entry for service 102, so its name length stays 0.
    EXPECT_EQ(two.Get(TServiceSlot::ServiceNameLength), 0u);
}
