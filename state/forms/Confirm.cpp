/*
 * Asks a Yes/No question in a modal box, reached through a replaceable function.
 */
#include "state/forms/Confirm.h"

#include "state/forms/Frame.h"

#include <QMessageBox>

bool DefaultConfirmYesNo(const QString& Text, QPoint Offset)
{
    TFrame* frame = MainFrame();
    QMessageBox box(QMessageBox::Question, frame ? frame->windowTitle() : QString(), Text,
                    QMessageBox::Yes | QMessageBox::No, frame);
    if (frame)
        box.move(frame->pos() + Offset);
    // Escape or closing the box counts as No, so both return false.
    return box.exec() == QMessageBox::Yes;
}

std::function<bool(const QString&, QPoint)> ConfirmYesNo = DefaultConfirmYesNo;
