#pragma once
// The data-rate computer of the Data Rate page: the choice lists of each
// transmission standard and the transport-stream rate a DVB channel carries.
// Toolkit-free; the page copies the lists into its combo boxes and shows the
// result.
#include "common/Text.h"

#include <cstdint>
#include <vector>

// Item index of DRStandardComboBox.
enum TDataRateStandard : int32_t {
    drUserDefined = 0,
    drDvbS = 1,
    drDvbS2 = 2,
    drDvbC = 3,
    drDvbT2K = 4,
    drDvbT8K = 5,
};

// The fixed items of DRStandardComboBox and ComboBox5.
const std::vector<AnsiString>& DataRateStandardItems();
const std::vector<AnsiString>& PacketFormatItems();

// What FillDataRateChoices loads for a standard: the items of ComboBox3
// (constellation), ComboBox4 (symbol rate or bandwidth), ComboBox6 (code rate)
// and ComboBox7 (guard interval), the caption of Label44, whether ComboBox4 is
// editable, and the item each list selects (-1: none). ComboBox5 keeps its two
// fixed items; PacketFormat is the item to select there, -1 to leave it.
struct TDataRateChoices {
    std::vector<AnsiString> Constellations;
    std::vector<AnsiString> SymbolRates;
    std::vector<AnsiString> CodeRates;
    std::vector<AnsiString> GuardIntervals;
    AnsiString SymbolRateCaption;    // "Symbol Rate" or "Channel Bandwith"
    bool SymbolRateEditable = true;
    int32_t Constellation = -1;
    int32_t SymbolRate = -1;
    int32_t PacketFormat = -1;
    int32_t CodeRate = -1;
    int32_t GuardInterval = -1;
};

// The remembered item indexes of ComboBox3..ComboBox7, restored when the
// operator switches between the two DVB-T modes.
struct TDataRateMemory {
    int32_t Constellation = -1;
    int32_t SymbolRate = -1;
    int32_t PacketFormat = -1;
    int32_t CodeRate = -1;
    int32_t GuardInterval = -1;
};

// The lists of Standard. UserSymbolRate is the operator's last confirmed
// symbol rate (1 000 000 at start), shown as the third symbol-rate item of
// DVB-S, DVB-S2 and DVB-C. PreviousStandard is the standard filled before: from
// one DVB-T mode to the other the remembered entries are selected (an index
// outside its list selects nothing), from any other standard the DVB-T
// defaults. Standard 0 and unknown standards load nothing.
TDataRateChoices FillDataRateChoices(int32_t Standard, int32_t PreviousStandard, int32_t UserSymbolRate,
                                     const TDataRateMemory& Remembered);

// The third symbol-rate item: "  " + rate + " Symb/s".
AnsiString SymbolRateItem(int32_t rate);
// The symbol rate the operator typed into ComboBox4: its first number, held
// to 1..10 000 000 (no digits counts as -1 and gives 1).
int32_t TypedSymbolRate(const AnsiString& text);

// The current selections of the calculator: item indexes (-1: none) and the
// text of ComboBox4.
struct TDataRateSelection {
    int32_t Constellation = -1;   // ComboBox3
    int32_t SymbolRateItem = -1;  // ComboBox4 (the bandwidth for DVB-T)
    AnsiString SymbolRateText;    // ComboBox4's text
    int32_t PacketFormat = -1;    // ComboBox5: 0 188 bytes, 1 204 bytes
    int32_t CodeRate = -1;        // ComboBox6
    int32_t GuardInterval = -1;   // ComboBox7
};

// The result for Edit5: its text and its Tag (bit/s). Computed is false for
// the user-defined standard and for a DVB-T choice without bandwidth or guard
// interval; the text is then empty and the value 0.
struct TDataRateResult {
    bool Computed = false;
    int32_t Rate = 0;
    AnsiString Text;
};

// The transport-stream rate of the selections for Standard, in bit/s: 64-bit
// arithmetic, each ratio applied as multiply-then-divide, truncating.
TDataRateResult ComputeDataRate(int32_t Standard, const TDataRateSelection& Selection);
