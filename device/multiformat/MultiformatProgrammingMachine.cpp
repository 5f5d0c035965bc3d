/*
 * Loads and reads back the device's PID filter and PSI inserter programs as a state machine
 * stepped by a timer. A Start method sets Tag; Tick runs the step that Tag names, which builds a
 * frame, sets the next Tag and sends through Exchange, and Answered reports how that ended. PID
 * steps are re-armed by the answer, while PSI steps arm the timer before sending and park Tag on a
 * failure step that an answer moves past. The dialogues share Tag and the loop counters and
 * streams of the TQZnet object, so only one can run at a time.
 */
#include "device/multiformat/MultiformatProgrammingMachine.h"

#include "common/BigEndian.h"
#include "common/DateCodec.h"
#include "common/LittleEndian.h"
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "construction/PsiInserter.h"
#include "device/link/Frames.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t ProgramHead = 256;
constexpr int64_t EntryCountAt = 188;
constexpr int64_t EntrySize = 6;
constexpr uint8_t Asi6StatusMark = 26;

// Writes input PID, output word and input number as three little-endian 16-bit words at the
// stream's position, which moves on by 6. FinishReadBack relies on that position to tell how much
// of the presized stream is filled.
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

// Start of the command frames built below. One or several command blocks are appended behind it;
// SendFrame puts many behind one head.
std::string Asi6FrameHead()
{
    std::string f = MarkerFrame(0x18, 0x01, "Commands: ");
    f += CommandSetIdentifier;
    f.push_back('\x01');
    return f;
}

std::string Asi6PidLoadStartFrame(const std::string& Stamp)
{
    // The length is given because the literal contains zero bytes; without it the string would end
    // at the first one.
    return Asi6FrameHead() + Stamp + std::string("\xE0\x00\x03\x16\x01\x00", 6);
}

// v is an entry's first four bytes read little-endian, so its low half is the input PID and its
// high half the output word. w is the input number, counted from 1 in the entry but from 0 in the
// frame. Input PID 0x0100, output word 0xC100 and input 2 append 01 E1 00 C1 00.
std::string Asi6PidEntryBlock(uint32_t v, uint16_t w)
{
    std::string b("\xE0\x00\x08\x11\x01\x00", 6);
    b.push_back(static_cast<char>(((w & 0x0F) - 1) & 0xFF));
    b.push_back(static_cast<char>(0xE0 | ((v >> 8) & 0x1F)));
    b.push_back(static_cast<char>(v & 0xFF));
    // Bit 14 of the output word is sent as 1 in every case, while bit 15 passes as stored: a high
    // byte of 0xC1 stays 0xC1, and the 0x7F of a filler entry stays 0x7F.
    b.push_back(static_cast<char>(((v >> 24) & 0xBF) | 0x40));
    b.push_back(static_cast<char>((v >> 16) & 0xFF));
    return b;
}

std::string Asi6PidPageSelectFrame(int32_t page)
{
    // A page covers 128 PIDs, so 64 pages make up the 8192 PIDs of one input and page / 64 is the
    // input, counted from 0. Page 70 is input 1 with first PID 6 * 128 = 768, sent as 01 03 00.
    const uint32_t start = static_cast<uint32_t>(page % 64) * 128;
    std::string f = Asi6FrameHead() + std::string("\xE0\x00\x06\x14\x01\x00", 6);
    f.push_back(static_cast<char>((page / 64) & 0x0F));
    f.push_back(static_cast<char>((start >> 8) & 0x1F));
    f.push_back(static_cast<char>(start & 0xFF));
    return f;
}

void BuildAsi6PidLoadEntries(const TMemoryStream& Program, uint32_t FilterMode, TMemoryStream& Work)
{
    // The stored count is limited to the entries that fit behind the head: a program of 262 bytes
    // with a stored count of 5 yields one entry. A program shorter than the head yields none.
    const int64_t room = std::max<int64_t>(0, (Program.Size() - ProgramHead) / EntrySize);
    const int64_t count = std::min<int64_t>(Le32At(Program, EntryCountAt), room);
    Work.Clear();
    Work.SetSize(count * EntrySize);
    if (count > 0)
        std::copy(Program.Memory() + ProgramHead, Program.Memory() + ProgramHead + count * EntrySize, Work.Memory());
    bool has[7] = {};
    for (int64_t i = 0; i < count; ++i) {
        // Only the copy in Work is changed; the program keeps its own words.
        uint8_t* e = Work.Memory() + i * EntrySize;
        e[3] |= 0xC0; // bits 14 and 15 of the output word
        const uint32_t input = e[4] & 0x0F;
        if (input >= 1 && input <= 6)
            has[input] = true;
    }
    // AppendEntry writes at the position, so the additions must start at the end or they could
    // overwrite the copied entries.
    Work.SetPosition(Work.Size());
    // A set mode bit, bit 0 for input 1, passes the whole input: each PID goes out under its own
    // number, 8191 entries per input. PID 8191, the null packet, is left out.
    for (uint32_t k = 1; k <= 6; ++k) {
        if (!(FilterMode & (1u << (k - 1))))
            continue;
        has[k] = true;
        for (uint32_t p = 0; p <= 8190; ++p)
            AppendEntry(Work, p, p | 0xC000, k);
    }
    // An input without entries gets one filler whose bit 15 is clear, unlike the other entries.
    // Each of the six inputs thus has at least one entry, so the stream is never empty and the
    // first frame of SendFrame always carries something.
    for (uint32_t k = 1; k <= 6; ++k)
        if (!has[k])
            AppendEntry(Work, 0x0000, 0x7FFF, k);
    Work.SetPosition(0);
}

TAsi6Programmer::TAsi6Programmer(TQZnet& q) : q_(q) {}

void TAsi6Programmer::TimerOn(int32_t interval)
{
    // A negative interval re-arms with the one already in force. ArmCount rises at each call, so a
    // re-arm that changes neither interval nor enable flag can still be noticed.
    if (interval >= 0)
        TimerInterval = interval;
    TimerEnabled = true;
    ++ArmCount;
}

void TAsi6Programmer::Exchange(const std::string& frame, int32_t state)
{
    // The request is complete before Send runs, so even an answer delivered from inside Send would
    // find it open. For the same reason the steps set Tag before they come here.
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
    // No timer is armed here: the answer to the start frame does that in Answered, with the 1000
    // ms set on the next line. If that answer is lost, Answered ends the load.
    Tag = mpEraseWaitFirst;
    TimerInterval = 1000;
    GaugeMax = 100;
    GaugeColour = Asi6GaugeLoad;
    GaugeProgress = 1;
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
    // The stream is sized up front and written from position 0, so during the read back its
    // position, not its size, tells how many bytes are valid.
    q_.WorkStream.Clear();
    q_.WorkStream.SetSize(Asi6PidReadWorkSize);
    q_.WorkStream.SetPosition(0);
    TimerOn(10);
}

void TAsi6Programmer::Tick()
{
    TimerEnabled = false;
    if (exchangeOpen_) {
        // The exchange is still out: the step that reads its answer waits for
        // the next tick. Its ticks (50 to 350 ms) are shorter than the link's
        // answer wait, and a busy computer may take longer than a tick to
        // hand a prompt answer over; a silent device is reported once the
        // link's wait has ended.
        TimerOn();
        return;
    }
    Step();
}

bool TAsi6Programmer::Answered(int32_t AnswerStatus)
{
    // The exchange is closed even when the answer is then dropped, so that Tick no longer waits
    // for it.
    const bool mine = exchangeOpen_;
    exchangeOpen_ = false;
    if (!mine || !running_)
        return false; // an answer after the dialogue stopped resumes nothing
    const int32_t state = q_.RequestState;
    lastStatus_ = AnswerStatus;
    if (AnswerStatus <= 0) {
        // The dispatcher reports the loss; a step that waits for the answer to
        // re-arm the timer is never run again: the dialogue ends here.
        if (state == rsAsi6PidReadbackPage || state == rsAsi6PidLoad) {
            Comment = NoAnswerComment();
            Failed = true;
            Stop();
        }
        // A lost PSI answer leaves Tag alone. The timer was armed before sending, and its tick
        // finds either the parked failure step or, for a block write, a lastStatus_ of zero or
        // less.
        return false;
    }
    // PID steps get their next tick from here. A PSI block write falls to the default branch and
    // keeps its Tag, since PsiWriteBlock judges the outcome itself.
    switch (state) {
    case rsAsi6PidReadbackPage:
        TimerOn(50);
        return true;
    case rsAsi6PidLoad:
        TimerOn();
        return true;
    case rsAsi6PsiStep:
    case rsAsi6PsiReadback:
        // Moves from the parked failure step to the step numbered one higher. The Tag constants
        // must keep each such pair next to each other.
        Tag += 1;
        return true;
    default:
        return false;
    }
}

void TAsi6Programmer::EraseWait()
{
    // Tag doubles as the poll counter, with mpEraseGiveUp as its limit. While it is at most 1001
    // the answer is not checked for the status mark; later, an answer without the mark sets Tag to
    // the limit, and the increment below pushes it over into the error branch.
    const TMemoryStream& a = q_.AnswerStream;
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
    // Bit 0 of byte 58 is set while the erase goes on, so loading must not begin until it clears.
    if (Tag > 1001 && !(a.At(58) & 0x01)) {
        Tag = mpPidPrepare;
        PidFilterState = "PID Filter State:    Working";
        TimerOn();
        return;
    }
    // The poll arms no timer; its answer does, and so leads back here.
    Exchange(Asi6StatusQueryFrame(), rsAsi6PidLoad);
}

void TAsi6Programmer::Prepare()
{
    Comment = "Loading PID Filter Program ...";
    TMemoryStream& program = q_.PidFilterStream[1];
    // The entries go into the work stream, so the file saved below holds the program without the
    // added bits, pass-all entries and fillers.
    BuildAsi6PidLoadEntries(program, Le32At(q_.TableReportStream[1], Asi6TableReportFilterMode), q_.WorkStream);
    if (!PidFilterFile.empty())
        program.SaveToFile(PidFilterFile); // a failure to save does not stop the load
    // Both counters count entries here, not bytes or frames.
    q_.LoopCount = static_cast<int32_t>(q_.WorkStream.Size() / EntrySize);
    q_.LoopIndex = 0;
    q_.WorkStream.SetPosition(0);
    GaugeProgress += 1;
    GaugeMax = GaugeProgress + 5 + q_.LoopCount / Asi6PidEntriesPerFrame;
    Tag = mpPidFrame;
    TimerOn(300);
}

void TAsi6Programmer::SendFrame()
{
    GaugeProgress += 1;
    std::string f = Asi6FrameHead();
    // LoopIndex moves on as entries are packed, so the last frame may hold fewer than the others.
    for (int i = 0; i < Asi6PidEntriesPerFrame && q_.LoopIndex < q_.LoopCount; ++i) {
        const uint8_t* e = q_.WorkStream.Memory() + int64_t(q_.LoopIndex) * EntrySize;
        const uint32_t v = GetLe32(e);
        const uint16_t w = GetLe16(e + 4);
        f += Asi6PidEntryBlock(v, w);
        q_.LoopIndex += 1;
    }
    Comment = "Loading PID Filter Program ...    Number of programmed PID Filter modules: " +
              IntToStrSpaced(q_.LoopIndex);
    // While entries remain, Tag stays on this step and the tick after the answer comes back here.
    // The change has to precede Exchange, because the next step follows from the answer.
    if (q_.LoopIndex >= q_.LoopCount)
        Tag = mpPidLoadEnd;
    Exchange(f, rsAsi6PidLoad);
}

void TAsi6Programmer::CollectPage()
{
    const TMemoryStream& a = q_.AnswerStream;
    // The page lies at byte 776 and takes 128 * 2 bytes, which makes 1032. The reported length and
    // the stream are both checked, as either could fall short.
    if (lastStatus_ < 1032 || a.Size() < 1032 || a.At(9) != Asi6StatusMark) {
        // A garbled answer carries no page: the read back stops, unfinished.
        Comment = NoAnswerComment();
        Failed = true;
        Stop();
        return;
    }
    const int32_t page = q_.LoopIndex;
    for (uint32_t k = 0; k < 128; ++k) {
        // The device's words are big-endian, unlike the entries. A word becomes an entry only when
        // bit 15 is set and bit 13 clear. On page 65, word 3 with the value 0x8064 gives input PID
        // 131, output word 0xC064 and input 2.
        const uint32_t word = (uint32_t(a.At(776 + 2 * k)) << 8) | a.At(777 + 2 * k);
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
    // Also reached after a user stop, with the pages gathered so far. The stream was presized, so
    // the position gives the real length.
    const int64_t bytes = q_.WorkStream.Position();
    TMemoryStream& program = q_.PidFilterStream[1];
    program.Clear();
    program.SetSize(ProgramHead + bytes);
    const uint32_t n = static_cast<uint32_t>(bytes / EntrySize);
    // Stored little-endian at byte 188, where BuildAsi6PidLoadEntries looks for the count.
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
    // Each step starts with the timer off and must arm it, leave that to Answered, or stop;
    // otherwise the dialogue would stand still.
    TimerEnabled = false;
    if (!running_)
        return;
    const int32_t t = Tag;
    // The erase wait and the PSI steps are whole ranges of Tag, so they are sorted out before the
    // switch takes the single PID steps.
    if (t >= mpEraseWaitFirst && t <= mpEraseWaitLast) {
        EraseWait();
        return;
    }
    if (t >= mpPsiStart) {
        PsiStep();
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
        // The break is looked at only between pages, so the pages gathered are complete. They are
        // shown, but neither Succeeded nor Failed is set.
        if (q_.UserBreak) {
            Comment = "Read back PID Filter Program ...  User Stop !";
            FinishReadBack();
            TimerInterval = 1000;
            Stop();
            break;
        }
        GaugeProgress += 1;
        // A page takes three ticks: select it, ask for the status, and collect the words from that
        // status answer.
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

// ---- PSI inserters ------------------------------------------------------------

namespace {

// Only n is clamped; row must be valid. Besides the inserter settings in row 1, the Work fields
// serve as scratch: [1][1] holds the inserter being programmed, [1][3] the erase polls, [1][4] the
// blocks written, [2][n] the result for inserter n, and [3][1] the Tag that started a read back.
TInserterEntry& Inserter(int32_t row, int32_t n)
{
    return PsiInserters[static_cast<size_t>(row)][static_cast<size_t>(std::clamp(n, 1, InserterCount))];
}

AnsiString InserterName(int32_t n)
{
    static const char* const names[] = {"", "PAT-PMT", "SDT", "NIT", "TDT-TOT"};
    return n >= 1 && n <= 4 ? names[n] : "Output Inserter - " + std::to_string(n);
}

// The first address past inserter n's area, so end minus start blocks fit: with starts at 100 and
// 164, 64 blocks fit and 65 do not. This presumes start addresses that rise with n.
int32_t AreaEnd(int32_t n) { return n >= InserterCount ? Asi6PsiAreaEnd : Inserter(1, n + 1).StartAddress; }

void Put24(std::string& f, uint32_t v)
{
    // Most significant byte first: 0x012345 goes out as 01 23 45.
    f.push_back(static_cast<char>(v >> 16));
    f.push_back(static_cast<char>(v >> 8));
    f.push_back(static_cast<char>(v));
}

constexpr uint32_t Red = 0x0000FF;
// Indexed by the result in row 2: 0 for a program taken as it is, 1 when an empty one stands in
// for a missing or unusable one, 2 when it did not fit its area.
constexpr uint32_t LampColour[] = {0x20D040, 0x00FFFF, 0x0000FF};

} // namespace

void TAsi6Programmer::StartPsiLoad()
{
    TimerEnabled = false;
    running_ = true;
    Succeeded = Failed = false;
    // PsiLoadStep reads the current inserter from here at each step. UserBreak must be clear by
    // the first tick, or PsiStart stops at once.
    Inserter(1, 1).Work = 1;
    Tag = mpPsiStart;
    TimerOn(1000);
}

void TAsi6Programmer::StartPsiReadBack(int32_t k)
{
    TimerEnabled = false;
    running_ = true;
    Succeeded = Failed = false;
    q_.RequestState = rsAsi6PsiReadback;
    lastStatus_ = 1024;
    // The inserter number travels inside Tag; later steps get it back by subtracting 2200.
    Tag = 2200 + std::clamp(k, 1, InserterCount);
    TimerOn(100);
}

void TAsi6Programmer::SendPsi(const std::string& frame, int32_t state, int32_t answerTimer)
{
    // Callers set Tag and arm the timer before this call, because an answer only adds to Tag.
    // Clearing lastStatus_ makes a request that never gets an answer look like a lost one.
    AnswerTimerInterval = answerTimer;
    lastStatus_ = 0;
    Exchange(frame, state);
}

void TAsi6Programmer::PsiLost(const char* what)
{
    GaugeProgress = GaugeMax;
    GaugeColour = Red;
    Comment = LanguageTexts[2] + "     " + what;
    Failed = true;
    Stop();
}

void TAsi6Programmer::EmptyProgram(int32_t n, int32_t result)
{
    if (MakeEmptyInserterProgram(n, result) && InserterSwitchedOff)
        InserterSwitchedOff(n);
}

void TAsi6Programmer::ObtainUserProgram(int32_t n)
{
    const AnsiString title = n <= 4 ? "Load user defined " + InserterName(n) + " Inserter program from ..."
                                    : "Load user defined " + InserterName(n) + " program from ...";
    std::string file;
    // Cancelling, an unreadable file and a wrong identifier all fall back to the empty program
    // with result 1, so PsiStart can carry on without an error path of its own.
    if (!ChooseUserProgram || !ChooseUserProgram(n, title, file)) {
        EmptyProgram(n, 1);
        Comment = "Load User Defined program from ...     - Cancel.";
        return;
    }
    std::vector<uint8_t> bytes;
    constexpr int64_t Head = TPsiProgramFile::HeadSize, Limit = 33554432;
    if (!ReadWholeFile(file, bytes, nullptr, Head + Limit + 1000)) {
        Comment = "Cannot open  " + file;
        EmptyProgram(n, 1);
        return;
    }
    // The length is tested first, so that memcmp does not read past the end of a short file.
    if (bytes.size() < size_t(TPsiProgramFile::IdentLength) ||
        std::memcmp(bytes.data(), TPsiProgramFile::Ident, TPsiProgramFile::IdentLength) != 0) {
        Comment = file + "   - file format error !";
        EmptyProgram(n, 1);
        return;
    }
    // An oversized file keeps a size above the limit, 33,554,432 + 1000 rounded down to 33,555,200
    // or 131,075 blocks, which leaves it to the area check in PsiStart. Rounding also cuts off a
    // partial last block: 1000 bytes become 768.
    int64_t size = static_cast<int64_t>(bytes.size()) - TPsiProgramFile::Overhead;
    if (size > Limit)
        size = Limit + 1000;
    size = std::max<int64_t>(size, 0) / 256 * 256;
    TMemoryStream& program = q_.InserterProgramStream;
    program.Clear();
    program.SetSize(size);
    const int64_t have = std::clamp<int64_t>(static_cast<int64_t>(bytes.size()) - Head, 0, size);
    std::copy(bytes.begin() + Head, bytes.begin() + Head + have, program.Memory());
    Comment = file + "  file loaded.    Number of packets: " + IntToStrSpaced(static_cast<int32_t>(size / 256));
}

void TAsi6Programmer::PsiStart(int32_t n)
{
    GaugeColour = Asi6GaugeLoad;
    GaugeMax = 100;
    GaugeProgress = 1;
    // Checked before each inserter and again before each block write. The erase steps do not look
    // at it, so a break during an erase takes effect when writing is due.
    if (q_.UserBreak) {
        Comment = "Stop !     User break !";
        Stop();
        return;
    }
    TInserterEntry& e = Inserter(1, n);
    // Without Reprogram only the switch command is sent: the program in the device is not
    // rewritten, and the earlier result in row 2 stays for the lamp.
    if (!e.Reprogram) {
        const AnsiString state = e.Enabled ? "Switched On" : "Switched Off";
        Comment = n <= 4 ? InserterName(n) + " Inserter   " + state
                         : InserterName(n) + (n < 10 ? "   " : "  ") + state;
        Tag = mpPsiSwitch;
        TimerOn(300);
        return;
    }
    Comment = n <= 4 ? "Programming " + InserterName(n) + " Inserter ..." : "Programming " + InserterName(n) + " ...";
    TMemoryStream& program = q_.InserterProgramStream;
    // A new program: the result of an earlier run no longer holds (the empty
    // program sets it again below).
    Inserter(2, n).Work = 0;
    // The empty program and the builders work on the shared record's image.
    if (e.LoadUserPgm) {
        ObtainUserProgram(n);
    } else if (n == 1) {
        BuildPatPmtInserterProgram(q_.TableReportStream[1], program);
    } else if (n == 2) {
        BuildSdtInserterProgram(q_.TableReportStream[1], program);
    } else if (n == 3) {
        BuildNitInserterProgram(q_.TableReportStream[1], program);
    } else {
        EmptyProgram(n, 1);
    }
    // The order matters: an empty replacement is measured against the area as well, and BlockCount
    // is taken only afterwards, from the program that will really be written.
    if (program.Size() / 256 == 0)
        EmptyProgram(n, 1);
    if (AreaEnd(n) - e.StartAddress < program.Size() / 256)
        EmptyProgram(n, 2);
    e.BlockCount = static_cast<int32_t>(program.Size() / 256);
    Tag = mpPsiArea;
    // The result of saving is not looked at, so a failure does not hold up the programming.
    SavePsiProgramFile(JoinPath(q_.ProgramDir, "\\ASI_PGM\\Oins_"), n, program, ProjectName, NowDayCount());
    TimerOn(500);
}

void TAsi6Programmer::ReadInserterTable()
{
    const TMemoryStream& a = q_.AnswerStream;
    const int32_t kk = Inserter(3, 1).Work - 2200;
    GaugeProgress += 1;
    Memo9.clear();
    Memo9.push_back(" PSI Inserter Settings:");
    int32_t start = 0, stop = 0;
    for (int32_t i = 1; i <= InserterCount; ++i) {
        const int64_t r = 168 + 5 * int64_t(i - 1);
        const uint8_t flags = a.At(r);
        // Addresses have 17 bits; flag bits 0 and 1 supply bit 16 of the start and of the stop.
        const int32_t s = int32_t((flags & 0x01) << 16) | int32_t(Be16At(a, r + 1));
        const int32_t e = int32_t((flags & 0x02) << 15) | int32_t(Be16At(a, r + 3));
        const AnsiString name = " Inserter-" + std::to_string(i);
        Memo9.push_back(name + "       \t\t" + ((flags & 0x80) ? "Enabled" : "Disabled"));
        Memo9.push_back(name + " Start Address \t" + IntToStrSpaced(s));
        Memo9.push_back(name + " Stop Address \t" + IntToStrSpaced(e));
        if (i == kk) {
            start = s;
            stop = e;
        }
    }
    Memo9.push_back(" Start Address \t" + IntToStrSpaced(start));
    Memo9.push_back(" Stop Address \t" + IntToStrSpaced(stop));
    // A stop below the start would give a stream size of zero or less; this way at least one block
    // is read.
    if (start > stop)
        stop = start;
    // The counters change roles for the read back: LoopCount is the next block to read and
    // LoopIndex the last one, inclusive. Start 100 and stop 103 give 4 blocks, or 1024 bytes.
    q_.LoopCount = start;
    q_.LoopIndex = stop;
    q_.InserterProgramStream.Clear();
    q_.InserterProgramStream.SetSize((int64_t(stop) - start + 1) * 256);
    q_.InserterProgramStream.SetPosition(0);
    GaugeMax = stop - start + 5;
    Tag = mpPsiReadSelect;
    TimerOn(100);
}

void TAsi6Programmer::PsiStep()
{
    const int32_t t = Tag;
    if (t >= mpPsiStart && t <= mpPsiInserterEnd)
        PsiLoadStep(t);
    else if (t >= mpPsiReadFirst && t <= mpPsiReadEnd)
        PsiReadBackStep(t);
    else
        Stop();
}

// The programming of inserter n (PsiInserters[1][1].Work): its program, its
// area, the erase of its sectors, the blocks written, the switch; then the next
// inserter.
void TAsi6Programmer::PsiLoadStep(int32_t t)
{
    const int32_t n = std::clamp(Inserter(1, 1).Work, 1, InserterCount);
    TInserterEntry& e = Inserter(1, n);
    switch (t) {
    case mpPsiStart:
        PsiStart(n);
        break;
    case mpPsiArea: {
        GaugeProgress = 2;
        // last is inclusive, hence the - 1. LoopIndex and LoopCount then hold the first and last
        // sector to erase, both inclusive.
        const int32_t first = e.StartAddress, last = first + e.BlockCount - 1;
        q_.LoopIndex = first / Asi6PsiSectorBlocks;
        q_.LoopCount = last / Asi6PsiSectorBlocks;
        std::string f = Asi6FrameHead() + std::string("\xE0\x00\x09\x20\x01", 5);
        f.push_back(static_cast<char>(0x40 + ((n & 0x0F) - 1)));
        Put24(f, static_cast<uint32_t>(first));
        Put24(f, static_cast<uint32_t>(last));
        GaugeMax = q_.LoopCount - q_.LoopIndex + 3;
        // Without an answer, the tick finds this Tag and aborts the load; an answer has moved it
        // on by then.
        Tag = mpPsiAreaLost;
        TimerOn(1000);
        SendPsi(f, rsAsi6PsiStep, 100);
        break;
    }
    case mpPsiAreaLost:
    case mpPsiEraseLost:
        PsiLost("Programming process aborted !");
        break;
    case mpPsiErase:
        PsiEraseSector(n, e);
        break;
    case mpPsiEraseCheck:
        PsiEraseCheck();
        break;
    case mpPsiWrite:
        PsiWriteBlock(n, e);
        break;
    case mpPsiSwitch: {
        Tag = mpPsiSwitchLost;
        GaugeMax = 100;
        GaugeProgress = 50;
        const bool on = e.Enabled; // the device's one output: row 1
        // The low bits carry the inserter, counted from 0, and bit 7 tells on from off: inserter 3
        // gives 0xA2 when on and 0x22 when off.
        const uint8_t b = static_cast<uint8_t>(((n & 0x0F) - 1) + (on ? 0xA0 : 0x20));
        std::string stamp;
        BuildProgrammingStamp(5, stamp);
        std::string f = Asi6FrameHead() + stamp + std::string("\xE0\x00\x09\x20\x01", 5);
        f.push_back(static_cast<char>(b));
        // Six zero bytes stand where the area command has its two 3-byte addresses, which keeps
        // the block at the same length.
        f.append(6, '\0');
        TimerOn(1200);
        SendPsi(f, rsAsi6PsiStep, 100);
        break;
    }
    case mpPsiSwitchLost:
        GaugeProgress = GaugeMax;
        GaugeColour = Red;
        Failed = true;
        Stop();
        break;
    case mpPsiInserterEnd: {
        GaugeProgress = 100;
        const int32_t r = Inserter(2, n).Work;
        // A result outside 0 to 2 has no colour and leaves the lamp as it was.
        if (r >= 0 && r <= 2)
            Lamp[static_cast<size_t>(n)] = LampColour[r];
        if (n >= InserterCount) {
            GaugeProgress = GaugeMax;
            Comment = LanguageTexts[80] + "   (" + LanguageTexts[81] + ")";
            Succeeded = true;
            Stop();
            break;
        }
        Inserter(1, 1).Work = n + 1;
        Tag = mpPsiStart;
        TimerOn(1000);
        break;
    }
    default:
        Stop();
        break;
    }
}

// The next sector of inserter n's area erased, or, once all are, its writing
// begun.
void TAsi6Programmer::PsiEraseSector(int32_t n, const TInserterEntry& e)
{
    // Once the last sector is done, the counters switch from sectors to blocks, and LoopCount
    // becomes exclusive: start 100 with 4 blocks runs from 100 to 103 and ends at 104.
    if (q_.LoopIndex > q_.LoopCount) {
        q_.LoopIndex = e.StartAddress;
        q_.LoopCount = e.StartAddress + e.BlockCount;
        Inserter(1, 4).Work = 0;
        GaugeMax = e.BlockCount;
        GaugeProgress = 0;
        Comment = "Writing Output Inserter - " + std::to_string(n);
        Tag = mpPsiWrite;
        TimerOn(1000);
    } else {
        const uint8_t sector = static_cast<uint8_t>(q_.LoopIndex & 0xFF);
        q_.LoopIndex += 1;
        GaugeProgress += 1;
        // The poll count starts anew here, so the limit in PsiEraseCheck holds for each sector,
        // not for the whole area.
        Inserter(1, 3).Work = 0;
        std::string f = Asi6FrameHead() + std::string("\xE0\x00\x03\x23\x01", 5);
        f.push_back(static_cast<char>(sector));
        Comment = "Erasing memory block - " + std::to_string(sector);
        PsiInserterState = "PSI Inserter State: Erasing";
        Tag = mpPsiEraseLost;
        TimerOn(1000);
        SendPsi(f, rsAsi6PsiStep, 100);
    }
}

// The device's status after a sector erase: the next sector once the erase has
// ended, another poll while it goes on, the erasing error after the last poll.
void TAsi6Programmer::PsiEraseCheck()
{
    const TMemoryStream& a = q_.AnswerStream;
    // The first look is at the answer to the erase command itself, later ones at status answers.
    // An answer without the mark does not end the erase; it counts as one more poll.
    if (a.At(9) == Asi6StatusMark && !(a.At(62) & 0x01)) {
        PsiInserterState = "PSI Inserter State: Working";
        Tag = mpPsiErase;
        TimerOn(100);
        return;
    }
    Inserter(1, 3).Work += 1;
    if (Inserter(1, 3).Work > Asi6EraseChecks) {
        GaugeProgress = GaugeMax;
        GaugeColour = Red;
        Comment = "Block erasing error (Timeout) !   Programming process aborted !";
        Failed = true;
        Stop();
        return;
    }
    Tag = mpPsiEraseLost;
    TimerOn(1000);
    SendPsi(Asi6StatusQueryFrame(), rsAsi6PsiStep, 100);
}

// The next 256-byte block of inserter n's program written, or, after the
// last, the inserter switched on or off.
void TAsi6Programmer::PsiWriteBlock(int32_t n, const TInserterEntry& e)
{
    // The outcome of a block is judged at the next call, so the last block is checked as well
    // before the inserter is switched. At the first call the value still comes from the last erase
    // check.
    if (lastStatus_ <= 0) { // unanswered, or not even sent: the block is missing
        PsiLost("Programming process aborted !");
        return;
    }
    if (q_.UserBreak) {
        Comment = "Stop !     User break !";
        Stop();
        return;
    }
    if (q_.LoopIndex < q_.LoopCount) {
        const int32_t c = Inserter(1, 4).Work;
        const uint32_t block = static_cast<uint32_t>(e.StartAddress + c);
        // The bytes 01 05 match the length of what follows them: 2 bytes, a 3-byte address and 256
        // data bytes make 261, or 0x0105. A change to the block's layout has to keep them in step.
        std::string f = Asi6FrameHead() + std::string("\xE0\x01\x05\x21\x01", 5);
        Put24(f, block);
        uint8_t slot[256] = {};
        const int64_t at = 256 * int64_t(c);
        for (int i = 0; i < 256; ++i)
            slot[i] = q_.InserterProgramStream.At(at + i);
        // Bytes 204 to 207 of the block go out ahead of bytes 0 to 251, which makes 4 + 252 = 256
        // bytes.
        f.append(reinterpret_cast<const char*>(slot + 204), 4);
        f.append(reinterpret_cast<const char*>(slot), 252);
        Inserter(1, 4).Work = c + 1;
        GaugeProgress = c + 1;
        Comment = "Writing Output Inserter - " + std::to_string(n) + " ...    Packet:  " + std::to_string(c + 1);
        q_.LoopIndex += 1;
        TimerOn(300);
        SendPsi(f, rsAsi6PsiBlockWrite, 50);
    } else {
        Comment = "Output Inserter - " + std::to_string(n) + (e.Enabled ? "  Switched On" : "  Switched Off");
        Tag = mpPsiSwitch;
        TimerOn(300);
    }
}

// The read back of inserter k (Tag 2200 + k): the inserter table, then block
// by block the program, which is saved and shown in the PSI editor.
void TAsi6Programmer::PsiReadBackStep(int32_t t)
{
    if (t >= mpPsiReadFirst && t <= mpPsiReadLast) {
        // Kept because Tag is about to change, while the inserter table and the file name still
        // need the inserter number.
        Inserter(3, 1).Work = t;
        GaugeColour = Asi6GaugeRead;
        GaugeMax = 100;
        GaugeProgress = 1;
        Tag = mpPsiReadTableLost;
        Comment = "Reading PSI Inserter Program ...";
        TimerOn(350);
        SendPsi(Asi6StatusQueryFrame(), rsAsi6PsiReadback, 200);
        return;
    }
    switch (t) {
    case mpPsiReadTableLost:
    case mpPsiReadSelectLost:
    case mpPsiReadQueryLost:
        PsiLost("Read back process aborted  !");
        break;
    case mpPsiReadTable:
        ReadInserterTable();
        break;
    case mpPsiReadSelect:
        GaugeProgress += 1;
        if (q_.LoopCount <= q_.LoopIndex) {
            std::string f = Asi6FrameHead() + std::string("\xE0\x00\x05\x25\x01", 5);
            Put24(f, static_cast<uint32_t>(q_.LoopCount));
            // Moved on before the outcome is known. No block can be skipped that way, since a lost
            // answer ends the read back.
            q_.LoopCount += 1;
            Tag = mpPsiReadSelectLost;
            TimerOn(100);
            SendPsi(f, rsAsi6PsiReadback, 50);
        } else {
            Tag = mpPsiReadEnd;
            TimerOn();
        }
        break;
    case mpPsiReadQuery:
        // Selecting sends only the block's address; its data are taken from the answer to this
        // status query.
        Tag = mpPsiReadQueryLost;
        TimerOn(350);
        SendPsi(Asi6StatusQueryFrame(), rsAsi6PsiReadback, 170);
        break;
    case mpPsiReadStore: {
        const TMemoryStream& a = q_.AnswerStream;
        // The block takes bytes 776 to 1031 of the answer, so 1032 bytes are needed.
        if (lastStatus_ < 1032 || a.Size() < 1032) { // a garbled answer carries no block
            PsiLost("Read back process aborted  !");
            break;
        }
        TMemoryStream& p = q_.InserterProgramStream;
        // The 204 bytes from 780 come first and the 4 bytes from 776 go behind them; 204 + 4 + 48
        // fill one 256-byte block. Each write continues at the stream's position, so the blocks
        // line up in the order read.
        p.Write(a.Memory() + 780, 204);
        p.Write(a.Memory() + 776, 4);
        p.Write(a.Memory() + 984, 48);
        Tag = mpPsiReadSelect;
        TimerOn(50);
        break;
    }
    case mpPsiReadEnd:
        PsiReadEnd();
        break;
    default:
        Stop();
        break;
    }
}

// The read-back program saved as "Roin_" file 600 + k and shown in the editor.
void TAsi6Programmer::PsiReadEnd()
{
    const int32_t k = Inserter(3, 1).Work - 2200;
    const AnsiString base = JoinPath(q_.ProgramDir, "\\ASI_PGM\\ASIReadB\\Roin_");
    const int32_t r = SavePsiProgramFile(base, 600 + k, q_.InserterProgramStream, ProjectName, NowDayCount());
    if (r > 0)
        Comment = "Read back PSI data saved as   " + base + std::to_string(600 + k);
    else
        Comment = "Cannot write:  " + base + std::to_string(600 + k) + "  file  !" +
                  "   Loading read back data into PSI Editor ...  ";
    // The editor gets the data even when saving failed, so what was read is not lost; only the
    // outcome flags depend on the file.
    if (ShowPsiEditor)
        ShowPsiEditor(q_.InserterProgramStream);
    Comment += "   - Completed.";
    GaugeProgress = GaugeMax;
    Succeeded = r > 0;
    Failed = r <= 0;
    Stop();
}
