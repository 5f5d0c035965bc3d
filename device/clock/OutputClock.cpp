/*
 * Turns a wanted output frequency into divider settings by exhaustive search, packs a setting into
 * the PLL register word, and lays out frequencies and rates as text lines. The two public searches
 * differ only in the TVariant they hand to one shared search, which fills the TClockSettings that
 * CheckNcoPllFrequencies and PllRegisterWord read. The clock counts bytes, so both rate listings
 * multiply it by 8 to get bits per second.
 */
#include "device/clock/OutputClock.h"

#include "common/StreamHelpers.h"
#include "state/MainState.h"

#include <cmath>

namespace {

struct TVariant {
    int64_t Reference;
    int32_t MaxOutputDivider;
    int64_t VcoLow, VcoHigh; // both excluded
};

constexpr TVariant kVariant25 {25000000, 127, 80000000, 230000000};
constexpr TVariant kVariant27 {27000000, 1023, 100000000, 200000000};

int32_t VcoBand(int64_t vco)
{
    // A limit belongs to the band above it: 125000000 gives 1, not 0. Band 3 has no ceiling here;
    // the variant's VCO window supplies it.
    if (vco < 125000000)
        return 0;
    if (vco < 150000000)
        return 1;
    if (vco < 175000000)
        return 2;
    return 3;
}

// Walks output divider d and reference divider m and computes the nearest multiplier n for each
// pair, so no third loop is needed. For 5000000 Hz from 25 MHz, d up to 16 puts the exact VCO at
// 80000000 or below, outside the window; d = 17, m = 5 gives n = 17, VCO 85000000 and error 0,
// which no later pair can beat.
bool FindClockSettings(const TVariant& v, int32_t Frequency, TClockSettings& out)
{
    out = TClockSettings {};
    const int64_t f = Frequency;
    bool found = false;
    double bestError = 0;
    int64_t bestD = 1, bestM = 1, bestN = 1;
    int32_t band = 0;
    for (int64_t d = 1; d <= v.MaxOutputDivider; ++d) {
        for (int64_t m = 1; m <= 511; ++m) {
            // Adding half the reference rounds to nearest. The product needs 64 bits: 25000000 *
            // 127 * 511 is already far beyond 32.
            const int64_t n = (f * d * m + v.Reference / 2) / v.Reference;
            // A frequency of 0 always ends here with n = 0, so the search fails. The limits also
            // match the register word: n fits 12 bits, a remainder below m fits 9, and m <= n
            // keeps the logarithm further down from going negative.
            if (n < 1 || n > 4095 || m > n)
                continue;
            const int64_t vco = (v.Reference * n) / m;
            if (vco <= v.VcoLow || vco >= v.VcoHigh)
                continue;
            const double error =
                std::fabs(static_cast<double>(v.Reference * n) / static_cast<double>(m * d) - static_cast<double>(f));
            if (!found || error < bestError) {
                found = true;
                bestError = error;
                bestD = d;
                bestM = m;
                bestN = n;
                band = VcoBand(vco);
            }
        }
    }
    if (!found)
        return false;
    out.OutputDivider = static_cast<int32_t>(bestD);
    out.Multiplier = static_cast<int32_t>(bestN);
    out.ReferenceDivider = static_cast<int32_t>(bestM);
    out.VcoBand = band;
    out.AchievedFrequency = static_cast<int32_t>(
        std::trunc(static_cast<double>(v.Reference * bestN) / static_cast<double>(bestM * bestD)));
    // Scales n/m into 16 up to just under 32, so the quotient fits its six bits. For 17/5 the
    // logarithm truncates to 1, the exponent is 3, and 17 * 8 = 136 splits by 5 into quotient 27,
    // remainder 1.
    int32_t se = 4 - static_cast<int32_t>(std::trunc(std::log2(static_cast<double>(bestN) / static_cast<double>(bestM))));
    if (se < 0)
        se = 0;
    const int32_t scaled = static_cast<int32_t>(bestN) * static_cast<int32_t>(std::trunc(std::pow(2.0, se)));
    out.ScaleExponent = se;
    out.Quotient = scaled / out.ReferenceDivider;
    out.Remainder = scaled - out.ReferenceDivider * out.Quotient;
    return true;
}

AnsiString Dec(int64_t v) { return std::to_string(v); }

void RateLines(std::vector<AnsiString>& L, int64_t rate, bool packets188)
{
    if (packets188) {
        L.push_back(" Packet Format \t188 Byte/P");
        L.push_back(" Data Rate - 188 \t" + Int64ToStrSpaced(rate) + " bit/s");
        // Dividing first counts whole packets, so the result is a multiple of 204: 40000000 gives
        // 212765 packets and 43404060 bit/s.
        L.push_back(" Data Rate - 204 \t" + Int64ToStrSpaced(rate / 188 * 204) + " bit/s");
    } else {
        L.push_back(" Packet Format \t204 Byte/P");
        L.push_back(" Data Rate - 204 \t" + Int64ToStrSpaced(rate) + " bit/s");
        L.push_back(" Data Rate - 188 \t" + Int64ToStrSpaced(rate / 204 * 188) + " bit/s");
    }
}

} // namespace

bool FindClockSettings25(int32_t Frequency, TClockSettings& Settings)
{
    return FindClockSettings(kVariant25, Frequency, Settings);
}

bool FindClockSettings27(int32_t Frequency, TClockSettings& Settings)
{
    return FindClockSettings(kVariant27, Frequency, Settings);
}

uint32_t PllRegisterWord(const TClockSettings& s)
{
    // The setting for 5000000 Hz (multiplier 17, remainder 1, quotient 27, exponent 3, band 0)
    // packs to 0x01100B6C.
    return ((static_cast<uint32_t>(s.Multiplier) & 0xFFF) << 20) | ((static_cast<uint32_t>(s.Remainder) & 0x1FF) << 11) |
           ((static_cast<uint32_t>(s.Quotient) & 0x3F) << 5) | ((static_cast<uint32_t>(s.ScaleExponent) & 0x7) << 2) |
           (static_cast<uint32_t>(s.VcoBand) & 0x3);
}

TNcoPllCheck CheckNcoPllFrequencies(int32_t nco, int32_t pll)
{
    TNcoPllCheck c;
    c.Nco = nco < NcoFrequencyMin ? NcoFrequencyMin : nco > NcoFrequencyMax ? NcoFrequencyMax : nco;
    int32_t p = pll < PllEntryMin ? PllEntryMin : pll > PllEntryMax ? PllEntryMax : pll;
    TClockSettings s;
    c.PllFound = FindClockSettings25(p, s);
    c.Pll = c.PllFound ? s.AchievedFrequency : PllFallbackFrequency;
    return c;
}

int32_t ClampAppliedRate(int64_t rate)
{
    // The clamp must come before the narrowing cast. The upper limit divided by 8 is exactly
    // NcoFrequencyMax.
    if (rate < 0)
        return 0;
    if (rate > AppliedRateMax)
        return AppliedRateMax;
    return static_cast<int32_t>(rate);
}

AnsiString FrequencyEditText(int32_t hz) { return "   " + Dec(hz) + " Hz"; }

std::vector<AnsiString> OutputClockSettingsLines(int32_t n, const TOutputRecord& r)
{
    std::vector<AnsiString> L;
    if (n < 1 || n > OutputCount)
        return L;
    L.push_back(" TS Remultiplexer - " + Dec(n));
    L.push_back(" ");
    if (r.NcoFrequency == 0) {
        L.push_back(" ");
        L.push_back(" Click Query button to read settings !");
        return L;
    }
    L.push_back(" NCO-" + Dec(n) + " Frequency\t" + IntToStrSpaced(r.NcoFrequency) + " Hz");
    L.push_back(" PLL-" + Dec(n) + " Frequency\t" + IntToStrSpaced(r.PllFrequency) + " Hz");
    L.push_back(" ");
    int64_t clock;
    if (r.Flags & (1u << 22)) {
        L.push_back(" TS Clock Source \tPLL");
        clock = r.PllFrequency;
    } else {
        L.push_back(" TS Clock Source \tNCO");
        clock = r.NcoFrequency;
    }
    RateLines(L, clock * 8, (r.Flags & (1u << 23)) != 0);
    if (r.PcrCorrector == 0)
        L.push_back(" PCR Corrector \tSwitched Off");
    else if (r.PcrCorrector == 1)
        L.push_back(" PCR Corrector \tSwitched On");
    return L;
}

std::vector<AnsiString> DataRateProgramListing(const TDataRateProgramView& v)
{
    std::vector<AnsiString> L = {" ", " Load Data Rate program to Device ...", " "};
    const AnsiString n = Dec(v.Output);
    L.push_back(" NCO - " + n + "\t\t" + IntToStrSpaced(v.Nco) + " Hz");
    L.push_back(" PLL - " + n + "\t\t" + IntToStrSpaced(v.Pll) + " Hz");
    L.push_back(v.PllSource ? " TS Clock Source \tPLL" : " TS Clock Source \tNCO");
    L.push_back(" ");
    // Widened before the multiplication, so the product is formed in 64 bits.
    const int64_t rate = static_cast<int64_t>(v.PllSource ? v.Pll : v.Nco) * 8;
    RateLines(L, rate, v.Packets188);
    L.push_back(" ");
    L.push_back(" Output - " + n + " DR\t" + Int64ToStrSpaced(rate) + " bit/s");
    L.push_back(v.HighPsiPriority ? " High PSI Priority \tSwitched On" : " High PSI Priority \tSwitched Off");
    return L;
}

std::vector<AnsiString> PcrCorrectorListing(const int32_t (&states)[4])
{
    std::vector<AnsiString> L = {" ", " PCR Corrector - 1...4   Status", " "};
    for (int k = 1; k <= 4; ++k) {
        if (states[k - 1] == 0)
            L.push_back(" PCR Corrector - " + Dec(k) + " \tSwitched Off");
        else if (states[k - 1] == 1)
            L.push_back(" PCR Corrector - " + Dec(k) + " \tSwitched On");
    }
    L.push_back(" ");
    return L;
}
