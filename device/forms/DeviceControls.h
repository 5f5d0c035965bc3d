#pragma once
// What the device pages share beside the controls of every page
// (common/forms/Controls.h): the start of a user's command on the device link
// and its refusal, and the input dialog (replaceable, so tests answer it).
#include "common/forms/Controls.h"
#include "state/forms/Confirm.h"
#include "state/LinkGate.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class TFormRd;

// True when the device link is free (LinkGate); otherwise the status line
// says who holds it (LinkRefusalText) and the caller does nothing more: no
// frame, no lamp, no state.
bool LinkFreeForCommand();
// A single exchange of a user's command or a Diagnostics report: takes the
// link for Holder, writes RequestState (and CommandFrame when Frame is given)
// and starts the exchange with Starter. Refused (false): the status line says
// why, RequestState and CommandFrame stay as they were, nothing is sent. The
// link goes back when the exchange's result was handled.
bool StartLinkCommand(TLinkHolder Holder, int32_t State, const std::string* Frame,
                      bool (TFormRd::*Starter)(const std::string&, TLinkHolder));

// Input box over the main window: false when cancelled; answer holds the text on OK.
extern std::function<bool(const QString& title, const QString& prompt, const QString& proposed, QString& answer)>
    InputQuery;
