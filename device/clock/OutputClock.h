#pragma once
// Output clock arithmetic: the searches for the clock synthesiser setting that
// comes closest to a wanted output frequency (25 MHz reference of the IP
// remultiplexer, 27 MHz reference of the multiformat remultiplexer), the PLL
// register word built from a setting, the checks of the NCO and PLL frequencies
// entered on the Data Rate page, and the texts that list an output's clock
// settings. The reverse calculation from a register word is ClockFrequency25/27.
#include "common/Text.h"
#include "device/clock/ClockFrequency.h"

#include <cstdint>
#include <vector>

struct TOutputRecord;

// One synthesiser setting: output frequency = Ref x Multiplier /
// (ReferenceDivider x OutputDivider).
struct TClockSettings {
    int32_t OutputDivider = 1;
    int32_t Multiplier = 1;
    int32_t ReferenceDivider = 1;
    int32_t ScaleExponent = 1;
    int32_t Quotient = 1;
    int32_t Remainder = 1;
    int32_t VcoBand = 0;
    int32_t AchievedFrequency = 1; // Hz, truncated
};

// True when a setting with its VCO strictly inside the reference's window was
// found: the smallest frequency error wins, the first in search order (output
// divider, then reference divider, ascending) among equals. On False the
// setting holds 1 everywhere and band 0.
bool FindClockSettings25(int32_t Frequency, TClockSettings& Settings);
bool FindClockSettings27(int32_t Frequency, TClockSettings& Settings);

// The 32-bit PLL register word: multiplier 31..20, remainder 19..11, quotient
// 10..5, scale exponent 4..2, VCO band 1..0 (each masked to its width). The
// output divider travels apart from it.
uint32_t PllRegisterWord(const TClockSettings& Settings);

// ---- Data Rate page checks --------------------------------------------------

constexpr int32_t NcoFrequencyMin = 120;
constexpr int32_t NcoFrequencyMax = 25000000;
constexpr int32_t PllEntryMin = 787402;
constexpr int32_t PllEntryMax = 25000000;
constexpr int32_t PllFallbackFrequency = 5000000;
constexpr int32_t AppliedRateMax = 200000000;

// The NCO and PLL frequencies taken from the page's edits (their first numbers,
// -1 without digits): the NCO held to 120..25 000 000 Hz, the PLL to
// 787 402..25 000 000 Hz and then replaced by the frequency the synthesiser
// makes for it, or by 5 000 000 Hz when it cannot make it (PllFound false).
struct TNcoPllCheck {
    int32_t Nco = 0;
    int32_t Pll = 0;
    bool PllFound = false;
};
TNcoPllCheck CheckNcoPllFrequencies(int32_t NcoEntered, int32_t PllEntered);

// A data rate to apply to an output's clock, held to 0..200 000 000 bit/s.
int32_t ClampAppliedRate(int64_t rate);
// The text of NCOEdit and PLLEdit: three blanks, the frequency, " Hz".
AnsiString FrequencyEditText(int32_t hz);

// ---- listings ---------------------------------------------------------------

// The lines of Memo4 for output n (1..4) as last read back from the device:
// clock frequencies, clock source, packet format, data rates, PCR corrector;
// "Click Query button to read settings !" while nothing was read (NCO 0).
// Rates are computed in 64 bits. An output outside 1..4 gives no lines.
std::vector<AnsiString> OutputClockSettingsLines(int32_t n, const TOutputRecord& Record);

// The listing of the data-rate program load in Memo4 for output n.
struct TDataRateProgramView {
    int32_t Output = 1;
    int32_t Nco = 0;
    int32_t Pll = 0;
    bool PllSource = false;
    bool Packets188 = true;
    bool HighPsiPriority = false;
};
std::vector<AnsiString> DataRateProgramListing(const TDataRateProgramView& v);
// The listing after PCRcorrButton: the read-back PCR corrector state of the
// four outputs (0 off, 1 on, any other value no line).
std::vector<AnsiString> PcrCorrectorListing(const int32_t (&ReadbackStates)[4]);
