#pragma once
// Lines of a memo, whatever widget the page made it of (plain text edit, rich
// text edit or list).
#include "common/Text.h"

#include <vector>

class QWidget;

void SetMemoLines(QWidget* memo, const std::vector<AnsiString>& lines);
std::vector<AnsiString> MemoLinesOf(QWidget* memo);
