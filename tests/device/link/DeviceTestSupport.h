#pragma once
// Shared set-up of the device-link tests: a Qt application on the offscreen
// platform, short link timing with ephemeral ports, and a loop that runs the
// main thread's events until a condition holds.
#include "device/link/LinkTiming.h"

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
inline bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 30000)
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

// Link timing for the tests: any free local port, short pauses, and answer
// waits long enough for an answer on a starved machine (CI runs the suites in
// parallel, also under the sanitizers): the emulator's thread and the main
// thread that takes the answer may each be held off for hundreds of ms. An
// answered exchange ends at its answer, so only the exchanges that must go
// unanswered pay for the margin.
inline TLinkTiming FastTiming()
{
    TLinkTiming t;
    t.LocalPort = 0;
    t.QueryWaitMs = 1500;
    t.SendToWaitMs = 2500;
    t.FastSendToWaitMs = 1500;
    t.ResetWaitMs = 300;
    t.ResetPauseMs = 5;
    t.FastReadTimerMs = 20;
    t.AnswerDelayMs = 10;
    t.SecondQueryDelayMs = 30;
    return t;
}

} // namespace devtest
