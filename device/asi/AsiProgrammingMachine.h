#pragma once
// The programming dialogue of the ASI TS remultiplexer (QZ-720x): PID filter
// load and read back, PSI inserter load and read back, all in QZ-Net marker
// frames. The step number is the Tag of ASI_pgm_Timer; a step builds one frame,
// arms the timer with the next Tag and asks for one exchange. An answer (request
// state 29 in the dispatcher) switches the timer off, adds 1 to the Tag and runs
// the machine; a tick runs it with the Tag as armed.
//
// The machine is toolkit-free: it holds the state of the controls it drives
// (the timer, Gauge7, the lines it adds to Memo5, CommentLabel1, Label2.Tag,
// CheckBox60..63, RadioGroup3) and hands each exchange to its owner through
// Send. The page mirrors the state into its widgets; the tests drive it over
// UDP directly.
#include "common/Text.h"
#include "construction/AsiPrograms.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TQZnet;
class TMemoryStream;

// Steps of ASI_pgm_Timer. A PID filter pair p (1..4) runs through the eight
// Tags AsiPairBase(p) + TAsiPairStep.
enum TAsiProgrammerTag : int32_t {
    apNone = 0,
    // PID filter load
    apPidLoadAbortFirst = -9, // -9 .. -1: a load wait passed its limit
    apPidLoadAbortLast = -1,
    apPidLoadNoDevice = 1,
    apPidLoadConnect = 2,
    apPidLoadResetWait = 3,
    apPidLoadPair1 = 4,
    apPidLoadPair2 = 12,
    apPidLoadPair3 = 20,
    apPidLoadPair4 = 28,
    apPidLoadRestart = 36,
    apPidLoadRestartWait = 37,
    apPidLoadDone = 38,
    // PID filter read back
    apPidReadNoDevice = 50,
    apPidReadConnect = 51,
    apPidReadFirst = 52, // 52, 54 .. 66 time-outs, 53, 55 .. 67 answers
    apPidReadLast = 67,
    apPidReadDone = 68,
    // PSI inserter load
    apPsiLoadNoDevice = 201,
    apPsiLoadConnect = 202,
    apPsiLoadResetWait = 203,
    apPsiLoadErase = 204,
    apPsiLoadEraseWait = 205,
    apPsiLoadErased = 206,
    apPsiLoadChunkTimeout = 207,
    apPsiLoadChunk = 208,
    apPsiLoadOffTimeout = 209,
    apPsiLoadRestart = 210,
    apPsiLoadRestartWait = 211,
    // PSI inserter read back
    apPsiReadNoDevice = 301,
    apPsiReadConnect = 302,
    apPsiReadEnableTimeout = 303,
    apPsiReadFirst = 304,
    apPsiReadChunkTimeout = 305,
    apPsiReadChunk = 306,
    apPsiReadClose = 307,
    apPsiReadUnexpected = 308,
    apPsiReadDone = 309,
};

enum TAsiPairStep : int32_t {
    psEnable = 0,
    psEnableTimeout = 1,
    psLoadOdd = 2,
    psOddWait = 3,
    psLoadEven = 4,
    psEvenWait = 5,
    psDisable = 6,
    psDisableTimeout = 7,
};
constexpr int32_t AsiPairBase(int32_t p) { return 4 + 8 * (p - 1); }

// Colours of Gauge7 ($00BBGGRR).
enum : uint32_t {
    AsiGaugeWorking = 0x65633F,
    AsiGaugeReading = 0xFF46A3,
    AsiGaugeDone = 0x00D040,
    AsiGaugeAborted = 0x0040F0,
    AsiGaugeErasing = 0x00FFFF,
};

// The ASI images and their fixed sizes.
constexpr int64_t AsiPidFilterImageSize = TAsiPidFilterProgram::Size;
constexpr int64_t AsiPidBlockSize = TAsiPidFilterProgram::BlockSize;
constexpr int64_t AsiPsiChunkSize = 1024;
constexpr int64_t PsiPgmImageSize = TPsiPgmImage::Size;
constexpr int64_t PsiInfoImageSize = TPsiInfoImage::Size;

enum class TAsiWorker { SendTo, Load };

// One exchange the machine asks for: StartSendTo (answer wait 1000 ms) or
// StartLoad (answer wait WaitMs = LoadWaitTime), with the AnswerTimer interval
// in force when it ends.
struct TAsiExchange {
    std::string Frame;
    TAsiWorker Worker = TAsiWorker::SendTo;
    int32_t WaitMs = 1000;
    int32_t AnswerTimerInterval = 100;
};

// The processes and their abort reports (variants 1..4).
enum class TAsiProcess { PidLoad = 1, PidReadBack = 2, PsiLoad = 3, PsiReadBack = 4 };

// The marker frames of the dialogue.
std::string AsiSendAck1Frame();                          // 00 00 "Send ACK 1"
std::string AsiResetFrame();                             // FF 00 "_Reset_RQZ"
std::string AsiEnableOnFrame(uint8_t unit);              // 05 unit "Enable_On" + digit
std::string AsiEnableOffFrame(uint8_t unit);             // 04 unit "Enable_Off"
std::string AsiLoadDataFrame(int32_t input, const uint8_t* block); // 08 pair "Load Data" + n, 1024 bytes
std::string AsiReadPidFilterFrame(int32_t input);        // 09 pair "Read  PF_" + n
std::string AsiPsiChunkFrame(const uint8_t* chunk);      // 08 05 "Load_Data_", 1024 bytes
std::string AsiReadbackEnableFrame();                    // 05 0A "Enable_OnR"
std::string AsiReadbackChunkFrame();                     // 09 0A "Readback_A"

class TAsiProgrammer {
public:
    explicit TAsiProgrammer(TQZnet& q);

    // ---- controls the machine drives ----
    // ASI_pgm_Timer
    int32_t Tag = 0;
    bool TimerEnabled = false;
    int32_t TimerInterval = 1000;
    // Counts every switching on of the timer: a new count starts then.
    int64_t ArmCount = 0;
    // Gauge7
    int32_t GaugeMax = 100;
    int32_t GaugeProgress = 20;
    uint32_t GaugeColour = AsiGaugeWorking;
    // Memo5: the machine appends; the page shows every line from the first it
    // has not shown yet.
    std::vector<AnsiString> Memo;
    // CommentLabel1
    AnsiString Comment;
    bool CommentVisible = true;
    // Label2.Tag: the type number read from the device.
    int32_t DeviceType = 0;
    // CheckBox60 .. CheckBox63: pairs 1-2 .. 7-8 to load.
    std::array<bool, 4> PairTicked {true, true, true, true};
    // RadioGroup3.ItemIndex: the input the PID filter view shows.
    int32_t ViewInput = 0;
    // AnswerTimer interval set by the last step.
    int32_t AnswerTimerInterval = 100;

    // Starts one exchange (StartSendTo / StartLoad with DeviceIp). Set by the
    // owner; the exchange's end comes back through Answered.
    std::function<void(const TAsiExchange&)> Send;
    // ShowAsiPidFilterProgram (ViewInput) and ShowAsiPsiProgram.
    std::function<void()> ShowPidFilter;
    std::function<void()> ShowPsi;

    // ---- starts (the page's handlers after Yes) ----
    // Each switches the timer off, sets RequestState 29, the gauge and the
    // first Tag and sends "Send ACK 1". The PID filter load expects
    // AsiPidFilterStream sized 10000; the PSI load expects LoopIndex measured
    // (MeasurePsiProgram) and PsiPgmStream at position 0; the PSI read back
    // fills PsiPgmStream with 0xFF itself.
    void StartPidFilterLoad();
    void StartPidFilterReadBack();
    void StartPsiLoad();
    void StartPsiReadBack();

    // ---- events ----
    // ASI_pgm_TimerTimer: the timer off, then the step of the Tag.
    void Tick();
    // The dispatcher for request state 29 once an exchange has ended and the
    // answer is in AnswerStream. True when the machine took the answer.
    // AnswerStatus <= 0 changes nothing (the dispatcher reports, the machine's
    // own time-out decides). An answer is taken only while the dialogue waits
    // for the exchange it started: once an abort or the end has run, or the
    // step has moved on without it, a late answer is dropped.
    bool Answered(int32_t AnswerStatus);
    // The owner could not start the exchange the last step asked for (the
    // link was busy): no answer is awaited, so none can be taken for it; the
    // step's own time-out ends the dialogue.
    void ExchangeRefused() { exchangeOpen_ = false; }
    // AsiProgrammerStep: runs the step named by Tag.
    void Step();

    // The dialogue waits for a tick or an answer.
    bool Running() const { return TimerEnabled; }
    bool ExchangeOpen() const { return exchangeOpen_; }

    // Result of the last ended dialogue.
    bool Succeeded = false;
    bool Aborted = false;

private:
    void Arm(int32_t tag, int32_t interval = 1000);
    void Exchange(const std::string& frame, TAsiWorker worker, int32_t waitMs);
    void AddMemo(const AnsiString& line) { Memo.push_back(line); }
    void ReportAbort(TAsiProcess process);
    void Connect();
    // The steps of each process, by Tag.
    void PidLoadStep(int32_t t);
    void PairStep(int32_t p, TAsiPairStep s);
    void PidReadBackStep(int32_t t);
    void PidReadBlock(int32_t t);
    void PsiLoadStep(int32_t t);
    void PsiEraseStep(int32_t t);
    void PsiLoadChunk();
    void PsiReadBackStep(int32_t t);
    void PsiReadChunk();
    void PsiReadDone();
    void LoadWait(int32_t limit, int32_t abortTag);
    void StorePidBlock(int32_t n);
    bool AnswerHasData() const;

    TQZnet& q_;
    bool exchangeOpen_ = false;
    // The link has taken the answer of the open exchange; the machine has not.
    bool AnswerInHand() const;
    bool imageFull_ = false;   // the PSI read back stopped at the end of the image
    int32_t answerLength_ = 0; // AnswerStatus of the answer taken last
};

// The PSI inserter load's preparation: PsiPgmStream enlarged to 1,050,000 bytes
// of 0xFF when shorter, then measured in 1024-byte chunks up to and including
// the first empty chunk (all 0xFF), at most 1024. Returns the number of chunks
// (LoopIndex) and the Memo5 line; the stream's position is left at 0.
struct TPsiMeasure {
    int32_t Chunks = 0;
    AnsiString MemoLine;
    bool Enlarged = false;
};
TPsiMeasure MeasurePsiProgram(TMemoryStream& PsiPgm);
// True when 1024 bytes from at are all 0xFF (bytes past the end count as 0xFF).
bool IsEmptyPsiChunk(const TMemoryStream& s, int64_t at);
