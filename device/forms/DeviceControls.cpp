#include "device/forms/DeviceControls.h"

#include "state/forms/Frame.h"

#include <QInputDialog>
#include <QLineEdit>

std::function<bool(const QString&, const QString&, const QString&, QString&)> InputQuery =
    [](const QString& title, const QString& prompt, const QString& proposed, QString& answer) {
        bool ok = false;
        QString t = QInputDialog::getText(MainFrame(), title, prompt, QLineEdit::Normal, proposed, &ok);
        if (ok)
            answer = t;
        return ok;
    };

const char* const BusyLinkCommandText =
    "The device link is busy !     The command was not sent: wait for the answer, then repeat the command.";
