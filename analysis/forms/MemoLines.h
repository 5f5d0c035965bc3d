#pragma once
// Memo helpers of the analysis pages.
class QPlainTextEdit;
class QTextEdit;

// Replaces the memo's text by the lines it shows: every line that word wrap
// produced becomes a line of its own, so later line-by-line readers see what
// the operator sees. Works on a private buffer; no shared stream is touched.
void ReloadMemoLines(QPlainTextEdit* Memo);
void ReloadMemoLines(QTextEdit* Memo);
