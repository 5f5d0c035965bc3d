// The ASI remultiplexer's program images: the PID filter program from the ES
// table, the PSI information image from the compiled tables, its conversion
// into the PSI program the device plays and back, and the text analysis of the
// programs. The program files are read by the ASI programmer page's loads.
#include "common/StreamHelpers.h"
#include "construction/AsiPrograms.h"
#include "construction/DeviceProgramAnalysis.h"
#include "construction/EsTable.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <string>
#include <tuple>
#include <vector>

namespace A = TAsiPidFilterProgram;
namespace I = TPsiInfoImage;
namespace P = TPsiPgmImage;

namespace {

using Bytes = std::vector<uint8_t>;

// A report holding only an ES table of records (input PID, output PID, ASI input).
struct EsRecordSpec {
    // PIDs are given here in plain form, and EsReport adds the marks of the stored form. Inputs
    // count from 1, as in the blocks of the filter program.
    uint32_t in, out, input, rate;
};
TMemoryStream EsReport(const std::vector<EsRecordSpec>& records, uint32_t modes = 0)
{
    TMemoryStream r;
    // The size leaves room for one record more than the count says, so even an empty list gives a
    // table area with a whole record in it.
    r.SetSize(TEsTable::Records + int64_t(records.size() + 1) * TEsTable::RecordSize);
    SetDwordAt(r, TEsTable::Count, uint32_t(records.size()));
    SetDwordAt(r, TStreamParameters::AsiFilterModes, modes);
    for (size_t k = 1; k <= records.size(); ++k) {
        // Records are numbered from 1 while the vector counts from 0. Record 1 therefore starts
        // right at TEsTable::Records.
        const int64_t rec = TEsTable::Records + int64_t(k - 1) * TEsTable::RecordSize;
        // Both PIDs are stored with 0x4000 added, so 0x101 becomes 0x4101. The byte checks below
        // expect the plain PID in the image, which holds the builder to removing this offset.
        SetDwordAt(r, rec + TEsTable::InputPid, records[k - 1].in + 0x4000);
        SetDwordAt(r, rec + TEsTable::OutputPid, records[k - 1].out + 0x4000);
        // The input number sits in the low digits of the source word: input 2 is stored as
        // 0x20000002.
        SetDwordAt(r, rec + TEsTable::SourcePort, 0x20000000u + records[k - 1].input);
        SetDwordAt(r, rec + TEsTable::DataRate, records[k - 1].rate);
    }
    return r;
}

// Reads the rate back by record number, from 1. The builder writes into the report it is given,
// setting the rate of a record it does not list to 0, and the tests see that through this helper.
uint32_t Rate(const TMemoryStream& r, int k)
{
    return DwordAt(r, TEsTable::Records + int64_t(k - 1) * TEsTable::RecordSize + TEsTable::DataRate);
}

// Copies n bytes without a range check, so the caller must keep from + n within the stream.
Bytes At(const TMemoryStream& s, int64_t from, int64_t n) { return Bytes(s.Memory() + from, s.Memory() + from + n); }

// A TS packet of a table: PID, payload-unit start, payload bytes filled with fill.
Bytes Packet(uint32_t pid, bool start, uint8_t fill, uint8_t byte3 = 0x10)
{
    // The fill value runs through the whole payload and acts as the identity of the packet.
    // Packets of one table need different fills, or a comparison could not tell them apart.
    Bytes p(188, fill);
    p[0] = 0x47;
    // The start flag shares this byte with the upper PID bits. PID 0x101 with the flag gives 0x41
    // here and 0x01 in the next byte. A PID above 0x1FFF would spill into the flag bits.
    p[1] = uint8_t((start ? 0x40 : 0) | (pid >> 8));
    p[2] = uint8_t(pid);
    p[3] = byte3;
    return p;
}

// Writes the packet at the start of record r and the flags one after another from I::Inserted on.
// The order of the list matters: first the inserted mark, then the wait. Flags left out keep what
// InitPsiInfoImage put there.
void PutRecord(TMemoryStream& info, int r, const Bytes& packet, std::initializer_list<uint8_t> flags)
{
    std::copy(packet.begin(), packet.end(), info.Memory() + I::Record(r));
    int64_t b = I::Inserted;
    for (uint8_t f : flags)
        info.Memory()[I::Record(r) + b++] = f;
}

// An information image as the builder makes it: PAT packets (wait in the first),
// PMTs of the given packet counts, SDT and NIT packets, extra packets.
TMemoryStream InfoImage(int patPackets, uint8_t wait, const std::vector<int>& pmts, int sdt, int nit, int extras = 0)
{
    TMemoryStream info;
    InitPsiInfoImage(info);
    // The wait goes into the first PAT packet and the others get 0, so a PAT of several packets is
    // played without a pause inside it.
    for (int j = 0; j < patPackets; ++j)
        PutRecord(info, I::FirstPat + j, Packet(0, j == 0, uint8_t(0xA0 + j)),
                  {1, uint8_t(j == 0 ? wait : 0), uint8_t(j == 0), uint8_t(j == 0)});
    // The fill k * 6 + j is different for each PMT packet: PMT 1 uses 7 to 12, PMT 2 uses 13 to
    // 18, and PMT 40 ends at 246, still within a byte. This holds up to six packets per PMT.
    for (size_t k = 1; k <= pmts.size(); ++k)
        for (int j = 1; j <= pmts[k - 1]; ++j)
            PutRecord(info, I::PmtRecord(int(k), j), Packet(0x100 + uint32_t(k), j == 1, uint8_t(k * 6 + j)), {1, 0, 1, 1});
    // One gate byte serves all PMTs together. It is opened here if there is a PMT at all, and
    // tests that want the PMTs silent clear it afterwards.
    if (!pmts.empty())
        info.Memory()[I::Record(I::PmtGateRecord) + I::Gate] = 1;
    for (int j = 0; j < sdt; ++j)
        PutRecord(info, I::FirstSdt + j, Packet(0x11, j == 0, uint8_t(0xC0 + j)), {1, 0, 1});
    for (int j = 0; j < nit; ++j)
        PutRecord(info, I::FirstNit + j, Packet(0x10, j == 0, uint8_t(0xD0 + j)), {1, 0, 1});
    // Extras have a low nibble other than 0 in byte 3 (0x1A), so a converter that added a
    // continuity counter to them would be noticed.
    for (int j = 0; j < extras; ++j)
        PutRecord(info, I::FirstExtra + j, Packet(0x14, true, uint8_t(0xE0 + j), 0x1A), {1, 1});
    // The wait is also kept in a byte of its own outside the PAT record. The round trip compares
    // whole images, so both places must agree with what the converter writes on the way back.
    info.Memory()[I::PatRepetition] = wait;
    return info;
}

// Counts the played records up to the first end mark. The first byte of a program record holds its
// wait, so a record whose wait equals the end mark would end the count. The bound at P::Written
// keeps a completely filled program from being read past its played part.
int64_t ProgramRecords(const TMemoryStream& pgm)
{
    int64_t n = 0;
    while (n * P::RecordSize < P::Written && pgm.At(n * P::RecordSize) != P::EndMark)
        ++n;
    return n;
}

} // namespace

// ---- PID filter program ----

TEST(AsiPidFilterProgram, NoRecordsLeavesModeOneInputsPassingAll)
{
    TMemoryStream r = EsReport({}, 0x00000010); // input 2 in mode 1, the rest mode 0
    TMemoryStream img;
    BuildAsiPidFilterProgram(r, img);
    ASSERT_EQ(img.Size(), A::Size);
    // Without any PID an input in mode 1 gets 0x60, which the analysis prints as 96, all PIDs
    // enabled. The inputs in mode 0 get 0x00 and are switched off.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(img.At(A::Block(i)), i == 2 ? 0x60 : 0x00) << i;
    EXPECT_EQ(At(img, A::Block(1) + 4, 1020), Bytes(1020, 0));
}

TEST(AsiPidFilterProgram, RemappedPidIsByteExact)
{
    // One PID on input 2, changed from 0x101 to 0x201. The block of input 2 starts at 1024, since
    // a block is 1024 bytes long and input 1 comes first.
    TMemoryStream r = EsReport({{0x101, 0x201, 2, 1000}});
    TMemoryStream img;
    BuildAsiPidFilterProgram(r, img);
    EXPECT_EQ(img.At(1024), 0x58);
    EXPECT_EQ(At(img, 1025, 3), Bytes(3, 0));
    // The filter list fills bytes 4 to 511 of the block, which is 254 entries of two bytes. The
    // single PID is repeated through all of them, so no entry is left as 0, which would stand for
    // PID 0.
    for (int64_t at = 1024 + 4; at < 1024 + 512; at += 2)
        ASSERT_EQ(At(img, at, 2), (Bytes{0x01, 0x01})) << at;
    // The second half of the block is the remapper list: 128 entries of four bytes, old PID first
    // and new PID after it, high byte first. Here too the one pair fills every entry.
    for (int64_t at = 1024 + 512; at < 2048; at += 4)
        ASSERT_EQ(At(img, at, 4), (Bytes{0x01, 0x01, 0x02, 0x01})) << at;
    // The eight blocks end at 8192 and the counters stand behind them. They hold the real number
    // of PIDs and remappers, 1 each, and not the number of filled entries.
    EXPECT_EQ(DwordAt(img, 8220), 1u);
    EXPECT_EQ(DwordAt(img, 8224), 1u);
    EXPECT_EQ(img.At(0), 0x00); // input 1 has no PID
    EXPECT_EQ(Rate(r, 1), 1000u);
}

TEST(AsiPidFilterProgram, RepeatedAndZeroPidsAreListedOnceAndLoseTheirRate)
{
    // Record 1 lists PID 0x40 on input 3. Record 2 repeats that PID on the same input, so it is
    // dropped together with its remapping to 0x41, and the remapper total stays 0. Record 3 has
    // PID 0 and is not counted. Record 4 has the same PID on another input and counts there.
    TMemoryStream r = EsReport({{0x40, 0x40, 3, 10}, {0x40, 0x41, 3, 20}, {0, 0, 3, 30}, {0x40, 0x40, 4, 40}});
    TMemoryStream img;
    BuildAsiPidFilterProgram(r, img);
    EXPECT_EQ(DwordAt(img, A::PidCount(3)), 1u);
    EXPECT_EQ(DwordAt(img, A::RemapperTotal(3)), 0u);
    EXPECT_EQ(DwordAt(img, A::PidCount(4)), 1u);
    EXPECT_EQ(Rate(r, 1), 10u);
    // A dropped record has its rate set to 0 in the report itself, while records 1 and 4 keep
    // theirs.
    EXPECT_EQ(Rate(r, 2), 0u);
    EXPECT_EQ(Rate(r, 3), 0u);
    EXPECT_EQ(Rate(r, 4), 40u);
}

TEST(AsiPidFilterProgram, OverfullInputKeepsCountingAndTheAnalysisSaysSo)
{
    std::vector<EsRecordSpec> recs;
    // PIDs 1 to 300, each remapped to a PID 1000 higher, overfill both lists of input 1: the
    // filter list holds 254 entries and the remapper list 128.
    for (uint32_t p = 1; p <= 300; ++p)
        recs.push_back({p, p + 1000, 1, 0});
    TMemoryStream r = EsReport(recs);
    TMemoryStream img;
    BuildAsiPidFilterProgram(r, img);
    // The counters go on past the capacity. The analysis depends on this, as it finds the error by
    // comparing them with the two limits.
    EXPECT_EQ(DwordAt(img, A::PidCount(1)), 300u);
    EXPECT_EQ(DwordAt(img, A::RemapperTotal(1)), 300u);
    // The last entry of each list holds the last PID that still fitted: PID 254 in filter entry
    // 253, and PID 128 with its new PID 1128 (0x04, 0x68) in remapper entry 127. Later PIDs must
    // not overwrite them.
    EXPECT_EQ(At(img, 4 + 2 * 253, 2), (Bytes{0x00, 254}));
    EXPECT_EQ(At(img, 512 + 4 * 127, 4), (Bytes{0x00, 128, uint8_t((128 + 1000) >> 8), uint8_t(128 + 1000)}));

    // The first argument selects the kind of controller and the second the device number. The mode
    // byte 0x58 is printed in decimal as 88.
    const auto lines = AnalyzeDevicePrograms(2, 7204, r, img);
    const std::vector<AnsiString> head = {" ", "\t\t\tASI Remultiplexer Program Analyzer", "",
                                          " Device Type: \t\t\tQZ-7204   TS Remultiplexer", "",
                                          " PID Filter Program Analyzer", "",
                                          " PID Filter - 1 Mode \t\t\t88 - Normal (PID Enabling)",
                                          "\t\t\t\tNumber of programmed PID Filters:  300   Error !  (max 254)",
                                          "\t\t\t\tNumber of programmed PID Remappers:   300   Error !  (max 128)",
                                          " PID Filter - 2 Mode \t\t\t0 - Switched Off"};
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(std::vector<AnsiString>(lines.begin(), lines.begin() + long(head.size())), head);
    EXPECT_EQ(lines.back(), " Under development !");
}

TEST(DeviceProgramAnalysis, ByControllerType)
{
    TMemoryStream r = EsReport({});
    TMemoryStream img(A::Size);
    img.Memory()[A::Block(3)] = 0x60;
    img.Memory()[A::Block(4)] = 0x58;
    // 254 and 128 are exactly the limits and must still be reported as OK.
    SetDwordAt(img, A::PidCount(4), 254);
    SetDwordAt(img, A::RemapperTotal(4), 128);
    img.Memory()[A::Block(5)] = 0x33; // no line
    auto asi = AnalyzeDevicePrograms(2, 1234, r, img);
    // A device number the analysis does not know leaves out the QZ name and keeps the rest of the
    // line.
    EXPECT_EQ(asi[3], " Device Type: \t\t\tTS Remultiplexer");
    EXPECT_EQ(asi[9], " PID Filter - 3 Mode \t\t\t96 - All PIDs Enabled");
    EXPECT_EQ(asi[11], "\t\t\t\tNumber of programmed PID Filters:  254   OK");
    EXPECT_EQ(asi[12], "\t\t\t\tNumber of programmed PID Remappers:   128   OK");
    // Input 4 takes three lines, 10 to 12, because its mode adds the two counts. The unknown mode
    // of input 5 gives no line, so input 6 follows directly at 13.
    EXPECT_EQ(asi[13], " PID Filter - 6 Mode \t\t\t0 - Switched Off");

    auto ip = AnalyzeDevicePrograms(1, 7602, r, img);
    ASSERT_EQ(ip.size(), 1u + 3 + 7 + 3 + 3 + 1);
    EXPECT_EQ(ip[3], " Device Type: \t\t\tQZ-7602   IP Remultiplexer and Streamer");
    EXPECT_EQ(ip[11], " PID Filter PGM test fejleszt\xE9s");
    EXPECT_EQ(ip[12], " Number of ESs in the table Report \t0");
    EXPECT_EQ(ip[13], " Number of Errors \t0");
    // Controller types other than 1 and 2 give a single line with a blank, not an empty list.
    EXPECT_EQ(AnalyzeDevicePrograms(0, 0, r, img), std::vector<AnsiString>{" "});
    EXPECT_EQ(AnalyzeDevicePrograms(3, 0, r, img), std::vector<AnsiString>{" "});
}

// ---- Converter ----

TEST(PsiConverter, PatOnlyPlaysFiveHundredTwelveCountedRecords)
{
    const TMemoryStream info = InfoImage(1, 50, {}, 0, 0);
    TMemoryStream pgm(P::Size);
    // The image is filled with end marks beforehand, so the place where the program stops can be
    // seen whether or not the converter writes a mark there.
    std::fill(pgm.Bytes().begin(), pgm.Bytes().end(), 0xFF);
    const TPsiConversion c = ConvertPsiInfoToPsiPgm(info, pgm);
    EXPECT_TRUE(c.Ok);
    EXPECT_EQ(c.Ratio, 1);
    EXPECT_EQ(ProgramRecords(pgm), 512);
    for (int64_t i = 0; i < 512; ++i) {
        ASSERT_EQ(pgm.At(i * 188), 50);
        // The continuity counter is added to the low nibble of byte 3 and starts again after 15,
        // so record 16 has 0x10 once more.
        ASSERT_EQ(pgm.At(i * 188 + 3), 0x10 + i % 16) << i;
    }
    // 512 records of 188 bytes end at 96256, where the first end mark must stand.
    EXPECT_EQ(pgm.At(96256), 0xFF);
    // One unit of the wait is 2 ms, so a wait of 50 is shown as 100 ms.
    EXPECT_EQ(c.Lines.back(), " PAT Repetition Time: 100 ms (about)");
}

TEST(PsiConverter, TwoPatPacketsAndClosedPmtGate)
{
    TMemoryStream info = InfoImage(2, 50, {1, 1}, 0, 0);
    // The two PMTs stay marked as inserted and just the common gate is closed. The expected 1024
    // records are 512 cycles of two PAT packets, without any PMT.
    info.Memory()[I::Record(I::PmtGateRecord) + I::Gate] = 0;
    TMemoryStream pgm;
    ConvertPsiInfoToPsiPgm(info, pgm);
    ASSERT_EQ(ProgramRecords(pgm), 1024);
    EXPECT_EQ(pgm.At(0), 50);
    EXPECT_EQ(pgm.At(188), 0);
    // Both PAT packets draw on one counter, so the second packet of the first cycle already has 1.
    EXPECT_EQ(pgm.At(188 + 3), 0x11);
}

TEST(PsiConverter, ExtraRecordsWaitOneAndKeepByteThree)
{
    const TMemoryStream info = InfoImage(1, 50, {}, 0, 0, 1);
    TMemoryStream pgm;
    ConvertPsiInfoToPsiPgm(info, pgm);
    // Mode 1: the extra record follows the PAT of cycles 22, 54, ..: 16 times.
    ASSERT_EQ(ProgramRecords(pgm), 512 + 16);
    // The PATs of cycles 1 to 22 fill records 0 to 21, so the extra is record 22. Its wait is 1
    // whatever the image says, and byte 3 stays at 0x1A because extras are not counted.
    EXPECT_EQ(pgm.At(22 * 188), 1);
    EXPECT_EQ(pgm.At(22 * 188 + 3), 0x1A);
    EXPECT_EQ(pgm.At(22 * 188 + 2), 0x14);
}

TEST(PsiConverter, RatioChosenByLength)
{
    // A cycle is one PAT and ten PMT packets, 11 records. Ratio 1 gives 512 * 11 + 64 SDT + 16 NIT
    // = 5712 records or 1,073,856 bytes, which is too long. Ratio 2 gives 256 * 11 + 64 + 16 =
    // 2896 records or 544,448 bytes and is taken.
    const TMemoryStream info = InfoImage(1, 50, std::vector<int>(10, 1), 1, 1);
    TMemoryStream pgm;
    const TPsiConversion c = ConvertPsiInfoToPsiPgm(info, pgm);
    EXPECT_TRUE(c.Ok);
    EXPECT_EQ(c.Ratio, 2);
    EXPECT_EQ(c.Length, 544448);
    EXPECT_EQ(ProgramRecords(pgm), 2896);
    EXPECT_EQ(c.Lines, (std::vector<AnsiString>{" PSIinfo.dat file Converter", " ", " PSIinfo.dat format converted into",
                                                " PSIpgm.da format.", " ", " Size of PSIpgm 544448 Byte",
                                                " PAT-PMT:SDT:NIT ratio 16:4:1", " (The ratio is selected by auto mode)",
                                                " PAT Repetition Time: 100 ms (about)"}));
}

TEST(PsiConverter, ProgramTooLongEvenAtTheLastRatioIsReportedAsError)
{
    // The largest image: 246 PAT and PMT packets per cycle. Even ratio 5 with its 64 cycles needs
    // 15,936 records or 2,995,968 bytes, so no ratio is left to try. The converter then keeps
    // ratio 5, reports the full length and still writes what fits.
    const TMemoryStream info = InfoImage(6, 50, std::vector<int>(40, 6), 6, 6);
    TMemoryStream pgm(P::Size);
    std::fill(pgm.Bytes().begin(), pgm.Bytes().end(), 0xFF);
    const TPsiConversion c = ConvertPsiInfoToPsiPgm(info, pgm);
    EXPECT_FALSE(c.Ok);
    EXPECT_EQ(c.Ratio, 5);
    EXPECT_GT(c.Length, P::MaxProgram);
    EXPECT_EQ(c.Lines[6], " PAT-PMT:SDT:NIT ratio 4:1:1");
    EXPECT_NE(c.Lines.back().find("Error !"), std::string::npos);
    EXPECT_EQ(pgm.Size(), P::Size);
    EXPECT_EQ(pgm.At(P::Written), 0xFF);
    EXPECT_EQ(pgm.At(P::Size - 1), 0xFF);
}

// The PSI program as the converter's rules describe it, literally: every pass
// from ratio 1 on assembled whole in a buffer of end marks, the continuity
// counters carried from pass to pass, the first ratio whose pass fits taken,
// and the image cut after its first 1,048,476 bytes.
Bytes ReferencePsiProgram(const TMemoryStream& info, int& ratio, int64_t& length)
{
    // Slot 0 counts the PAT, 1 to 40 the PMTs, 42 the SDT and 43 the NIT. The counters live
    // outside the pass and are not cleared by it. Each table packet is sent a multiple of 16 times
    // in every pass, for example the NIT 16 times in ratio 1, so they stand at 0 again when a pass
    // ends.
    std::array<uint8_t, 257> counters{};
    auto byte = [&](int r, int64_t b) { return info.At(I::Record(r) + b); };
    Bytes work;
    auto append = [&](int r, uint8_t wait, int counter, bool counted) {
        Bytes rec(188);
        for (int b = 0; b < 188; ++b)
            rec[size_t(b)] = byte(r, b);
        // The wait replaces the sync byte 0x47, which the program does not store.
        rec[0] = wait;
        if (counted) {
            // The counter is added to the whole byte and the sum cut to eight bits: 0x10 with
            // counter 5 gives 0x15. In a record filled with 0xFF a counter of 1 gives 0x00.
            rec[3] = uint8_t(rec[3] + counters[size_t(counter)]);
            counters[size_t(counter)] = uint8_t((counters[size_t(counter)] + 1) & 0x0F);
        }
        work.insert(work.end(), rec.begin(), rec.end());
    };
    // Plays one table of up to six packets. A gate byte of 0 silences the whole table, even if its
    // packets are marked as inserted. PAT, SDT and NIT use the inserted mark of their own first
    // record as the gate, while the PMTs share one.
    auto group = [&](int gate, int64_t gateByte, int first, int counter) {
        if (byte(gate, gateByte) == 0)
            return;
        for (int r = first; r < first + 6; ++r)
            if (byte(r, I::Inserted) != 0)
                append(r, byte(r, I::Wait), counter, true);
    };
    auto pass = [&](int mode) {
        work.clear();
        // The number of cycles by ratio; index 0 is a placeholder, since ratios count from 1.
        const int cycles[6] = {0, 512, 256, 256, 128, 64};
        for (int i = 1; i <= cycles[mode]; ++i) {
            // One row per ratio, with the cycles in which SDT, NIT and extras follow the PAT and
            // PMTs. In ratio 1 the SDT comes in cycles 8, 16 and so on, the NIT in 12, 44 and so
            // on, and the extras in 22, 54 and so on.
            const bool when[6][3] = {{},
                                     {i % 8 == 0, (i + 20) % 32 == 0, (i + 10) % 32 == 0},
                                     {i % 4 == 0, (i + 8) % 16 == 0, (i + 1) % 16 == 0},
                                     {(i + 4) % 8 == 0, (i + 6) % 16 == 0, (i + 1) % 16 == 0},
                                     {(i + 2) % 4 == 0, (i + 4) % 8 == 0, (i + 3) % 8 == 0},
                                     {(i + 3) % 4 == 0, (i + 2) % 4 == 0, (i + 1) % 4 == 0}};
            // The order inside a cycle is fixed: PAT, PMTs, SDT, NIT, extras. PMT k takes the six
            // records from 6k + 3 on, so PMT 1 has records 9 to 14.
            group(I::FirstPat, I::Inserted, I::FirstPat, 0);
            for (int k = 1; k <= 40; ++k)
                group(I::PmtGateRecord, I::Gate, 6 * k + 3, k);
            if (when[mode][0])
                group(I::FirstSdt, I::Inserted, I::FirstSdt, 42);
            if (when[mode][1])
                group(I::FirstNit, I::Inserted, I::FirstNit, 43);
            // Extras have no common gate. Each of the ten records is judged by its own inserted
            // mark and gets the fixed wait 1.
            if (when[mode][2])
                for (int r = I::FirstExtra; r < I::FirstExtra + 10; ++r)
                    if (byte(r, I::Inserted) != 0)
                        append(r, 1, 0, false);
        }
        return int64_t(work.size());
    };
    length = pass(1);
    ratio = 1;
    // A pass of 5574 records (1,047,912 bytes) is accepted and one of 5575 (1,048,100 bytes) is
    // not. After ratio 5 the loop ends even if the pass is too long, and work then holds that last
    // pass.
    for (int r = 2; r <= 5 && length > 1048000; ++r) {
        length = pass(r);
        ratio = r;
    }
    // The first resize can only lengthen, filling a short pass with end marks; the second cuts a
    // long one. 1,048,476 bytes are exactly 5577 records, so the cut falls between two records.
    work.resize(std::max<size_t>(work.size(), 1048476), 0xFF);
    work.resize(1048476);
    return work;
}

// A PSIinfo.dat file cut short, its missing records filled with 0xFF as the
// load fills the image: every record behind the cut counts as inserted, so
// every ratio's pass is far longer than the image. The program is the first
// 1,048,476 bytes of the last ratio's pass, as the rules give it.
TEST(PsiConverter, AShortFileWithEveryRecordInsertedIsCutAtTheEndOfTheImage)
{
    Bytes file;
    ASSERT_TRUE(ReadWholeFile(std::string(VARENHOLT_SOURCE_DIR) + "/tests/fixtures/files/asi-psiinfo-slow.dat", file));
    // The size is checked so that the test cannot pass with another file that is long enough to
    // leave nothing to fill.
    ASSERT_EQ(file.size(), 42823u);
    TMemoryStream info;
    info.Bytes() = file;
    // Behind the cut the gates, inserted marks and waits all read as 0xFF, so the records there
    // are played, not skipped.
    info.Bytes().resize(size_t(I::Size), 0xFF);
    TMemoryStream pgm(P::Size);
    std::fill(pgm.Bytes().begin(), pgm.Bytes().end(), 0x5A); // behind the written part: kept
    const TPsiConversion c = ConvertPsiInfoToPsiPgm(info, pgm);

    int ratio = 0;
    int64_t length = 0;
    const Bytes expected = ReferencePsiProgram(info, ratio, length);
    EXPECT_FALSE(c.Ok);
    // The ratio is compared with the reference and also with the fixed number 5, so a mistake
    // shared by both sides would still show.
    EXPECT_EQ(c.Ratio, ratio);
    EXPECT_EQ(c.Ratio, 5);
    EXPECT_EQ(c.Length, length);
    EXPECT_EQ(c.Lines[5], " Size of PSIpgm " + std::to_string(length) + " Byte");
    ASSERT_EQ(pgm.Size(), P::Size);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pgm.Bytes().begin())) << "the written program";
    EXPECT_TRUE(std::all_of(pgm.Bytes().begin() + P::Written, pgm.Bytes().end(), [](uint8_t b) { return b == 0x5A; }));
}

// The same rules over images of every shape the builder makes, with and
// without gates: the program and its length are the literal pass's.
TEST(PsiConverter, EveryRatioAgreesWithTheLiteralPass)
{
    struct Case {
        int pat;
        std::vector<int> pmts;
        int sdt, nit, extras;
        bool pmtGate;
    };
    // The lone PAT ends at ratio 1 and the ten single-packet PMTs at ratio 2. The twenty PMTs of
    // three packets need ratio 5, with 64 * 61 + 64 = 3968 records or 745,984 bytes. The two cases
    // with forty PMTs do not fit at any ratio and check the cut.
    const std::vector<Case> cases = {
        {1, {}, 0, 0, 0, true},           {2, {1, 1}, 0, 0, 0, false},         {1, std::vector<int>(10, 1), 1, 1, 0, true},
        {3, {6, 1, 2}, 2, 3, 4, true},    {6, std::vector<int>(40, 2), 6, 6, 10, true},
        {1, std::vector<int>(20, 3), 2, 1, 1, true}, {6, std::vector<int>(40, 6), 6, 6, 10, true},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& k = cases[n];
        TMemoryStream info = InfoImage(k.pat, 50, k.pmts, k.sdt, k.nit, k.extras);
        // InfoImage opens the gate whenever there are PMTs, so it has to be closed after the image
        // is built.
        if (!k.pmtGate)
            info.Memory()[I::Record(I::PmtGateRecord) + I::Gate] = 0;
        TMemoryStream pgm(P::Size);
        std::fill(pgm.Bytes().begin(), pgm.Bytes().end(), 0xFF);
        const TPsiConversion c = ConvertPsiInfoToPsiPgm(info, pgm);
        int ratio = 0;
        int64_t length = 0;
        const Bytes expected = ReferencePsiProgram(info, ratio, length);
        EXPECT_EQ(c.Ratio, ratio) << "case " << n;
        EXPECT_EQ(c.Length, length) << "case " << n;
        EXPECT_EQ(c.Ok, length <= P::MaxProgram) << "case " << n;
        // Compares the 1,048,476 bytes of the reference, which include the end marks behind a
        // short program. What follows them in the image is not looked at here.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pgm.Bytes().begin())) << "case " << n;
    }
}

// The name becomes part of the test's name, so it may hold letters and digits but no blanks or
// dashes.
struct RoundTripCase {
    const char* name;
    int pat;
    std::vector<int> pmts;
    int sdt, nit, extras;
};

class PsiRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PsiRoundTrip, InfoToProgramAndBackIsLossless)
{
    const RoundTripCase& c = GetParam();
    const TMemoryStream info = InfoImage(c.pat, 50, c.pmts, c.sdt, c.nit, c.extras);
    TMemoryStream pgm;
    // A program that was cut has lost records and could not give the image back, so each example
    // must fit.
    ASSERT_TRUE(ConvertPsiInfoToPsiPgm(info, pgm).Ok);
    TMemoryStream back;
    AnsiString why;
    ASSERT_TRUE(ConvertPsiPgmToPsiInfo(pgm, back, why)) << why;
    ASSERT_EQ(back.Size(), I::Size);
    // The records are compared one by one first, because a failure then names the record. The
    // comparison of all bytes after the loop also covers what lies outside the records.
    for (int r = 0; r < I::RecordCount; ++r)
        ASSERT_EQ(At(back, I::Record(r), I::RecordSize), At(info, I::Record(r), I::RecordSize)) << "record " << r;
    EXPECT_EQ(back.Bytes(), info.Bytes());
    // Converting the recovered image once more must give the same program, so the way back has
    // removed the counters and restored gates and waits.
    TMemoryStream again;
    ConvertPsiInfoToPsiPgm(back, again);
    EXPECT_EQ(again.Bytes(), pgm.Bytes());
}

INSTANTIATE_TEST_SUITE_P(Examples, PsiRoundTrip,
                         ::testing::Values(RoundTripCase{"PatOnly", 1, {}, 0, 0, 0},
                                           RoundTripCase{"TwoPatPackets", 2, {}, 0, 0, 0},
                                           RoundTripCase{"TenPmtsSdtNit", 1, std::vector<int>(10, 1), 1, 1, 0},
                                           RoundTripCase{"MultiPacketTables", 2, {3, 1, 2}, 2, 1, 0},
                                           RoundTripCase{"WithExtras", 1, {1}, 1, 1, 2}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PsiConverter, GarbledProgramsAreRefusedAndLeaveTheImage)
{
    TMemoryStream info = InfoImage(1, 50, {1}, 1, 1);
    const Bytes before = info.Bytes();
    AnsiString why;
    TMemoryStream empty(P::Size);
    // A program that starts with the end mark has no records at all.
    std::fill(empty.Bytes().begin(), empty.Bytes().end(), 0xFF);
    EXPECT_FALSE(ConvertPsiPgmToPsiInfo(empty, info, why));
    EXPECT_FALSE(why.empty());
    TMemoryStream shortPgm(100);
    EXPECT_FALSE(ConvertPsiPgmToPsiInfo(shortPgm, info, why));
    TMemoryStream noPat;
    // Without a PAT the PMT and SDT records are still played, so this program is well formed and
    // is refused for the missing PAT alone.
    ConvertPsiInfoToPsiPgm(InfoImage(0, 50, {1}, 1, 0), noPat);
    EXPECT_FALSE(ConvertPsiPgmToPsiInfo(noPat, info, why));
    EXPECT_EQ(why, "The PSI program holds no PAT");
    // Seven distinct SDT packets cannot go back into six records.
    TMemoryStream seven(P::Size);
    std::fill(seven.Bytes().begin(), seven.Bytes().end(), 0xFF);
    // Packet 0 is a PAT, so the refusal cannot come from a missing one. Packets 1 to 7 are SDT
    // packets with different fills. Each packet is written twice with counters 0 and 1, which
    // makes 16 records before the end marks.
    for (int j = 0; j < 8; ++j) {
        Bytes p = Packet(j == 0 ? 0 : 0x11, true, uint8_t(j));
        for (int rep = 0; rep < 2; ++rep) {
            p[0] = 0;
            p[3] = uint8_t(0x10 + rep);
            std::copy(p.begin(), p.end(), seven.Memory() + (j * 2 + rep) * 188);
        }
    }
    EXPECT_FALSE(ConvertPsiPgmToPsiInfo(seven, info, why));
    // None of the refused conversions may have touched the target, so it is compared once after
    // all of them.
    EXPECT_EQ(info.Bytes(), before);
}

// ---- PSI information image from the compiled tables ----

TMemoryStream CompiledReport(uint32_t repetition)
{
    TMemoryStream r;
    InitTableReport(r, 1, "ASI", 0);
    SetDwordAt(r, TStreamParameters::PatPmtRepetition, repetition);
    // The SDT gets PID 0x11 with table id 0x42 and the NIT PID 0x10 with table id 0x40, the usual
    // DVB values for the actual stream. They are set in the table headers before the compilers
    // run.
    for (auto [pointer, pid, tableId] : {std::tuple{TTableReport::SdtPointer, 0x11u, 0x42u},
                                         std::tuple{TTableReport::NitPointer, 0x10u, 0x40u}}) {
        const int64_t area = TableAreaOffset(r, pointer);
        SetDwordAt(r, area + TTableReport::HeaderPid, pid);
        SetDwordAt(r, area + TTableReport::HeaderTableId, tableId);
    }
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a stream.
    EXPECT_TRUE(CompilePATProgram(r).Ok);
    EXPECT_TRUE(CompilePMTPrograms(r).Ok);
    EXPECT_TRUE(CompileSDTProgram(r).Ok);
    EXPECT_TRUE(CompileNITProgram(r).Ok);
    return r;
}

TEST(AsiPsiProgram, BuiltFromCompiledTablesAndBackLossless)
{
    const TMemoryStream r = CompiledReport(100);
    TMemoryStream info, pgm;
    const TAsiPsiBuild b = BuildAsiPsiProgram(r, info, pgm);
    EXPECT_TRUE(b.Messages.empty());
    EXPECT_FALSE(b.WaitClamped);
    ASSERT_EQ(info.Size(), I::Size);
    // The repetition of 100 ms is halved to a wait of 50, which must appear both in the PAT record
    // and in the separate repetition byte.
    EXPECT_EQ(info.At(801), 50);
    EXPECT_EQ(info.At(596), 50);
    // Record 0 starts as a null packet: sync byte 0x47 and PID 0x1FFF.
    EXPECT_EQ(At(info, I::Record(0), 4), (Bytes{0x47, 0x1F, 0xFF, 0x00}));
    EXPECT_EQ(At(info, I::Record(I::FirstPat), 3), (Bytes{0x47, 0x40, 0x00}));
    EXPECT_EQ(At(info, I::Record(I::FirstPat) + 188, 4), (Bytes{1, 50, 1, 1}));
    EXPECT_EQ(pgm.Size(), P::Size);
    EXPECT_EQ(pgm.At(0), 50);
    EXPECT_EQ(pgm.At(P::Size - 1), 0xFF);
    TMemoryStream back;
    AnsiString why;
    ASSERT_TRUE(ConvertPsiPgmToPsiInfo(pgm, back, why)) << why;
    for (int rr = 0; rr < I::RecordCount; ++rr)
        ASSERT_EQ(At(back, I::Record(rr), I::RecordSize), At(info, I::Record(rr), I::RecordSize)) << "record " << rr;
}

TEST(AsiPsiProgram, RepetitionTooLongForTheWaitingByteIsClampedAndReported)
{
    // 510 and 511 halve to 255, which is the end mark, and 600 halves to 300, which does not fit
    // in a byte. All three must become 254, the largest wait that can be played.
    for (uint32_t rep : {510u, 511u, 600u}) {
        const TMemoryStream r = CompiledReport(rep);
        TMemoryStream info, pgm;
        const TAsiPsiBuild b = BuildAsiPsiProgram(r, info, pgm);
        EXPECT_TRUE(b.WaitClamped) << rep;
        ASSERT_EQ(b.Messages.size(), 1u);
        EXPECT_EQ(info.At(801), 254) << rep;
        EXPECT_EQ(info.At(596), 254);
        EXPECT_EQ(pgm.At(0), 254); // the PAT is played, not taken for the end mark
        EXPECT_GT(ProgramRecords(pgm), 0);
    }
    TMemoryStream info, pgm;
    // 508 halves to exactly 254, so the same wait is reached here without clamping and without a
    // message.
    EXPECT_FALSE(BuildAsiPsiProgram(CompiledReport(508), info, pgm).WaitClamped);
    EXPECT_EQ(info.At(801), 254);
}

TEST(AsiPsiProgram, PatFromAnInputPortIsPlacedButNotInserted)
{
    TMemoryStream r = CompiledReport(100);
    const int64_t pat = TableAreaOffset(r, TTableReport::PatPmtProgramPointer);
    // This mode makes an input port the source of the PAT. The compiled packet is still copied
    // into its record, but inserted mark and gate stay 0, so the converter leaves the PAT out.
    SetDwordAt(r, pat + TTableProgram::ModeWord, 0x80000002u);
    TMemoryStream info, pgm;
    BuildAsiPsiProgram(r, info, pgm);
    EXPECT_EQ(At(info, I::Record(I::FirstPat), 2), (Bytes{0x47, 0x40}));
    EXPECT_EQ(info.At(I::Record(I::FirstPat) + I::Inserted), 0);
    EXPECT_EQ(info.At(I::Record(I::FirstPat) + I::Gate), 0);
}
