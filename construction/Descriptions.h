#pragma once
// The few lines of Memo2 that tell what the selected line of the input tree or
// of the output tree stands for: a transport stream with its source, a
// service, a table, the PMT group, a PID with its source and data rate, or a
// hint when the line cannot be used as it is.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <vector>

// Language texts the descriptions use: Sel is " " + text 45 ("Selected Item"),
// None is text 29 ("None").
struct TDescriptionTexts {
    AnsiString Selected = "Selected Item";
    AnsiString None = "None";
};

// Lines describing input tree item Code of the source report Source.
std::vector<AnsiString> DescribeSourceItemLines(uint32_t Code, const TMemoryStream& Source,
                                                const TDescriptionTexts& texts);

struct TOutputDescription {
    std::vector<AnsiString> Lines;
    bool Refresh = true; // false only for the PID group line (the memo is not refreshed)
};

// Lines describing output tree item Code of Report (the selected output's report).
TOutputDescription DescribeOutputItemLines(uint32_t Code, const TMemoryStream& Report, int32_t ControllerType,
                                           int32_t SelectedOutput, const TDescriptionTexts& texts);
