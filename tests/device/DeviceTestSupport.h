#pragma once
// Shared set-up of the device-link tests: a Qt application on the offscreen
// platform, short link timing with ephemeral ports, and a loop that runs the
// main thread's events until a condition holds.
#include "device/LinkTiming.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace devtest {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "device_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Processes events until pred() holds or timeoutMs passes; returns pred().
inline bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Processes events for a while.
inline void RunFor(int ms)
{
    RunUntil([] { return false; }, ms);
}

// Link timing for the tests: waits a fraction of the nominal ones, yet long
// enough for an answer on a loaded machine; any free local port.
inline TLinkTiming FastTiming()
{
    TLinkTiming t;
    t.LocalPort = 0;
    t.QueryWaitMs = 250;
    t.SendToWaitMs = 400;
    t.FastSendToWaitMs = 250;
    t.ResetWaitMs = 300;
    t.ResetPauseMs = 5;
    t.FastReadTimerMs = 20;
    t.AnswerDelayMs = 10;
    t.SecondQueryDelayMs = 30;
    return t;
}

} // namespace devtest
