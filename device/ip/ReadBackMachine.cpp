/*
 * Reads the PID filter and the flash program of one PSI inserter back from the device, one
 * exchange at a time. A Start function sets the state; each Step() then judges the answer kept by
 * ExchangeEnded(), stores its data and requests the next piece through Send(). PID pages gather as
 * 6-byte entries in work_ and are copied behind the 256-byte head of the owner's program at the
 * end. The PSI path runs from a status query through the inserter sector table to single 256-byte
 * blocks, which are finally saved to a file. It needs HandOff() between the status answer and the
 * next tick.
 */
#include "device/ip/ReadBackMachine.h"

#include "common/DateCodec.h"
#include "common/StreamHelpers.h"
#include "construction/PsiInserter.h"
#include "device/ip/IpProgramTables.h"
#include "device/link/Frames.h"

#include <algorithm>
#include <filesystem>

namespace S = ReadBackState;

namespace {

const char* const TimeoutText =
    "Fast Read Error (Timeout) !     Device answer not received !    Repeat the Read back procedure !";
const char* const AnswerErrorText = "Reading Error !    Error found in the answer!";
constexpr uint32_t ReadColor = 0xFF46A3, ErrorColor = 0x0000FF;
constexpr int32_t AnswerEnd = static_cast<int32_t>(TIpReadAnswer::End);
namespace A = TIpReadAnswer;
// The largest 17-bit number (65536 + 65535), so the widest span two block numbers of the sector
// table can have.
constexpr int32_t MaxProgramBlocks = 131071;

// One bit per output: output 3 gives 1 << 2 = 4. A number outside 1..4 falls back to output 1.
uint8_t Mask(int32_t n) { return static_cast<uint8_t>(1u << ((n < 1 || n > 4 ? 1 : n) - 1)); }

// Bytes past the end read as 0, so a short answer cannot cause an access outside the string. The
// cast to uint8_t keeps bytes from 0x80 up from being sign-extended.
uint32_t At(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }
uint32_t Be16(const std::string& s, size_t i) { return (At(s, i) << 8) | At(s, i + 1); }

} // namespace

std::string FastPidReadFrame(int32_t Output, int32_t Port, int32_t StartPid)
{
    std::string f = StartCommandFrame();
    const uint32_t pid = static_cast<uint32_t>(StartPid) & 0x1FFF;
    const uint32_t port = static_cast<uint32_t>(Port) & 0xFFFF;
    // Port and PID go out high byte first: port 57000 (0xDEA8) is sent as DE A8.
    AppendBlock(f, 0xE0,
                std::string {0x14, static_cast<char>(Mask(Output)), static_cast<char>(port >> 8),
                             static_cast<char>(port), static_cast<char>(pid >> 8), static_cast<char>(pid)});
    return f;
}

std::string PsiBlockReadFrame(int32_t Output, int32_t Block)
{
    std::string f = StartCommandFrame();
    // The block number travels in three bytes, high byte first, hence the 24-bit mask.
    const uint32_t b = static_cast<uint32_t>(Block) & 0xFFFFFF;
    AppendBlock(f, 0xE0,
                std::string {0x25, static_cast<char>(Mask(Output)), static_cast<char>(b >> 16),
                             static_cast<char>(b >> 8), static_cast<char>(b)});
    return f;
}

// Starts an action from the machine's present state, so that an owner applying all of it leaves
// unchanged whatever the step does not touch.
TReadBackAction TReadBackMachine::Begin()
{
    TReadBackAction a;
    a.Enabled = enabled_;
    a.Interval = interval_;
    a.RequestState = state_;
    a.Outcome = outcome_;
    return a;
}

// Opens an exchange and arms the timer for the tick that will judge it. The old answer is dropped
// and the status set to 0, so an exchange that ends without a positive status is taken as a
// timeout by the next Step(). state_ must already hold the new state, because it goes out as
// RequestState.
void TReadBackMachine::Send(TReadBackAction& a, std::string frame, bool fast, int32_t interval)
{
    a.Send = true;
    a.Fast = fast;
    a.Frame = std::move(frame);
    a.RequestState = state_;
    enabled_ = a.Enabled = true;
    interval_ = a.Interval = interval;
    answerStatus_ = 0;
    answer_.clear();
    exchangeOpen_ = true;
}

void TReadBackMachine::SetStatus(TReadBackAction& a, AnsiString s)
{
    status_ = std::move(s);
    a.Status = status_;
}

// Stops the timer and fixes the outcome; with both set, a late tick returns from Step() without
// doing anything.
void TReadBackMachine::End(TReadBackAction& a, TReadBackOutcome o)
{
    enabled_ = a.Enabled = false;
    outcome_ = a.Outcome = o;
}

void TReadBackMachine::FailRead(TReadBackAction& a, const AnsiString& text)
{
    a.GaugeColor = ErrorColor;
    // 2047 is the maximum StartPidFilterRead() gives the gauge, so a failed PID read shows a full
    // bar in the error colour.
    a.GaugeProgress = 2047;
    SetStatus(a, text);
    End(a, TReadBackOutcome::Failed);
}

void TReadBackMachine::ExchangeEnded(int32_t AnswerStatus, const std::string& Answer)
{
    exchangeOpen_ = false;
    answerStatus_ = AnswerStatus;
    answer_ = AnswerStatus > 0 ? Answer : std::string();
}

std::string TReadBackMachine::PsiFileBase() const
{
    return JoinPath(c_.ProgramDir, "IP_PGM/PSI_PGM/RbackPSI/Roin_");
}

TReadBackAction TReadBackMachine::StartPidFilterRead()
{
    outcome_ = TReadBackOutcome::Running;
    state_ = S::PidFirst;
    c_.UserBreak = false;
    TReadBackAction a = Begin();
    a.GaugeColor = ReadColor;
    a.GaugeMax = 2047;
    a.GaugeProgress = gaugeProgress_ = 100;
    work_.Clear();
    // Remembered so that the first answer can be compared with the port offset the device itself
    // reports.
    requestedPort_ = c_.TsPortOffset;
    Send(a, FastPidReadFrame(c_.SelectedOutput, requestedPort_, 0), true, 1000);
    return a;
}

TReadBackAction TReadBackMachine::StartPsiRead(int32_t Inserter)
{
    outcome_ = TReadBackOutcome::Running;
    inserter_ = std::clamp(Inserter, 1, 12);
    state_ = S::PsiStart;
    answerStatus_ = 1024; // the first tick passes the answer check
    answer_.clear();
    exchangeOpen_ = false;
    TReadBackAction a = Begin();
    enabled_ = a.Enabled = true;
    interval_ = a.Interval = 100;
    return a;
}

// Moves the status query on to the table step, and only if the owner hands back the same request
// state after a positive answer. It has to come after ExchangeEnded() and before the next Step(),
// which otherwise ends the run as failed.
TReadBackAction TReadBackMachine::HandOff(int32_t RequestState)
{
    TReadBackAction a = Begin();
    if (RequestState == S::PsiStatus && state_ == S::PsiStatus && answerStatus_ > 0)
        state_ = a.RequestState = S::PsiTable;
    return a;
}

// Both the reported status and the real length must cover the whole answer before its bytes are
// compared; the echoed command 0x14 ties it to a PID page request.
bool TReadBackMachine::PidAnswerOk() const
{
    return answerStatus_ >= AnswerEnd && static_cast<int32_t>(answer_.size()) >= AnswerEnd &&
           answer_.compare(0, 6, "HBLink") == 0 && At(answer_, A::BlockAddress) == 0xFE && At(answer_, A::EchoedCommand) == 0x14;
}

TReadBackAction TReadBackMachine::Step()
{
    TReadBackAction a = Begin();
    if (exchangeOpen_) {
        // The tick does no work while an exchange is open; it looks again after 50 ms.
        interval_ = a.Interval = 50; // one exchange at a time
        return a;
    }
    if (!enabled_ && outcome_ != TReadBackOutcome::Running)
        return a;
    if (answerStatus_ <= 0) {
        FailRead(a, TimeoutText);
        return a;
    }
    // The timer is off while a step works. Steps that continue switch it on again, mostly through
    // Send(); those that end leave it off.
    enabled_ = a.Enabled = false;
    switch (state_) {
    case S::PidFirst: {
        if (!PidAnswerOk()) {
            FailRead(a, AnswerErrorText);
            return a;
        }
        // The offset reported by the device replaces the owner's, and all later ports are counted
        // from it.
        c_.TsPortOffset = static_cast<int32_t>(Be16(answer_, A::TsPortOffset));
        a.TsPortOffset = c_.TsPortOffset;
        a.InputFilter = static_cast<uint8_t>(At(answer_, A::InputFilter));
        // One bit per filter: a value of 0x05 shows filters 1 and 3 as erasing, 2 and 4 as
        // working.
        const uint32_t states = At(answer_, A::PidFilterStates);
        for (int k = 1; k <= 4; ++k)
            a.PidFilterLabel[static_cast<size_t>(k)] =
                "PID Filter - " + std::to_string(k) + ": \t" + ((states >> (k - 1)) & 1 ? "Erasing" : "Working");
        loopCount_ = 0;
        loopIndex_ = 0;
        work_.Clear();
        state_ = S::PidPage;
        if (c_.TsPortOffset != requestedPort_) {
            // The answer in hand is a page of another port: ask for the first
            // page of the device's own window.
            requestedPort_ = c_.TsPortOffset;
            Send(a, FastPidReadFrame(c_.SelectedOutput, requestedPort_, 0), true, 1000);
            return a;
        }
        // The port matched, so the answer in hand is already the first page. It is kept, with its
        // status, for PidPage() to evaluate on the next tick without a new request.
        enabled_ = a.Enabled = true;
        interval_ = a.Interval = 1600;
        return a;
    }
    case S::PidPage:
        return PidPage();
    case S::PsiStart:
        a.GaugeColor = ReadColor;
        a.GaugeMax = 100;
        a.GaugeProgress = 50;
        state_ = S::PsiStatus;
        Send(a, QueryFrame(), false, 1200);
        a.AnswerTimerMs = 100;
        return a;
    case S::PsiStatus:
        End(a, TReadBackOutcome::Failed); // the dispatcher did not move it on
        return a;
    case S::PsiTable:
        return PsiTableStep();
    case S::PsiBlock:
        return PsiBlockStep();
    default:
        return a;
    }
}

// Evaluates one page of 128 words for the port at loopIndex_, with loopCount_ as the PID of its
// first word, then requests the next page or finishes.
TReadBackAction TReadBackMachine::PidPage()
{
    TReadBackAction a = Begin();
    enabled_ = a.Enabled = false;
    if (c_.UserBreak) {
        SetStatus(a, "Stop Read back !  (User break)");
        End(a, TReadBackOutcome::Stopped);
        return a;
    }
    if (!PidAnswerOk()) {
        FailRead(a, AnswerErrorText);
        return a;
    }
    const uint32_t first = Be16(answer_, A::Data);
    // If the first word of a port's first page has bit 0x4000 clear, the port is passed over after
    // this single exchange; loopCount_ stays 0 for the next port.
    if (!(first & 0x4000) && loopCount_ == 0) {
        ++loopIndex_;
    } else {
        for (int i = 0; i < 128; ++i) {
            const uint32_t word = Be16(answer_, A::Data + 2 * static_cast<size_t>(i));
            if (!(word & 0x2000)) {
                // An entry is the word and its PID as one little-endian dword, then the port. Word
                // 0x4123 for PID 0x0100 on port 57001 is stored as 00 01 23 41 A9 DE.
                const uint32_t v = (word << 16) + static_cast<uint32_t>(loopCount_);
                const uint32_t port = static_cast<uint32_t>(c_.TsPortOffset + loopIndex_) & 0xFFFF;
                const uint8_t e[6] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                      static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24),
                                      static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8)};
                work_.Write(e, 6);
            }
            // Counts skipped words too, since the count is the PID itself and the start of the
            // next page request.
            ++loopCount_;
        }
    }
    // Pages step by 128, so a fully read port ends after 64 pages, when the count goes from 8064
    // to 8192.
    if (loopCount_ >= 8191) {
        loopCount_ = 0;
        ++loopIndex_;
    }
    if (loopIndex_ >= TsPortWindow) {
        SetStatus(a, "Read back PID Filter program successfully completed.");
        // work_ was only appended to since it was cleared, so its position is the number of entry
        // bytes.
        const int64_t bytes = work_.Position();
        TMemoryStream& p = *c_.PidFilterProgram;
        if (p.Size() < 256)
            p.SetSize(256);
        // The head stays and the entries behind it are replaced. Three entries give 18 bytes, a
        // size of 274 and a count of 3 at offset 188.
        p.SetSize(256 + bytes);
        SetDwordAt(p, 188, static_cast<uint32_t>(bytes / 6));
        if (bytes > 0)
            std::copy_n(work_.Memory(), static_cast<size_t>(bytes), p.Memory() + 256);
        p.SetPosition(0);
        a.PortCheck = ArrangePidFilterProgram(p, c_.PidSortKey, c_.TsPortOffset);
        a.ShowPidFilterProgram = true;
        a.GaugeColor = ReadColor;
        End(a, TReadBackOutcome::Succeeded);
        return a;
    }
    const int32_t port = c_.TsPortOffset + loopIndex_;
    requestedPort_ = port;
    SetStatus(a, "Reading PID Filter program in Fast Read mode.     Reading Port Number: " + std::to_string(port));
    a.GaugeProgress = gaugeProgress_ = loopIndex_;
    Send(a, FastPidReadFrame(c_.SelectedOutput, port, loopCount_), true, 1000);
    return a;
}

TReadBackAction TReadBackMachine::PsiTableStep()
{
    TReadBackAction a = Begin();
    enabled_ = a.Enabled = false;
    const int32_t n = c_.SelectedOutput;
    a.MemoClear = true;
    a.MemoLines = {" ", " PSI Inserter - " + std::to_string(n) + "  Flash Memory Sector Table", " "};
    // Twelve inserters at 5 bytes each make up the 60 bytes that must be present.
    const size_t tableEnd = A::InserterTable(n) + 60;
    if (At(answer_, A::StatusValid) != 7 || answer_.size() < tableEnd || answer_.compare(0, 6, "HBLink") != 0) {
        a.MemoLines.push_back(" Device Answer Error !");
        SetStatus(a, AnswerErrorText);
        End(a, TReadBackOutcome::Failed);
        return a;
    }
    for (int k = 1; k <= 12; ++k) {
        const size_t at = A::InserterTable(n) + 5 * static_cast<size_t>(k - 1);
        // Bits 0 and 1 are bit 16 of the start and stop block, bit 7 is the on/off state. Flags
        // 0x81 with start bytes 01 00 mean switched on, start block 65536 + 256 = 65792.
        const uint32_t flags = At(answer_, at);
        const int32_t start = static_cast<int32_t>((flags & 1 ? 65536 : 0) + Be16(answer_, at + 1));
        const int32_t stop = static_cast<int32_t>((flags & 2 ? 65536 : 0) + Be16(answer_, at + 3));
        const std::string name = " Output Inserter-" + std::to_string(k);
        a.MemoLines.push_back(name + "\t\t\t" + (flags & 0x80 ? "Switched On" : "Switched Off"));
        a.MemoLines.push_back(name + " Start Address\t" + std::to_string(start));
        a.MemoLines.push_back(name + " Stop Address\t" + std::to_string(stop));
        a.MemoLines.push_back(" ");
        c_.StartBlock[static_cast<size_t>(k)] = start;
        c_.StopBlock[static_cast<size_t>(k)] = stop;
    }
    a.MemoLines.push_back(" You can save the Memory Sector Table by ");
    a.MemoLines.push_back(" Save Diagnostics text file as ...  menu item.");
    a.MemoLines.push_back(" ");
    const int32_t start = c_.StartBlock[static_cast<size_t>(inserter_)];
    const int32_t stop = c_.StopBlock[static_cast<size_t>(inserter_)];
    // The start block is requested below, so the loop goes on at start + 1 and runs up to and
    // including stop. Start 100 and stop 102 give requests for 100, 101 and 102, thus three blocks
    // and 768 bytes. A stop below start still reads one block.
    loopIndex_ = start + 1;
    loopCount_ = stop;
    const int32_t blocks = std::clamp(stop - start, 0, MaxProgramBlocks);
    if (stop - start > MaxProgramBlocks)
        loopCount_ = start + MaxProgramBlocks;
    a.GaugeMax = blocks + 1;
    a.GaugeProgress = gaugeProgress_ = 0;
    TMemoryStream& p = *c_.InserterProgram;
    p.Clear();
    p.SetSize(static_cast<int64_t>(blocks + 1) * 256);
    p.SetPosition(0);
    state_ = S::PsiBlock;
    Send(a, PsiBlockReadFrame(n, start), true, 1000);
    return a;
}

// Stores the block just received, then requests the next one or, after the last, saves the
// program. The break is checked first, so a block that arrives after it is discarded.
TReadBackAction TReadBackMachine::PsiBlockStep()
{
    TReadBackAction a = Begin();
    enabled_ = a.Enabled = false;
    const int32_t n = c_.SelectedOutput;
    if (c_.UserBreak) {
        SetStatus(a, "Stop Read back !  (User break)");
        End(a, TReadBackOutcome::Stopped);
        return a;
    }
    if (answerStatus_ < AnswerEnd || static_cast<int32_t>(answer_.size()) < AnswerEnd ||
        answer_.compare(0, 6, "HBLink") != 0 || At(answer_, A::BlockAddress) != 0xFE || At(answer_, A::EchoedCommand) != 0x25) {
        FailRead(a, AnswerErrorText);
        return a;
    }
    TMemoryStream& p = *c_.InserterProgram;
    uint8_t slot[256];
    // The block as written: the slot's control bytes 204..207 first, then its
    // bytes 0..251; put back in the slot's order.
    for (int i = 0; i < 204; ++i)
        slot[i] = static_cast<uint8_t>(At(answer_, A::Data + 4 + static_cast<size_t>(i)));
    for (int i = 0; i < 4; ++i)
        slot[204 + i] = static_cast<uint8_t>(At(answer_, A::Data + static_cast<size_t>(i)));
    // From byte 208 on, answer and slot have the same order; only the first 208 bytes were shifted
    // by the four control bytes in front.
    for (int i = 0; i < 48; ++i)
        slot[208 + i] = static_cast<uint8_t>(At(answer_, A::Data + 208 + static_cast<size_t>(i)));
    // Appends at the stream position, which PsiTableStep() set to 0; moving it between blocks
    // would misplace the rest.
    p.Write(slot, 256);
    if (loopIndex_ <= loopCount_) {
        a.GaugeProgress = ++gaugeProgress_;
        SetStatus(a, "Reading PSI Inserter program ...     Packet:  " + std::to_string(gaugeProgress_));
        const int32_t block = loopIndex_++;
        Send(a, PsiBlockReadFrame(n, block), true, 1000);
        return a;
    }
    p.SetPosition(0);
    // Output and inserter form the file number: output 2, inserter 7 gives 207.
    const int32_t number = 100 * n + inserter_;
    const std::string base = PsiFileBase();
    std::error_code ec;
    // An error here is not reported by itself; the result of the save decides between success and
    // failure.
    std::filesystem::create_directories(JoinPath(c_.ProgramDir, "IP_PGM/PSI_PGM/RbackPSI"), ec);
    const int32_t r = SavePsiProgramFile(base, number, p, c_.ProjectName, NowDayCount());
    AnsiString s = r > 0 ? "Read back PSI data saved as   " + base + std::to_string(number)
                         : "Cannot write:  " + base + std::to_string(number) + "  file  !";
    s += "     Read back PSI Inserter program completed. The program is in the PSI Editor.";
    SetStatus(a, s);
    // The editor is shown even if the file could not be written, because the program is complete
    // in memory; the outcome is still Failed then.
    a.ShowPsiEditor = true;
    End(a, r > 0 ? TReadBackOutcome::Succeeded : TReadBackOutcome::Failed);
    return a;
}
