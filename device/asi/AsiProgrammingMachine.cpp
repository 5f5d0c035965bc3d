/*
 * Runs the four dialogues with the ASI device: loading and reading back the PID filter program and
 * the PSI inserter program. Each is a chain of steps numbered by Tag. A step arms the timer with
 * the number of its time-out step and then sends a frame through Exchange; an answer comes to
 * Answered, which adds one to Tag and runs that step, while a tick runs Tag itself. Images, answer
 * data and loop counters lie in the shared TQZnet, progress and texts in the programmer's own
 * fields. A step that does not arm the timer ends the dialogue.
 */
#include "device/asi/AsiProgrammingMachine.h"

#include "device/link/Frames.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <algorithm>

namespace {

// Places in LanguageTexts; a reordering of that table has to be followed here.
enum : int {
    TextNoAnswer = 2,
    TextDeviceNotFound = 27,
    TextPsiLoadDone = 80,
    TextPidLoadDone = 87,
};

const AnsiString& Text(int i) { return LanguageTexts[static_cast<size_t>(i)]; }

std::string WithData(std::string frame, const uint8_t* data, size_t size)
{
    // Appended by length, so zero bytes in the data stay in the frame.
    frame.append(reinterpret_cast<const char*>(data), size);
    return frame;
}

AnsiString Str(int64_t v) { return std::to_string(v); }

// Integer division pairs the inputs: 1 and 2 give 1, 7 and 8 give 4.
uint8_t PairOf(int32_t input) { return static_cast<uint8_t>((input + 1) / 2); }

} // namespace

// The marker texts of these frames are all ten characters long. Input numbers 1 .. 8 and the
// single character for the unit keep the numbered ones at that length.
std::string AsiSendAck1Frame() { return MarkerFrame(0x00, 0x00, "Send ACK 1"); }
std::string AsiResetFrame() { return MarkerFrame(0xFF, 0x00, "_Reset_RQZ"); }
std::string AsiEnableOnFrame(uint8_t unit)
{
    // Unit 0x0A has no decimal digit and takes 'R'. Of the others, 1 .. 4 are the filter pairs and
    // 5 is the PSI inserter.
    char digit = unit == 0x0A ? 'R' : static_cast<char>('0' + unit);
    return MarkerFrame(0x05, unit, std::string("Enable_On") + digit);
}
std::string AsiEnableOffFrame(uint8_t unit) { return MarkerFrame(0x04, unit, "Enable_Off"); }
std::string AsiLoadDataFrame(int32_t input, const uint8_t* block)
{
    return WithData(MarkerFrame(0x08, PairOf(input), "Load Data" + Str(input)), block, AsiPidBlockSize);
}
std::string AsiReadPidFilterFrame(int32_t input)
{
    return MarkerFrame(0x09, PairOf(input), "Read  PF_" + Str(input));
}
std::string AsiPsiChunkFrame(const uint8_t* chunk)
{
    // The code 0x08 is the same as for a PID filter block; the 5 in place of the pair number
    // directs the data to the PSI inserter.
    return WithData(MarkerFrame(0x08, 0x05, "Load_Data_"), chunk, AsiPsiChunkSize);
}
std::string AsiReadbackEnableFrame() { return AsiEnableOnFrame(0x0A); }
std::string AsiReadbackChunkFrame() { return MarkerFrame(0x09, 0x0A, "Readback_A"); }

// Bytes past the end of the stream count as 0xFF, so a chunk wholly beyond it is empty and a short
// last chunk is judged by the bytes it has.
bool IsEmptyPsiChunk(const TMemoryStream& s, int64_t at)
{
    for (int64_t i = 0; i < AsiPsiChunkSize; ++i) {
        int64_t o = at + i;
        if (o < s.Size() && s.At(o) != 0xFF)
            return false;
    }
    return true;
}

// Counts the chunks up to and including the first empty one, because an empty chunk is what ends a
// read back. Three chunks of data followed by an empty one give 4 chunks and 4096 Byte. A count of
// 1 therefore means no program: the memo line says 0 Byte, and PsiEraseStep switches the inserter
// off when LoopIndex is 1.
TPsiMeasure MeasurePsiProgram(TMemoryStream& PsiPgm)
{
    TPsiMeasure m;
    if (PsiPgm.Size() < PsiPgmImageSize) {
        // Replaces the whole content and not just the missing tail, so a shorter image is measured
        // as empty.
        PsiPgm.Bytes().assign(static_cast<size_t>(PsiPgmImageSize), 0xFF);
        m.Enlarged = true;
    }
    int64_t pos = 0;
    for (;;) {
        bool empty = IsEmptyPsiChunk(PsiPgm, pos);
        pos += AsiPsiChunkSize;
        // 1023 chunks are 1,047,552 bytes and the loop goes on; 1024 are 1,048,576 and end it, so
        // the count never exceeds 1024.
        if (empty || pos > 1048000)
            break;
    }
    m.MemoLine = " Size of PSI Inserter program " + (pos == AsiPsiChunkSize ? AnsiString("0") : Str(pos)) + " Byte";
    m.Chunks = static_cast<int32_t>(pos / AsiPsiChunkSize);
    // PsiLoadChunk reads on from the current position, so a load has to find the stream at its
    // start.
    PsiPgm.SetPosition(0);
    return m;
}

TAsiProgrammer::TAsiProgrammer(TQZnet& q) : q_(q) {}

// Sets the step that the next tick runs and with it, one higher, the step that an answer runs.
// ArmCount makes a new arming visible even when Tag and interval stay the same.
void TAsiProgrammer::Arm(int32_t tag, int32_t interval)
{
    Tag = tag;
    TimerInterval = interval;
    TimerEnabled = true;
    ++ArmCount;
}

// The callers arm the timer first: should Send deliver the answer before it returns, Answered
// already finds Tag and TimerEnabled set for this exchange. AnswerTimerInterval goes out with the
// command, so a step that changes it for this frame must do so before the call. With no Send set,
// nothing goes out and the timer leads to the time-out step.
void TAsiProgrammer::Exchange(const std::string& frame, TAsiWorker worker, int32_t waitMs)
{
    q_.CommandFrame = frame;
    exchangeOpen_ = true;
    if (Send)
        Send({frame, worker, waitMs, AnswerTimerInterval});
}

// ---- starts -----------------------------------------------------------------

namespace {
void StartCommon(TAsiProgrammer& m, TQZnet& q, int32_t tag, int32_t answerTimer)
{
    m.TimerEnabled = false;
    m.Succeeded = false;
    m.Aborted = false;
    q.RequestState = rsAsiProgrammingStep;
    m.AnswerTimerInterval = answerTimer;
    m.Tag = tag;
}
} // namespace

// The step for a missing device is armed before the first frame, so silence ends there, while an
// answer leads one step higher to the connect step. The other three starts work the same way.
void TAsiProgrammer::StartPidFilterLoad()
{
    StartCommon(*this, q_, apPidLoadNoDevice, 300);
    GaugeColour = AsiGaugeWorking;
    GaugeMax = 100;
    GaugeProgress = 1;
    q_.LoadWaitTime = 12000;
    Arm(apPidLoadNoDevice);
    Exchange(AsiSendAck1Frame(), TAsiWorker::SendTo, 1000);
}

void TAsiProgrammer::StartPidFilterReadBack()
{
    StartCommon(*this, q_, apPidReadNoDevice, 300);
    GaugeColour = AsiGaugeReading;
    GaugeMax = 100;
    GaugeProgress = 5;
    Arm(apPidReadNoDevice);
    Exchange(AsiSendAck1Frame(), TAsiWorker::SendTo, 1000);
}

// Sets neither LoopIndex nor the position of PsiPgmStream. LoopIndex must hold the number of
// chunks before the erase ends, and the stream must stand at 0, as MeasurePsiProgram leaves it.
void TAsiProgrammer::StartPsiLoad()
{
    StartCommon(*this, q_, apPsiLoadNoDevice, 100);
    GaugeMax = 100;
    GaugeColour = AsiGaugeWorking;
    GaugeProgress = 1;
    Arm(apPsiLoadNoDevice);
    Exchange(AsiSendAck1Frame(), TAsiWorker::SendTo, 1000);
}

void TAsiProgrammer::StartPsiReadBack()
{
    StartCommon(*this, q_, apPsiReadNoDevice, 100);
    q_.UserBreak = false;
    imageFull_ = false;
    GaugeColour = AsiGaugeReading;
    // Progress starts at 11 and rises by one for each chunk of data, so 1024 chunks reach 1035 and
    // stay within the gauge.
    GaugeMax = 1050;
    GaugeProgress = 11;
    // The previous image is gone from here on, even if no device answers. The 0xFF fill makes
    // whatever is not read back look like an empty program.
    q_.PsiPgmStream.Bytes().assign(static_cast<size_t>(PsiPgmImageSize), 0xFF);
    q_.PsiPgmStream.SetPosition(0);
    if (ShowPsi)
        ShowPsi();
    q_.PsiPgmStream.SetPosition(0);
    Arm(apPsiReadNoDevice);
    Exchange(AsiSendAck1Frame(), TAsiWorker::SendTo, 1000);
}

// ---- events -----------------------------------------------------------------

bool TAsiProgrammer::AnswerInHand() const { return exchangeOpen_ && q_.AnswerStatus > 0; }

// The timer is one-shot: it is switched off here and runs on only if it is armed again below or by
// the step.
void TAsiProgrammer::Tick()
{
    TimerEnabled = false;
    if (AnswerInHand()) {
        // The answer came before this tick; its hand-over to the machine
        // waits behind it (a busy main thread): it, not the tick, decides.
        Arm(Tag, TimerInterval);
        return;
    }
    Step();
}

// Returns true when the answer belonged to the running dialogue. A status of 0 or less closes the
// exchange but leaves the timer running, so the failure is dealt with by the time-out step at the
// next tick.
bool TAsiProgrammer::Answered(int32_t AnswerStatus)
{
    const bool mine = exchangeOpen_;
    // Closed before anything else: Tick postpones itself while an exchange is open and
    // AnswerStatus is positive, so an exchange left open would put off the next step without end.
    exchangeOpen_ = false;
    if (AnswerStatus <= 0)
        return false;
    answerLength_ = AnswerStatus;
    // A late answer (after an abort, the end, or a time-out step that moved on)
    // never resumes the dialogue.
    if (!mine || !TimerEnabled)
        return false;
    // The restart of the PSI load and the closing "Enable_Off" of the PSI read
    // back are waited out by the timer; their answers end nothing early.
    if (Tag == apPsiLoadRestartWait || Tag == apPsiReadDone)
        return true;
    TimerEnabled = false;
    // The step for an answer is numbered directly above the one armed for its time-out, and the
    // two must stay neighbours. With psEnableTimeout armed, for example, an answer leads to
    // psLoadOdd.
    Tag += 1;
    Step();
    return true;
}

// ---- step helpers -----------------------------------------------------------

void TAsiProgrammer::ReportAbort(TAsiProcess process)
{
    static const char* const line[] = {"", " PID Filter programming process aborted !",
                                       " PID Filter read back process aborted !",
                                       " PSI Inserter programming process aborted !",
                                       " PSI Inserter read back process aborted !"};
    static const char* const comment[] = {"", "PID Filter programming process aborted !",
                                          "PID Filter program read back process aborted !",
                                          "PSI Inserter programming process aborted !",
                                          "PSI Inserter program read back process aborted !"};
    // The enum value picks the texts, so PidLoad, PidReadBack, PsiLoad and PsiReadBack must stay 1
    // .. 4 in this order.
    const int v = static_cast<int>(process);
    // An abort shows as a full gauge in its own colour. Nothing is armed here, which makes this
    // the last step of the dialogue.
    GaugeProgress = GaugeMax;
    GaugeColour = AsiGaugeAborted;
    AddMemo(" " + Text(TextNoAnswer));
    AddMemo(line[v]);
    Comment = comment[v];
    Aborted = true;
    Succeeded = false;
}

void TAsiProgrammer::Connect()
{
    // The type is a two-byte number, high byte first: 0x1C 0x21 is 28 * 256 + 33 = 7201, shown as
    // QZ-7201.
    const int32_t t = static_cast<int32_t>(q_.AnswerStream.At(16)) * 256 + q_.AnswerStream.At(17);
    std::string name;
    GetDeviceName(t, q_.SettingsFile, name);
    AddMemo(" Connect to Device ... ");
    AddMemo(" IP Address:   \t" + q_.DeviceIp);
    AddMemo(" Device Type: \tQZ-" + Str(t));
    AddMemo(" Device Name: \t" + name);
    AddMemo(" ");
    DeviceType = t;
}

// One tick of waiting for a block to be programmed, counted by the gauge itself. Up to the limit
// the same Tag is armed again, which keeps the answer's step one above it; beyond the limit the
// abort Tag is armed and runs at the next tick.
void TAsiProgrammer::LoadWait(int32_t limit, int32_t abortTag)
{
    GaugeProgress += 1;
    if (GaugeProgress > limit)
        Tag = abortTag;
    Arm(Tag);
}

// The answer's length is AnswerStatus: AnswerStream itself is larger.
bool TAsiProgrammer::AnswerHasData() const
{
    // The data begins after 8 bytes. Both tests are needed: the reported length tells whether the
    // answer carried a block, the stream's size whether reading it stays inside the memory.
    return answerLength_ >= 8 + AsiPidBlockSize && q_.AnswerStream.Size() >= 8 + AsiPidBlockSize;
}

void TAsiProgrammer::PairStep(int32_t p, TAsiPairStep s)
{
    // Each pair owns eight consecutive Tags from its base, so base + 8 enables the next pair and,
    // after pair 4, is the restart.
    const int32_t base = AsiPairBase(p);
    const int32_t odd = 2 * p - 1, even = 2 * p;
    TMemoryStream& image = q_.AsiPidFilterStream;
    auto block = [&](int32_t input) {
        // A short image is enlarged so that the block of input 8 lies within it. The pointer is
        // taken afterwards, since enlarging may move the memory.
        if (image.Size() < AsiPidFilterImageSize)
            image.SetSize(AsiPidFilterImageSize);
        return image.Memory() + AsiPidBlockSize * (input - 1);
    };
    switch (s) {
    case psEnable: {
        static const int32_t progress[] = {0, 9, 30, 50, 70};
        GaugeProgress = progress[p];
        if (p == 1) {
            q_.LoadWaitTime = 12000;
            Comment.clear();
            CommentVisible = true;
            TimerInterval = 1000;
        }
        if (PairTicked[static_cast<size_t>(p - 1)]) {
            if (p == 1)
                AnswerTimerInterval = 100;
            Arm(base + psEnableTimeout);
            Exchange(AsiEnableOnFrame(static_cast<uint8_t>(p)), TAsiWorker::SendTo, 1000);
        } else {
            AddMemo(" PID Filter " + Str(odd) + "-" + Str(even) + " program unchanged.");
            // No frame goes out for an unticked pair; the next pair begins with the tick.
            Arm(base + 8);
        }
        break;
    }
    case psLoadOdd:
        if (p == 1)
            GaugeProgress = 10;
        Comment = "Programming PID Filter - " + Str(odd) + " ...";
        Arm(base + psOddWait);
        Exchange(AsiLoadDataFrame(odd, block(odd)), TAsiWorker::Load, q_.LoadWaitTime);
        break;
    case psOddWait:
        // Pair 1 begins this wait at 10 with the limit 25, pair 2 at 30 with 45. In both the 16th
        // tick passes the limit and arms the abort Tag, -2 or -4.
        LoadWait(25 + 20 * (p - 1), -2 * p);
        break;
    case psLoadEven:
        GaugeProgress = 20 * p;
        AddMemo(" PID Filter - " + Str(odd) + " programming completed.");
        Comment = "Programming PID Filter - " + Str(even) + " ...";
        Arm(base + psEvenWait);
        Exchange(AsiLoadDataFrame(even, block(even)), TAsiWorker::Load, q_.LoadWaitTime);
        break;
    case psEvenWait:
        LoadWait(35 + 20 * (p - 1), -2 * p - 1);
        // The wait begins at 20 * p, which again leaves 16 ticks. The abort Tags -3, -5, -7 and -9
        // lie between and after those of the odd blocks.
        break;
    case psDisable:
        GaugeProgress = 30 + 20 * (p - 1);
        AddMemo(" PID Filter - " + Str(even) + " programming completed.");
        Comment.clear();
        Arm(base + psDisableTimeout);
        Exchange(AsiEnableOffFrame(static_cast<uint8_t>(p)), TAsiWorker::SendTo, 1000);
        break;
    case psEnableTimeout:
    case psDisableTimeout:
        ReportAbort(TAsiProcess::PidLoad);
        break;
    }
}

// Stores the answer to read n. Only the pair follows from n; the half within the pair is chosen by
// the data, whose third byte is 0xFF for the second block. With n = 4 and that mark, p is 2 and
// the target 2048 + 1024 = 3072. A block of nothing but 0xFF is reported as not found and not
// stored.
void TAsiProgrammer::StorePidBlock(int32_t n)
{
    TMemoryStream& image = q_.AsiPidFilterStream;
    const int32_t p = (n + 1) / 2;
    if (n == 1) {
        // The first read clears the image, so a block that is not found stays zero and does not
        // keep filters from an earlier program.
        image.SetSize(AsiPidFilterImageSize);
        std::fill(image.Bytes().begin(), image.Bytes().end(), 0);
    } else if (image.Size() < AsiPidFilterImageSize) {
        image.SetSize(AsiPidFilterImageSize);
    }
    const uint8_t* data = q_.AnswerStream.Memory() + 8;
    const bool found = std::any_of(data, data + AsiPidBlockSize, [](uint8_t b) { return b != 0xFF; });
    const int64_t target = 2048 * (p - 1) + (data[2] == 0xFF ? 1024 : 0);
    if (found)
        std::copy(data, data + AsiPidBlockSize, image.Memory() + target);
    AddMemo(" PID Filter - " + Str(n) + (found ? " read back completed." : " not found !"));
}

// ---- the steps --------------------------------------------------------------

void TAsiProgrammer::Step()
{
    TimerEnabled = false;
    const int32_t t = Tag;
    if (t >= apPidLoadAbortFirst && t <= apPidLoadDone)
        PidLoadStep(t);
    else if (t >= apPidReadNoDevice && t <= apPidReadDone)
        PidReadBackStep(t);
    else if (t >= apPsiLoadNoDevice && t <= apPsiLoadRestartWait)
        PsiLoadStep(t);
    else if (t >= apPsiReadNoDevice && t <= apPsiReadDone)
        PsiReadBackStep(t);
    // Any other Tag has no step: the dialogue ends with the timer off.
}

// ---- PID filter load ----

void TAsiProgrammer::PidLoadStep(int32_t t)
{
    // These Tags are set by LoadWait when a block was not confirmed in time.
    if (t >= apPidLoadAbortFirst && t <= apPidLoadAbortLast) {
        ReportAbort(TAsiProcess::PidLoad);
        return;
    }
    if (t >= apPidLoadPair1 && t < apPidLoadRestart) {
        // Splits the distance from the first pair's Tag: 13 gives pair 13 / 8 + 1 = 2 and step 13
        // % 8 = 5.
        PairStep((t - apPidLoadPair1) / 8 + 1, static_cast<TAsiPairStep>((t - apPidLoadPair1) % 8));
        return;
    }
    switch (t) {
    case apPidLoadNoDevice:
        AddMemo(" " + Text(TextDeviceNotFound));
        ReportAbort(TAsiProcess::PidLoad);
        break;
    case apPidLoadConnect:
        GaugeProgress = 3;
        Connect();
        // The device type limits the pairs: 7201 and 7202 keep only pair 1, 7204 keeps pairs 1 and
        // 2, and other types keep the ticks as set. The ticks are cleared in the field itself and
        // stay so after the load.
        if (DeviceType == 7201 || DeviceType == 7202) {
            PairTicked[1] = PairTicked[2] = PairTicked[3] = false;
        } else if (DeviceType == 7204) {
            PairTicked[2] = PairTicked[3] = false;
        }
        AddMemo(" General device reset !  Reset time: 5 sec");
        Comment = "Device reset !";
        q_.LoadWaitTime = 4500;
        Arm(apPidLoadResetWait);
        Exchange(AsiResetFrame(), TAsiWorker::Load, q_.LoadWaitTime);
        break;
    case apPidLoadResetWait:
        GaugeProgress += 1;
        if (GaugeProgress > 6)
            CommentVisible = false;
        // The gauge doubles as the counter of the wait: from 3, five ticks reach 8 and start pair
        // 1. Changing the progress numbers changes the waiting time.
        Arm(GaugeProgress >= 8 ? apPidLoadPair1 : apPidLoadResetWait);
        break;
    case apPidLoadRestart:
        GaugeProgress = 91;
        AddMemo(" General restart !  Restart time: 5 sec");
        Comment = "Device reset !";
        q_.LoadWaitTime = 4500;
        Arm(apPidLoadRestartWait);
        Exchange(AsiResetFrame(), TAsiWorker::Load, q_.LoadWaitTime);
        break;
    case apPidLoadRestartWait:
        GaugeProgress += 1;
        if (GaugeProgress > 93)
            CommentVisible = false;
        // From 91, the fifth tick reaches 96 and ends the wait.
        Arm(GaugeProgress > 95 ? apPidLoadDone : apPidLoadRestartWait);
        break;
    case apPidLoadDone:
        GaugeProgress = GaugeMax;
        GaugeColour = AsiGaugeDone;
        AddMemo(" PID Filter programming successfully completed.");
        Comment = Text(TextPidLoadDone);
        CommentVisible = true;
        Succeeded = true;
        break;
    default:
        break;
    }
}

// ---- PID filter read back ----

void TAsiProgrammer::PidReadBackStep(int32_t t)
{
    if (t >= apPidReadFirst && t <= apPidReadLast) {
        PidReadBlock(t);
        return;
    }
    switch (t) {
    case apPidReadNoDevice:
        AddMemo(" " + Text(TextDeviceNotFound));
        ReportAbort(TAsiProcess::PidReadBack);
        break;
    case apPidReadConnect:
        GaugeProgress = 10;
        Connect();
        Comment = "Reading PID Filter - 1 program ...";
        AnswerTimerInterval = 100;
        Arm(apPidReadFirst);
        Exchange(AsiReadPidFilterFrame(1), TAsiWorker::SendTo, 1000);
        break;
    case apPidReadDone:
        GaugeProgress = GaugeMax;
        GaugeColour = AsiGaugeDone;
        AddMemo(" PID Filter read back process");
        AddMemo(" successfully completed.");
        Comment = "PID Filter read back process successfully completed.";
        Succeeded = true;
        break;
    default:
        break;
    }
}

// The read of block n ended: an even Tag is its time-out, an odd one its
// answer, after which the next block is asked for.
void TAsiProgrammer::PidReadBlock(int32_t t)
{
    if ((t - apPidReadNoDevice) % 2 == 0) { // no answer to a read
        AddMemo(" " + Text(TextNoAnswer));
        ReportAbort(TAsiProcess::PidReadBack);
        return;
    }
    // The answers to reads 1 .. 8 lie 2, 4 .. 16 above apPidReadConnect, so the Tag alone tells
    // which block was asked for.
    const int32_t n = (t - apPidReadConnect) / 2;
    if (!AnswerHasData()) { // a garbled answer is no block: nothing is stored
        ReportAbort(TAsiProcess::PidReadBack);
        return;
    }
    StorePidBlock(n);
    GaugeProgress = 10 + 10 * n;
    if (n < 8) {
        // t + 1 is the time-out step of the next read; its answer leads to t + 2, which is odd
        // again.
        Arm(t + 1);
        Exchange(AsiReadPidFilterFrame(n + 1), TAsiWorker::SendTo, 1000);
    } else {
        // This is the third byte of the second block in each pair, where 0xFF served StorePidBlock
        // as the mark of that half. It is also an op code of the block, so the mark is taken out
        // before the image is shown.
        for (int64_t o : {1026, 3074, 5122, 7170})
            q_.AsiPidFilterStream.Memory()[o] = 0;
        if (ShowPidFilter)
            ShowPidFilter();
        Arm(apPidReadDone);
    }
}

// ---- PSI inserter load ----

void TAsiProgrammer::PsiLoadStep(int32_t t)
{
    switch (t) {
    case apPsiLoadNoDevice:
        AddMemo(" " + Text(TextDeviceNotFound));
        ReportAbort(TAsiProcess::PsiLoad);
        break;
    case apPsiLoadConnect:
        GaugeProgress = 3;
        Connect();
        AddMemo(" General device reset !  Reset time: 5 sec");
        Comment = "Device reset !";
        q_.LoadWaitTime = 4500;
        Arm(apPsiLoadResetWait);
        Exchange(AsiResetFrame(), TAsiWorker::Load, q_.LoadWaitTime);
        break;
    case apPsiLoadResetWait:
        GaugeProgress += 1;
        if (GaugeProgress > 7)
            CommentVisible = false;
        // Five ticks from 3, as in the PID filter load, and then the erase.
        Arm(GaugeProgress >= 8 ? apPsiLoadErase : apPsiLoadResetWait);
        break;
    case apPsiLoadErase:
    case apPsiLoadEraseWait:
    case apPsiLoadErased:
        PsiEraseStep(t);
        break;
    case apPsiLoadChunkTimeout:
    case apPsiLoadOffTimeout:
        ReportAbort(TAsiProcess::PsiLoad);
        break;
    case apPsiLoadChunk:
        PsiLoadChunk();
        break;
    case apPsiLoadRestart:
        Comment = " General restart !  Restart time: 5 sec";
        AddMemo(" Device reset.");
        // Here LoopCount and not the gauge measures the wait: five ticks count it down to 0 and
        // the sixth reports the completion.
        q_.LoopCount = 5;
        q_.LoadWaitTime = 4500;
        Arm(apPsiLoadRestartWait);
        Exchange(AsiResetFrame(), TAsiWorker::Load, q_.LoadWaitTime);
        break;
    case apPsiLoadRestartWait:
        if (q_.LoopCount > 0) {
            GaugeProgress += 1;
            q_.LoopCount -= 1;
            if (q_.LoopCount < 2)
                CommentVisible = false;
            Arm(apPsiLoadRestartWait);
        } else {
            AddMemo(" PSI Inserter programming completed.");
            Comment = Text(TextPsiLoadDone);
            CommentVisible = true;
            GaugeColour = AsiGaugeDone;
            GaugeProgress = GaugeMax;
            Succeeded = true;
        }
        break;
    default:
        break;
    }
}

// The flash erase of the PSI inserter and the wait for it; once erased, the
// program (or, for an empty one, the switching off) follows.
void TAsiProgrammer::PsiEraseStep(int32_t t)
{
    switch (t) {
    case apPsiLoadErase:
        GaugeProgress = 9;
        GaugeColour = AsiGaugeErasing;
        Comment = "Erasing flash memory ... ";
        CommentVisible = true;
        AddMemo(" Erasing flash memory ... ");
        q_.LoadWaitTime = 85000;
        Arm(apPsiLoadEraseWait);
        // Enabling unit 5 starts the erase, and the answer to this frame reports its end by
        // leading to apPsiLoadErased.
        Exchange(AsiEnableOnFrame(0x05), TAsiWorker::Load, q_.LoadWaitTime);
        break;
    case apPsiLoadEraseWait:
        GaugeProgress += 1;
        // From 9, the 91st tick reaches 100 and gives up.
        if (GaugeProgress > 99) {
            ReportAbort(TAsiProcess::PsiLoad);
            break;
        }
        Arm(apPsiLoadEraseWait);
        break;
    case apPsiLoadErased:
        GaugeColour = AsiGaugeWorking;
        // Taken before LoopIndex is changed below. Progress starts at 1; N chunks, the switching
        // off and five restart ticks bring it to N + 7, just inside the gauge.
        GaugeMax = q_.LoopIndex + 8;
        GaugeProgress = 1;
        // A single chunk can only be the empty one, so no data is sent: with LoopIndex 0,
        // PsiLoadChunk goes straight to switching the inserter off.
        if (q_.LoopIndex == 1) {
            Comment = "Size of PSI Inserter program 0 Byte.  PSI Inserter Switched Off.";
            AddMemo(" PSI Inserter Switched Off.");
            q_.LoopIndex = 0;
        } else {
            Comment = "Loading PSI Inserter program ... ";
            CommentVisible = true;
            AddMemo(" Loading PSI Inserter program ... ");
            AnswerTimerInterval = 50;
        }
        Arm(apPsiLoadChunk);
        break;
    default:
        break;
    }
}

// The next 1024-byte chunk of PsiPgmStream, or, after the last, the inserter
// switched off again.
void TAsiProgrammer::PsiLoadChunk()
{
    GaugeProgress += 1;
    if (q_.LoopIndex > 0) {
        if (q_.LoopIndex % 4 == 0)
            Comment = "Loading PSI Inserter program ...  ( " + Str(int64_t(GaugeProgress) * 1024) + " Byte)";
        // LoopIndex and the stream position move on before the chunk is confirmed. A chunk is
        // never repeated; a missing answer aborts the load.
        q_.LoopIndex -= 1;
        uint8_t chunk[AsiPsiChunkSize];
        // Filled beforehand, so a read that comes up short at the end of the stream is padded with
        // 0xFF.
        std::fill(chunk, chunk + AsiPsiChunkSize, 0xFF);
        q_.PsiPgmStream.Read(chunk, AsiPsiChunkSize);
        q_.LoadWaitTime = 1000;
        Arm(apPsiLoadChunkTimeout);
        Exchange(AsiPsiChunkFrame(chunk), TAsiWorker::Load, q_.LoadWaitTime);
    } else {
        AnswerTimerInterval = 300;
        Arm(apPsiLoadOffTimeout);
        Exchange(AsiEnableOffFrame(0x05), TAsiWorker::SendTo, 1000);
    }
}

// ---- PSI inserter read back ----

void TAsiProgrammer::PsiReadBackStep(int32_t t)
{
    switch (t) {
    case apPsiReadNoDevice:
        AddMemo(" " + Text(TextDeviceNotFound));
        ReportAbort(TAsiProcess::PsiReadBack);
        break;
    case apPsiReadConnect:
        Connect();
        AddMemo(" Reading PSI Inserter program ...");
        Comment = "Reading PSI Inserter program ...";
        q_.LoopIndex = 1;
        q_.PsiPgmStream.SetPosition(0);
        AnswerTimerInterval = 100;
        Arm(apPsiReadEnableTimeout);
        Exchange(AsiReadbackEnableFrame(), TAsiWorker::SendTo, 1000);
        break;
    case apPsiReadEnableTimeout:
    case apPsiReadChunkTimeout:
    case apPsiReadUnexpected:
        ReportAbort(TAsiProcess::PsiReadBack);
        break;
    case apPsiReadFirst:
        AnswerTimerInterval = 50;
        Arm(apPsiReadChunkTimeout);
        Exchange(AsiReadbackChunkFrame(), TAsiWorker::SendTo, 1000);
        break;
    case apPsiReadChunk:
        PsiReadChunk();
        break;
    case apPsiReadClose:
        GaugeProgress += 1;
        AnswerTimerInterval = 300;
        CommentVisible = false;
        Arm(apPsiReadDone, 1500);
        Exchange(AsiEnableOffFrame(0x05), TAsiWorker::SendTo, 1000);
        break;
    case apPsiReadDone:
        PsiReadDone();
        break;
    default:
        break;
    }
}

// A chunk answered: stored at its place in PsiPgmStream; the read back closes
// at the empty chunk, a user break or the end of the image, and otherwise asks
// for the next chunk.
void TAsiProgrammer::PsiReadChunk()
{
    if (!AnswerHasData()) { // a garbled answer never reads as the end of the program
        ReportAbort(TAsiProcess::PsiReadBack);
        return;
    }
    const uint8_t* data = q_.AnswerStream.Memory() + 8;
    // The place is worked out from LoopIndex, which starts at 1, and does not depend on where the
    // stream stands: chunk 3 goes to byte 2048.
    q_.PsiPgmStream.SetPosition(AsiPsiChunkSize * (int64_t(q_.LoopIndex) - 1));
    q_.PsiPgmStream.Write(data, AsiPsiChunkSize);
    const bool empty = std::all_of(data, data + AsiPsiChunkSize, [](uint8_t b) { return b == 0xFF; });
    // LoopIndex stays on the empty chunk, so the size in PsiReadDone includes it, as
    // MeasurePsiProgram does: three chunks of data and the empty one give 4096 Byte.
    if (empty) {
        Arm(apPsiReadClose);
        return;
    }
    GaugeProgress += 1;
    if (q_.LoopIndex % 4 == 1)
        Comment = "Reading PSI Inserter program ...   Size of Read back Data: " + Str(int64_t(q_.LoopIndex) * 1024) +
                  " Byte";
    // Raised before the tests below, so the size test asks whether the next chunk would still end
    // inside the image.
    q_.LoopIndex += 1;
    if (q_.UserBreak) {
        AddMemo(" Read back - Stop !");
        Arm(apPsiReadClose);
    } else if (int64_t(q_.LoopIndex) * AsiPsiChunkSize > PsiPgmImageSize) {
        // A device that never sends the empty chunk would grow the image
        // without end: the read back stops where the image ends.
        AddMemo(" Read back - Stop !  The image is full.");
        imageFull_ = true;
        Arm(apPsiReadClose);
    } else {
        AnswerTimerInterval = 100;
        Arm(apPsiReadChunkTimeout);
        Exchange(AsiReadbackChunkFrame(), TAsiWorker::SendTo, 1000);
    }
}

void TAsiProgrammer::PsiReadDone()
{
    GaugeProgress = GaugeMax;
    GaugeColour = AsiGaugeDone;
    const AnsiString size = Str(int64_t(q_.LoopIndex) * 1024) + " Byte";
    AddMemo(" PSI Inserter program read back process");
    // A user break is named first when both flags are set. Both are cleared so that they do not
    // mark a later read back as stopped.
    if (q_.UserBreak || imageFull_) {
        AddMemo(q_.UserBreak ? " stopped (User break !)." : " stopped (image full !).");
        q_.UserBreak = false;
        imageFull_ = false;
        Comment = "PSI Inserter program read back process stopped.   Size of Read back Data " + size;
    } else {
        AddMemo(" successfully completed.");
        Comment = "PSI Inserter program read back process successfully completed.   Size of Read back Data " + size;
    }
    CommentVisible = true;
    // The grid is refreshed only here, after the last chunk; an aborted read back does not reach
    // this point.
    if (ShowPsi)
        ShowPsi();
    // A stopped read back counts as succeeded too, since the chunks read so far are in the image.
    Succeeded = true;
}
