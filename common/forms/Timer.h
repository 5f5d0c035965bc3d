#pragma once
// A timer with the platform's semantics: Interval, Enabled and an integer Tag
// that step machines use as their step number. Enabling it, or changing the
// interval while it is enabled, restarts the count.
#include <QObject>
#include <QTimer>
#include <functional>

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr, int interval = 1000);

    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

    int Tag = 0;
    std::function<void()> OnTimer;

signals:
    void timeout();

private:
    void Fire();
    void Restart();
    QTimer timer_;
    int interval_;
    bool enabled_ = false;
};
