#pragma once
// A waitable event with the platform semantics: auto-reset (one wait consumes a
// set) or manual reset.
#include <chrono>
#include <condition_variable>
#include <mutex>

class TEvent {
public:
    explicit TEvent(bool manualReset = false, bool initiallySet = false)
        : manual_(manualReset), set_(initiallySet) {}

    void SetEvent()
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            set_ = true;
        }
        if (manual_)
            cv_.notify_all();
        else
            cv_.notify_one();
    }
    void ResetEvent()
    {
        std::lock_guard<std::mutex> lk(m_);
        set_ = false;
    }
    // True when the event was set within the time-out (ms; negative: forever).
    bool WaitFor(int timeoutMs)
    {
        std::unique_lock<std::mutex> lk(m_);
        if (timeoutMs < 0)
            cv_.wait(lk, [this] { return set_; });
        else if (!cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return set_; }))
            return false;
        if (!manual_)
            set_ = false;
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool manual_;
    bool set_;
};
