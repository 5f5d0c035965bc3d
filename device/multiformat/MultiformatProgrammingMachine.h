#pragma once
// The programming dialogue of the multiformat remultiplexer (QZ-7206), driven
// by ASI6PgmTimer: its Tag is the step, each tick switches the timer off and
// runs one step. A step does local work and re-arms the timer, or sends one
// multiformat command frame (a QZ-Net marker frame 0x18 0x01 "Commands: "
// carrying command blocks) and leaves the rest to the answer dispatcher, which
// acts by the request state (Answered). This file holds the frame of the
// machine and the PID filter load and read back; the PSI inserter dialogues
// (Tags 2000 .. 2227) join it with their own steps.
//
// Toolkit-free: the machine keeps the state of the controls it drives (the
// timer, Gauge10, the comment line, Label189) and hands every exchange to its
// owner through Send.
#include "common/Text.h"

#include <array>
#include <cstdint>
#include <vector>
#include <functional>
#include <string>

struct TQZnet;
struct TInserterEntry;
class TMemoryStream;

enum TAsi6ProgrammerTag : int32_t {
    mpNone = 0,
    mpEraseWaitFirst = 1000, // 1000 .. 1009: wait for the PID filter erase
    mpEraseWaitLast = 1009,
    mpEraseGiveUp = 1008,    // a tick at or past this Tag ends with the erasing error
    mpPidPrepare = 1100,
    mpPidFrame = 1101,
    mpPidLoadEnd = 1102,
    mpPidPageSelect = 1130,
    mpPidPageQuery = 1131,
    mpPidPageCollect = 1132,
    mpPidReadEnd = 1133,
    // PSI inserter programming (inserter n in PsiInserters[1][1].Work)
    mpPsiStart = 2000,
    mpPsiArea = 2001,
    mpPsiAreaLost = 2002,
    mpPsiErase = 2003,
    mpPsiEraseLost = 2004,
    mpPsiEraseCheck = 2005,
    mpPsiWrite = 2010,
    mpPsiSwitch = 2100,
    mpPsiSwitchLost = 2101,
    mpPsiInserterEnd = 2102,
    // PSI inserter read back of inserter k: Tag 2200 + k
    mpPsiReadFirst = 2201,
    mpPsiReadLast = 2212,
    mpPsiReadTableLost = 2220,
    mpPsiReadTable = 2221,
    mpPsiReadSelect = 2222,
    mpPsiReadSelectLost = 2223,
    mpPsiReadQuery = 2224,
    mpPsiReadQueryLost = 2225,
    mpPsiReadStore = 2226,
    mpPsiReadEnd = 2227,
};

// The flash of the PSI inserters: 256-byte blocks, sectors of 512 blocks, the
// area of inserter 12 ending at block 131,072.
constexpr int32_t Asi6PsiSectorBlocks = 512;
constexpr int32_t Asi6PsiAreaEnd = 131072;
constexpr int32_t Asi6EraseChecks = 6;

// Gauge10 colours ($00BBGGRR).
enum : uint32_t {
    Asi6GaugeLoad = 0x20B040,
    Asi6GaugeRead = 0xFF46A3,
};

constexpr int32_t Asi6PidEntriesPerFrame = 80;
constexpr int32_t Asi6PidReadPages = 385;        // 6 x 64 pages and page 0 of input index 6
constexpr int64_t Asi6PidReadWorkSize = 294912;  // WorkStream of the read back
constexpr int64_t Asi6TableReportFilterMode = 0xC3C; // ASI filter mode word of table report 1

// The 40-byte head of every multiformat command frame: "QZ-Net", 18 01,
// "Commands: ", "HBLink_Tovernalis-Net", 01.
std::string Asi6FrameHead();
// The load start: head, the stamp of module 4, E0 00 03 16 01 00.
std::string Asi6PidLoadStartFrame(const std::string& Stamp);
// The 11-byte entry block of one WorkStream entry (v: first 32 bits, w: port word).
std::string Asi6PidEntryBlock(uint32_t v, uint16_t w);
// The page select of read-back page `page` (0 .. 384).
std::string Asi6PidPageSelectFrame(int32_t page);

// The entries the PID filter load sends, from the program of output 1 and the
// ASI filter mode word: the program's entries with bits 14 and 15 of the output
// word set, 8,191 pass-all entries for each input whose mode bit is set, and a
// closing entry for each input still without one. Counts are clamped to the
// entries the program holds.
void BuildAsi6PidLoadEntries(const TMemoryStream& Program, uint32_t FilterMode, TMemoryStream& Work);

class TAsi6Programmer {
public:
    explicit TAsi6Programmer(TQZnet& q);

    // ASI6PgmTimer
    int32_t Tag = 0;
    bool TimerEnabled = false;
    int32_t TimerInterval = 1000;
    int64_t ArmCount = 0; // counts every switching on or change of interval
    // Gauge10
    int32_t GaugeMax = 100;
    int32_t GaugeProgress = 0;
    uint32_t GaugeColour = Asi6GaugeLoad;
    uint32_t GaugeColourRed = 0x0000FF;
    // The comment line (CommentLabel1) and Label189.
    AnsiString Comment;
    AnsiString PidFilterState;
    // RadioGroup9.ItemIndex: the sort key of the arranged program.
    int32_t SortKey = 0;
    // AnswerTimer interval set by the last step.
    int32_t AnswerTimerInterval = 100;

    // StartSendTo with CommandFrame to DeviceIp.
    std::function<void(const std::string& Frame, int32_t AnswerTimerInterval)> Send;
    // ArrangePidFilterProgram (Program, SortKey) and ShowAsi6PidFilterProgram.
    std::function<void(TMemoryStream& Program, int32_t SortKey)> Arrange;
    std::function<void(TMemoryStream& Program)> ShowPidFilter;
    // "\ASI_PGM\PIDfilt.dpi" under ProgramDir, written before the program is sent.
    std::string PidFilterFile;

    // ---- PSI inserters ----
    // Label190, Memo9 (the read back's inserter table) and the result lamps
    // Panel107 .. Panel118 of inserters 1 .. 12 (0: left as it was).
    AnsiString PsiInserterState;
    std::vector<AnsiString> Memo9;
    std::array<uint32_t, 13> Lamp {};
    // OpenDialog7 for a user program of inserter n: false when cancelled.
    std::function<bool(int32_t n, const AnsiString& Title, std::string& FileName)> ChooseUserProgram;
    // Inserter n (1 .. 12) of the selected output got the empty program and
    // was switched off: its "Switched On" box follows.
    std::function<void(int32_t n)> InserterSwitchedOff;
    // The project name (Edit1) the program files carry.
    AnsiString ProjectName;
    // ShowPsiEditorProgram: the read-back program in PSIgrid.
    std::function<void(const TMemoryStream& Program)> ShowPsiEditor;

    // The PSI inserter programming after Yes: inserters 1 .. 12 from Tag 2000.
    void StartPsiLoad();
    // The read back of inserter k (1 .. 12): Tag 2200 + k.
    void StartPsiReadBack(int32_t k);

    // The PID filter load after Yes: the start frame with the stamp of module 4,
    // request state 10040, Tag 1000 with the timer left off.
    void StartPidFilterLoad(const std::string& Stamp);
    // The PID filter read back after Yes.
    void StartPidFilterReadBack();

    // The tick of ASI6PgmTimer.
    void Tick();
    // The dispatcher for the request states 10030 .. 10100 once an exchange has
    // ended (the answer in AnswerStream). False when it did not act: no answer,
    // or an answer the machine did not wait for (after a stop).
    bool Answered(int32_t AnswerStatus);
    // Asi6ProgrammerStep.
    void Step();

    bool Stopped() const { return !running_; }
    bool Succeeded = false;
    bool Failed = false;

private:
    void TimerOn(int32_t interval = -1);
    void Exchange(const std::string& frame, int32_t state);
    void Stop() { running_ = false; TimerEnabled = false; }
    void FinishReadBack();
    void EraseWait();
    void Prepare();
    void SendFrame();
    void CollectPage();
    // The PSI inserter steps, by process.
    void PsiStep();
    void PsiLoadStep(int32_t t);
    void PsiStart(int32_t n);
    void PsiEraseSector(int32_t n, const TInserterEntry& e);
    void PsiEraseCheck();
    void PsiWriteBlock(int32_t n, const TInserterEntry& e);
    void PsiReadBackStep(int32_t t);
    void PsiReadEnd();
    void PsiLost(const char* what);
    void ObtainUserProgram(int32_t n);
    // MakeEmptyInserterProgram, telling InserterSwitchedOff.
    void EmptyProgram(int32_t n, int32_t result);
    void ReadInserterTable();
    void SendPsi(const std::string& frame, int32_t state, int32_t answerTimer);

    int32_t lastStatus_ = 0; // AnswerStatus of the last exchange: 0 until it is answered

    TQZnet& q_;
    bool running_ = false;
    bool exchangeOpen_ = false;
};
