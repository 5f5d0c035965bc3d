#include "state/forms/Confirm.h"

#include "shell/forms/FormR.h"

#include <QMessageBox>

bool DefaultConfirmYesNo(const QString& Text, QPoint Offset)
{
    QMessageBox box(QMessageBox::Question, FormR ? FormR->windowTitle() : QString(), Text,
                    QMessageBox::Yes | QMessageBox::No, FormR);
    if (FormR)
        box.move(FormR->pos() + Offset);
    return box.exec() == QMessageBox::Yes;
}

std::function<bool(const QString&, QPoint)> ConfirmYesNo = DefaultConfirmYesNo;
