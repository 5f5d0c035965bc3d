/*
 * Runs the device's programming sequences (PID filter load, connection list load and read back,
 * PSI inserter load, erase-all) as a timer-driven state machine. A Start method arms a tag. Step
 * runs that tag's step at the tick and returns a TProgrammerAction, which may carry a frame for
 * the caller to send. ExchangeEnded then stores the answer and HandOff picks the next tag from the
 * request state. Many steps arm their failure tag before sending, and an answer replaces it. The
 * sequences share tag_, the answer, the gauge and the loop counters, so one runs at a time.
 */
#include "device/ip/IpProgrammingMachine.h"

#include "common/DateCodec.h"
#include "common/StreamHelpers.h"
#include "construction/DevicePrograms.h"
#include "construction/PsiInserter.h"
#include "device/ip/IpProgramTables.h"
#include "device/link/Frames.h"
#include "device/link/StatusAnswers.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace ProgrammerText {
const char* const NoAnswer = "Device answer not received !";
const char* const ErasingError = "Erasing error !";
const char* const ProgrammingError = "Programming Error !";
const char* const ReadingError = "Reading Error !";
const char* const Aborted = "Programming process aborted !";
const char* const ListProgrammed = "IP Connection Manager successfully beprogrammed.";
const char* const ListReadBack = "IP Connection Manager program successfully red back.";
const char* const Programmed = "successfully programmed";
const char* const PsiCompleted = "PSI Inserter programming process successfully completed.";
const char* const PsiLampLegend = "Green - OK,   Yellow - Program not found,   Red - Size of program is to large";
const char* const BadAnswer = "    Error found in the answer!";
} // namespace ProgrammerText

namespace C = ProgrammerColor;
namespace X = ProgrammerText;

namespace {

// Counted in blocks of 256 bytes, and used as the upper bound for inserter 12, which has no
// successor whose start address could limit it. With SectorBlocks at 512 the memory has 131072 /
// 512 = 256 sectors, so the highest sector number is 255 and still fits the single byte of the
// sector erase command.
constexpr int32_t InserterMemoryBlocks = 131072;
constexpr int32_t SectorBlocks = 512;
// A load list of 2048 entries goes out as 20 full frames and a last one of 48.
constexpr int32_t PidEntriesPerFrame = 100;
constexpr int32_t ListEntriesPerFrame = 32;
constexpr int32_t ListReadRequests = 32; // 256 entries, 8 per answer

// High byte first. Bits above 15 fall away in the casts, so a wider value is cut rather than
// rejected: 0x12345 goes out as 23 45.
void Be16(std::string& s, uint32_t v)
{
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
}
void Be24(std::string& s, uint32_t v)
{
    s.push_back(static_cast<char>(v >> 16));
    Be16(s, v);
}
void Be32(std::string& s, uint32_t v)
{
    Be16(s, v >> 16);
    Be16(s, v);
}
// Takes ints so that callers can write sums such as 0x40 + m - 1 without casts; each value is cut
// to its low byte.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}
// Returns finished bytes that callers add to the frame with +=, not through AppendBlock. The code
// is cut to one byte; callers that work on one output pass 8 + output for its PID filter and 16 +
// output for its PSI inserters, so the two ranges do not meet for outputs 1 to 4.
std::string Stamp(int code)
{
    std::string s;
    BuildProgrammingStamp(static_cast<uint8_t>(code), s);
    return s;
}
void StatusRequest(std::string& f, bool status) { AppendBlock(f, 0x03, std::string(1, status ? '\x01' : '\x00')); }

// One bit per output: 1 gives 0x01, 2 gives 0x02, 3 gives 0x04, 4 gives 0x08. A number outside
// 1..4 is treated as output 1, which also keeps the shift count in range. The erase-all frames use
// 0x0F, the four bits together.
uint8_t Mask(int32_t n) { return static_cast<uint8_t>(1u << ((n < 1 || n > 4 ? 1 : n) - 1)); }

// Rewinds after writing, because the writing leaves the position at the end and a reader that
// starts from the current position would find nothing.
TMemoryStream StreamOf(const std::string& s)
{
    TMemoryStream m;
    m.Write(s.data(), static_cast<int64_t>(s.size()));
    m.SetPosition(0);
    return m;
}

// Inserters are numbered from 1, so the blank element 0 lets the number serve as the index
// directly.
const char* const InserterName[13] = {"",
                                      "PAT-PMT Inserter",
                                      "SDT Inserter",
                                      "NIT Inserter",
                                      "TDT-TOT Inserter",
                                      "Output Inserter - 5",
                                      "Output Inserter - 6",
                                      "Output Inserter - 7",
                                      "Output Inserter - 8",
                                      "Output Inserter - 9",
                                      "Output Inserter - 10",
                                      "Output Inserter - 11",
                                      "Output Inserter - 12"};

AnsiString SwitchText(int32_t m, bool on)
{
    // Two-digit output inserters keep one blank less before "Switched".
    const AnsiString gap = m >= 10 ? "  " : "   ";
    return AnsiString(InserterName[m]) + gap + (on ? "Switched On" : "Switched Off");
}

} // namespace

// The answer to this command is already evaluated as an erase poll, because StartPidFilterLoad
// sets rsPidFilterErasePoll before sending it. The closing status request is what asks the device
// for the state bits that the poll reads.
std::string PidFilterEraseFrame(int32_t Output)
{
    std::string f = StartCommandFrame();
    AppendBlock(f, 0xE0, Bytes({0x12, Mask(Output)}));
    f += Stamp(8 + Output);
    StatusRequest(f, true);
    return f;
}

// HandOff has no case for the request state this frame is sent under, so its answer moves nothing
// forward. The psConnectionListLoadStart step checks at its own tick whether an answer came.
std::string ConnectionListClearFrame()
{
    std::string f = StartCommandFrame();
    AppendBlock(f, 0xE0, Bytes({0x01}));
    f += Stamp(ModuleIpConnectionList);
    StatusRequest(f, true);
    return f;
}

// Mask 0x0F addresses outputs 1 to 4 in one command, where PidFilterEraseFrame sets a single bit
// of the same command.
std::string EraseAllPidFiltersFrame()
{
    std::string f = StartCommandFrame();
    AppendBlock(f, 0xE0, Bytes({0x12, 0x0F}));
    AppendBlock(f, 0x02, Bytes({0x05, 0x00}));
    f += Stamp(ModuleAllPidFiltersErased);
    StatusRequest(f, true);
    return f;
}

std::string EraseAllPsiInsertersFrame()
{
    std::string f = StartCommandFrame();
    AppendBlock(f, 0xE0, Bytes({0x22, 0x0F}));
    AppendBlock(f, 0x02, Bytes({0x05, 0x00}));
    f += Stamp(ModuleAllPsiInsertersErased);
    StatusRequest(f, true);
    return f;
}

// Sends the offset as a 16-bit value, high byte first: 2048 goes out as 08 00. The PID filter load
// builds the same 0x15 block itself in psPidFilterLoadStart, but without a stamp.
std::string TsPortOffsetFrame(int32_t Offset)
{
    std::string f = StartCommandFrame();
    std::string p = Bytes({0x15});
    Be16(p, static_cast<uint32_t>(Offset) & 0xFFFF);
    AppendBlock(f, 0xE0, p);
    f += Stamp(ModuleTsPortOffset);
    StatusRequest(f, true);
    return f;
}

std::string InputFilterFrame(uint8_t Flags)
{
    std::string f = StartCommandFrame();
    AppendBlock(f, 0xE0, Bytes({0x10, Flags}));
    f += Stamp(ModuleInputFilter);
    StatusRequest(f, true);
    return f;
}

// ---- plumbing ----------------------------------------------------------------

TProgrammerAction TIpProgrammingMachine::Begin()
{
    // Starts an action from the machine's current state, so a step that changes nothing still
    // hands back the timer and outcome in force. It copies the fields at this moment: whatever
    // changes later must be written to both the member and the action, which is why the helpers
    // below assign the two together. The Start methods set outcome_ before calling it for the same
    // reason.
    TProgrammerAction a;
    a.Tag = tag_;
    a.Interval = interval_;
    a.Enabled = enabled_;
    a.RequestState = requestState_;
    a.Outcome = outcome_;
    return a;
}

void TIpProgrammingMachine::Arm(TProgrammerAction& a, int32_t tag, int32_t interval)
{
    // Arming only replaces the pending tag and interval. A step can therefore arm its failure tag
    // first, and HandOff can overrule it later with a shorter interval and another tag.
    tag_ = a.Tag = tag;
    interval_ = a.Interval = interval;
    enabled_ = a.Enabled = true;
}

void TIpProgrammingMachine::StopTimer(TProgrammerAction& a) { enabled_ = a.Enabled = false; }

void TIpProgrammingMachine::SendFrame(TProgrammerAction& a, std::string frame, int32_t answerTimerMs)
{
    // Set requestState_ before calling this: the action takes its value here, and HandOff chooses
    // the next step by it. The previous answer is dropped, so a step that still needs it has to
    // look before it sends. From here until ExchangeEnded, Step does nothing but wait.
    a.Send = true;
    a.Frame = std::move(frame);
    a.AnswerTimerMs = answerTimerMs;
    a.RequestState = requestState_;
    // The worker clears AnswerStatus when it starts.
    answerStatus_ = 0;
    answerValid_ = false;
    answer_.clear();
    exchangeOpen_ = true;
}

void TIpProgrammingMachine::SetStatus(TProgrammerAction& a, AnsiString s)
{
    // The text is also kept in status_ because the erase and clear failures append their error to
    // the message that was on show, for example "Erasing PID Filter - 2" followed by "Erasing
    // error !".
    status_ = std::move(s);
    a.Status = status_;
}

void TIpProgrammingMachine::Fail(TProgrammerAction& a)
{
    // Only paints the gauge full in the error colour. The sequence goes on unless the caller also
    // calls End.
    a.GaugeProgress = gaugeProgress_ = gaugeMax_;
    a.GaugeColor = C::Error;
}

void TIpProgrammingMachine::End(TProgrammerAction& a, TProgrammerOutcome o)
{
    // Stopping the timer is what finishes a sequence; the tag stays where it was. Call it after
    // any Arm in the same step, since Arm switches the timer on again.
    StopTimer(a);
    outcome_ = a.Outcome = o;
}

void TIpProgrammingMachine::ExchangeEnded(int32_t AnswerStatus, const std::string& Answer)
{
    // Must run before HandOff for the same exchange, because HandOff reads the answer stored here,
    // and must also run when the exchange failed, because Step keeps waiting while exchangeOpen_
    // is set. A status of 0 or less discards the answer bytes. The size test comes before the
    // reads at offsets 0 and 22, so a short answer is never indexed past its end.
    exchangeOpen_ = false;
    answerStatus_ = AnswerStatus;
    answer_ = AnswerStatus > 0 ? Answer : std::string();
    // An answer is a command-frame answer with its first block: the head and
    // the 0xFE block header at least. A cut or foreign datagram counts as no
    // answer, so that nothing is written on the word of a garbled answer.
    answerValid_ = AnswerStatus > 0 && answer_.size() >= 26 && answer_.compare(0, 6, "HBLink") == 0 &&
                   static_cast<uint8_t>(answer_[22]) == 0xFE;
}

std::string TIpProgrammingMachine::LoadedProgramFileBase() const
{
    return JoinPath(c_.ProgramDir, "IP_PGM/PSI_PGM/Oins_");
}

// ---- arming ------------------------------------------------------------------

TProgrammerAction TIpProgrammingMachine::StartPidFilterLoad(const TMemoryStream& Program)
{
    // The whole load list is built before anything is erased and stays in work_ with its length in
    // loopCount_ until the writing steps use it minutes later. Neither may be touched during the
    // erase wait. The tag is armed at the start of the wait range, and that first value tells
    // PidEraseWait that the answer it checks belongs to the erase command itself.
    outcome_ = TProgrammerOutcome::Running;
    TProgrammerAction a = Begin();
    CompletePidFilterPorts(Program, c_.TsPortOffset, work_, loopCount_);
    a.GaugeMax = gaugeMax_ = 512;
    a.GaugeProgress = gaugeProgress_ = 10;
    requestState_ = rsPidFilterErasePoll;
    Arm(a, psPidFilterEraseWait, 1000);
    pollPending_ = false;
    SetStatus(a, "Erasing PID Filter - " + std::to_string(c_.SelectedOutput));
    SendFrame(a, PidFilterEraseFrame(c_.SelectedOutput), 300);
    return a;
}

TProgrammerAction TIpProgrammingMachine::StartConnectionListLoad(int32_t SortKey)
{
    outcome_ = TProgrammerOutcome::Running;
    TProgrammerAction a = Begin();
    c_.ConnectionSortKey = SortKey;
    // The list is loaded in type order (IGMP first, then ARP, then entries without a type),
    // whatever order the page shows. The requested key is kept in ConnectionSortKey, and the done
    // and failed steps of the load sort by it again.
    SortConnectionList(*c_.ConnectionList, 2);
    a.GaugeMax = gaugeMax_ = 8192;
    a.GaugeProgress = gaugeProgress_ = 1000;
    requestState_ = rsDeviceQuery;
    Arm(a, psConnectionListLoadStart, 2000);
    SendFrame(a, ConnectionListClearFrame(), 300);
    return a;
}

TProgrammerAction TIpProgrammingMachine::StartConnectionListReadBack()
{
    outcome_ = TProgrammerOutcome::Running;
    TProgrammerAction a = Begin();
    TMemoryStream& list = *c_.ConnectionList;
    // The list is emptied before the first request, since the answers are placed into it page by
    // page from position 0 and entries beyond the device's last one have to read as unused. The
    // page is refreshed at once, so the old list disappears as soon as reading starts.
    list.SetSize(TIpConnectionList::Size);
    ZeroStream(list);
    listPosition_ = 0;
    loopIndex_ = 0;
    a.ShowConnectionList = true;
    a.GaugeMax = gaugeMax_ = 32;
    a.GaugeProgress = gaugeProgress_ = 1;
    a.GaugeColor = 0xFF46A3;
    SetStatus(a, "Reading IP Connection Manager program ...");
    Arm(a, psConnectionListReadNext, 1000);
    return a;
}

TProgrammerAction TIpProgrammingMachine::StartPsiInserterLoad()
{
    outcome_ = TProgrammerOutcome::Running;
    TProgrammerAction a = Begin();
    // Sends nothing yet. It sets the sequence to inserter 1, and PsiSwitchedStep starts the same
    // chain again for each following number up to 12.
    currentInserter_ = 1;
    requestState_ = rsProgrammerNextStep;
    a.RequestState = requestState_;
    a.GaugeMax = gaugeMax_ = 100;
    a.GaugeProgress = gaugeProgress_ = 1;
    Arm(a, psPsiInserterStart, 1000);
    return a;
}

TProgrammerAction TIpProgrammingMachine::StartEraseAllPidFilters()
{
    return StartEraseAll("Erasing command to PID Filters 1 ... 4", psPidEraseAllWait, EraseAllPidFiltersFrame());
}

TProgrammerAction TIpProgrammingMachine::StartEraseAllPsiInserters()
{
    return StartEraseAll("Erasing command to PSI Inserters 1 ... 4", psPsiEraseAllWait, EraseAllPsiInsertersFrame());
}

// Both erase-all commands: the command goes out, then the wait step polls the
// device until its busy bits clear.
TProgrammerAction TIpProgrammingMachine::StartEraseAll(const char* Status, int32_t WaitTag, std::string Frame)
{
    // WaitTag is the base of a range of tags in which EraseAllWait counts. The request state set
    // here also covers the later polls, which do not set it again.
    outcome_ = TProgrammerOutcome::Running;
    TProgrammerAction a = Begin();
    requestState_ = rsEraseAllPoll;
    a.GaugeMax = gaugeMax_ = 512;
    a.GaugeColor = 0x2040F0;
    pollPending_ = false;
    SetStatus(a, Status);
    Arm(a, WaitTag, 1000);
    SendFrame(a, std::move(Frame), 300);
    return a;
}

// ---- the dispatcher's hand-off -------------------------------------------------

TProgrammerAction TIpProgrammingMachine::HandOff(int32_t RequestState)
{
    TProgrammerAction a = Begin();
    // Without a usable answer nothing is rearmed, so the tag and interval set by the sending step
    // stay in force.
    if (!Answered())
        return a; // the failure step of the running sequence follows at its tick
    const int32_t n = c_.SelectedOutput;
    const TMemoryStream answer = StreamOf(answer_);
    switch (RequestState) {
    case rsConnectionListFrame:
        Arm(a, psConnectionListLoadNext, 20);
        break;
    case rsConnectionListLastFrame:
        Arm(a, psConnectionListLoadDone, 20);
        break;
    case rsConnectionListRead: {
        TListPageHead head;
        TMemoryStream& list = *c_.ConnectionList;
        // The position is put back before each page and saved after it, because the stream is
        // rewound to 0 in between for its other readers. Without listPosition_ each page would
        // overwrite the first one.
        list.SetPosition(listPosition_);
        const TListPageResult r = AppendConnectionListPage(answer, answerStatus_, list, head);
        listPosition_ = list.Position();
        list.SetPosition(0);
        if (r == TListPageResult::Error) {
            SetStatus(a, AnsiString(X::ReadingError) + X::BadAnswer);
            Fail(a);
            End(a, TProgrammerOutcome::Failed);
            break;
        }
        // Kept for psConnectionListReadDone, which runs at a later tick, when this answer's head
        // is gone.
        deviceEntries_ = static_cast<int32_t>(head.DeviceEntries);
        a.ListIgmpStreams = head.IgmpStreams;
        a.ListDeviceEntries = head.DeviceEntries;
        Arm(a, r == TListPageResult::Done ? psConnectionListReadDone : psConnectionListReadNext, 20);
        break;
    }
    case rsPidFilterErasePoll: {
        uint8_t bits = 0;
        if (!ReadPidFilterStates(answer, answerStatus_, bits)) {
            SetStatus(a, AnsiString(X::ErasingError) + X::BadAnswer);
            Fail(a);
            End(a, TProgrammerOutcome::Failed);
            break;
        }
        // Any set bit keeps the wait going; the bits are not narrowed to the selected output.
        // While bits are set nothing is armed, so the wait step's own tick continues the count.
        if (bits == 0) {
            // The wait tag doubles as the number of seconds shown, so it has to be read before Arm
            // overwrites it.
            const int32_t seconds = tag_;
            Arm(a, psPidFilterLoadStart, 2000);
            a.GaugeProgress = gaugeProgress_ = 512;
            SetStatus(a, "PID Filter - " + std::to_string(n) + " successfully erased.   Erasing Time: " +
                             std::to_string(seconds) + " sec.  Starting write process.");
        }
        break;
    }
    case rsPidFilterFrame:
        a.Panel50 = C::PsiWriting;
        Arm(a, psPidFilterLoadNext, 20);
        break;
    case rsPidFilterLastFrame:
        Arm(a, psPidFilterLoadDone, 20);
        break;
    case rsEraseAllPoll: {
        uint8_t pid = 0, psi = 0;
        // Both state fields have to be readable, although the running command concerns only one of
        // them.
        if (!ReadPidFilterStates(answer, answerStatus_, pid) || !ReadPsiInserterStates(answer, answerStatus_, psi)) {
            SetStatus(a, AnsiString(X::ErasingError) + X::BadAnswer);
            Fail(a);
            End(a, TProgrammerOutcome::Failed);
            break;
        }
        // The strict comparison leaves out the base tag, which is still current when the answer to
        // the erase command itself arrives; clear bits in that answer do not count as finished.
        // From the first tick on, clear bits move the tag to the done step. The interval is left
        // alone, so that step runs at the tick already armed.
        if (pid == 0 && tag_ > psPidEraseAllWait && tag_ < psPidEraseAllTimeout)
            tag_ = a.Tag = psPidEraseAllDone;
        if (psi == 0 && tag_ > psPsiEraseAllWait && tag_ < psPsiEraseAllTimeout)
            tag_ = a.Tag = psPsiEraseAllDone;
        break;
    }
    case rsProgrammerNextStep:
        // The sending step has armed its failure tag, and an answer moves on to the number
        // directly after it. In the tag numbering, the step that follows a successful area, sector
        // erase or switch command therefore has to stand right behind that command's failure tag.
        // Inserting a tag between the two would send the sequence elsewhere.
        Arm(a, tag_ + 1, 100);
        break;
    case rsProgrammerSameStep:
        // Block writing returns to the same tag in 10 ms instead of the 1000 ms armed with the
        // frame, so the answers set the writing speed.
        Arm(a, tag_, 10);
        break;
    default:
        break; // 10: a status answer for the device panel; the machine goes on at its tick
    }
    return a;
}

void TIpProgrammingMachine::Abandon()
{
    // Only a running sequence becomes Stopped; one that has already succeeded or failed keeps its
    // outcome.
    enabled_ = false;
    tag_ = psStop;
    if (outcome_ == TProgrammerOutcome::Running)
        outcome_ = TProgrammerOutcome::Stopped;
}

// ---- the tick ------------------------------------------------------------------

TProgrammerAction TIpProgrammingMachine::Step()
{
    if (exchangeOpen_) {
        // One exchange at a time: come back when it has ended.
        TProgrammerAction a = Begin();
        // Coming back with the same tag also keeps a failure step from running while its answer
        // may still be on the way. The wait steps count ticks, and this detour does not advance
        // their count.
        Arm(a, tag_, 50);
        return a;
    }
    const int32_t t = tag_;
    if (t == psStop) {
        TProgrammerAction a = Begin();
        StopTimer(a);
        return a;
    }
    // The erase waits use a whole range of tags, one per second, so they are tested before the
    // switch, which handles single tags. When the count leaves the range the tag reaches the
    // switch, where the timeout steps are handled.
    if (t >= psPidFilterEraseWait && t <= psPidFilterEraseWaitLast)
        return PidEraseWait();
    if ((t >= psPidEraseAllWait && t <= psPidEraseAllWaitLast) || (t >= psPsiEraseAllWait && t <= psPsiEraseAllWaitLast))
        return EraseAllWait(t >= psPsiEraseAllWait ? psPsiEraseAllWait : psPidEraseAllWait);

    switch (t) {
    case psPidFilterEraseTimeout:
    case psPidFilterLoadStart:
    case psPidFilterLoadNext:
    case psPidFilterLoadDone:
    case psPidFilterLoadFailed:
        return PidFilterLoadStep(t);
    case psConnectionListLoadStart:
    case psConnectionListLoadNext:
    case psConnectionListLoadDone:
    case psConnectionListLoadFailed:
        return ConnectionListLoadStep(t);
    case psConnectionListReadNext:
    case psConnectionListReadDone:
    case psConnectionListReadFailed:
        return ConnectionListReadStep(t);
    case psPsiInserterStart:
        return PsiPrepareStep();
    case psPsiInserterArea:
        return PsiAreaStep();
    case psPsiInserterAreaFailed:
    case psPsiInserterEraseFailed:
    case psPsiInserterSwitchFailed:
        return PsiNoAnswerStep();
    case psPsiInserterEraseSector:
        return PsiEraseSectorStep();
    case psPsiInserterErasePoll:
        return PsiErasePollStep();
    case psPsiInserterWriteBlock:
        return PsiWriteBlockStep();
    case psPsiInserterSwitch:
        return PsiSwitchStep();
    case psPsiInserterDone:
        return PsiSwitchedStep();
    case psPidEraseAllTimeout:
    case psPsiEraseAllTimeout:
    case psPidEraseAllDone:
    case psPsiEraseAllDone:
        return EraseAllEndStep(t);
    default:
        return Begin(); // another Tag: nothing
    }
}

// PID filter of the selected output, once erased: the TS port offset frame,
// then the entries of the load list in frames of PidEntriesPerFrame.
TProgrammerAction TIpProgrammingMachine::PidFilterLoadStep(int32_t t)
{
    TProgrammerAction a = Begin();
    const int32_t n = c_.SelectedOutput;
    switch (t) {
    case psPidFilterEraseTimeout:
        SetStatus(a, "Error found !    PID Filter - " + std::to_string(n) +
                         " Erasing Time >512 sec (8,5 min) !   Wait 10 minutes, reset the device and repeat the command !");
        Fail(a);
        End(a, TProgrammerOutcome::Failed);
        break;
    case psPidFilterLoadStart: {
        // Changing the offset comes first, before any entry is sent. The frame goes out under
        // rsPidFilterFrame, the state of an ordinary entry frame, so its answer leads straight to
        // psPidFilterLoadNext and the first entries.
        StopTimer(a);
        a.GaugeColor = C::Loading;
        loopIndex_ = 0;
        work_.SetPosition(0);
        a.GaugeMax = gaugeMax_ = loopCount_;
        // A small start so the bar is visible: 2048 entries give 22.
        a.GaugeProgress = gaugeProgress_ = loopCount_ / 90;
        std::string f = StartCommandFrame();
        std::string p = Bytes({0x15});
        Be16(p, static_cast<uint32_t>(c_.TsPortOffset));
        AppendBlock(f, 0xE0, p);
        StatusRequest(f, true);
        requestState_ = rsPidFilterFrame;
        a.Panel50 = C::LampBusy;
        Arm(a, psPidFilterLoadFailed, 2000);
        SendFrame(a, std::move(f), 100);
        break;
    }
    case psPidFilterLoadNext: {
        const uint8_t mask = Mask(n);
        a.GaugeProgress = gaugeProgress_ = loopIndex_;
        SetStatus(a, "Loading PID Filter program ....");
        std::string f = StartCommandFrame();
        // Entries are stored low byte first as input, output, port, but are sent high byte first
        // as port, input, output. A stored entry 00 01 01 01 05 08 goes out after the command byte
        // and mask as 08 05 01 00 01 01. loopIndex_ carries over between frames and is advanced
        // while the frame is built, so a frame is not built a second time: a missing answer ends
        // the load instead of repeating it.
        for (int k = 0; k < PidEntriesPerFrame && loopIndex_ < loopCount_; ++k) {
            uint8_t e[6] = {};
            work_.SetPosition(static_cast<int64_t>(loopIndex_) * 6);
            work_.Read(e, 6);
            std::string p = Bytes({0x11, mask});
            Be16(p, static_cast<uint32_t>(e[4] | (e[5] << 8)));
            Be16(p, static_cast<uint32_t>(e[0] | (e[1] << 8)));
            Be16(p, static_cast<uint32_t>(e[2] | (e[3] << 8)));
            AppendBlock(f, 0xE0, p);
            ++loopIndex_;
        }
        StatusRequest(f, true);
        // Decided after the loop, when loopIndex_ shows whether this frame took the last entry.
        // Only the answer to that frame leads to the done step.
        requestState_ = loopIndex_ >= loopCount_ ? rsPidFilterLastFrame : rsPidFilterFrame;
        Arm(a, psPidFilterLoadFailed, 2000);
        SendFrame(a, std::move(f), 100);
        break;
    }
    case psPidFilterLoadDone:
        a.GaugeProgress = gaugeProgress_ = gaugeMax_;
        a.GaugeColor = C::Loading;
        SetStatus(a, "PID Filter - " + std::to_string(n) + " " + X::Programmed + ".");
        End(a, TProgrammerOutcome::Succeeded);
        break;
    case psPidFilterLoadFailed:
        Fail(a);
        SetStatus(a, "Writing Error !   Device answer not reveived !     Repeat the PID Fiter programming procedure !");
        End(a, TProgrammerOutcome::Failed);
        break;
    default:
        break;
    }
    return a;
}

// IP connection list, once cleared in the device: the list's entries in frames
// of ListEntriesPerFrame, the last frame closing the list.
TProgrammerAction TIpProgrammingMachine::ConnectionListLoadStep(int32_t t)
{
    TProgrammerAction a = Begin();
    switch (t) {
    case psConnectionListLoadStart:
        StopTimer(a);
        a.GaugeProgress = gaugeProgress_ = 2000;
        // The answer examined here is the one to the clear command, sent 2 seconds earlier by
        // StartConnectionListLoad. Loading starts only if the device confirmed it.
        if (Answered()) {
            SetStatus(a, "IP Connection Manager successfully erased.");
            listPosition_ = 0;
            loopIndex_ = 0;
            Arm(a, psConnectionListLoadNext, 1000);
        } else {
            SetStatus(a, status_ + "      " + X::ErasingError + "      " + X::NoAnswer);
            Fail(a);
            End(a, TProgrammerOutcome::Failed);
        }
        break;
    case psConnectionListLoadNext: {
        a.GaugeColor = C::Loading;
        a.GaugeProgress = gaugeProgress_ = 3800;
        SetStatus(a, "Loading IP Connection program ....");
        requestState_ = rsConnectionListFrame;
        std::string f = StartCommandFrame();
        const TMemoryStream& list = *c_.ConnectionList;
        int k = 0;
        // k counts entries put into this frame, loopIndex_ the list slots looked at, and unused
        // slots advance only the latter. With 40 entries packed at the front, the first frame
        // carries 32 and the second carries 8 and scans on to slot 256. With exactly 32, the
        // second frame holds no entry and only closes the list. An empty list still sends that one
        // closing frame.
        while (k < ListEntriesPerFrame && loopIndex_ < TIpConnectionList::EntryCount) {
            const int64_t at = static_cast<int64_t>(loopIndex_) * TIpConnectionList::EntrySize;
            const uint32_t address = DwordAt(list, at);
            const uint32_t word = DwordAt(list, at + 4);
            if (address != 0 && word != 0) {
                // The block has 33 bytes: command, type (1 for IGMP, 2 for anything else), 12 zero
                // bytes, address, port, 12 name characters and the entry's place within its frame,
                // 0 to 31. The type sits in bits 16 and 17 of the port word, so the port is masked
                // to its lower 16 bits.
                std::string p = Bytes({0x02, (word & 0x30000) == 0x20000 ? 1 : 2});
                p.append(12, '\0');
                Be32(p, address);
                Be16(p, word & 0xFFFF);
                for (int i = 0; i < 12; ++i)
                    p.push_back(static_cast<char>(list.At(at + 8 + i)));
                p.push_back(static_cast<char>(k));
                AppendBlock(f, 0xE0, p);
                ++k;
            }
            ++loopIndex_;
        }
        // The 0x03 block closes the list, and only this last frame asks for a status and leads to
        // the done step.
        if (loopIndex_ >= TIpConnectionList::EntryCount) {
            AppendBlock(f, 0xE0, Bytes({0x03}));
            StatusRequest(f, true);
            requestState_ = rsConnectionListLastFrame;
        } else {
            StatusRequest(f, false);
        }
        // Runs from 4000 up to 256 * 16 + 4000 = 8096, just under the maximum of 8192 that the
        // done step sets.
        a.GaugeProgress = gaugeProgress_ = loopIndex_ * 16 + 4000;
        Arm(a, psConnectionListLoadFailed, 1000);
        SendFrame(a, std::move(f), 100);
        break;
    }
    case psConnectionListLoadDone:
        // Puts the list back into the order asked for at the start; the load worked on the shared
        // list itself, not on a copy.
        SortConnectionList(*c_.ConnectionList, c_.ConnectionSortKey);
        a.ShowConnectionList = true;
        a.GaugeProgress = gaugeProgress_ = gaugeMax_;
        SetStatus(a, X::ListProgrammed);
        End(a, TProgrammerOutcome::Succeeded);
        break;
    case psConnectionListLoadFailed:
        Fail(a);
        SetStatus(a, AnsiString(X::ProgrammingError) + "       " + X::NoAnswer);
        SortConnectionList(*c_.ConnectionList, c_.ConnectionSortKey);
        a.ShowConnectionList = true;
        End(a, TProgrammerOutcome::Failed);
        break;
    default:
        break;
    }
    return a;
}

// IP connection list read back: one request per eight entries until the
// hand-off finds the end of the device's list; asking past the entries the
// list can hold is a reading error.
TProgrammerAction TIpProgrammingMachine::ConnectionListReadStep(int32_t t)
{
    TProgrammerAction a = Begin();
    switch (t) {
    case psConnectionListReadNext: {
        // The index names the first entry wanted: the requests ask for 0, 8, 16 and so on up to
        // 248. Since loopIndex_ is raised before the test, the 33rd pass fails without sending
        // anything, which bounds the reading even if the device never signals the end of its list.
        const uint32_t index = static_cast<uint32_t>(loopIndex_) * 8;
        ++loopIndex_;
        if (loopIndex_ > ListReadRequests) {
            // Every entry the list can hold has been asked for.
            SetStatus(a, AnsiString(X::ReadingError) + X::BadAnswer);
            Fail(a);
            End(a, TProgrammerOutcome::Failed);
            break;
        }
        requestState_ = rsConnectionListRead;
        std::string f = StartCommandFrame();
        std::string p = Bytes({0x04});
        Be16(p, index);
        AppendBlock(f, 0xE0, p);
        a.GaugeProgress = gaugeProgress_ = loopIndex_;
        Arm(a, psConnectionListReadFailed, 1000);
        SendFrame(a, std::move(f), 100);
        break;
    }
    case psConnectionListReadDone: {
        a.ShowConnectionList = true;
        a.GaugeProgress = gaugeProgress_ = 32;
        AnsiString s = X::ListReadBack;
        // A device list longer than 256 entries still counts as a success, but the status says
        // that only the first 256 were taken over.
        if (deviceEntries_ > TIpConnectionList::EntryCount)
            s += "    The device reports " + std::to_string(deviceEntries_) + " entries; the first 256 are read.";
        SetStatus(a, s);
        End(a, TProgrammerOutcome::Succeeded);
        break;
    }
    case psConnectionListReadFailed:
        a.GaugeProgress = gaugeProgress_ = 32;
        a.GaugeColor = C::Error;
        SetStatus(a, AnsiString(X::ReadingError) + "     " + X::NoAnswer);
        End(a, TProgrammerOutcome::Failed);
        break;
    default:
        break;
    }
    return a;
}

// A PSI inserter's area, sector erase or switch command went unanswered.
TProgrammerAction TIpProgrammingMachine::PsiNoAnswerStep()
{
    // Reached only when the tick armed by the sending step passes without HandOff having moved the
    // tag on.
    TProgrammerAction a = Begin();
    Fail(a);
    SetStatus(a, AnsiString(X::NoAnswer) + "     " + X::Aborted);
    End(a, TProgrammerOutcome::Failed);
    return a;
}

// The end of an erase-all wait: the device never reported the erase done, or
// it did.
TProgrammerAction TIpProgrammingMachine::EraseAllEndStep(int32_t t)
{
    TProgrammerAction a = Begin();
    switch (t) {
    case psPidEraseAllTimeout:
    case psPsiEraseAllTimeout:
        // The two commands share these steps, and the tag alone tells which text applies.
        SetStatus(a, t == psPidEraseAllTimeout
                         ? "PID Filter - 1 ... 4 Erasing error !    Erasing Time > 512 sec    Reset the Device and repeat "
                           "the erasing process."
                         : "PSI Inserter - 1 ... 4 Erasing error !    Erasing Time > 512 sec    Reset the Device and "
                           "repeat the erasing process.");
        a.GaugeColor = C::Error;
        a.GaugeProgress = gaugeProgress_ = 512;
        End(a, TProgrammerOutcome::Failed);
        break;
    case psPidEraseAllDone:
    case psPsiEraseAllDone:
        a.GaugeColor = C::EraseAllDone;
        a.GaugeProgress = gaugeProgress_ = 512;
        SetStatus(a, t == psPidEraseAllDone ? "PID Filter - 1 ... 4 successfully erased"
                                             : "PSID Inserter - 1 ... 4 successfully erased");
        End(a, TProgrammerOutcome::Succeeded);
        break;
    default:
        break;
    }
    return a;
}

TProgrammerAction TIpProgrammingMachine::PidEraseWait()
{
    TProgrammerAction a = Begin();
    const int32_t n = c_.SelectedOutput;
    // No answer to the erase command, or to the last status poll: the device
    // is not answering, and waiting on would only count the seconds.
    if ((tag_ == psPidFilterEraseWait || pollPending_) && !Answered()) {
        SetStatus(a, status_ + "       " + X::ErasingError + "     " + X::NoAnswer);
        a.GaugeProgress = gaugeProgress_ = 512;
        a.GaugeColor = C::Error;
        End(a, TProgrammerOutcome::Failed);
        return a;
    }
    pollPending_ = false;
    // The tag is the clock: each tick raises it by one and shows it as seconds. HandOff leaves
    // this count as soon as the state bits are clear.
    const int32_t t = tag_ + 1;
    Arm(a, t, 1000);
    // Gives a sawtooth, so the bar visibly moves during a long erase: 37 seconds shows 37 + 70 =
    // 107, 40 seconds shows 40.
    a.GaugeProgress = gaugeProgress_ = t + 10 * (t % 10);
    SetStatus(a, "Typical Erasing Time: 128 sec.  Erasing Time Max: 512 sec.       PID Filter - " + std::to_string(n) +
                     " Erasing Time:   " + std::to_string(t) + " sec");
    // Queries go out on odd tags only, so the tick after each one is free to examine its answer.
    if (t % 2 == 1) {
        pollPending_ = true;
        SendFrame(a, QueryFrame(), 100);
    }
    return a;
}

TProgrammerAction TIpProgrammingMachine::EraseAllWait(int32_t base)
{
    TProgrammerAction a = Begin();
    // Works as in PidEraseWait, with base marking the tick that follows the erase-all command.
    if ((tag_ == base || pollPending_) && !Answered()) {
        SetStatus(a, status_ + "       " + X::ErasingError + "        " + X::NoAnswer);
        a.GaugeColor = C::Error;
        a.GaugeProgress = gaugeProgress_ = 512;
        End(a, TProgrammerOutcome::Failed);
        return a;
    }
    pollPending_ = false;
    const int32_t t = tag_ + 1;
    // These tags do not start at the second count itself, so the elapsed seconds are the distance
    // from base; only this difference is shown. The odd-tag test below still uses the tag.
    const int32_t s = t - base;
    Arm(a, t, 1000);
    a.GaugeProgress = gaugeProgress_ = s + 10 * (s % 10);
    SetStatus(a, AnsiString("Typical Erasing Time: 128 sec.  Erasing Time Max: 512 sec.       ") +
                     (base == psPidEraseAllWait ? "PID Filter" : "PSI Inserter") + " - 1 ... 4  Erasing Time:   " +
                     std::to_string(s) + " sec");
    if (t % 2 == 1) {
        pollPending_ = true;
        SendFrame(a, QueryFrame(), 300);
    }
    return a;
}

// ---- PSI inserters ----------------------------------------------------------------

void TIpProgrammingMachine::MakeEmpty(int32_t m, int32_t result)
{
    // Replaces the program with a single 256-byte slot and switches the inserter off in the shared
    // settings, so the later switch command sends "off" even if the user had enabled it. The slot
    // is still written to the device like a normal program. result is 1 for no program and 2 for
    // one that is too large, and PsiSwitchedStep turns it into the lamp colour.
    TMemoryStream& p = *c_.InserterProgram;
    p.Clear();
    p.SetSize(256);
    WriteEmptyProgramSlot(p.Memory());
    p.SetPosition(0);
    c_.Inserters[static_cast<size_t>(m)].Enabled = false;
    c_.InserterResult[static_cast<size_t>(m)] = result;
}

void TIpProgrammingMachine::ObtainProgram(TProgrammerAction& a, int32_t m)
{
    // Leaves a program in c_.InserterProgram in each case. A user file takes precedence for any
    // inserter; otherwise inserters 1 to 3 are built from the table report and the rest get the
    // empty slot. Cancelling, an unreadable file or a wrong format also end in the empty slot, so
    // the sequence goes on with the remaining inserters instead of stopping.
    TPsiInserterSetting& ins = c_.Inserters[static_cast<size_t>(m)];
    TMemoryStream& program = *c_.InserterProgram;
    if (ins.LoadUserPgm) {
        const AnsiString title = "Load user defined " + AnsiString(InserterName[m]) + " program from ...";
        std::optional<std::string> file = c_.ChooseUserProgram ? c_.ChooseUserProgram(m, title) : std::nullopt;
        if (!file) {
            MakeEmpty(m, 1);
            SetStatus(a, "Load User Defined program from ...     - Cancel.");
            return;
        }
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(*file, bytes, nullptr, TPsiProgramFile::MaxFileBytes + TPsiProgramFile::Overhead)) {
            MakeEmpty(m, 1);
            SetStatus(a, "Cannot open  " + *file);
            return;
        }
        // The length is tested first, because the comparison reads IdentLength bytes.
        if (bytes.size() < static_cast<size_t>(TPsiProgramFile::IdentLength) ||
            std::string(bytes.begin(), bytes.begin() + TPsiProgramFile::IdentLength) != TPsiProgramFile::Ident) {
            MakeEmpty(m, 1);
            SetStatus(a, *file + "   - file format error !");
            return;
        }
        // L is the program's length without the file's overhead. An oversized one is set to
        // 0x20003E8, which rounds down to 0x2000300, or 131075 packets: more than the 131072
        // blocks of the whole memory, so the size check in PsiPrepareStep will refuse it. A file
        // shorter than the overhead gives 0 packets, which PsiPrepareStep replaces with the empty
        // slot.
        int64_t L = static_cast<int64_t>(bytes.size()) - TPsiProgramFile::Overhead;
        if (L > 0x2000000)
            L = 0x20003E8;
        if (L < 0)
            L = 0;
        // Only whole packets are kept: 600 bytes become 512, two packets.
        L -= L % 256;
        program.Clear();
        program.SetSize(L);
        // The packets start after the first 256 bytes of the file. The smaller of the two lengths
        // bounds the copy on both sides, so it neither reads past the file nor writes past the
        // program.
        const int64_t have = std::min<int64_t>(L, static_cast<int64_t>(bytes.size()) - 256);
        if (have > 0)
            std::memcpy(program.Memory(), bytes.data() + 256, static_cast<size_t>(have));
        program.SetPosition(0);
        SetStatus(a, *file + "  file loaded.    Number of packets: " + IntToStrSpaced(static_cast<int32_t>(L / 256)));
        return;
    }
    // Stands in when no report has been loaded, so the builders below always get a valid stream.
    static const TMemoryStream emptyReport;
    const TMemoryStream& report = c_.TableReport ? *c_.TableReport : emptyReport;
    if (m == 1)
        BuildPatPmtInserterProgram(report, program);
    else if (m == 2)
        BuildSdtInserterProgram(report, program);
    else if (m == 3)
        BuildNitInserterProgram(report, program);
    else
        MakeEmpty(m, 1);
}

TProgrammerAction TIpProgrammingMachine::PsiPrepareStep()
{
    TProgrammerAction a = Begin();
    StopTimer(a);
    a.GaugeColor = C::PsiPreparing;
    a.GaugeMax = gaugeMax_ = 100;
    a.GaugeProgress = gaugeProgress_ = 0;
    const int32_t m = currentInserter_;
    // Checked before this inserter's settings are used, so a break between two inserters leaves
    // the next one untouched.
    if (c_.UserBreak) {
        SetStatus(a, "Stop !     User break !");
        End(a, TProgrammerOutcome::Stopped);
        return a;
    }
    TPsiInserterSetting& ins = c_.Inserters[static_cast<size_t>(m)];
    // An inserter not marked for reprogramming skips area, erase and write and only gets its
    // switch command. Its stored result is not reset, so its lamp shows the result of its last
    // programming.
    if (!ins.Reprogram) {
        SetStatus(a, SwitchText(m, ins.Enabled));
        Arm(a, psPsiInserterSwitch, 300);
        return a;
    }
    // A program found and fitting clears the lamp of an earlier failure.
    c_.InserterResult[static_cast<size_t>(m)] = 0;
    SetStatus(a, "Programming " + AnsiString(InserterName[m]) + " ...");
    ObtainProgram(a, m);
    TMemoryStream& program = *c_.InserterProgram;
    // A program without a single whole block would make the last block in PsiAreaStep lie before
    // the first.
    if (program.Size() / 256 == 0)
        MakeEmpty(m, 1);
    const int32_t start = ins.StartAddress;
    // The room reaches to the next inserter's start address. With starts at 1024 and 2048, 1024
    // blocks fit, while 1025 are replaced by the empty slot and the red result so they cannot run
    // into the neighbour. The start addresses have to ascend for this to hold.
    const int32_t end = m < 12 ? c_.Inserters[static_cast<size_t>(m + 1)].StartAddress : InserterMemoryBlocks;
    if (program.Size() / 256 > end - start)
        MakeEmpty(m, 2);
    // Taken after both replacements, so area, erase and write work with the size of the program
    // that is really sent.
    ins.ProgramBlocks = static_cast<int32_t>(program.Size() / 256);
    Arm(a, psPsiInserterArea, 1500);
    std::error_code ec;
    // The error code form does not throw, so a directory that cannot be created does not break off
    // the sequence here.
    std::filesystem::create_directories(JoinPath(c_.ProgramDir, "IP_PGM/PSI_PGM"), ec);
    // The number joins output and inserter: output 2, inserter 3 is saved as 203.
    SavePsiProgramFile(LoadedProgramFileBase(), c_.SelectedOutput * 100 + m, program, c_.ProjectName,
                       NowDayCount());
    return a;
}

TProgrammerAction TIpProgrammingMachine::PsiAreaStep()
{
    TProgrammerAction a = Begin();
    StopTimer(a);
    const int32_t n = c_.SelectedOutput, m = currentInserter_;
    const TPsiInserterSetting& ins = c_.Inserters[static_cast<size_t>(m)];
    a.GaugeProgress = gaugeProgress_ = 0;
    a.GaugeColor = C::PsiPreparing;
    requestState_ = rsProgrammerNextStep;
    // Both ends are inclusive. From here loopIndex_ and loopCount_ hold the first and last sector:
    // a start of 1000 with 100 blocks ends at 1099, which touches sectors 1 and 2, so the gauge
    // runs to 2. PsiEraseSectorStep relies on these values.
    const int32_t first = ins.StartAddress;
    const int32_t last = first + ins.ProgramBlocks - 1;
    loopIndex_ = first / SectorBlocks;
    loopCount_ = last / SectorBlocks;
    std::string f = StartCommandFrame();
    // The last byte selects the inserter: 0x40 for inserter 1, 0x42 for inserter 3.
    std::string p = Bytes({0x20, Mask(n), 0x40 + m - 1});
    Be24(p, static_cast<uint32_t>(first));
    Be24(p, static_cast<uint32_t>(last));
    AppendBlock(f, 0xE0, p);
    f += Stamp(16 + n);
    StatusRequest(f, true);
    a.GaugeMax = gaugeMax_ = loopCount_ - loopIndex_ + 1;
    Arm(a, psPsiInserterAreaFailed, 2000);
    SendFrame(a, std::move(f), 100);
    return a;
}

TProgrammerAction TIpProgrammingMachine::PsiEraseSectorStep()
{
    TProgrammerAction a = Begin();
    StopTimer(a);
    const int32_t n = c_.SelectedOutput, m = currentInserter_;
    const TPsiInserterSetting& ins = c_.Inserters[static_cast<size_t>(m)];
    // One sector per call. The index moves on before the frame is sent, and PsiErasePollStep
    // returns here once the sector is reported erased. The request state is still the one from
    // PsiAreaStep, so an answer leads to the poll step.
    if (loopIndex_ <= loopCount_) {
        const uint8_t sector = static_cast<uint8_t>(loopIndex_ & 0xFF);
        ++loopIndex_;
        a.GaugeProgress = ++gaugeProgress_;
        eraseRetryCount_ = 0;
        std::string f = StartCommandFrame();
        AppendBlock(f, 0xE0, Bytes({0x23, Mask(n), sector}));
        AppendBlock(f, 0x02, Bytes({0x01, 0x00}));
        StatusRequest(f, true);
        SetStatus(a, "Erasing memory block - " + std::to_string(sector));
        Arm(a, psPsiInserterEraseFailed, 1000);
        SendFrame(a, std::move(f), 200);
        return a;
    }
    // With the last sector done, the two loop members change their meaning from sectors to memory
    // blocks, with loopCount_ now one past the last block. Nothing is sent here, so the answer of
    // the last erase poll stays stored and satisfies the check at the top of the first
    // PsiWriteBlockStep.
    loopIndex_ = ins.StartAddress;
    loopCount_ = ins.StartAddress + ins.ProgramBlocks;
    blockCounter_ = 0;
    a.GaugeMax = gaugeMax_ = ins.ProgramBlocks;
    a.GaugeColor = C::PsiWriting;
    a.GaugeProgress = gaugeProgress_ = 0;
    SetStatus(a, "Writing Output Inserter - " + std::to_string(m));
    Arm(a, psPsiInserterWriteBlock, 1000);
    return a;
}

TProgrammerAction TIpProgrammingMachine::PsiErasePollStep()
{
    TProgrammerAction a = Begin();
    const int32_t n = c_.SelectedOutput;
    // Outputs 1 to 4 give offsets 583, 606, 629 and 652. The size test that follows has to precede
    // the access.
    const size_t at = static_cast<size_t>(560 + 23 * n); // memory status of output n's inserters
    if (!Answered() || answer_.size() <= at) {
        // A cut status answer cannot tell whether the sector is erased.
        Fail(a);
        SetStatus(a, AnsiString(X::ErasingError) + X::BadAnswer + "     " + X::Aborted);
        End(a, TProgrammerOutcome::Failed);
        return a;
    }
    // Bit 0 set means the sector is still being erased.
    if ((static_cast<uint8_t>(answer_[at]) & 1) == 0) {
        Arm(a, psPsiInserterEraseSector, 100);
        return a;
    }
    // The first eight busy answers each lead to another query, and the ninth ends the sequence.
    // The count starts afresh with each sector. The failure tag is armed again before the query,
    // so its answer comes back to this step by the same move to the next number.
    if (++eraseRetryCount_ > 8) {
        Fail(a);
        SetStatus(a, "Block erasing error (Timeout) !   Programming process aborted !");
        End(a, TProgrammerOutcome::Failed);
        return a;
    }
    Arm(a, psPsiInserterEraseFailed, 1000);
    SendFrame(a, QueryFrame(), 300);
    return a;
}

TProgrammerAction TIpProgrammingMachine::PsiWriteBlockStep()
{
    TProgrammerAction a = Begin();
    StopTimer(a);
    interval_ = a.Interval = 1000;
    requestState_ = a.RequestState = rsProgrammerSameStep;
    const int32_t n = c_.SelectedOutput, m = currentInserter_;
    const TPsiInserterSetting& ins = c_.Inserters[static_cast<size_t>(m)];
    // The step both judges the previous block and sends the next, so this test comes first.
    // Because it runs once more after the last block, reaching the end of the method means that
    // block was answered too.
    if (!Answered()) {
        // No answer to the last block, or a failed send: the block may be
        // missing, so the program is not reported as written.
        Fail(a);
        SetStatus(a, AnsiString(X::NoAnswer) + "     " + X::Aborted);
        End(a, TProgrammerOutcome::Failed);
        return a;
    }
    if (c_.UserBreak) {
        SetStatus(a, "Stop !     User break !");
        End(a, TProgrammerOutcome::Stopped);
        return a;
    }
    // blockCounter_ counts from 0 within the program while loopIndex_ is the absolute block
    // address. Both advance by one per frame and have to stay in step.
    if (loopIndex_ < loopCount_) {
        const int32_t k = blockCounter_;
        const TMemoryStream& program = *c_.InserterProgram;
        const int64_t slot = static_cast<int64_t>(k) * 256;
        // The block holds command, mask, the 24-bit address, then bytes 204 to 207 of the slot
        // followed by bytes 0 to 251, 261 bytes together. Bytes 204 to 207 thus go out twice, once
        // ahead and once in their place, and the slot's last four bytes are not sent.
        std::string p = Bytes({0x21, Mask(n)});
        Be24(p, static_cast<uint32_t>(ins.StartAddress + k));
        for (int i = 204; i < 208; ++i)
            p.push_back(static_cast<char>(program.At(slot + i)));
        for (int i = 0; i < 252; ++i)
            p.push_back(static_cast<char>(program.At(slot + i)));
        std::string f = StartCommandFrame();
        AppendBlock(f, 0xE0, p);
        StatusRequest(f, false);
        blockCounter_ = k + 1;
        a.GaugeProgress = gaugeProgress_ = k + 1;
        SetStatus(a, "Writing Output Inserter - " + std::to_string(m) + " ...    Packet:  " + std::to_string(k + 1));
        ++loopIndex_;
        Arm(a, psPsiInserterWriteBlock, 1000);
        SendFrame(a, std::move(f), 30);
        return a;
    }
    SetStatus(a, "Output Inserter - " + std::to_string(m) + (ins.Enabled ? "  Switched On" : "  Switched Off"));
    Arm(a, psPsiInserterSwitch, 1000);
    return a;
}

TProgrammerAction TIpProgrammingMachine::PsiSwitchStep()
{
    TProgrammerAction a = Begin();
    StopTimer(a);
    const int32_t n = c_.SelectedOutput, m = currentInserter_;
    requestState_ = rsProgrammerNextStep;
    a.GaugeMax = gaugeMax_ = 100;
    a.GaugeColor = C::PsiWriting;
    a.GaugeProgress = gaugeProgress_ = 50;
    std::string f = StartCommandFrame();
    // Uses the area command's code with another selector: for inserter 3, 0xA2 switches on and
    // 0x22 switches off. Six zero bytes fill the place of the two addresses. Enabled may have been
    // cleared by MakeEmpty since the start, in which case the inserter is switched off.
    std::string p = Bytes({0x20, Mask(n), (c_.Inserters[static_cast<size_t>(m)].Enabled ? 0xA0 : 0x20) + m - 1});
    p.append(6, '\0');
    AppendBlock(f, 0xE0, p);
    StatusRequest(f, true);
    Arm(a, psPsiInserterSwitchFailed, 1200);
    SendFrame(a, std::move(f), 100);
    return a;
}

TProgrammerAction TIpProgrammingMachine::PsiSwitchedStep()
{
    TProgrammerAction a = Begin();
    StopTimer(a);
    const int32_t m = currentInserter_;
    a.GaugeProgress = gaugeProgress_ = 100;
    // The result is shown only now, after the device has answered the switch command, and a value
    // outside 0 to 2 leaves the lamp as it is.
    switch (c_.InserterResult[static_cast<size_t>(m)]) {
    case 0: a.InserterLamp[static_cast<size_t>(m)] = C::LampGreen; break;
    case 1: a.InserterLamp[static_cast<size_t>(m)] = C::LampYellow; break;
    case 2: a.InserterLamp[static_cast<size_t>(m)] = C::LampRed; break;
    default: break;
    }
    // Inserters are handled strictly one after the other up to 12. A yellow or red lamp does not
    // stop the run, so the closing message includes the legend of the colours.
    if (m < 12) {
        currentInserter_ = m + 1;
        Arm(a, psPsiInserterStart, 1000);
        return a;
    }
    a.GaugeColor = C::PsiWriting;
    a.GaugeProgress = gaugeProgress_ = gaugeMax_;
    SetStatus(a, AnsiString(X::PsiCompleted) + "    (" + X::PsiLampLegend + ")");
    End(a, TProgrammerOutcome::Succeeded);
    return a;
}
