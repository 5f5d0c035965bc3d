#pragma once
// The add and remove actions of the TS Constructor page: what a click on the
// output tree does with the item picked in the input tree (add mode) or with
// the clicked output item (remove mode). Works on the images; the page shows
// the outcome (status line, memo, tree redraw) through TConstructorUi and the
// returned TActionResult.
#include "construction/OutputEdits.h"

#include <cstdint>

enum class TConstructorMode { Keep, Add, Remove };

struct TActionResult {
    bool Changed = false;     // the output report was edited
    bool Redraw = false;      // the output tree is to be redrawn (and its TS line unfolded)
    bool UnfoldPids = false;  // unfold the PID group line (OutputTreeIndex[0]) after the redraw
    bool ExpandAll = false;   // fully expand the output tree after the redraw
    bool ShowModeImage0 = false; // Image1 back to the "do not change" picture
};

// Extra page hooks of the constructor actions.
struct TConstructorPageUi : TConstructorUi {
    std::function<void()> DescribeOutput; // DescribeOutputItem of the selected output's report
    std::function<void()> DefaultCursors;
    std::function<void()> MemoResetLine;  // Memo2 back to its one "Selected Item: None" line
};

// SelectedInputItem := 0, SelectedOutputItem := 0, then the page's reset
// (cursors, the memo's "Selected Item: None" line).
void ResetConstructorSelection(const TConstructorUi& ui);

// Performs the action of Mode with SelectedInputItem and SelectedOutputItem on
// Report, the output TS report of output n; Source is the source report.
TActionResult ApplyConstructorAction(TConstructorMode Mode, TMemoryStream& Report, TMemoryStream& Source, int32_t n,
                                     const TConstructorPageUi& ui);
