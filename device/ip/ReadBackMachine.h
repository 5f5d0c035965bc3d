#pragma once
// The read-back machine of the IP remultiplexer (ReadTimer): the PID filter
// program of the selected output in the device's fast read mode (one page of
// 128 PID words per exchange over the 2048 ports of the TS port window), and
// the program of one PSI inserter of that output (the flash sector table from
// a status answer, then the program's 256-byte blocks one by one).
//
// Free of any toolkit, run by its owner like the programming machine: a Start
// function, then on every ReadTimer tick Step(); when an exchange ends,
// ExchangeEnded(), and for a status query (a dispatcher exchange) HandOff().
// Every tick first checks that the last exchange was answered.
#include "common/MemoryStream.h"
#include "common/Text.h"
#include "device/ip/IpProgramTables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The answer fields the read-back reads (offsets from the datagram's start).
namespace TIpReadAnswer {
constexpr size_t BlockAddress = 22;   // 0xFE
constexpr size_t EchoedCommand = 25;  // 0x14 fast PID read, 0x25 block read
constexpr size_t TsPortOffset = 26;   // fast PID read: 16 bits
constexpr size_t InputFilter = 28;    // fast PID read: bit 1 null packets, bit 2 transport errors
constexpr size_t PidFilterStates = 29; // fast PID read: bit k - 1 erasing
constexpr size_t Data = 41;           // 128 PID words, or the 256 bytes of a block
constexpr size_t End = 297;           // an answer holds at least this many bytes
constexpr size_t StatusValid = 534;   // status answer: 7
constexpr size_t InserterTable(int32_t output) { return 730 + 60 * static_cast<size_t>(output); } // 12 x 5 bytes
} // namespace TIpReadAnswer

namespace ReadBackState {
constexpr int32_t PidFirst = 50, PidPage = 51;
constexpr int32_t PsiStart = 1000, PsiStatus = 1001, PsiTable = 1002, PsiBlock = 1003;
} // namespace ReadBackState

enum class TReadBackOutcome { Idle, Running, Succeeded, Failed, Stopped };

struct TReadBackAction {
    // ReadTimer.
    bool Enabled = false;
    int32_t Interval = 1000;
    // The exchange to start: a fast one (StartFastSendTo) or a dispatcher
    // exchange (StartSendTo, with AnswerTimer.Interval).
    bool Send = false;
    bool Fast = true;
    std::string Frame;
    int32_t AnswerTimerMs = 100;
    int32_t RequestState = 0;
    // The page.
    std::optional<AnsiString> Status;
    std::optional<int32_t> GaugeMax, GaugeProgress;
    std::optional<uint32_t> GaugeColor;
    std::optional<int32_t> TsPortOffset;          // Label51, Edit4, Panel49 green
    std::optional<uint8_t> InputFilter;           // CheckBox30 (bit 1), CheckBox31 (bit 2), Panel50 green
    std::array<std::optional<AnsiString>, 5> PidFilterLabel {}; // [1..4]: Label58 .. Label61, Panel52 green
    std::vector<AnsiString> MemoLines;            // Memo6 (cleared first when MemoClear)
    bool MemoClear = false;
    bool ShowPidFilterProgram = false;            // PFgrid from the program of output n
    std::optional<TPortCheck> PortCheck;          // Label49, Label50, Label51, Panel45: the read program's ports
    bool ShowPsiEditor = false;                   // PSIgrid from the inserter program
    TReadBackOutcome Outcome = TReadBackOutcome::Running;
};

struct TReadBackContext {
    int32_t SelectedOutput = 1;
    int32_t TsPortOffset = 57000;      // updated from the device
    std::string ProgramDir;
    AnsiString ProjectName;
    TMemoryStream* PidFilterProgram = nullptr; // of output n: receives the result
    TMemoryStream* InserterProgram = nullptr;  // receives the PSI program
    int32_t PidSortKey = 0;            // RadioGroup1
    bool UserBreak = false;            // "Stop Read back ..."
    std::array<int32_t, 13> StartBlock {}, StopBlock {}; // [1..12] from the sector table
};

class TReadBackMachine {
public:
    explicit TReadBackMachine(TReadBackContext& context) : c_(context) {}

    // "Read back PID Filter Program" after Yes: the first fast read.
    TReadBackAction StartPidFilterRead();
    // "Read back ... Inserter Program" of inserter k (1..12).
    TReadBackAction StartPsiRead(int32_t Inserter);

    TReadBackAction Step();
    void ExchangeEnded(int32_t AnswerStatus, const std::string& Answer);
    // The dispatcher's part for the status query (state 1001 -> 1002).
    TReadBackAction HandOff(int32_t RequestState);

    int32_t State() const { return state_; }
    TReadBackOutcome Outcome() const { return outcome_; }
    const AnsiString& StatusText() const { return status_; }
    bool ExchangeOpen() const { return exchangeOpen_; }
    // The read-back PSI program file of inserter k: Roin_<100 n + k>.doi.
    std::string PsiFileBase() const;

private:
    TReadBackAction Begin();
    void Send(TReadBackAction& a, std::string frame, bool fast, int32_t interval);
    void SetStatus(TReadBackAction& a, AnsiString s);
    void End(TReadBackAction& a, TReadBackOutcome o);
    void FailRead(TReadBackAction& a, const AnsiString& text);
    bool PidAnswerOk() const;
    TReadBackAction PidPage();
    TReadBackAction PsiTableStep();
    TReadBackAction PsiBlockStep();

    TReadBackContext& c_;
    int32_t state_ = 0;
    int32_t inserter_ = 1;
    bool enabled_ = false;
    int32_t interval_ = 1000;
    int32_t answerStatus_ = 0;
    std::string answer_;
    bool exchangeOpen_ = false;
    int32_t requestedPort_ = 0;
    TReadBackOutcome outcome_ = TReadBackOutcome::Idle;
    AnsiString status_;
    TMemoryStream work_;
    int32_t loopIndex_ = 0, loopCount_ = 0;
    int32_t gaugeProgress_ = 0;
};

// E0 14: fast PID read of a port from a PID; E0 25: read one PSI block.
std::string FastPidReadFrame(int32_t Output, int32_t Port, int32_t StartPid);
std::string PsiBlockReadFrame(int32_t Output, int32_t Block);
