/*
 * Wraps a QTimer so that each change of interval or enabled state goes through Restart, which
 * begins the count anew or stops it.
 */
#include "common/forms/Timer.h"

TTimer::TTimer(QObject* parent, int interval) : QObject(parent), interval_(interval)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TTimer::Fire);
}

void TTimer::SetInterval(int ms)
{
    interval_ = ms < 0 ? 0 : ms;
    Restart();
}

void TTimer::SetEnabled(bool on)
{
    enabled_ = on;
    Restart();
}

// An interval of 0 means no ticks, as on the platform.
void TTimer::Restart()
{
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void TTimer::Fire()
{
    if (!enabled_)
        return;
    // The callback runs before the signal, which follows even if the callback disables the timer.
    if (OnTimer)
        OnTimer();
    emit timeout();
}
