#pragma once
// Another exchange takes the device link: a device query, as the timer of a
// running dialogue or of another page starts one. For the tests of commands
// that must look at the link again after their question, whose event loop
// lets such timers run.
#include "device/link/forms/FormRd.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QPoint>
#include <QString>
#include <gtest/gtest.h>

#include <functional>

inline bool TakeTheLink()
{
    QZnet.RequestState = rsDeviceQuery;
    return FormRd->StartQuery(QZnet.DeviceIp);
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
