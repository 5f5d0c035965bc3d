#pragma once
// The main window's program-wide state: the operator's current choices and the
// per-output device settings. Plain global data, zero at start, written only on
// the main thread; the capture worker reads ControllerType while it runs.
#include "common/Text.h"

#include <array>
#include <cstdint>

// One input of the input address list.
struct TInGrid {
    AnsiString Address;   // dotted IPv4 text: a multicast group or a unicast sender
    AnsiString Name;
    int32_t Port = 0;     // 0..65535
    uint32_t Color = 0;   // $BBGGRR
    uint32_t Flags = 0;   // bit 0 enabled, bit 31 port violation
};

// One PSI inserter of one output.
struct TInserterEntry {
    bool Enabled = false;
    int32_t StartAddress = 0;   // first 256-byte block of the inserter's area
    int32_t Work = 0;           // work cell of the programming and read-back machines
    int32_t BlockCount = 0;
    bool Reprogram = false;
    bool LoadUserPgm = false;
};

// One TS output's clock, format and status.
struct TOutputRecord {
    int32_t NcoFrequency = 0;
    int32_t PllFrequency = 0;
    uint32_t Flags = 0;
    int32_t InputRate = 0;
    int32_t SdramInputRate = 0;
    int32_t SdramAmount = 0;
    int32_t SdramSize = 0;
    int32_t PsiStreamRate = 0;
    int32_t FreeSpaceBeforePsi = 0;
    int32_t OutputRate = 0;
    int32_t PcrCorrector = 0;
    int32_t UsefulRate = 0;     // useful output data rate, kbit/s (derived by the data-rate charts)
};

constexpr int InputListSize = 256;
constexpr int OutputCount = 4;
constexpr int InserterCount = 12;
constexpr int LanguageTextCount = 104;

extern int32_t ControllerType;          // 0 network analyzer, 1 IP remux, 2 ASI/multiformat, 3 TS file
extern bool MultiformatSelected;
extern int32_t Asi6GeneralFilter;
extern int32_t SelectedAsi;             // bit i-1 = ASI input i
extern int32_t SelectedOutput;          // 1..4
extern int32_t SelectedIp;              // 1..256
extern bool DevelopingMode;
extern uint32_t SelectedInputItem;      // tree item code of the input tree's selection
extern uint32_t SelectedOutputItem;     // tree item code of the output tree's selection

extern std::array<TInGrid, InputListSize + 1> InGrid;                  // [1..256]
extern std::array<std::array<TInserterEntry, InserterCount + 1>, OutputCount + 1> PsiInserters; // [1..4][1..12]
extern std::array<TOutputRecord, OutputCount + 1> OutputSettings;      // [1..4]
extern std::array<TOutputRecord, OutputCount + 1> OutputReadback;      // [1..4]

// The project name written into new containers, program files and reports:
// the text of Edit1 on the Source Analyzer page, which keeps it current.
extern AnsiString ProjectName;

// The user-visible texts, English built in, replaceable by the language file.
extern std::array<AnsiString, LanguageTextCount> LanguageTexts;

// SelectedOutput as an index that is always safe to use (1..4).
int SafeSelectedOutput();
// SelectedIp as an index that is always safe to use (1..256).
int SafeSelectedIp();

// The ranges a value taken from a file must keep before it is used: an index
// outside its range falls back to the first entry, a number outside its range
// is held at the nearer limit.
int32_t ClampSelectedOutput(int32_t value);   // 1..4, else 1
int32_t ClampSelectedIp(int32_t value);       // 1..256, else 1
int32_t ClampControllerType(int32_t value);   // 0..2, else 1 (3 only during a file analysis)
int32_t ClampPort(int32_t value);             // 0..65535
int32_t ClampNcoFrequency(int32_t hz);        // 120..25 000 000
int32_t ClampPllFrequency(int32_t hz);        // 400 000..25 000 000
