#pragma once
// The IP remultiplexer's programming machine (ProgrammerTimer): the PID filter
// of the selected output (erase, wait, load), the IP connection list (clear
// and load), the read-back of the connection list, the twelve PSI inserters of
// the selected output (build or load each program, erase its sectors, write
// it block by block, switch it on or off), and the waits after the two
// erase-all commands.
//
// The machine is free of any toolkit. Its owner (the programmer page) runs it:
//  - a command handler calls one of the Start... functions, which arm the
//    machine and may give a frame to send;
//  - on every tick of ProgrammerTimer the owner calls Step();
//  - when an exchange ends the owner calls ExchangeEnded() with AnswerStatus and
//    the answer; for an answer (status > 0) it then calls HandOff() with the
//    RequestState it had set (the answer dispatcher's part);
//  - after each call it applies the action: the timer's Tag, Interval and
//    Enabled, the frame to send (one exchange at a time: Step() never sends
//    while an exchange is open), and the page's texts, gauge and lamps.
// A run ends with Outcome Succeeded, Failed or Stopped and a text on the
// status line; a device that stops answering always ends the run.
#include "common/MemoryStream.h"
#include "common/Text.h"
#include "state/RequestStates.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// One PSI inserter of the selected output.
struct TPsiInserterSetting {
    bool Enabled = false;     // to be switched on
    bool Reprogram = false;   // program to be rebuilt and written
    bool LoadUserPgm = false; // program from a user file
    int32_t StartAddress = 0; // first 256-byte block of its memory area
    int32_t ProgramBlocks = 0; // blocks of its program (set by the machine)
};

// The step numbers (ProgrammerTimer.Tag) and the request states of the
// machine's exchanges are those of state/RequestStates.h (TProgrammerStep,
// TRequestState).

// Colours (0xBBGGRR).
namespace ProgrammerColor {
constexpr uint32_t Loading = 0x20E040, PsiPreparing = 0x2040FE, PsiWriting = 0x20B040, EraseAllDone = 0x20C060,
                   Error = 0x0000FF, LampGreen = 0x20D040, LampYellow = 0x00FFFF, LampRed = 0x0000FF,
                   LampBusy = 0x2040F0;
} // namespace ProgrammerColor

enum class TProgrammerOutcome { Idle, Running, Succeeded, Failed, Stopped };

// What the owner applies after a call.
struct TProgrammerAction {
    // ProgrammerTimer.
    int32_t Tag = 0;
    int32_t Interval = 2000;
    bool Enabled = false;
    // The exchange to start now (CommandFrame, RequestState, AnswerTimer.Interval).
    bool Send = false;
    std::string Frame;
    int32_t AnswerTimerMs = 100;
    int32_t RequestState = 0;
    // The page.
    std::optional<AnsiString> Status;      // CommentLabel1
    std::optional<int32_t> GaugeMax, GaugeProgress;
    std::optional<uint32_t> GaugeColor;
    std::optional<uint32_t> Panel50;       // PID filter load lamp
    std::array<std::optional<uint32_t>, 13> InserterLamp {}; // [1..12]: Panel55 .. Panel66
    bool ShowConnectionList = false;       // redraw CONgrid from the list image
    // A page of the connection list read back: the counts its head reports.
    std::optional<uint32_t> ListIgmpStreams, ListDeviceEntries;
    TProgrammerOutcome Outcome = TProgrammerOutcome::Running;
};

// The world the machine works on; the owner keeps it alive while it runs.
struct TIpProgrammerContext {
    int32_t SelectedOutput = 1;           // 1..4
    int32_t TsPortOffset = 57000;
    std::string ProgramDir;               // base of IP_PGM/...
    AnsiString ProjectName;
    TMemoryStream* ConnectionList = nullptr;   // TIpConnectionList image
    TMemoryStream* InserterProgram = nullptr;  // the program in progress
    const TMemoryStream* TableReport = nullptr; // of the selected output
    std::array<TPsiInserterSetting, 13> Inserters {}; // [1..12] of the selected output
    std::array<int32_t, 13> InserterResult {};        // [1..12]: 0 used, 1 not found, 2 too large
    int32_t ConnectionSortKey = 0;        // RadioGroup2.Tag: the operator's sort key
    bool UserBreak = false;
    // OpenDialog7: the chosen user program file, or nothing when cancelled.
    std::function<std::optional<std::string>(int32_t inserter, const AnsiString& title)> ChooseUserProgram;
};

class TIpProgrammingMachine {
public:
    explicit TIpProgrammingMachine(TIpProgrammerContext& context) : c_(context) {}

    // ---- the arming handlers ----
    // PID filter of the selected output: builds the load list from Program
    // (its entries plus one placeholder per free port); the erase command.
    TProgrammerAction StartPidFilterLoad(const TMemoryStream& Program);
    // Connection list: sorted by type, cleared in the device; SortKey is the
    // operator's key, restored at the end.
    TProgrammerAction StartConnectionListLoad(int32_t SortKey);
    // Connection list read-back into the list image (zeroed first).
    TProgrammerAction StartConnectionListReadBack();
    // The twelve PSI inserters of the selected output.
    TProgrammerAction StartPsiInserterLoad();
    TProgrammerAction StartEraseAllPidFilters();
    TProgrammerAction StartEraseAllPsiInserters();

    // ---- the timer tick, the end of an exchange, the dispatcher hand-off ----
    TProgrammerAction Step();
    void ExchangeEnded(int32_t AnswerStatus, const std::string& Answer);
    TProgrammerAction HandOff(int32_t RequestState);
    // Ends a run without a message (the page refresh ends an erase-all wait).
    void Abandon();

    // ---- state the owner may show ----
    int32_t Tag() const { return tag_; }
    bool Running() const { return enabled_; }
    TProgrammerOutcome Outcome() const { return outcome_; }
    const AnsiString& StatusText() const { return status_; }
    const TMemoryStream& LoadList() const { return work_; }
    int32_t LoopCount() const { return loopCount_; }
    bool ExchangeOpen() const { return exchangeOpen_; }
    // The file the machine wrote for inserter m of output n before loading it.
    std::string LoadedProgramFileBase() const;

private:
    TProgrammerAction Begin();
    void Arm(TProgrammerAction& a, int32_t tag, int32_t interval);
    TProgrammerAction StartEraseAll(const char* Status, int32_t WaitTag, std::string Frame);
    void StopTimer(TProgrammerAction& a);
    void SendFrame(TProgrammerAction& a, std::string frame, int32_t answerTimerMs);
    void SetStatus(TProgrammerAction& a, AnsiString s);
    void Fail(TProgrammerAction& a);
    void End(TProgrammerAction& a, TProgrammerOutcome o);
    bool Answered() const { return answerStatus_ > 0 && answerValid_; }
    void ObtainProgram(TProgrammerAction& a, int32_t m);
    void MakeEmpty(int32_t m, int32_t result);

    // The steps of each process, by Tag.
    TProgrammerAction PidEraseWait();
    TProgrammerAction PidFilterLoadStep(int32_t t);
    TProgrammerAction ConnectionListLoadStep(int32_t t);
    TProgrammerAction ConnectionListReadStep(int32_t t);
    TProgrammerAction EraseAllEndStep(int32_t t);
    TProgrammerAction EraseAllWait(int32_t base);
    TProgrammerAction PsiPrepareStep();
    TProgrammerAction PsiAreaStep();
    TProgrammerAction PsiEraseSectorStep();
    TProgrammerAction PsiErasePollStep();
    TProgrammerAction PsiWriteBlockStep();
    TProgrammerAction PsiSwitchStep();
    TProgrammerAction PsiSwitchedStep();
    TProgrammerAction PsiNoAnswerStep();

    TIpProgrammerContext& c_;
    int32_t tag_ = 0, interval_ = 2000;
    bool enabled_ = false;
    int32_t requestState_ = 0;
    int32_t answerStatus_ = 0;
    bool answerValid_ = false;
    std::string answer_;
    bool exchangeOpen_ = false;
    TProgrammerOutcome outcome_ = TProgrammerOutcome::Idle;
    AnsiString status_;
    TMemoryStream work_;
    int32_t loopIndex_ = 0, loopCount_ = 0;
    int64_t listPosition_ = 0;
    int32_t currentInserter_ = 1, eraseRetryCount_ = 0, blockCounter_ = 0;
    int32_t gaugeMax_ = 100, gaugeProgress_ = 0;
    bool pollPending_ = false;    // the last tick of an erase wait sent a status poll
    int32_t deviceEntries_ = 0;   // list entries the device reports
};

// The built-in texts the machine shows.
namespace ProgrammerText {
extern const char* const NoAnswer;          // "Device answer not received !"
extern const char* const ErasingError;      // "Erasing error !"
extern const char* const ProgrammingError;  // "Programming Error !"
extern const char* const ReadingError;      // "Reading Error !"
extern const char* const Aborted;           // "Programming process aborted !"
extern const char* const ListProgrammed;    // "IP Connection Manager successfully beprogrammed."
extern const char* const ListReadBack;      // "IP Connection Manager program successfully red back."
extern const char* const Programmed;        // "successfully programmed"
extern const char* const PsiCompleted;      // "PSI Inserter programming process successfully completed."
extern const char* const PsiLampLegend;     // "Green - OK,   Yellow - Program not found,   Red - Size of program is to large"
extern const char* const BadAnswer;         // "    Error found in the answer!"
} // namespace ProgrammerText

// The frames the machine sends, for the owner's and the tests' use.
std::string PidFilterEraseFrame(int32_t Output);        // E0 12 mask, stamp 8 + n
std::string ConnectionListClearFrame();                 // E0 01, stamp 32
std::string EraseAllPidFiltersFrame();                  // E0 12 0F, 02 05 00, stamp 8
std::string EraseAllPsiInsertersFrame();                // E0 22 0F, 02 05 00, stamp 16
std::string TsPortOffsetFrame(int32_t Offset);          // E0 15 offset, stamp 24
std::string InputFilterFrame(uint8_t Flags);            // E0 10 flags, stamp 48
