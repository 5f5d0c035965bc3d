// PID census and section collection on small fixture streams.
#include "fixtures/AnalysisTestUtil.h"

#include <gtest/gtest.h>

using namespace atest;
using tsfix::Bytes;

namespace {

// Puts b (188-byte packets) into the record as a normalised sample of the
// given duration, with the TS report's PAT pointer at 0x2000.
void PutNormalised(const Bytes& b, uint32_t durationUs = 1000000)
{
    ResetRecord();
    PutSample(b);
    SetDwordAt(QZnet.TsReportStream, TTsReport::Bytes188, static_cast<uint32_t>(b.size()));
    SetDwordAt(QZnet.TsReportStream, TTsReport::DurationUs, durationUs);
    SetDwordAt(QZnet.TsReportStream, TTsReport::PatPointer, 0x2000);
}

Bytes PatSection(uint16_t tsid, uint16_t program = 1)
{
    return tsfix::Pat({.transportStreamId = tsid, .programs = {{program, 0x100}}});
}

} // namespace

TEST(PidCensus, RecordsAndBitRates)
{
    tsfix::TsWriter w;
    for (int i = 0; i < 1000; ++i)
        w.Packet(0x100, Bytes(184, 1));
    for (int i = 0; i < 10; ++i)
        w.Packet(0x20, Bytes(184, 1));
    w.Packet(0x30, Bytes(184, 1), {.transportError = true}); // not counted
    PutNormalised(w.Take());
    SetDwordAt(QZnet.SourceRecordStream, 4, 0x30000000);
    CountPIDs(0x30000000);
    TTsReport r = Report();
    EXPECT_EQ(r.Get(TTsReport::CensusPackets), 1010u);
    ASSERT_EQ(r.Get(TTsReport::PidCount), 2u);
    EXPECT_EQ(r.Pid(1).Get(TPidRecord::InputPid), 0x4020u);
    EXPECT_EQ(r.Pid(1).Get(TPidRecord::Number), 1u);
    EXPECT_EQ(r.Pid(2).Get(TPidRecord::OutputPid), 0x4100u);
    EXPECT_EQ(r.Pid(2).Get(TPidRecord::Packets), 1000u);
    EXPECT_EQ(r.Pid(2).Get(TPidRecord::BitRate), 1504000u);
    EXPECT_EQ(r.Pid(2).Get(TPidRecord::Source), 0x30000000u);
    EXPECT_EQ(r.Pid(2).Get(TPidRecord::SourceRecord + 4), 0x30000000u);
}

TEST(PidCensus, SubMillisecondDurationNeitherCrashesNorWraps)
{
    tsfix::TsWriter w;
    for (int i = 0; i < 20; ++i)
        w.Packet(0x100, Bytes(184, 1));
    PutNormalised(w.Take(), 400); // 0.4 ms
    CountPIDs(0);
    EXPECT_EQ(Report().Pid(1).Get(TPidRecord::BitRate), 75200000u); // 20 packets * 1504 bits in 0.4 ms
    const Bytes same = QZnet.SampleStream.Bytes();
    PutNormalised(same, 1);
    CountPIDs(0);
    EXPECT_EQ(Report().Pid(1).Get(TPidRecord::BitRate), 0x7FFFFFFFu); // held, not wrapped
    PutNormalised(tsfix::TsWriter().Data(), 0);
    CountPIDs(0); // no packets, no duration
    EXPECT_EQ(Report().Get(TTsReport::PidCount), 0u);
}

TEST(SectionCollection, BadCrcCopyThenGoodCopy)
{
    Bytes bad = PatSection(7);
    tsfix::CorruptCrc(bad);
    tsfix::TsWriter w;
    w.Section(0, bad);
    w.Section(0, PatSection(7));
    PutNormalised(w.Take());
    CollectTable(0, 0, AnyExtension, TTsReport::PatPointer, ModeCurrentOnly);
    TTableArea a = Report().Area(TTsReport::PatPointer);
    EXPECT_EQ(QZnet.SectionLength, 13);
    EXPECT_EQ(QZnet.SectionStartPos, 188);
    EXPECT_EQ(a.Get(TTableArea::Status), TTableArea::StatusAccepted);
    EXPECT_EQ(a.Get(TTableArea::Errors), 0u);
    EXPECT_EQ(a.Get(TTableArea::Packets), 2u);
    EXPECT_EQ(QZnet.TsReportStream.At(0x2400 + 1), 1);   // program_number 1
    EXPECT_EQ(QZnet.TsReportStream.At(0x2400 + 3), 0x00); // PID 0x100 low byte
    EXPECT_EQ(Report().Get(TTsReport::ErrorTotal), 0u);
}

TEST(SectionCollection, StatusAndErrorsByOutcome)
{
    struct Case {
        const char* Name;
        Bytes Stream;
        uint32_t Status, Errors;
    };
    Bytes bad = PatSection(1);
    tsfix::CorruptCrc(bad);
    tsfix::TsWriter none, badOnly, shortOk;
    none.Packet(0x100, Bytes(184, 0));
    badOnly.Section(0, bad);
    badOnly.Section(0, bad);
    shortOk.Section(0, tsfix::ShortSection(0x00, {}, true)); // section_length 4
    const Case cases[] = {
        {"no packets", none.Take(), 0, 3},
        {"no valid section", badOnly.Take(), 1, 2},
        {"section shorter than 9", shortOk.Take(), 2, 1},
    };
    for (const Case& c : cases) {
        PutNormalised(c.Stream);
        CollectTable(0, 0, AnyExtension, TTsReport::PatPointer, ModeEither);
        TTableArea a = Report().Area(TTsReport::PatPointer);
        EXPECT_EQ(a.Get(TTableArea::Status), c.Status) << c.Name;
        EXPECT_EQ(a.Get(TTableArea::Errors), c.Errors) << c.Name;
        EXPECT_EQ(Report().Get(TTsReport::ErrorTotal), c.Errors) << c.Name;
    }
    // two failed attempts leave two markers
    PutNormalised(cases[1].Stream);
    CollectTable(0, 0, AnyExtension, TTsReport::PatPointer, ModeCurrentOnly);
    EXPECT_EQ(static_cast<uint32_t>(QZnet.SectionLength), 0xFE000000u);
}

TEST(SectionCollection, CurrentNextModes)
{
    Bytes next = tsfix::LongSection({.tableId = 0x42, .tableIdExtension = 5, .currentNext = false, .privateBit = true},
                                    Bytes(10, 0xFF));
    tsfix::TsWriter w;
    w.Section(17, next);
    const Bytes b = w.Take();
    for (int32_t mode : {ModeNextOnly, ModeCurrentOnly, ModeEither}) {
        PutNormalised(b);
        CollectPIDPackets(17);
        FindFirstSection(17, 0x42, AnyExtension, mode);
        EXPECT_EQ(QZnet.SectionLength > 0, mode != ModeCurrentOnly) << mode;
    }
    // extension compared when asked
    PutNormalised(b);
    CollectPIDPackets(17);
    FindFirstSection(17, 0x42, 6, ModeEither);
    EXPECT_LT(QZnet.SectionLength, 0);
    FindFirstSection(17, 0x42, 5, ModeEither);
    EXPECT_GT(QZnet.SectionLength, 0);
}

TEST(SectionCollection, SectionAfterPointerFieldAndAtMost1024Packets)
{
    // Two sections back to back: the second starts behind a pointer_field.
    tsfix::TsWriter w;
    Bytes first = tsfix::LongSection({.tableId = 0x4A, .tableIdExtension = 1, .privateBit = true}, Bytes(190, 0x11));
    Bytes second = tsfix::LongSection({.tableId = 0x42, .tableIdExtension = 9, .privateBit = true}, Bytes(20, 0x22));
    w.Sections(17, {first, second});
    for (int i = 0; i < 1100; ++i)
        w.Packet(17, Bytes(184, 0xFF));
    PutNormalised(w.Take());
    CollectPIDPackets(17);
    EXPECT_EQ(QZnet.PidPacketCount, 1024);
    FindFirstSection(17, 0x42, AnyExtension, ModeCurrentOnly);
    EXPECT_EQ(QZnet.SectionLength, static_cast<int32_t>(second.size() - 3));
    EXPECT_EQ(QZnet.SectionStartPos, 188);
    FindFirstSection(17, 0x4A, 1, ModeCurrentOnly);
    EXPECT_EQ(QZnet.SectionLength, static_cast<int32_t>(first.size() - 3));
}

TEST(SectionCollection, FailureMarkerStaysNegativeAfterManyAttempts)
{
    // A TDT has no CRC: each of 300 copies is one failed attempt.
    tsfix::TsWriter w;
    for (int i = 0; i < 300; ++i)
        w.Section(20, tsfix::Tdt({2024, 5, 6, 7, 8, 9}));
    PutNormalised(w.Take());
    CollectTable(20, 0x70, AnyExtension, TTsReport::PatPointer, ModeEither);
    EXPECT_EQ(QZnet.SectionLength, INT32_MIN);
    EXPECT_EQ(Report().Area(TTsReport::PatPointer).Get(TTableArea::Status), TTableArea::StatusNotEnoughData);
}

TEST(SectionCollection, PointerFieldPastThePacketDoesNotMatch)
{
    tsfix::TsWriter w;
    Bytes payload(184, 0xFF);
    payload[0] = 200; // pointer_field beyond the payload
    w.Packet(0, payload, {.pusi = true});
    w.Section(0, PatSection(3));
    PutNormalised(w.Take());
    CollectTable(0, 0, AnyExtension, TTsReport::PatPointer, ModeCurrentOnly);
    EXPECT_EQ(QZnet.SectionLength, 13);
    EXPECT_EQ(QZnet.SectionStartPos, 188);
}

TEST(SectionCollection, NextSectionsOfAnSdt)
{
    std::vector<Bytes> sdt = tsfix::SdtSections(
        {.transportStreamId = 4, .originalNetworkId = 2,
         .services = {tsfix::SdtService::Named(1, 1, "P", "One"), tsfix::SdtService::Named(2, 1, "P", "Two")}},
        1);
    ASSERT_EQ(sdt.size(), 2u);
    tsfix::TsWriter w;
    w.Section(17, sdt[0]);
    w.Section(17, sdt[1]);
    w.Section(17, sdt[0]);
    PutNormalised(w.Take());
    SetDwordAt(QZnet.TsReportStream, TTsReport::SdtPointer, 0x3000);
    CollectTable(17, 0x42, AnyExtension, TTsReport::SdtPointer, ModeCurrentOnly);
    EXPECT_EQ(QZnet.SectionNumbers, 0x0001);
    CollectNextSection(TTsReport::SdtPointer, 1, ModeCurrentOnly);
    TTableArea slot = Report().Area(TTsReport::SdtPointer).Section(1);
    EXPECT_EQ(slot.Get(TTableArea::Status), TTableArea::StatusAccepted);
    EXPECT_EQ(QZnet.SectionNumbers, 0x0101);
    EXPECT_EQ(slot.Get(TTableArea::SectionLength), sdt[1].size() - 3);
    // nothing further after the last copy: status 1
    CollectNextSection(TTsReport::SdtPointer, 2, ModeCurrentOnly);
    CollectNextSection(TTsReport::SdtPointer, 3, ModeCurrentOnly);
    EXPECT_EQ(Report().Area(TTsReport::SdtPointer).Section(3).Get(TTableArea::Status),
              TTableArea::StatusNotEnoughData);
}

namespace {

// The TS report of the last analysis without its analysis date.
Bytes ReportWithoutDate()
{
    Bytes b = QZnet.TsReportStream.Bytes();
    std::fill(b.begin() + TTsReport::AnalysisDate, b.begin() + TTsReport::AnalysisDate + 8, 0);
    return b;
}

} // namespace

// A PAT of 253 entries naming one PMT, 500 PMT and 500 SDT section starts with
// wrong CRCs and an SDT that announces 255 further sections: every entry and
// every further section gets the outcome a search of its own gives.
TEST(SectionCollection, CraftedSampleOfRepeatedEntriesAndWrongCrcs)
{
    const RecordingView v = AnalyzeBytes(tsfix::SectionSearchStress());
    TTsReport r = Report();
    TTableArea pat = r.Area(TTsReport::PatPointer);
    ASSERT_EQ(pat.Get(TTableArea::Status), TTableArea::StatusAccepted);
    ASSERT_EQ(pat.Get(TTableArea::ServiceCount), 253u);
    const int64_t pmt = r.Get(TTsReport::PmtPointer);
    for (int i = 1; i <= 253; ++i) {
        TServiceSlot slot {QZnet.TsReportStream, pmt + (i - 1) * TServiceSlot::ServiceSlotSize};
        ASSERT_EQ(slot.Get(TTableArea::Status), TTableArea::StatusNotEnoughData) << i;
        ASSERT_EQ(slot.Get(TTableArea::Packets), 500u) << i;
        // 500 failed attempts, the last in the last packet: the marker is held.
        ASSERT_EQ(slot.Get(TTableArea::SectionLength), 0x80000000u) << i;
        // The first slot also counts every service whose PMT was not taken.
        ASSERT_EQ(slot.Get(TTableArea::Errors), i == 1 ? 2u + 253u : 2u) << i;
    }
    EXPECT_EQ(std::count(v.Lines.begin(), v.Lines.end(), " PMT Section \t\t\tNot enought data !"), 253);
    TTableArea sdt = r.Area(TTsReport::SdtPointer);
    ASSERT_EQ(sdt.Get(TTableArea::Status), TTableArea::StatusAccepted);
    for (int k = 1; k <= 255; ++k) {
        ASSERT_EQ(sdt.Section(k).Get(TTableArea::Status), TTableArea::StatusNotEnoughData) << k;
        ASSERT_EQ(sdt.Section(k).Get(TTableArea::Errors), 2u) << k;
    }
    EXPECT_TRUE(v.Has(" Result \t\t\t\tPAT Analysis OK"));
}

// Searches that reuse what an earlier search learnt give what a fresh search
// gives: after another PID's packets, after another sample of the same size,
// and outside an analysis.
TEST(SectionCollection, RepeatedSearchesMatchFreshOnes)
{
    using namespace tsfix;
    auto sample = [](uint16_t program, bool corrupt) {
        TsWriter w;
        w.Section(0, Pat({.transportStreamId = 3, .programs = {{program, 0x100}, {7, 0x100}, {program, 0x100}}}));
        Bytes bad = Pmt({.programNumber = program, .pcrPid = 0x101, .streams = {{0x02, 0x101, {}}}});
        CorruptCrc(bad);
        w.Section(0x100, bad);
        Bytes good = Pmt({.programNumber = program, .pcrPid = 0x102, .streams = {{0x04, 0x102, {}}}});
        if (corrupt)
            CorruptCrc(good);
        w.Section(0x100, good);
        w.Section(0x100, Pmt({.programNumber = 7, .pcrPid = 0x103, .streams = {{0x02, 0x103, {}}}}));
        w.Null(20);
        return w.Take();
    };
    const Bytes x = sample(5, false), y = sample(6, true);
    ASSERT_EQ(x.size(), y.size());
    AnalyzeBytes(y);
    const Bytes fresh = ReportWithoutDate();
    AnalyzeBytes(x);
    AnalyzeBytes(y);
    EXPECT_EQ(ReportWithoutDate(), fresh);

    // Outside an analysis: A, then B, then A again.
    PutNormalised(x);
    CollectPIDPackets(0x100);
    FindFirstSection(0x100, 2, 5, ModeCurrentOnly);
    const int32_t length = QZnet.SectionLength, start = QZnet.SectionStartPos;
    EXPECT_GT(length, 0);
    EXPECT_EQ(start, 188);
    CollectPIDPackets(0);
    FindFirstSection(0, 0, AnyExtension, ModeCurrentOnly);
    EXPECT_GT(QZnet.SectionLength, 0);
    CollectPIDPackets(0x100);
    FindFirstSection(0x100, 2, 5, ModeCurrentOnly);
    EXPECT_EQ(QZnet.SectionLength, length);
    EXPECT_EQ(QZnet.SectionStartPos, start);
    // The same packets in another sample: the verdicts of the first are not reused.
    PutNormalised(y);
    CollectPIDPackets(0x100);
    FindFirstSection(0x100, 2, 6, ModeCurrentOnly);
    EXPECT_EQ(static_cast<uint32_t>(QZnet.SectionLength), 0xFD000000u); // two wrong CRCs, then nothing
}
