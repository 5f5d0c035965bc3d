#pragma once
// Another holder takes the device link: a user's device query, as the timer
// of a running dialogue or of another page takes it. For the tests of
// commands that must look at the link again after their question, whose
// event loop lets such timers run.
#include "device/link/forms/FormRd.h"
#include "state/LinkGate.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QPoint>
#include <QString>
#include <gtest/gtest.h>

#include <functional>

inline bool TakeTheLink()
{
    if (!LinkGate.TryAcquire(TLinkHolder::Command))
        return false;
    QZnet.RequestState = rsDeviceQuery;
    return FormRd->StartQuery(QZnet.DeviceIp, TLinkHolder::Command);
}

// A question answerer (for ConfirmYesNo) that takes the link while the
// question is open, then answers as answer does.
inline std::function<bool(const QString&, QPoint)> TakingTheLinkInTheQuestion(
    std::function<bool(const QString&, QPoint)> answer)
{
    return [answer](const QString& text, QPoint at) {
        EXPECT_TRUE(TakeTheLink());
        return answer(text, at);
    };
}
