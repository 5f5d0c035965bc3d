#include "analysis/forms/MemoLines.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace {
// The displayed lines of a document, block by block and wrapped line by line.
QStringList DisplayedLines(QTextDocument* doc)
{
    QStringList lines;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (layout)
            layout->blockBoundingRect(block); // lays the block out if it is not yet
        const QString text = block.text();
        const QTextLayout* tl = block.layout();
        if (!tl || tl->lineCount() <= 1) {
            lines << text;
            continue;
        }
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    // The text is read back up to the first zero character.
    QString joined = lines.join(QChar('\n'));
    const int zero = joined.indexOf(QChar(0));
    if (zero >= 0)
        joined.truncate(zero);
    QStringList result = joined.split(QChar('\n'));
    if (!result.isEmpty() && result.last().isEmpty() && result.size() > 1)
        result.removeLast(); // a closing line break adds no line
    return result;
}
} // namespace

void ReloadMemoLines(QPlainTextEdit* Memo)
{
    if (!Memo)
        return;
    Memo->setPlainText(DisplayedLines(Memo->document()).join(QChar('\n')));
}

void ReloadMemoLines(QTextEdit* Memo)
{
    if (!Memo)
        return;
    Memo->setPlainText(DisplayedLines(Memo->document()).join(QChar('\n')));
}
