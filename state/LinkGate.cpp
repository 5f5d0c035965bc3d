/*
 * Lets one holder at a time use the device link. A starter takes it with TryAcquire; Release and
 * Settle give it back, but neither does so while an exchange is out. Settle, called after a result
 * was handled, frees a single-exchange holder by itself and a dialogue once Release has asked for
 * it.
 */
#include "state/LinkGate.h"

TLinkGate LinkGate;

const char* LinkHolderName(TLinkHolder Holder)
{
    switch (Holder) {
    case TLinkHolder::None:
        break;
    case TLinkHolder::Command:
        return "a device command";
    case TLinkHolder::Cycle:
        return "a Diagnostics cycle";
    case TLinkHolder::Analyzer:
        return "the analyzer";
    case TLinkHolder::IpProgramming:
        return "the IP programmer";
    case TLinkHolder::IpReadBack:
        return "the IP read back";
    case TLinkHolder::AsiProgramming:
        return "the ASI programmer";
    case TLinkHolder::AsiSettingsReadBack:
        return "the settings read back";
    case TLinkHolder::Multiformat:
        return "the multiformat programmer";
    }
    return "another process";
}

bool IsLinkDialogue(TLinkHolder Holder)
{
    switch (Holder) {
    case TLinkHolder::IpProgramming:
    case TLinkHolder::IpReadBack:
    case TLinkHolder::AsiProgramming:
    case TLinkHolder::AsiSettingsReadBack:
    case TLinkHolder::Multiformat:
        return true;
    default:
        return false;
    }
}

std::string LinkRefusalText(TLinkHolder Holder)
{
    return std::string("The device link is busy with ") + LinkHolderName(Holder) +
           " !     The command was not sent: wait for its end, then repeat the command.";
}

bool TLinkGate::TryAcquire(TLinkHolder Holder)
{
    // None marks the free link, so it cannot be a holder.
    if (Holder == TLinkHolder::None || holder_ != TLinkHolder::None)
        return false;
    holder_ = Holder;
    releaseWanted_ = false;
    return true;
}

void TLinkGate::Release(TLinkHolder Holder)
{
    if (!HeldBy(Holder))
        return;
    // Freeing the link now would let another holder in while this one's answer is still due.
    if (out_) {
        releaseWanted_ = true; // given back once its result was handled
        return;
    }
    holder_ = TLinkHolder::None;
    releaseWanted_ = false;
}

void TLinkGate::Settle()
{
    // A handler that started the next exchange has set out_ again, so its holder keeps the link.
    if (out_ || holder_ == TLinkHolder::None)
        return;
    if (releaseWanted_ || !IsLinkDialogue(holder_)) {
        holder_ = TLinkHolder::None;
        releaseWanted_ = false;
    }
}

void TLinkGate::Reset()
{
    holder_ = TLinkHolder::None;
    out_ = false;
    releaseWanted_ = false;
}
