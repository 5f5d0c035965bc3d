#pragma once
// The device link's one gate: who holds the link, and whether a start may go
// out. Every exchange and every sample capture shares RequestState,
// CommandFrame, AnswerStatus and AnswerStream, so at most one exchange or
// capture may be outstanding; the gate is where each starter asks, and the
// exchange starters themselves send only for its holder.
//
// The link is held
//  - by a user's command (Command) or one exchange of a Diagnostics cycle or
//    report (Cycle) from its request until its result was taken, together with
//    the exchanges that the handling of that result starts (the second query,
//    the ASI clock and PCR steps, the multiformat status after a setting);
//  - by the analyzer's run (Analyzer) from Start Analyzes or Get Sample over
//    each capture (and the device query of an ASI run) that the handling of the
//    previous result starts, until a result starts nothing more;
//  - by a dialogue (every step machine: the IP programming machine, the IP read
//    back, the ASI programming machine, the multiformat machine, the ASI
//    settings read back) from its first request until it gives the link back at
//    its end, stop or abort, between its exchanges too.
//
// How a starter uses it: TryAcquire(holder) is the one check (false: refused,
// LinkRefusalText says why; nothing written, nothing sent); then it writes
// RequestState and CommandFrame and starts its exchange naming itself. The
// exchange starters (TFormRd's, the capture's) send only for the holder
// (MayStart) and only one exchange at a time. The link marks each exchange or
// capture out (Started) and its result taken (Ended, before the handler runs,
// so that the handler may start the holder's next exchange); after the
// handling, Settle gives the link back when a single-exchange holder started
// nothing more, or a dialogue that asked to give it back has nothing out.
//
// Main thread only. Toolkit-free, in the state layer so that every page, the
// analyzer's included, asks the same gate.
#include <cstdint>
#include <string>

enum class TLinkHolder : uint8_t {
    None,
    Command,             // a user's command: its exchange and those its answer starts
    Cycle,               // one exchange of a Diagnostics cycle tick or report
    Analyzer,            // the analyzer's run: its query and its captures
    IpProgramming,       // the dialogues: from their first request to their end
    IpReadBack,
    AsiProgramming,
    AsiSettingsReadBack,
    Multiformat,
};

// The holder's name in the refusal text ("the IP read back", ...).
const char* LinkHolderName(TLinkHolder Holder);
// A dialogue keeps the link between its exchanges and gives it back itself;
// the other holders keep it while an exchange of theirs is out or its result
// is being handled.
bool IsLinkDialogue(TLinkHolder Holder);
// The one text of a refused user command: the device link is busy with the
// holder, nothing was sent.
std::string LinkRefusalText(TLinkHolder Holder);

class TLinkGate {
public:
    // ---- the starters' side ----
    // Takes the link for Holder when it is free; false
    // otherwise (also when Holder holds it already: a dialogue is not started
    // twice, and a command waits for the one outstanding).
    bool TryAcquire(TLinkHolder Holder);
    // Holder gives the link back (a dialogue's end, stop or abort). While an
    // exchange of it is out, the link goes back once that result was handled.
    // Nothing happens when another holder holds the link.
    void Release(TLinkHolder Holder);
    bool Free() const { return holder_ == TLinkHolder::None; }
    TLinkHolder Holder() const { return holder_; }
    bool HeldBy(TLinkHolder Holder) const { return Holder != TLinkHolder::None && holder_ == Holder; }
    // The refusal text for the present holder.
    std::string RefusalText() const { return LinkRefusalText(holder_); }

    // ---- the link's side ----
    // Whether an exchange or capture started by By may go out now: By holds
    // the link and nothing is out.
    bool MayStart(TLinkHolder By) const { return !out_ && HeldBy(By); }
    // An exchange or capture went out; its result was taken (the handler runs
    // next); the handling is done.
    void Started() { out_ = true; }
    void Ended() { out_ = false; }
    void Settle();
    // True from Started until Ended.
    bool Out() const { return out_; }

    // A new or closed link: free, nothing out.
    void Reset();

private:
    TLinkHolder holder_ = TLinkHolder::None;
    bool out_ = false;
    bool releaseWanted_ = false;
};

// The program's one gate.
extern TLinkGate LinkGate;
