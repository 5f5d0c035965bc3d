/*
 * Turns a modulation choice into a transport-stream bit rate and supplies the lists that choice is
 * made from. An item's index picks its ratio from the tables here or gives its bits per symbol, so
 * lists and tables must keep the same order. The calculation takes a symbol rate, from text or
 * from bandwidth and guard interval, multiplies in bits per symbol, code rate and packet ratio,
 * and formats the result.
 */
#include "device/clock/DataRate.h"

#include "common/StreamHelpers.h"

namespace {

struct TRatio {
    int64_t Num, Den;
};

const std::vector<AnsiString> kStandards = {
    " User Defined Data Rate",      " DVB-S  -  QPSK Modulation",   " DVB-S2  -  QPSK ... 32 APSK",
    " DVB-C  -  QAM Modulation",    " DVB-T  2K - OFDM Modulation", " DVB-T  8K - OFDM Modulation",
};
const std::vector<AnsiString> kPacketFormats = {"  188 Byte / Packet", "  204 Byte / Packet"};

const std::vector<AnsiString> kDvbSCodeRates = {"  FEC = 1 / 2", "  FEC = 2 / 3", "  FEC = 3 / 4", "  FEC = 5 / 6",
                                                "  FEC = 7 / 8"};
const TRatio kDvbSRatios[] = {{1, 2}, {2, 3}, {3, 4}, {5, 6}, {7, 8}};

const std::vector<AnsiString> kDvbS2CodeRates = {
    "  FEC = 1 / 2", "  FEC = 1 / 3", "  FEC = 1 / 4", "  FEC = 2 / 3", "  FEC = 2 / 5", "  FEC = 3 / 4",
    "  FEC = 3 / 5", "  FEC = 4 / 5", "  FEC = 5 / 6", "  FEC = 8 / 9", "  FEC = 9 / 10"};
// Parallel to kDvbS2CodeRates: item 5, FEC 3/4, reads {3, 4} here.
const TRatio kDvbS2Ratios[] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 5}, {3, 4},
                               {3, 5}, {4, 5}, {5, 6}, {8, 9}, {9, 10}};

// Useful symbol duration in ns for 6, 7 and 8 MHz, and the guard factors of
// 1/4, 1/8, 1/16 and 1/32.
const int64_t kTu2K[] = {298666, 256000, 224000};
const int64_t kTu8K[] = {1194666, 1024000, 896000};
const TRatio kGuard[] = {{5, 4}, {9, 8}, {17, 16}, {33, 32}};

// The bound comes from the array type, so it follows the table when entries are added.
template <size_t N>
bool InRange(int32_t item, const TRatio (&)[N])
{
    return item >= 0 && static_cast<size_t>(item) < N;
}

template <size_t N>
void ApplyRatio(int64_t& r, int32_t item, const TRatio (&table)[N])
{
    // An index outside the table, such as -1 for no selection, leaves the rate unchanged.
    if (InRange(item, table))
        r = r * table[item].Num / table[item].Den;
}

void Apply188(int64_t& r, int32_t packetFormat)
{
    // Only item 0 scales the rate; 204-byte packets and no selection keep the full rate.
    if (packetFormat == 0)
        r = r * 188 / 204;
}

int64_t SymbolRate(const AnsiString& text, int64_t limit)
{
    int64_t r = FirstNumberInText(text);
    // Text without a number arrives as -1 and is raised to 1, so the rate stays positive.
    if (r < 1)
        r = 1;
    if (r > limit)
        r = limit;
    return r;
}

TDataRateResult Shown(int64_t r)
{
    TDataRateResult out;
    out.Computed = true;
    // The narrowing loses nothing: the largest rate is 100000000 symbols at 5 bits, 500000000,
    // which fits in int32_t.
    out.Rate = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
    out.Text = " " + IntToStrSpaced(out.Rate) + " bit/s";
    return out;
}

} // namespace

const std::vector<AnsiString>& DataRateStandardItems() { return kStandards; }
const std::vector<AnsiString>& PacketFormatItems() { return kPacketFormats; }

AnsiString SymbolRateItem(int32_t rate) { return "  " + std::to_string(rate) + " Symb/s"; }

int32_t TypedSymbolRate(const AnsiString& text)
{
    int32_t v = FirstNumberInText(text);
    if (v < 1)
        v = 1;
    if (v > 10000000)
        v = 10000000;
    return v;
}

TDataRateChoices FillDataRateChoices(int32_t Standard, int32_t PreviousStandard, int32_t UserSymbolRate,
                                     const TDataRateMemory& Remembered)
{
    // Selections start at -1 and lists empty, so a case sets only what its standard has; DVB-C
    // gets no code rates.
    TDataRateChoices c;
    c.SymbolRateCaption = "Symbol Rate";
    c.SymbolRateEditable = true;
    switch (Standard) {
    case drDvbS:
        c.Constellations = {"     QPSK"};
        c.SymbolRates = {"  22000000 Symb/s", "  27500000 Symb/s", SymbolRateItem(UserSymbolRate), "  User Defined"};
        c.CodeRates = kDvbSCodeRates;
        c.Constellation = 0;
        c.SymbolRate = 1;
        c.CodeRate = 2;
        break;
    case drDvbS2:
        c.Constellations = {"  QPSK", "  8PSK", "  16APSK", "  32APSK"};
        c.SymbolRates = {"  22000000 Symb/s", "  27500000 Symb/s", SymbolRateItem(UserSymbolRate), "  User Defined"};
        c.CodeRates = kDvbS2CodeRates;
        c.Constellation = 0;
        c.SymbolRate = 0;
        c.CodeRate = 5;
        break;
    case drDvbC:
        c.Constellations = {"  QPSK",    "  8PSK",    "  16 QAM",  "  32 QAM",  "  64 QAM",
                            "  128 QAM", "  256 QAM", "  512 QAM", "  1024 QAM"};
        c.SymbolRates = {"  6875000 Symb/s", "  6900000 Symb/s", SymbolRateItem(UserSymbolRate), "  User Defined"};
        c.Constellation = 4;
        c.SymbolRate = 0;
        break;
    case drDvbT2K:
    case drDvbT8K: {
        c.Constellations = {"  QPSK", "  16 QAM", "  64 QAM"};
        c.SymbolRates = {"  B = 6 MHz", "  B = 7 MHz", "  B = 8 MHz"};
        c.CodeRates = kDvbSCodeRates;
        c.GuardIntervals = {"  dT / Tu = 1 / 4", "  dT / Tu = 1 / 8", "  dT / Tu = 1 / 16", "  dT / Tu = 1 / 32"};
        c.SymbolRateCaption = "Channel Bandwith";
        c.SymbolRateEditable = false;
        // Relies on the two DVB-T modes being the highest enum values.
        if (PreviousStandard >= drDvbT2K) {
            auto pick = [](int32_t item, size_t count) {
                // A remembered index that does not fit the new list becomes -1, no selection.
                return item >= 0 && static_cast<size_t>(item) < count ? item : -1;
            };
            c.Constellation = pick(Remembered.Constellation, c.Constellations.size());
            c.SymbolRate = pick(Remembered.SymbolRate, c.SymbolRates.size());
            c.PacketFormat = pick(Remembered.PacketFormat, kPacketFormats.size());
            c.CodeRate = pick(Remembered.CodeRate, c.CodeRates.size());
            c.GuardInterval = pick(Remembered.GuardInterval, c.GuardIntervals.size());
        } else {
            // Defaults are 16 QAM, 8 MHz, 188 bytes, FEC 5/6 and guard 1/32.
            c.Constellation = 1;
            c.SymbolRate = 2;
            c.PacketFormat = 0;
            c.CodeRate = 3;
            c.GuardInterval = 3;
        }
        break;
    }
    default:
        break;
    }
    return c;
}

TDataRateResult ComputeDataRate(int32_t Standard, const TDataRateSelection& s)
{
    int64_t r = 0;
    switch (Standard) {
    case drDvbS:
        // Two bits per QPSK symbol. 27500000 at FEC 3/4 gives 41250000, and 188-byte packets bring
        // it to 38014705.
        r = SymbolRate(s.SymbolRateText, 100000000) * 2;
        ApplyRatio(r, s.CodeRate, kDvbSRatios);
        Apply188(r, s.PacketFormat);
        return Shown(r);
    case drDvbS2:
        r = SymbolRate(s.SymbolRateText, 100000000);
        // Items 0 to 3 carry 2 to 5 bits, so 16APSK, item 2, gives 4.
        if (s.Constellation >= 0 && s.Constellation <= 3)
            r *= 2 + s.Constellation;
        ApplyRatio(r, s.CodeRate, kDvbS2Ratios);
        Apply188(r, s.PacketFormat);
        return Shown(r);
    case drDvbC:
        r = SymbolRate(s.SymbolRateText, 10000000);
        // The same rule up to 1024 QAM: 64 QAM, item 4, gives 6 bits.
        if (s.Constellation >= 0 && s.Constellation <= 8)
            r *= 2 + s.Constellation;
        Apply188(r, s.PacketFormat);
        return Shown(r);
    case drDvbT2K:
    case drDvbT8K: {
        // Without a bandwidth or a guard interval there is no symbol duration
        // to divide by: nothing is computed.
        if (s.SymbolRateItem < 0 || s.SymbolRateItem > 2 || !InRange(s.GuardInterval, kGuard))
            return {};
        const bool k2 = Standard == drDvbT2K;
        int64_t ts = (k2 ? kTu2K : kTu8K)[s.SymbolRateItem];
        // The guard interval lengthens the symbol: 896000 ns * 33 / 32 = 924000 ns.
        ts = ts * kGuard[s.GuardInterval].Num / kGuard[s.GuardInterval].Den;
        // Working in thousandths keeps digits that whole symbols per second would lose before the
        // large multiplications: 924000 ns gives 1082251, not 1082.
        r = 1000000000000LL / ts; // thousandths of a symbol per second
        // The factor is the number of data carriers per symbol in each mode.
        r *= k2 ? 1512 : 6048;
        ApplyRatio(r, s.CodeRate, kDvbSRatios);
        // Items 0, 1 and 2 carry 2, 4 and 6 bits per carrier.
        if (s.Constellation >= 0 && s.Constellation <= 2)
            r *= 2 + 2 * s.Constellation;
        Apply188(r, s.PacketFormat);
        // Back to whole bit/s, rounding up only above half. The 8K defaults reach 20106950343 here
        // and show 20106950.
        int64_t q = r / 1000;
        if (r % 1000 > 500)
            ++q;
        return Shown(q);
    }
    default:
        return {};
    }
}
