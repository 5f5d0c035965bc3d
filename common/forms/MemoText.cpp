/*
 * Moves lines between a vector of AnsiString and a plain text edit, a rich text edit or a list,
 * converting each line on the way. Any other widget is left alone and reads as no lines.
 */
#include "common/forms/MemoText.h"

#include "common/forms/Ansi.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>

void SetMemoLines(QWidget* memo, const std::vector<AnsiString>& lines)
{
    QStringList list;
    for (const AnsiString& line : lines)
        list << FromAnsi(line);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(memo)) {
        plain->setPlainText(list.join('\n'));
    } else if (auto* rich = qobject_cast<QTextEdit*>(memo)) {
        rich->setPlainText(list.join('\n'));
    } else if (auto* box = qobject_cast<QListWidget*>(memo)) {
        box->clear();
        box->addItems(list);
    }
}

std::vector<AnsiString> MemoLinesOf(QWidget* memo)
{
    QString text;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(memo)) {
        text = plain->toPlainText();
    } else if (auto* rich = qobject_cast<QTextEdit*>(memo)) {
        text = rich->toPlainText();
    } else if (auto* box = qobject_cast<QListWidget*>(memo)) {
        std::vector<AnsiString> out;
        for (int i = 0; i < box->count(); ++i)
            out.push_back(ToAnsi(box->item(i)->text()));
        return out;
    } else {
        return {};
    }
    std::vector<AnsiString> out;
    // Splitting an empty string would give one empty line, so an empty edit returns none here. A
    // text that ends in a line break does give a last, empty line.
    if (text.isEmpty())
        return out;
    for (const QString& line : text.split('\n'))
        out.push_back(ToAnsi(line));
    return out;
}
