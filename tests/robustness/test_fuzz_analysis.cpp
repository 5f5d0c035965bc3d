// The sample analysis over damaged samples: plain 188 and 204-byte streams and
// device capture frames, cut, flipped and overwritten. Whatever the sample, the
// analysis returns, and the source report it appends to stays a report file
// that loads back and draws as a tree.
#include "fixtures/AnalysisTestUtil.h"
#include "Mutator.h"

#include "analysis/SourceReportFiles.h"
#include "analysis/SourceTree.h"

using namespace atest;
using fuzz::Bytes;

namespace {

// A short stream that holds every table the analysis looks for: two services,
// an SDT of two sections, NIT, CAT, TDT, TOT, BAT, EIT, and some video.
Bytes TableStream(int packetSize) { return tsfix::EveryTableStream(packetSize, 3); }

// The sections of TableStream, each damaged and closed again with a right
// CRC over the length it now declares, so that the analysis takes them and
// walks their insides: loop lengths, descriptor lengths, counts.
Bytes ResealedStream(fuzz::Mutator& m)
{
    using namespace tsfix;
    auto reseal = [&](Bytes sec) {
        if (m.Chance(60))
            sec = m.Mutate(sec, {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        if (sec.size() < 3)
            sec.resize(3, 0);
        if (m.Chance(25)) { // any length up to what 12 bits can say
            const uint32_t l = m.Below(0x1000);
            sec[1] = static_cast<uint8_t>((sec[1] & 0xF0) | (l >> 8));
            sec[2] = static_cast<uint8_t>(l);
        }
        const size_t length = ((sec[1] & 0x0Fu) << 8) | sec[2];
        if (length < 5)
            return sec;
        sec.resize(length + 3, static_cast<uint8_t>(m.Below(256)));
        const uint32_t crc = tsfix::Crc32Mpeg2(sec.data(), length - 1);
        for (int i = 0; i < 4; ++i)
            sec[length - 1 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        return sec;
    };
    const EveryTable t = EveryTableSections();
    TsWriter w(188);
    for (int round = 0; round < 2; ++round) {
        w.Section(0x0000, reseal(t.pat));
        w.Section(0x0100, reseal(t.pmt101));
        w.Section(0x0200, reseal(t.pmt102));
        w.Sections(0x0011, {reseal(t.sdt[0]), reseal(t.sdt[1])});
        w.Section(0x0010, reseal(t.nit));
        w.Section(0x0001, reseal(t.cat));
        w.Section(0x0014, reseal(t.tot));
        w.Section(0x0011, reseal(t.bat));
        w.Null(20);
    }
    return w.Take();
}

// Offsets worth a huge value in a sample: packet headers and pointer fields,
// section lengths and the capture frames' trailers.
std::vector<int64_t> SampleFields(const Bytes& b, int packetSize)
{
    std::vector<int64_t> f;
    for (int64_t p = 0; p + 8 <= static_cast<int64_t>(b.size()); p += packetSize) {
        f.push_back(p + 1);
        f.push_back(p + 4);
        f.push_back(p + 5);
        f.push_back(p + 6);
    }
    return f;
}

std::vector<int64_t> FrameFields(const Bytes& b)
{
    std::vector<int64_t> f;
    for (int64_t p = 0; p + 1460 <= static_cast<int64_t>(b.size()); p += 1460)
        for (int64_t t : {1428 + 1, 1428 + 7, 1428 + 26, 0, 4, 188 + 4})
            f.push_back(p + t);
    return f;
}

// The analysis of one damaged sample and what it must leave behind.
int AnalyseAndCheck(const Bytes& sample, uint32_t tickCount, int64_t extraPosition)
{
    PutSample(sample);
    // A capture may leave the position short of or past the bytes it holds.
    QZnet.SampleStream.SetPosition(static_cast<int64_t>(sample.size()) + extraPosition);
    QZnet.TickCount = tickCount;
    InitSourceReport(QZnet.SourceReportStream, 1000000);
    RecordingView v;
    AnalyzeTsSample(v);
    EXPECT_FALSE(v.Lines.empty());
    AnsiString why;
    EXPECT_TRUE(CheckReportFile(QZnet.SourceReportStream, &why)) << why;
    EXPECT_LE(CountTSReports(QZnet.SourceReportStream), 1);
    TMemoryStream work;
    BuildSourceReportTree(QZnet.SourceReportStream, work, false);
    // Tables the analysis took.
    int ok = 0;
    for (const std::string& l : v.Lines)
        ok += l.find("Analysis OK") != std::string::npos || l.find("Analyzes OK") != std::string::npos;
    return ok;
}

void RunCases(const char* what, const Bytes& base, const std::vector<int64_t>& fields, uint32_t seed, int cases)
{
    ResetRecord();
    {
        // The undamaged sample finds every table.
        PutSample(base);
        InitSourceReport(QZnet.SourceReportStream, 1000000);
        RecordingView v;
        AnalyzeTsSample(v);
        for (const char* ok : {"PAT Analysis OK", "PMT Analysis OK", "SDT Analyzes OK", "NIT Analysis OK",
                               "CAT Analysis OK", "TDT Analysis OK", "TOT Analysis OK", "BAT Analysis OK",
                               "EIT Analysis OK"})
            ASSERT_TRUE(v.Has(std::string(" Result \t\t\t\t") + ok)) << ok << "\n" << v.Text();
    }
    fuzz::Mutator m(seed);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    for (int i = 0; i < cases; ++i) {
        dog.Case(what, i);
        SCOPED_TRACE(std::string(what) + " case " + std::to_string(i));
        const Bytes damaged = m.Mutate(base, fields);
        const int64_t extra = m.Chance(10) ? -static_cast<int64_t>(m.Below(5000)) : (m.Chance(5) ? 100000 : 0);
        AnalyseAndCheck(damaged, m.Chance(20) ? m.Below(1000) : 0, extra);
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace

TEST(FuzzAnalysis, PlainStreamOf188BytePackets)
{
    const Bytes ts = TableStream(188);
    RunCases("188", ts, SampleFields(ts, 188), 0x5EED0101, fuzz::Cases / 2);
}

TEST(FuzzAnalysis, PlainStreamOf204BytePackets)
{
    const Bytes ts = TableStream(204);
    RunCases("204", ts, SampleFields(ts, 204), 0x5EED0102, fuzz::Cases / 3);
}

TEST(FuzzAnalysis, DeviceCaptureFrames)
{
    const Bytes frames = tsfix::CaptureFrames(TableStream(188), {.bitRate = 15'000'000, .firstTimeStamp = 0xFFFF0000u});
    RunCases("frames", frames, FrameFields(frames), 0x5EED0103, fuzz::Cases / 3);
}

// The format step alone, on samples of any length and any position.
TEST(FuzzAnalysis, SampleFormatAndUnwrap)
{
    ResetRecord();
    const Bytes frames = tsfix::CaptureFrames(TableStream(188), {.bitRate = 15'000'000});
    fuzz::Mutator m(0x5EED0104);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    for (int i = 0; i < fuzz::Cases; ++i) {
        dog.Case("format", i);
        SCOPED_TRACE("case " + std::to_string(i));
        const Bytes damaged = m.Mutate(frames, FrameFields(frames));
        PutSample(damaged);
        QZnet.SampleStream.SetPosition(static_cast<int64_t>(m.Below(damaged.size() + 3000)));
        QZnet.TickCount = m.Chance(50) ? 0 : m.Below(0xFFFFFFFFu);
        AnalyzeSampleFormat();
        if (m.Chance(30))
            UnwrapDeviceFrames();
        const TTsReport r = Report();
        const uint32_t size = r.Get(TTsReport::PacketSize);
        if (DwordAt(QZnet.TsReportStream, TTsReport::BytesCaptured) > 3000) {
            ASSERT_TRUE(size == 188 || size == 204 || size == 256) << size;
        }
        NormalizeTo188();
        ASSERT_LE(r.Get(TTsReport::Bytes188), static_cast<uint32_t>(QZnet.SampleStream.Size()));
    }
}

// The Load TS File road: a file it refuses leaves the source report as it was;
// one it takes leaves a sound one.
TEST(FuzzAnalysis, LoadTsFile)
{
    ResetRecord();
    const Bytes ts = TableStream(188);
    const std::vector<int64_t> fields = SampleFields(ts, 188);
    fuzz::TempDir dir;
    const std::string path = dir / "sample.ts";
    fuzz::Mutator m(0x5EED0105);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    int taken = 0, refused = 0;
    const int cases = fuzz::Cases / 6;
    for (int i = 0; i < cases; ++i) {
        dog.Case("load ts file", i);
        SCOPED_TRACE("case " + std::to_string(i));
        Bytes damaged = m.Mutate(ts, fields);
        if (m.Chance(20))
            damaged.resize(m.Below(2500)); // around the smallest file taken
        ASSERT_TRUE(fuzz::WriteInput(path, damaged));
        InitSourceReport(QZnet.SourceReportStream, 77);
        const Bytes before = QZnet.SourceReportStream.Bytes();
        RecordingView v;
        if (LoadTsFileSample(path, v)) {
            ++taken;
            AnsiString why;
            ASSERT_TRUE(CheckReportFile(QZnet.SourceReportStream, &why)) << why;
        } else {
            ++refused;
            ASSERT_EQ(QZnet.SourceReportStream.Bytes(), before);
        }
    }
    EXPECT_GT(taken, cases / 3);
    EXPECT_GT(refused, cases / 50);
}

TEST(FuzzAnalysis, SectionsWithRightCrc)
{
    ResetRecord();
    fuzz::Mutator m(0x5EED0106);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    int tables = 0;
    const int cases = fuzz::Cases / 2;
    for (int i = 0; i < cases; ++i) {
        dog.Case("resealed sections", i);
        SCOPED_TRACE("case " + std::to_string(i));
        tables += AnalyseAndCheck(ResealedStream(m), 0, 0);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(tables, cases * 3); // most damaged sections are still taken and walked
}
