#pragma once
// Date-time texts of the INI files ("Date" keys): written in one fixed form,
// read leniently. A text that is no date reads as the default.
#include "common/Text.h"

// "yyyy-mm-dd hh:mm:ss"
AnsiString DateTimeToText(double dayCount);
// The two halves the status memos show: "yyyy-mm-dd" and "hh:mm:ss".
AnsiString DateToText(double dayCount);
AnsiString TimeToText(double dayCount);
// Accepts "yyyy-mm-dd", "dd.mm.yyyy", "yyyy.mm.dd" or "m/d/yyyy", each with an
// optional time "h:mm[:ss]" (and an optional AM/PM after it).
double TextToDateTime(const AnsiString& text, double def);
