// The data-rate computer, the clock synthesiser searches and the output clock
// frames: worked values, and the useful bit rates of the DVB standards'
// formulas over tables of channel parameters.
#include "common/MemoryStream.h"
#include "device/clock/DataRate.h"
#include "device/clock/OutputClock.h"
#include "device/clock/OutputFrames.h"
#include "device/link/Frames.h"
#include "device/link/StatusAnswers.h"
#include "state/MainState.h"

#include "../UdpPeer.h"
#include "emulator/DeviceEmulator.h"

#include <gtest/gtest.h>


#include <cmath>
#include <cstdio>

namespace {

// Gives the bytes as two-digit upper-case hex with single spaces between them, so the frame tests
// can compare a slice with a readable literal. The loop variable is unsigned char because a
// negative char would be sign-extended on its way to snprintf and print as more than two digits.
std::string Hex(const std::string& bytes)
{
    std::string out;
    // Two digits, the space and the terminating zero fill the four bytes exactly.
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    // The loop leaves a space after the last byte. The check is needed because pop_back on an
    // empty string is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

// Builds a selection from zero-based list items, with -1 for nothing selected. For the satellite
// and cable standards the rate is read from symbolText, whatever symbolItem says. For DVB-T
// symbolItem is the bandwidth (0 = 6, 1 = 7, 2 = 8 MHz) and the text can stay empty. Packet item 0
// is 188 bytes and item 1 is 204.
TDataRateSelection Sel(int constellation, int symbolItem, const std::string& symbolText, int packet, int code,
                       int guard = -1)
{
    TDataRateSelection s;
    s.Constellation = constellation;
    s.SymbolRateItem = symbolItem;
    s.SymbolRateText = symbolText;
    s.PacketFormat = packet;
    s.CodeRate = code;
    s.GuardInterval = guard;
    return s;
}

// ---- worked values ------------------------------------------------------------

TEST(DataRate, WorkedValues)
{
    // 27 500 000 x 2 bits = 55 000 000, x 3/4 = 41 250 000, x 188/204 = 38 014 705.88, cut to 38
    // 014 705. With packet item 1 the last factor drops out and 41 250 000 remains.
    TDataRateResult r = ComputeDataRate(drDvbS, Sel(0, 1, "  27500000 Symb/s", 0, 2));
    EXPECT_TRUE(r.Computed);
    EXPECT_EQ(r.Rate, 38014705);
    EXPECT_EQ(r.Text, " 38 014 705 bit/s");
    EXPECT_EQ(ComputeDataRate(drDvbS, Sel(0, 1, "  27500000 Symb/s", 1, 2)).Rate, 41250000);
    // Constellation item 4 carries 6 bits per symbol: 6 900 000 x 6 x 188/204 = 38 152 941.
    EXPECT_EQ(ComputeDataRate(drDvbC, Sel(4, 1, "  6900000 Symb/s", 0, -1)).Rate, 38152941);
    EXPECT_EQ(ComputeDataRate(drDvbT2K, Sel(1, 2, "  B = 8 MHz", 0, 3, 3)).Rate, 20106950);
    EXPECT_EQ(ComputeDataRate(drDvbT2K, Sel(1, 2, "  B = 8 MHz", 0, 3, 0)).Rate, 16588233);
}

TEST(DataRate, UserDefinedComputesNothing)
{
    // The selection is a complete one that would give a rate under another standard, so the empty
    // result comes from the standard alone.
    TDataRateResult r = ComputeDataRate(drUserDefined, Sel(1, 1, "  27500000 Symb/s", 0, 2, 1));
    EXPECT_FALSE(r.Computed);
    EXPECT_EQ(r.Text, "");
    EXPECT_EQ(r.Rate, 0);
}

TEST(DataRate, SymbolRateClamps)
{
    TDataRateResult r = ComputeDataRate(drDvbS, Sel(0, 3, "  User Defined", 0, 2));
    EXPECT_EQ(r.Rate, 0); // 1 symbol/s: 2, 1 after 3/4, 0 after 188/204
    EXPECT_EQ(r.Text, " 0 bit/s");
    // The DVB-S symbol rate is capped at 100 000 000, and 2 bits x rate 1/2 leaves that number
    // unchanged. DVB-C has the lower cap of 10 000 000, which at 2 bits gives 20 000 000.
    EXPECT_EQ(ComputeDataRate(drDvbS, Sel(0, 2, "150000000", 1, 0)).Rate, 100000000);
    EXPECT_EQ(ComputeDataRate(drDvbC, Sel(0, 2, "12000000", 1, -1)).Rate, 20000000);
    // Code item -1 applies no code rate, so the result is just 5 symbols x 2 bits.
    EXPECT_EQ(ComputeDataRate(drDvbS, Sel(0, 2, "-5", 1, -1)).Rate, 10); // "5": the sign is not a digit
    // The typed value is held between 1 and 10 000 000, and text without digits counts as 1.
    EXPECT_EQ(TypedSymbolRate("0"), 1);
    EXPECT_EQ(TypedSymbolRate("20000000"), 10000000);
    EXPECT_EQ(TypedSymbolRate("abc"), 1);
}

TEST(DataRate, DvbS2CodeRateOrder)
{
    // Item 3 is 2/3 and item 4 is 2/5: the list is not in numeric order.
    EXPECT_EQ(ComputeDataRate(drDvbS2, Sel(0, 0, "3000000", 1, 3)).Rate, 4000000);
    // 3 000 000 x 2 bits = 6 000 000, of which 2/5 is 2 400 000. Reading the list in numeric order
    // would mix this item up with its neighbours.
    EXPECT_EQ(ComputeDataRate(drDvbS2, Sel(0, 0, "3000000", 1, 4)).Rate, 2400000);
}

TEST(DataRate, DvbTWithoutBandwidthOrGuardComputesNothing)
{
    // The pairs cover a missing bandwidth, a missing guard interval, the first item past the end
    // of either list (three bandwidths, four guards) and an item far outside. An item out of range
    // must act like no selection and not index past a table.
    for (int standard : {drDvbT2K, drDvbT8K})
        for (auto [bandwidth, guard] : {std::pair {-1, 3}, {2, -1}, {3, 3}, {2, 4}, {1000000, 3}}) {
            TDataRateResult r = ComputeDataRate(standard, Sel(1, bandwidth, "", 0, 3, guard));
            EXPECT_FALSE(r.Computed) << standard << " " << bandwidth << " " << guard;
            EXPECT_EQ(r.Rate, 0);
            EXPECT_EQ(r.Text, "");
        }
}

// 8K has four times the carriers of 2K but also a symbol four times as long, so for equal choices
// the two modes give the same rate apart from truncation.
TEST(DataRate, DvbTGuardIntervalsDifferAndModesAgree)
{
    for (int bw = 0; bw < 3; ++bw) {
        // No computed rate is -1, so the first guard interval of a bandwidth passes the inequality
        // check. Later ones are compared with the guard interval before them.
        int32_t last = -1;
        for (int g = 0; g < 4; ++g) {
            int32_t k2 = ComputeDataRate(drDvbT2K, Sel(2, bw, "", 0, 4, g)).Rate;
            int32_t k8 = ComputeDataRate(drDvbT8K, Sel(2, bw, "", 0, 4, g)).Rate;
            EXPECT_NE(k2, last);
            EXPECT_NEAR(k2, k8, 100); // truncation of the early steps only
            last = k2;
        }
    }
}

// ---- the standards' own formulas ----------------------------------------------

// The computer works with the useful symbol durations in whole nanoseconds
// (298 666 ns for 298 666.67 ns) and truncates after each step: a few parts
// per million.
double Within(double expected) { return std::max(3.0, expected * 5e-6); }

TEST(DataRate, DvbSMatchesEn300421)
{
    // Ru = Rs x 2 x CR x 188/204 (QPSK, convolutional code, RS(204,188)).
    const double cr[] = {1.0 / 2, 2.0 / 3, 3.0 / 4, 5.0 / 6, 7.0 / 8};
    // The rates stay below the 100 000 000 cap, otherwise the clamp and not the formula would
    // decide the result. The order of cr has to follow the code rate list, because c is used both
    // as index and as list item.
    for (int64_t rs : {1000000LL, 22000000LL, 27500000LL, 30000000LL, 45000000LL})
        for (int c = 0; c < 5; ++c)
            for (int pf = 0; pf < 2; ++pf) {
                double want = rs * 2 * cr[c] * (pf == 0 ? 188.0 / 204 : 1.0);
                int32_t got = ComputeDataRate(drDvbS, Sel(0, 2, std::to_string(rs), pf, c)).Rate;
                EXPECT_NEAR(got, want, Within(want)) << rs << " " << c << " " << pf;
            }
    // The standard's example: 27.5 Msymbol/s at rate 3/4 carries 38.015 Mbit/s.
    EXPECT_NEAR(ComputeDataRate(drDvbS, Sel(0, 1, "27500000", 0, 2)).Rate / 1e6, 38.015, 0.001);
}

TEST(DataRate, DvbS2MatchesEn302307GrossRate)
{
    // Rs x log2(M) x LDPC code rate (x 188/204 when 188-byte packets are chosen).
    const double cr[] = {1.0 / 2, 1.0 / 3, 1.0 / 4, 2.0 / 3, 2.0 / 5, 3.0 / 4, 3.0 / 5, 4.0 / 5, 5.0 / 6, 8.0 / 9, 9.0 / 10};
    for (int64_t rs : {10000000LL, 27500000LL})
        for (int m = 0; m < 4; ++m)
            for (int c = 0; c < 11; ++c) {
                // Items 0 to 3 stand for 2 to 5 bits per symbol. The selection below uses packet
                // item 1, so the expected value has no 188/204 factor.
                double want = rs * (2 + m) * cr[c];
                int32_t got = ComputeDataRate(drDvbS2, Sel(m, 0, std::to_string(rs), 1, c)).Rate;
                EXPECT_NEAR(got, want, Within(want)) << rs << " " << m << " " << c;
            }
}

TEST(DataRate, DvbCMatchesEn300429)
{
    // Ru = Rs x log2(M) x 188/204 (RS(204,188), no inner code).
    for (int64_t rs : {1000000LL, 6875000LL, 6900000LL, 7000000LL})
        for (int m = 0; m < 9; ++m) {
            // Items 0 to 8 stand for 2 to 10 bits per symbol. The highest rate tried, 7 000 000,
            // is under the DVB-C cap of 10 000 000.
            double want = rs * (2 + m) * 188.0 / 204;
            int32_t got = ComputeDataRate(drDvbC, Sel(m, 2, std::to_string(rs), 0, -1)).Rate;
            EXPECT_NEAR(got, want, Within(want)) << rs << " " << m;
        }
}

TEST(DataRate, DvbTMatchesEn300744)
{
    // Ru = carriers x bits x CR x 188/204 / (Tu x (1 + guard)), with the
    // elementary period T = 7/64 us (8 MHz), 1/8 us (7 MHz), 7/48 us (6 MHz) and
    // Tu = 2048 T (2K) or 8192 T (8K).
    const double period[] = {7.0 / 48, 1.0 / 8, 7.0 / 64};
    const double guard[] = {1.0 / 4, 1.0 / 8, 1.0 / 16, 1.0 / 32};
    const double cr[] = {1.0 / 2, 2.0 / 3, 3.0 / 4, 5.0 / 6, 7.0 / 8};
    for (int mode = 0; mode < 2; ++mode)
        for (int bw = 0; bw < 3; ++bw)
            for (int g = 0; g < 4; ++g)
                for (int m = 0; m < 3; ++m)
                    for (int c = 0; c < 5; ++c) {
                        // The periods are in microseconds and the result is in seconds. For 8 MHz
                        // and 2K, 2048 x 7/64 us = 224 us, and a guard of 1/4 makes the whole
                        // symbol 280 us.
                        double tu = (mode == 0 ? 2048 : 8192) * period[bw] * 1e-6;
                        double carriers = mode == 0 ? 1512 : 6048;
                        // Constellation items 0, 1 and 2 carry 2, 4 and 6 bits. Example for 8 MHz,
                        // 2K, 2 bits, rate 1/2, guard 1/4: 1512 x 2 x 1/2 x 188/204 / 280 us =
                        // 4.976 Mbit/s, the 4.98 of the first row below.
                        double want = carriers * (2 + 2 * m) * cr[c] * 188.0 / 204 / (tu * (1 + guard[g]));
                        int32_t got =
                            ComputeDataRate(mode == 0 ? drDvbT2K : drDvbT8K, Sel(m, bw, "", 0, c, g)).Rate;
                        EXPECT_NEAR(got, want, Within(want)) << mode << bw << g << m << c;
                    }
    // Some entries of the standard's table of useful bit rates (Mbit/s).
    struct Row {
        // List items in the order bandwidth, constellation, code rate, guard. Sel takes the
        // constellation before the bandwidth, so the loop below swaps the first two.
        int bw, m, c, g;
        double mbit;
    } rows[] = {{2, 0, 0, 0, 4.98},  {2, 0, 0, 1, 5.53}, {2, 0, 0, 2, 5.85},  {2, 0, 0, 3, 6.03},
                {2, 1, 0, 0, 9.95},  {2, 2, 4, 0, 26.13}, {2, 2, 4, 3, 31.67}, {1, 0, 0, 0, 4.35},
                {1, 2, 4, 3, 27.71}, {0, 0, 0, 0, 3.73}, {0, 2, 4, 3, 23.75}, {2, 1, 3, 3, 20.11}};
    // The table values have two decimals and can be off by 0.005 through rounding alone; 0.006
    // leaves a little room for the computer's truncation.
    for (const Row& r : rows)
        EXPECT_NEAR(ComputeDataRate(drDvbT2K, Sel(r.m, r.bw, "", 0, r.c, r.g)).Rate / 1e6, r.mbit, 0.006)
            << r.bw << r.m << r.c << r.g;
}

// The DVB-T result is carried in thousandths of a bit per second, and the last three digits decide
// the rounding. The case with 501 sits just above the threshold; the one with 48 would fail if the
// computer always rounded up.
TEST(DataRate, DvbTRoundsOnlyAboveHalf)
{
    // 6 MHz, QPSK, 1/2, 1/4, 204-byte packets: 4 050 012 960 -> remainder 960 rounds up.
    EXPECT_EQ(ComputeDataRate(drDvbT2K, Sel(0, 0, "", 1, 0, 0)).Rate, 4050013);
    // 6 MHz, QPSK, 5/6, 1/8, 188-byte packets: 6 911 784 501 -> remainder 501 rounds up.
    EXPECT_EQ(ComputeDataRate(drDvbT2K, Sel(0, 0, "", 0, 3, 1)).Rate, 6911785);
    // 8 MHz, QPSK, 1/2, 1/8, 204: 5 999 998 536 -> 536 rounds up.
    EXPECT_EQ(ComputeDataRate(drDvbT2K, Sel(0, 2, "", 1, 0, 1)).Rate, 5999999);
    // 8 MHz, QPSK, 1/2, 1/32, 204: 6 545 454 048 -> 48 stays.
    EXPECT_EQ(ComputeDataRate(drDvbT2K, Sel(0, 2, "", 1, 0, 3)).Rate, 6545454);
}

// ---- choice lists --------------------------------------------------------------

TEST(DataRate, ChoiceLists)
{
    TDataRateMemory none;
    // The third argument is the user's own symbol rate and shows up as item 2 of the list. The
    // defaults checked here, code item 2 (3/4) and symbol item 1, are those of the 38 014 705
    // bit/s example.
    TDataRateChoices s = FillDataRateChoices(drDvbS, 0, 1000000, none);
    EXPECT_EQ(s.SymbolRates, (std::vector<AnsiString> {"  22000000 Symb/s", "  27500000 Symb/s", "  1000000 Symb/s",
                                                         "  User Defined"}));
    EXPECT_EQ(s.Constellations, std::vector<AnsiString> {"     QPSK"});
    EXPECT_EQ(s.CodeRate, 2);
    EXPECT_EQ(s.SymbolRate, 1);
    EXPECT_EQ(s.SymbolRateCaption, "Symbol Rate");
    EXPECT_TRUE(s.SymbolRateEditable);
    EXPECT_TRUE(s.GuardIntervals.empty());

    // Rate 3/4 is the default here too, but in the DVB-S2 list it is item 5 and not 2, so an item
    // number cannot be carried over from DVB-S.
    TDataRateChoices s2 = FillDataRateChoices(drDvbS2, drDvbS, 2500000, none);
    ASSERT_EQ(s2.CodeRates.size(), 11u);
    EXPECT_EQ(s2.CodeRates[3], "  FEC = 2 / 3");
    EXPECT_EQ(s2.CodeRates[4], "  FEC = 2 / 5");
    EXPECT_EQ(s2.CodeRate, 5);
    EXPECT_EQ(s2.SymbolRates[2], "  2500000 Symb/s");

    // The default constellation, item 4, is the one with 6 bits per symbol. Cable has no inner
    // code, hence the empty code rate list.
    TDataRateChoices c = FillDataRateChoices(drDvbC, 0, 1000000, none);
    EXPECT_EQ(c.Constellations.size(), 9u);
    EXPECT_EQ(c.Constellation, 4);
    EXPECT_EQ(c.SymbolRates[1], "  6900000 Symb/s");
    EXPECT_TRUE(c.CodeRates.empty());

    // For DVB-T the symbol rate list holds the channel bandwidths and cannot be edited. The
    // defaults 1, 2, 0, 3, 3 are 4 bits, 8 MHz, 188 bytes, 5/6 and 1/32, which compute to 20 106
    // 950 bit/s.
    TDataRateChoices t = FillDataRateChoices(drDvbT2K, drDvbS, 1000000, none);
    EXPECT_EQ(t.SymbolRateCaption, "Channel Bandwith");
    EXPECT_FALSE(t.SymbolRateEditable);
    EXPECT_EQ(t.SymbolRates[2], "  B = 8 MHz");
    EXPECT_EQ(t.GuardIntervals[3], "  dT / Tu = 1 / 32");
    EXPECT_EQ((std::vector<int> {t.Constellation, t.SymbolRate, t.PacketFormat, t.CodeRate, t.GuardInterval}),
              (std::vector<int> {1, 2, 0, 3, 3}));

    // Going from one DVB-T mode to the other brings the remembered items back. The remembered
    // guard item 7 lies past the four entries, so it becomes -1, which ComputeDataRate treats as
    // no selection.
    TDataRateMemory kept {2, 0, 1, 4, 7};
    TDataRateChoices t8 = FillDataRateChoices(drDvbT8K, drDvbT2K, 1000000, kept);
    EXPECT_EQ((std::vector<int> {t8.Constellation, t8.SymbolRate, t8.PacketFormat, t8.CodeRate, t8.GuardInterval}),
              (std::vector<int> {2, 0, 1, 4, -1}));

    TDataRateChoices u = FillDataRateChoices(drUserDefined, drDvbT8K, 1000000, kept);
    EXPECT_TRUE(u.Constellations.empty() && u.SymbolRates.empty() && u.CodeRates.empty());
    EXPECT_EQ(DataRateStandardItems().size(), 6u);
    EXPECT_EQ(PacketFormatItems()[1], "  204 Byte / Packet");
}

// ---- clock synthesiser ----------------------------------------------------------

std::vector<int32_t> Fields(const TClockSettings& s)
{
    // The order here fixes the order of the expected lists in the tests below: output divider,
    // multiplier, reference divider, scale exponent, quotient, remainder, VCO band, achieved
    // frequency.
    return {s.OutputDivider, s.Multiplier,  s.ReferenceDivider, s.ScaleExponent,
            s.Quotient,      s.Remainder,   s.VcoBand,          s.AchievedFrequency};
}

TEST(OutputClock, WorkedSearches)
{
    // 25 MHz x 17 / 5 gives a VCO of 85 MHz, and divided by 17 that is 5 MHz. Divider 16 would
    // need exactly 80 MHz, which is the excluded end of the window. Quotient and remainder come
    // from the scaled multiplier: 17 x 2^3 = 136 = 27 x 5 + 1.
    TClockSettings s;
    ASSERT_TRUE(FindClockSettings25(5000000, s));
    EXPECT_EQ(Fields(s), (std::vector<int32_t> {17, 17, 5, 3, 27, 1, 0, 5000000}));
    // The multiplier 17 (0x11) starts at bit 20, the remainder 1 at bit 11, the quotient 27 at bit
    // 5 and the exponent 3 at bit 2. The reference divider has no field, but follows from the
    // others: (17 x 8 - 1) / 27 = 5.
    EXPECT_EQ(PllRegisterWord(s), 0x01100B6Cu);
    EXPECT_EQ(ClockFrequency25(17, 0x01100B6C), 5000000);
    ASSERT_TRUE(FindClockSettings27(5000000, s));
    // 27 MHz x 35 / 9 = 105 MHz, divided by 21 is 5 MHz, and 35 x 8 = 280 = 31 x 9 + 1.
    EXPECT_EQ(Fields(s), (std::vector<int32_t> {21, 35, 9, 3, 31, 1, 0, 5000000}));
    EXPECT_EQ(PllRegisterWord(s), 0x02300BECu);
    ASSERT_TRUE(FindClockSettings25(25000000, s));
    EXPECT_EQ(Fields(s), (std::vector<int32_t> {4, 4, 1, 2, 16, 0, 0, 25000000}));
}

TEST(OutputClock, LowFrequencies)
{
    TClockSettings s;
    // Even with divider 127, which the 629 kHz search below settles on, 600 kHz needs a VCO of
    // only 76.2 MHz, under the 80 MHz end of the window. After the failure the record holds ones
    // and band 0, so callers must go by the return value.
    EXPECT_FALSE(FindClockSettings25(600000, s));
    EXPECT_EQ(Fields(s), (std::vector<int32_t> {1, 1, 1, 1, 1, 1, 0, 1}));
    ASSERT_TRUE(FindClockSettings25(629000, s));
    EXPECT_EQ(s.OutputDivider, 127);
    EXPECT_EQ(s.ReferenceDivider, 64);
    EXPECT_EQ(s.Multiplier, 205);
    // 25 MHz x 205 / 64 = 80.078 MHz, divided by 127 is 630 536 Hz. The search succeeds although
    // it misses the request by about 1.5 kHz, so a true result does not mean an exact frequency.
    EXPECT_EQ(s.AchievedFrequency, 630536);
    ASSERT_TRUE(FindClockSettings27(97753, s));
    // The 27 MHz search goes up to a divider of at least 1023, which brings 97 753 Hz just above
    // its lower VCO end: 27 MHz x 1863 / 503 = 100.002 MHz.
    EXPECT_EQ(s.OutputDivider, 1023);
    EXPECT_EQ(s.ReferenceDivider, 503);
    EXPECT_EQ(s.Multiplier, 1863);
    EXPECT_EQ(s.AchievedFrequency, 97753);
    EXPECT_FALSE(FindClockSettings25(0, s));
    EXPECT_FALSE(FindClockSettings25(-5000000, s));
}

TEST(OutputClock, WindowEndsAndBands)
{
    TClockSettings s;
    // 80 MHz at 25 MHz: the exact setting with VCO 80 MHz (divider 1) lies on
    // the window's end; the search takes divider 2 (VCO 160 MHz).
    ASSERT_TRUE(FindClockSettings25(80000000, s));
    EXPECT_EQ(s.OutputDivider, 2);
    EXPECT_EQ(s.VcoBand, 2);
    // VCO exactly 125 MHz is band 1, exactly 175 MHz band 3.
    ASSERT_TRUE(FindClockSettings25(125000000, s));
    // The LL suffix is needed: 25 000 000 times a multiplier of 86 or more no longer fits in 32
    // bits.
    EXPECT_EQ(25000000LL * s.Multiplier / s.ReferenceDivider, 125000000);
    EXPECT_EQ(s.VcoBand, 1);
    ASSERT_TRUE(FindClockSettings25(175000000, s));
    EXPECT_EQ(s.VcoBand, 3);
    // 27 MHz: 100 and 200 MHz are outside; 50 MHz needs VCO 100 or 200 for
    // an exact hit, so it is approximated from inside.
    ASSERT_TRUE(FindClockSettings27(50000000, s));
    int64_t vco = 27000000LL * s.Multiplier / s.ReferenceDivider;
    // Both comparisons are strict because the ends of the window do not belong to it.
    EXPECT_GT(vco, 100000000);
    EXPECT_LT(vco, 200000000);
}

TEST(OutputClock, WordsGiveBackTheAchievedFrequency)
{
    // Searches, packs the word and decodes it again, which must give the achieved and not the
    // requested frequency. The 25 MHz search must also come within a thousandth of the request,
    // 787 Hz for the lowest value here.
    for (int32_t f : {787402, 1000000, 4751838, 5000000, 6875000, 12345678, 19999999, 25000000}) {
        TClockSettings s;
        ASSERT_TRUE(FindClockSettings25(f, s)) << f;
        EXPECT_EQ(ClockFrequency25(static_cast<uint32_t>(s.OutputDivider), PllRegisterWord(s)), s.AchievedFrequency);
        EXPECT_LE(std::abs(s.AchievedFrequency - f), f / 1000) << f;
        ASSERT_TRUE(FindClockSettings27(f, s)) << f;
        EXPECT_EQ(ClockFrequency27(static_cast<uint32_t>(s.OutputDivider), PllRegisterWord(s)), s.AchievedFrequency);
    }
    // A zero word and a divider of 0x400, one above the 1023 seen in the 27 MHz search, both
    // decode to 0 Hz.
    EXPECT_EQ(ClockFrequency25(17, 0), 0);
    EXPECT_EQ(ClockFrequency25(0x400, 0x01100B6C), 0);
}

TEST(OutputClock, NcoPllChecks)
{
    // Requests that are too low are raised to 120 Hz for the NCO and 787 402 Hz for the PLL; both
    // stop at 25 MHz at the top. The PLL value is compared with a search of its own because the
    // synthesiser may only approximate the request.
    TNcoPllCheck c = CheckNcoPllFrequencies(-1, -1);
    EXPECT_EQ(c.Nco, 120);
    TClockSettings s;
    ASSERT_TRUE(FindClockSettings25(787402, s));
    EXPECT_TRUE(c.PllFound);
    EXPECT_EQ(c.Pll, s.AchievedFrequency);
    c = CheckNcoPllFrequencies(4751838, 4751838);
    EXPECT_EQ(c.Nco, 4751838);
    ASSERT_TRUE(FindClockSettings25(4751838, s));
    EXPECT_EQ(c.Pll, s.AchievedFrequency);
    c = CheckNcoPllFrequencies(30000000, 30000000);
    EXPECT_EQ(c.Nco, 25000000);
    EXPECT_EQ(c.Pll, 25000000);
    EXPECT_EQ(ClampAppliedRate(300000000), 200000000);
    EXPECT_EQ(ClampAppliedRate(-1), 0);
    // The clock runs at one cycle per byte, so a bit rate is divided by 8: 38 014 706 / 8 = 4 751
    // 838, fraction dropped.
    EXPECT_EQ(FrequencyEditText(38014706 / 8), "   4751838 Hz");
}

TEST(OutputClock, SettingsLines)
{
    // A record that has not been filled gives the request to query the device instead of zero
    // frequencies.
    TOutputRecord r;
    EXPECT_EQ(OutputClockSettingsLines(1, r),
              (std::vector<AnsiString> {" TS Remultiplexer - 1", " ", " ", " Click Query button to read settings !"}));
    r.NcoFrequency = 5000000;
    r.PllFrequency = 25000000;
    r.PcrCorrector = 1;
    // With no flags set the NCO is the source and the packets have 204 bytes: 5 000 000 x 8 = 40
    // 000 000 bit/s. The other rate divides first and then multiplies: 40 000 000 / 204 = 196 078,
    // x 188 = 36 862 664. Changing that order would change the last digits.
    EXPECT_EQ(OutputClockSettingsLines(1, r),
              (std::vector<AnsiString> {" TS Remultiplexer - 1", " ", " NCO-1 Frequency\t5 000 000 Hz",
                                        " PLL-1 Frequency\t25 000 000 Hz", " ", " TS Clock Source \tNCO",
                                        " Packet Format \t204 Byte/P", " Data Rate - 204 \t40 000 000 bit/s",
                                        " Data Rate - 188 \t36 862 664 bit/s", " PCR Corrector \tSwitched On"}));
    // Bit 22 selects the PLL as clock source and bit 23 the 188-byte format, whose rate is then
    // listed first. The PLL frequency of 0 makes both rates 0, and a corrector state of 7 drops
    // the corrector line, leaving nine lines.
    r.Flags = (1u << 22) | (1u << 23);
    r.PllFrequency = 0;
    r.PcrCorrector = 7;
    std::vector<AnsiString> L = OutputClockSettingsLines(3, r);
    ASSERT_EQ(L.size(), 9u);
    EXPECT_EQ(L[5], " TS Clock Source \tPLL");
    EXPECT_EQ(L[7], " Data Rate - 188 \t0 bit/s");
    EXPECT_EQ(L[8], " Data Rate - 204 \t0 bit/s");
    // A device clock far above the range is computed in 64 bits.
    r.Flags = 1u << 23;
    r.NcoFrequency = 400000000;
    EXPECT_EQ(OutputClockSettingsLines(2, r)[7], " Data Rate - 188 \t3 200 000 000 bit/s");
    // Outputs are numbered 1 to 4; numbers outside give an empty listing.
    EXPECT_TRUE(OutputClockSettingsLines(0, r).empty());
    EXPECT_TRUE(OutputClockSettingsLines(5, r).empty());
}

TEST(OutputClock, ProgramListings)
{
    TDataRateProgramView v;
    v.Output = 2;
    v.Nco = 5000000;
    v.Pll = 4999999;
    std::vector<AnsiString> L = DataRateProgramListing(v);
    // The rates follow the NCO, the selected source, and not the slightly different PLL value. The
    // 204-byte rate again divides first: 40 000 000 / 188 = 212 765, x 204 = 43 404 060.
    EXPECT_EQ(L, (std::vector<AnsiString> {" ", " Load Data Rate program to Device ...", " ",
                                           " NCO - 2\t\t5 000 000 Hz", " PLL - 2\t\t4 999 999 Hz",
                                           " TS Clock Source \tNCO", " ", " Packet Format \t188 Byte/P",
                                           " Data Rate - 188 \t40 000 000 bit/s", " Data Rate - 204 \t43 404 060 bit/s",
                                           " ", " Output - 2 DR\t40 000 000 bit/s",
                                           " High PSI Priority \tSwitched Off"}));
    // State 1 is listed as on and 0 as off. Output 3 has state 2 and gets no line.
    const int32_t states[4] = {1, 0, 2, 1};
    EXPECT_EQ(PcrCorrectorListing(states),
              (std::vector<AnsiString> {" ", " PCR Corrector - 1...4   Status", " ", " PCR Corrector - 1 \tSwitched On",
                                        " PCR Corrector - 2 \tSwitched Off", " PCR Corrector - 4 \tSwitched On", " "}));
}

// ---- frames ----------------------------------------------------------------------

const std::string HeadHex = "48 42 4C 69 6E 6B 5F 54 6F 76 65 72 6E 61 6C 69 73 2D 4E 65 74 01";

TEST(OutputFrames, DataRateProgram)
{
    std::string stamp;
    BuildProgrammingStamp(DataRateModuleCode(2), stamp, 46000.5, 9);
    ASSERT_EQ(stamp.size(), 36u);
    TClockSettings pll;
    ASSERT_TRUE(FindClockSettings25(5000000, pll));
    const uint32_t flags = (1u << 23) | (1u << 21);
    std::string f = DataRateProgramFrame(2, flags, 5000000, &pll, stamp);
    ASSERT_EQ(f.size(), 87u);
    // In the blocks after the head, a two-byte length counts the bytes that follow it. 02 is the
    // mask of output 2 and A0 holds flag bits 23 and 21 moved down by 16. Numbers go high byte
    // first: 00 4C 4B 40 is 5 000 000, 00 11 the divider 17, and 01 10 0B 6C the PLL register
    // word.
    EXPECT_EQ(Hex(f.substr(0, 47)), HeadHex + " E0 00 03 27 02 A0 40 00 05 02 00 4C 4B 40 E0 00 08 28 02 00 11 01 10 0B 6C");
    EXPECT_EQ(f.substr(47, 36), stamp);
    EXPECT_EQ(static_cast<uint8_t>(f[47 + 12]), 26); // module code 24 + 2
    EXPECT_EQ(Hex(f.substr(83)), "03 00 01 01");

    // Without PLL settings the whole 11-byte PLL block is left out, not zeroed, so the stamp moves
    // from offset 47 to 36.
    std::string without = DataRateProgramFrame(2, flags, 5000000, nullptr, stamp);
    ASSERT_EQ(without.size(), 76u);
    EXPECT_EQ(without.substr(36, 36), stamp);
    EXPECT_EQ(Hex(without.substr(72)), "03 00 01 01");
    EXPECT_EQ(OutputFormatFlags((1u << 22)), 0x40);
    // Output n has bit n - 1, so 4 gives 0x08; 0 is no output and gives an empty mask.
    EXPECT_EQ(OutputMask(4), 0x08);
    EXPECT_EQ(OutputMask(0), 0);
}

TEST(OutputFrames, PcrCorrector)
{
    std::string stamp;
    BuildProgrammingStamp(PcrCorrectorModuleCode(3), stamp, 46000.5, 0);
    // One frame carries the states of the correctors as a bit mask, here 0x05, while the stamp
    // names a single module: code 32 + 3 = 35.
    std::string f = PcrCorrectorFrame(0x05, stamp);
    ASSERT_EQ(f.size(), 67u);
    EXPECT_EQ(Hex(f.substr(0, 27)), HeadHex + " E0 00 02 30 05");
    EXPECT_EQ(static_cast<uint8_t>(f[27 + 12]), 35);
    EXPECT_EQ(Hex(f.substr(63)), "03 00 01 01");
}

// ---- the emulator takes the frames and reports them -----------------------------

using devtest::UdpPeer;

TEST(OutputFrames, EmulatorReportsTheProgrammedOutput)
{
    // Sends both kinds of frame to one emulated device over UDP and decodes its status answers, so
    // the frame builders and the status decoder are checked against each other.
    emu::DeviceEmulator device(emu::Kind::IpRemultiplexer);
    UdpPeer peer;
    std::string stamp;
    BuildProgrammingStamp(DataRateModuleCode(3), stamp, 46000.25, 4);
    TClockSettings pll;
    ASSERT_TRUE(FindClockSettings25(6000000, pll));
    const uint32_t flags = (1u << 22); // PLL clock, 204-byte packets
    std::string answer = peer.Exchange(DataRateProgramFrame(3, flags, 4751838, &pll, stamp), device.Port());
    TMemoryStream a;
    a.Write(answer.data(), static_cast<int64_t>(answer.size()));
    TIpStatusAnswer s;
    ASSERT_TRUE(DecodeIpStatusAnswer(a, static_cast<int32_t>(answer.size()), s));
    // The decoded arrays are indexed by the output number itself, so output 3 is element 3. The
    // mask 0xE0 below keeps just the three format bits of the flag byte.
    EXPECT_EQ(s.Nco[3], 4751838u);
    EXPECT_EQ(s.OutputFlags[3] & 0xE0, 0x40);
    EXPECT_EQ(ClockFrequency25(s.PllDivider[3], s.PllWord[3]), pll.AchievedFrequency);
    EXPECT_EQ(a.At(449), 27); // the stamp's module code
    // The last argument given to BuildProgrammingStamp comes back here, 21 bytes after the module
    // code.
    EXPECT_EQ(a.At(470), 4);
    EXPECT_EQ(s.Nco[1], 5000000u); // other outputs untouched

    std::string pcrStamp;
    BuildProgrammingStamp(PcrCorrectorModuleCode(1), pcrStamp, 46000.25, 4);
    // This goes to the same device, so the module code at offset 449 must change from 27 to 33:
    // the answer reports the stamp of the latest programming.
    answer = peer.Exchange(PcrCorrectorFrame(0x0A, pcrStamp), device.Port());
    TMemoryStream b;
    b.Write(answer.data(), static_cast<int64_t>(answer.size()));
    ASSERT_TRUE(DecodeIpStatusAnswer(b, static_cast<int32_t>(answer.size()), s));
    EXPECT_EQ(s.PcrBits, 0x0A);
    EXPECT_EQ(b.At(449), 33);
}

} // namespace
