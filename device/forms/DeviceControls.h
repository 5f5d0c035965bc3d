#pragma once
// What the device pages share beside the controls of every page
// (common/forms/Controls.h): the busy-link status line and the input dialog
// (replaceable, so tests answer it).
#include "common/forms/Controls.h"
#include "state/forms/Confirm.h"

#include <QString>

#include <functional>

// The status line of a page command refused while the device link waits for
// another answer.
extern const char* const BusyLinkCommandText;

// Input box over the main window: false when cancelled; answer holds the text on OK.
extern std::function<bool(const QString& title, const QString& prompt, const QString& proposed, QString& answer)>
    InputQuery;
