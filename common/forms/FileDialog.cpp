/*
 * Runs a modal Qt file dialog from the settings held in the object and leaves the chosen path in
 * FileName. FileName is also an input: a name already there is preselected, and cancelling leaves
 * it unchanged. Title, filter and extension are converted from Windows-1252, but paths use the
 * file system's encoding. When Chooser is set, it answers instead and no dialog is built.
 */
#include "common/forms/FileDialog.h"

#include "common/forms/Ansi.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

std::function<bool(TFileDialog&)> TFileDialog::Chooser;

TFileDialog::TFileDialog(QObject* parent, const char* name, TKind kind, const char* defaultExt, const char* filter,
                         const char* title, AnsiString initialDir)
    : QObject(parent), Kind(kind), DefaultExt(defaultExt), Filter(filter), Title(title),
      InitialDir(std::move(initialDir))
{
    setObjectName(name);
}

QString QtFileFilter(const AnsiString& filter)
{
    QStringList parts = FromAnsi(filter).split('|');
    QStringList out;
    // Parts come in pairs of description and patterns; a last part without a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == "*.*")
                p = "*"; // every file, also those without a dot
        }
        // Qt takes the patterns from the parentheses, so the description's own are cut off first:
        // "Text (*.txt;*.log)|*.txt;*.log" becomes "Text (*.txt *.log)".
        int paren = description.indexOf('(');
        if (paren >= 0)
            description = description.left(paren).trimmed();
        out << description + " (" + patterns.join(' ') + ")";
    }
    return out.join(";;");
}

QString TFileDialog::QtFilter() const
{
    return QtFileFilter(Filter);
}

bool TFileDialog::Execute()
{
    if (Chooser)
        return Chooser(*this);
    QWidget* owner = QApplication::activeWindow();
    QFileDialog dialog(owner, FromAnsi(Title), QFile::decodeName(InitialDir.c_str()), QtFilter());
    dialog.setDefaultSuffix(FromAnsi(DefaultExt));
    if (Kind == SaveKind) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!FileName.empty())
        dialog.selectFile(QFile::decodeName(FileName.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Paths stay in the file system's own encoding.
    FileName = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    return true;
}
