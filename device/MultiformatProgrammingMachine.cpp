/*
 * Runs the PID filter load and read back of the ASI-6 device as a state machine driven by a timer
 * and by answers. Tag names the next step: Tick runs it, Exchange sends a frame, and Answered
 * re-arms the timer for the step after it. A load waits for the erase, builds the entry list and
 * sends it in frames; a read back selects, queries and collects page after page, then rebuilds the
 * program. Both share the work stream, loop counters and request state of the TQZnet object, so
 * only one can run at a time.
 */
#include "device/MultiformatProgrammingMachine.h"

#include "analysis/StreamHelpers.h"
#include "common/MemoryStream.h"
#include "device/Frames.h"
#include "device/QZnet.h"
#include "device/RequestStates.h"
#include "shell/MainState.h"

#include <algorithm>

namespace {

// A program is a 256-byte head, with the entry count as a little-endian 32-bit value at offset
// 188, followed by 6-byte entries. An entry is three little-endian words: input PID, output PID
// with flags in the top bits, and the input number, counted from 1, in the low four bits.
constexpr int64_t ProgramHead = 256;
constexpr int64_t EntryCountAt = 188;
constexpr int64_t EntrySize = 6;
constexpr uint8_t Asi6StatusMark = 26;

uint32_t Le32(const TMemoryStream& s, int64_t at)
{
    return uint32_t(s.At(at)) | (uint32_t(s.At(at + 1)) << 8) | (uint32_t(s.At(at + 2)) << 16) |
           (uint32_t(s.At(at + 3)) << 24);
}

void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writes at the stream's current position and moves it on; callers rely on this both to append and
// to count the bytes written.
void AppendEntry(TMemoryStream& w, uint32_t in, uint32_t out, uint32_t port)
{
    uint8_t e[6];
    PutLe16(e, in);
    PutLe16(e + 2, out);
    PutLe16(e + 4, port);
    w.Write(e, 6);
}

AnsiString NoAnswerComment() { return LanguageTexts[2] + "    " + LanguageTexts[3]; }

} // namespace

std::string Asi6FrameHead()
{
    std::string f = MarkerFrame(0x18, 0x01, "Commands: ");
    f += CommandSetIdentifier;
    f.push_back('\x01');
    return f;
}

std::string Asi6PidLoadStartFrame(const std::string& Stamp)
{
    // The explicit length is needed because the bytes include zeros, at which a plain literal
    // would end.
    return Asi6FrameHead() + Stamp + std::string("\xE0\x00\x03\x16\x01\x00", 6);
}

// Packs one entry: v holds the input PID word in its low half and the output word in its high
// half, w the input number. Input PID 0x0100, output word 0xC1F0 and input 1 give the bytes 00 E1
// 00 C1 F0 after the six-byte head. The input number goes out counted from 0.
std::string Asi6PidEntryBlock(uint32_t v, uint16_t w)
{
    std::string b("\xE0\x00\x08\x11\x01\x00", 6);
    b.push_back(static_cast<char>(((w & 0x0F) - 1) & 0xFF));
    b.push_back(static_cast<char>(0xE0 | ((v >> 8) & 0x1F)));
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(((v >> 24) & 0xBF) | 0x40));
    b.push_back(static_cast<char>((v >> 16) & 0xFF));
    return b;
}

std::string Asi6PidPageSelectFrame(int32_t page)
{
    // An input has 64 pages of 128 PIDs. Page 70 is page 6 of the second input, so it sends input
    // 1 and start PID 768 as 01 03 00.
    const uint32_t start = static_cast<uint32_t>(page % 64) * 128;
    std::string f = Asi6FrameHead() + std::string("\xE0\x00\x06\x14\x01\x00", 6);
    f.push_back(static_cast<char>((page / 64) & 0x0F));
    f.push_back(static_cast<char>((start >> 8) & 0x1F));
    f.push_back(static_cast<char>(start & 0xFF));
    return f;
}

// Expands a program into the list that is sent, leaving the program itself unchanged. The result
// holds at least one entry for each of the six inputs, so the load has something to send even for
// an empty program.
void BuildAsi6PidLoadEntries(const TMemoryStream& Program, uint32_t FilterMode, TMemoryStream& Work)
{
    const int64_t room = std::max<int64_t>(0, (Program.Size() - ProgramHead) / EntrySize);
    // The stored count is limited to the entries that fit in the stream, so the copy can't run
    // past its end.
    const int64_t count = std::min<int64_t>(Le32(Program, EntryCountAt), room);
    Work.Clear();
    Work.SetSize(count * EntrySize);
    if (count > 0)
        std::copy(Program.Memory() + ProgramHead, Program.Memory() + ProgramHead + count * EntrySize, Work.Memory());
    bool has[7] = {};
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* e = Work.Memory() + i * EntrySize;
        e[3] |= 0xC0; // bits 14 and 15 of the output word
        const uint32_t input = e[4] & 0x0F;
        if (input >= 1 && input <= 6)
            has[input] = true;
    }
    // Entries added below must follow the copied ones, not overwrite them.
    Work.SetPosition(Work.Size());
    for (uint32_t k = 1; k <= 6; ++k) {
        // Bit k-1 of the filter mode opens input k for all PIDs from 0 to 8190, each mapped to
        // itself; the null packet PID 8191 is left out.
        if (!(FilterMode & (1u << (k - 1))))
            continue;
        has[k] = true;
        for (uint32_t p = 0; p <= 8190; ++p)
            AppendEntry(Work, p, p | 0xC000, k);
    }
    for (uint32_t k = 1; k <= 6; ++k)
        if (!has[k])
            AppendEntry(Work, 0x0000, 0x7FFF, k);
    Work.SetPosition(0);
}

TAsi6Programmer::TAsi6Programmer(TQZnet& q) : q_(q) {}

// A negative interval keeps the current one. ArmCount changes at each arming, even if the timer
// was already on.
void TAsi6Programmer::TimerOn(int32_t interval)
{
    if (interval >= 0)
        TimerInterval = interval;
    TimerEnabled = true;
    ++ArmCount;
}

// The state, the frame and the open flag are set before Send, so that an answer delivered from
// within Send already finds them.
void TAsi6Programmer::Exchange(const std::string& frame, int32_t state)
{
    q_.RequestState = state;
    q_.CommandFrame = frame;
    exchangeOpen_ = true;
    if (Send)
        Send(frame, AnswerTimerInterval);
}

void TAsi6Programmer::StartPidFilterLoad(const std::string& Stamp)
{
    TimerEnabled = false;
    running_ = true;
    Succeeded = Failed = false;
    Tag = mpEraseWaitFirst;
    TimerInterval = 1000;
    GaugeMax = 100;
    GaugeColour = Asi6GaugeLoad;
    GaugeProgress = 1;
    // The timer stays off until the answer to this frame arrives; Answered then starts it with the
    // interval set above.
    Exchange(Asi6PidLoadStartFrame(Stamp), rsAsi6PidLoad);
}

void TAsi6Programmer::StartPidFilterReadBack()
{
    TimerEnabled = false;
    running_ = true;
    Succeeded = Failed = false;
    Comment = "Read back PID Filter Program ...";
    GaugeColour = Asi6GaugeRead;
    GaugeMax = 390;
    GaugeProgress = 4;
    Tag = mpPidPageSelect;
    AnswerTimerInterval = 100;
    q_.LoopIndex = 0;
    q_.UserBreak = false;
    q_.WorkStream.Clear();
    // The size is set in advance and the position starts at 0. From here on the position counts
    // the bytes collected, so nothing else may move it before FinishReadBack.
    q_.WorkStream.SetSize(Asi6PidReadWorkSize);
    q_.WorkStream.SetPosition(0);
    TimerOn(10);
}

// The timer works as a one-shot: each step that wants to go on must arm it again, directly or
// through an answer.
void TAsi6Programmer::Tick()
{
    TimerEnabled = false;
    Step();
}

bool TAsi6Programmer::Answered(int32_t AnswerStatus)
{
    // Closing the exchange at once makes each one accept a single answer; a second is ignored.
    const bool mine = exchangeOpen_;
    exchangeOpen_ = false;
    if (!mine || !running_)
        return false; // an answer after the dialogue stopped resumes nothing
    const int32_t state = q_.RequestState;
    if (AnswerStatus <= 0) {
        // The dispatcher reports the loss; a step that waits for the answer to
        // re-arm the timer is never run again: the dialogue ends here.
        if (state == rsAsi6PidReadbackPage || state == rsAsi6PidLoad) {
            Comment = NoAnswerComment();
            Failed = true;
            Stop();
        }
        return false;
    }
    switch (state) {
    case rsAsi6PidReadbackPage:
        TimerOn(50);
        return true;
    case rsAsi6PidLoad:
        TimerOn();
        return true;
    case rsAsi6PsiStep:
    case rsAsi6PsiReadback:
        Tag += 1;
        return true;
    default:
        return false;
    }
}

void TAsi6Programmer::EraseWait()
{
    const TMemoryStream& a = q_.AnswerStream;
    // Once Tag is past 1001, an answer without the status mark sets Tag to the limit, and the
    // increment below carries it over, so the wait fails in this same pass.
    if (a.At(9) != Asi6StatusMark && Tag > 1001)
        Tag = mpEraseGiveUp;
    Tag += 1;
    GaugeProgress += 1;
    Comment = "Erasing PID Filter ... ";
    PidFilterState = "PID Filter State:    Erasing";
    if (Tag > mpEraseGiveUp) {
        Comment = "Erasing Error !   Device answer not received !   Check IP Address and cable !";
        Failed = true;
        Stop();
        return;
    }
    // Bit 0 of byte 58 stays set while the erase runs. When it is clear the load goes on;
    // otherwise the status is asked for again, with Tag counting the tries.
    if (Tag > 1001 && !(a.At(58) & 0x01)) {
        Tag = mpPidPrepare;
        PidFilterState = "PID Filter State:    Working";
        TimerOn();
        return;
    }
    Exchange(Asi6StatusQueryFrame(), rsAsi6PidLoad);
}

void TAsi6Programmer::Prepare()
{
    Comment = "Loading PID Filter Program ...";
    TMemoryStream& program = q_.PidFilterStream[1];
    BuildAsi6PidLoadEntries(program, Le32(q_.TableReportStream[1], Asi6TableReportFilterMode), q_.WorkStream);
    if (!PidFilterFile.empty())
        program.SaveToFile(PidFilterFile); // a failure to save does not stop the load
    q_.LoopCount = static_cast<int32_t>(q_.WorkStream.Size() / EntrySize);
    q_.LoopIndex = 0;
    q_.WorkStream.SetPosition(0);
    GaugeProgress += 1;
    // The gauge gets about one step per frame, plus a small reserve.
    GaugeMax = GaugeProgress + 5 + q_.LoopCount / Asi6PidEntriesPerFrame;
    Tag = mpPidFrame;
    // The interval of 300 stays in force between frames, as Answered re-arms the timer without
    // giving a new one.
    TimerOn(300);
}

void TAsi6Programmer::SendFrame()
{
    GaugeProgress += 1;
    std::string f = Asi6FrameHead();
    for (int i = 0; i < Asi6PidEntriesPerFrame && q_.LoopIndex < q_.LoopCount; ++i) {
        const uint8_t* e = q_.WorkStream.Memory() + int64_t(q_.LoopIndex) * EntrySize;
        const uint32_t v = uint32_t(e[0]) | (uint32_t(e[1]) << 8) | (uint32_t(e[2]) << 16) | (uint32_t(e[3]) << 24);
        const uint16_t w = static_cast<uint16_t>(e[4] | (e[5] << 8));
        f += Asi6PidEntryBlock(v, w);
        q_.LoopIndex += 1;
    }
    Comment = "Loading PID Filter Program ...    Number of programmed PID Filter modules: " +
              IntToStrSpaced(q_.LoopIndex);
    // Tag moves on before the last frame is sent, but the end step runs only after its answer, so
    // success is not reported for an unanswered frame.
    if (q_.LoopIndex >= q_.LoopCount)
        Tag = mpPidLoadEnd;
    Exchange(f, rsAsi6PidLoad);
}

void TAsi6Programmer::CollectPage()
{
    const TMemoryStream& a = q_.AnswerStream;
    // 1032 is the end of the page table: 128 two-byte words from offset 776.
    if (a.Size() < 1032 || a.At(9) != Asi6StatusMark) {
        // A garbled answer carries no page: the read back stops, unfinished.
        Comment = NoAnswerComment();
        Failed = true;
        Stop();
        return;
    }
    const int32_t page = q_.LoopIndex;
    for (uint32_t k = 0; k < 128; ++k) {
        const uint32_t word = (uint32_t(a.At(776 + 2 * k)) << 8) | a.At(777 + 2 * k);
        // Takes only words with bit 15 set and bit 13 clear. The input PID follows from the place
        // of the word: page 70, word 5 is PID 773 of input 2.
        if (((word >> 8) & 0xA0) == 0x80)
            AppendEntry(q_.WorkStream, (uint32_t(page % 64) * 128 + k) & 0x1FFF, (word & 0x1FFF) | 0xC000,
                        ((uint32_t(page) / 64) & 0x0F) + 1);
    }
    if (!(a.At(776) & 0x80)) {
        q_.LoopIndex += 63;
        GaugeProgress += 63;
    } else {
        q_.LoopIndex += 1;
    }
    if (q_.LoopIndex < Asi6PidReadPages) {
        Tag = mpPidPageSelect;
        Comment = "Read back PID Filter Program ...   Number of read PID Filter Modules: " +
                  std::to_string(int64_t(q_.LoopIndex) * 128);
    } else {
        Tag = mpPidReadEnd;
        GaugeProgress = GaugeMax;
    }
    TimerOn();
}

void TAsi6Programmer::FinishReadBack()
{
    // The position, not the size, tells how much was collected, because the stream was sized in
    // advance.
    const int64_t bytes = q_.WorkStream.Position();
    TMemoryStream& program = q_.PidFilterStream[1];
    program.Clear();
    program.SetSize(ProgramHead + bytes);
    const uint32_t n = static_cast<uint32_t>(bytes / EntrySize);
    // Writes the count in the byte order Le32 reads, so the result can be loaded again.
    for (int i = 0; i < 4; ++i)
        program.Memory()[EntryCountAt + i] = static_cast<uint8_t>(n >> (8 * i));
    if (bytes > 0)
        std::copy(q_.WorkStream.Memory(), q_.WorkStream.Memory() + bytes, program.Memory() + ProgramHead);
    if (Arrange)
        Arrange(program, SortKey);
    if (ShowPidFilter)
        ShowPidFilter(program);
}

void TAsi6Programmer::Step()
{
    TimerEnabled = false;
    if (!running_)
        return;
    const int32_t t = Tag;
    // The erase wait covers a range of Tag values because Tag also counts its tries; the other
    // steps have one value each.
    if (t >= mpEraseWaitFirst && t <= mpEraseWaitLast) {
        EraseWait();
        return;
    }
    switch (t) {
    case mpPidPrepare:
        Prepare();
        break;
    case mpPidFrame:
        SendFrame();
        break;
    case mpPidLoadEnd:
        Comment = LanguageTexts[87];
        GaugeProgress = GaugeMax;
        Succeeded = true;
        Stop();
        break;
    case mpPidPageSelect:
        // A user stop is honoured between pages. The pages read so far still become the program,
        // but Succeeded stays false.
        if (q_.UserBreak) {
            Comment = "Read back PID Filter Program ...  User Stop !";
            FinishReadBack();
            TimerInterval = 1000;
            Stop();
            break;
        }
        GaugeProgress += 1;
        // Each page takes two exchanges, select and then status query, and the answer to the query
        // carries the table that CollectPage reads.
        Tag = mpPidPageQuery;
        Exchange(Asi6PidPageSelectFrame(q_.LoopIndex), rsAsi6PidReadbackPage);
        break;
    case mpPidPageQuery:
        Tag = mpPidPageCollect;
        Exchange(Asi6StatusQueryFrame(), rsAsi6PidReadbackPage);
        break;
    case mpPidPageCollect:
        CollectPage();
        break;
    case mpPidReadEnd:
        FinishReadBack();
        TimerInterval = 1000;
        Comment = "PID Filter Program successfully read back";
        Succeeded = true;
        Stop();
        break;
    default:
        Stop(); // no step: the timer stays off
        break;
    }
}
