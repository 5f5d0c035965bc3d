/*
 * Gates user commands on the device link: a first check for button handlers, then a start that
 * takes the link, writes the request into the shared QZnet and launches the exchange. When the
 * start fails, the request fields are restored and the link is released. Refusals appear in the
 * main window's status line.
 */
#include "device/forms/DeviceControls.h"

#include "device/link/forms/FormRd.h"
#include "state/forms/Frame.h"
#include "state/QZnet.h"

#include <QInputDialog>
#include <QLineEdit>

std::function<bool(const QString&, const QString&, const QString&, QString&)> InputQuery =
    [](const QString& title, const QString& prompt, const QString& proposed, QString& answer) {
        bool ok = false;
        QString t = QInputDialog::getText(MainFrame(), title, prompt, QLineEdit::Normal, proposed, &ok);
        // A cancelled dialog leaves answer untouched.
        if (ok)
            answer = t;
        return ok;
    };

namespace {
void SayRefused()
{
    if (TFrame* f = MainFrame())
        SetCaption(f->CommentLabel1, LinkGate.RefusalText());
}
} // namespace

bool LinkFreeForCommand()
{
    if (LinkGate.Free() && FormRd)
        return true;
    SayRefused();
    return false;
}

bool StartLinkCommand(TLinkHolder Holder, int32_t State, const std::string* Frame,
                      bool (TFormRd::*Starter)(const std::string&, TLinkHolder))
{
    // FormRd is tested first, so without it the link is never taken.
    if (!FormRd || !LinkGate.TryAcquire(Holder)) {
        SayRefused();
        return false;
    }
    TQZnet& q = QZnet;
    const int32_t oldState = q.RequestState;
    std::string oldFrame;
    if (Frame) {
        oldFrame = q.CommandFrame;
        q.CommandFrame = *Frame;
    }
    q.RequestState = State;
    if ((FormRd->*Starter)(q.DeviceIp, Holder))
        return true;
    q.RequestState = oldState;
    if (Frame)
        q.CommandFrame = oldFrame;
    LinkGate.Release(Holder);
    SayRefused();
    return false;
}
