#pragma once
// Runs a programming machine against the device emulator over real UDP: its
// timer, one exchange at a time with its answer wait, and the AnswerTimer delay
// between an exchange's end and the dispatcher, all on one thread with the
// designed times scaled down. An answer is written into AnswerStream and
// AnswerStatus when it arrives, as the link's read handler does.
//
// The order of ticks and answers follows the device, not the speed of this
// machine: the emulator's own time to answer counts as none. An answer it
// gives at once is taken as arrived when its frame went out, however late this
// thread or the emulator's gets to it, and nothing else happens while its
// answer is on the way (up to AnswerDeadline). Only a frame the emulator says
// it leaves unanswered ends at the exchange's scaled wait, and an answer it
// sends late on purpose arrives when the kernel received it.
#include "DeviceEmulator.h"

#include "common/MemoryStream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace devtest {

struct TDriverExchange {
    std::string Frame;
    int32_t WaitMs = 1000;
    int32_t AnswerTimerInterval = 100;
};

class MachineDriver {
public:
    using Clock = std::chrono::steady_clock;

    // Scale: real ms per designed ms. The worker waits LinkFactor times its
    // designed wait, as the link's own waits exceed the machine's ticks.
    // AnswerTimerFactor scales the AnswerTimer delay on top of Scale.
    MachineDriver(const emu::DeviceEmulator& device, double scale = 0.2, double linkFactor = 2.0,
                  double answerTimerFactor = 1.0)
        : device_(device), port_(device.Port()), scale_(scale), linkFactor_(linkFactor),
          answerTimerFactor_(answerTimerFactor)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The kernel's arrival time of each answer, for the late ones.
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~MachineDriver() { ::close(fd_); }
    MachineDriver(const MachineDriver&) = delete;
    MachineDriver& operator=(const MachineDriver&) = delete;

    // The machine's Send hook.
    void Send(const TDriverExchange& e)
    {
        Drain();
        unansweredAtSend_ = device_.Unanswered(); // before the frame can reach it
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(fd_, e.Frame.data(), e.Frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        open_ = true;
        arrived_ = false;
        dispatchPending_ = false;
        sentAt_ = Clock::now();
        exchangeEnd_ = sentAt_ + Ms(e.WaitMs * linkFactor_);
        answerDeadline_ = sentAt_ + AnswerDeadline;
        answerTimer_ = e.AnswerTimerInterval;
        ++sent_;
    }

    // Runs until the machine's timer is off and no exchange or dispatch is
    // pending, or until limitMs of real time passed. Returns false on the limit.
    // Dispatch is the answer dispatcher for the machine's request state (by
    // default the machine's Answered). The machine counts in ArmCount every
    // time it switches its timer on or sets its interval.
    // AnswerStream and AnswerStatus are written when an answer arrives, as the
    // link's read handler does (the machine's Send hook clears AnswerStatus,
    // as the link's starters do).
    template <class Machine>
    bool Run(Machine& m, TMemoryStream& AnswerStream, int32_t& AnswerStatus, int limitMs = 60000,
             std::function<bool(int32_t)> Dispatch = nullptr)
    {
        if (!Dispatch)
            Dispatch = [&m](int32_t status) { return m.Answered(status); };
        const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(limitMs);
        Rearm(m);
        for (;;) {
            if (!m.TimerEnabled && !open_ && !dispatchPending_)
                return true;
            if (Clock::now() > limit)
                return false;
            if (arrived_) {
                // A tick that fell due before the answer arrived goes first.
                if (m.TimerEnabled && timerAt_ <= arrivedAt_) {
                    m.Tick();
                    if (m.ArmCount != armCount_)
                        Rearm(m);
                    continue;
                }
                arrived_ = false;
                open_ = false;
                dispatchPending_ = true;
                status_ = static_cast<int32_t>(answer_.size());
                // As the link does: the stream keeps its 64 KiB, zeroed, and
                // the answer's length is the status.
                AnswerStream.Bytes().assign(65536, 0);
                AnswerStream.SetPosition(0);
                AnswerStream.Write(answer_.data(), static_cast<int64_t>(answer_.size()));
                AnswerStream.SetPosition(0);
                AnswerStatus = status_;
                dispatchAt_ = arrivedAt_ + Ms(answerTimer_ * answerTimerFactor_);
                continue;
            }
            const bool device = AnswerOnTheWay();
            Clock::time_point next = limit;
            if (device) {
                next = std::min(next, Clock::now() + Recheck);
            } else {
                if (m.TimerEnabled)
                    next = std::min(next, timerAt_);
                if (open_)
                    next = std::min(next, exchangeEnd_);
                if (dispatchPending_)
                    next = std::min(next, dispatchAt_);
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            if (open_) {
                pollfd p {fd_, POLLIN, 0};
                if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, wait))) > 0) {
                    Receive();
                    continue;
                }
            } else if (wait > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            }
            if (device)
                continue;
            const Clock::time_point now = Clock::now();
            if (open_ && now >= exchangeEnd_) {
                open_ = false;
                dispatchPending_ = true;
                status_ = 0;
                answer_.clear();
                dispatchAt_ = exchangeEnd_ + Ms(answerTimer_ * answerTimerFactor_);
                continue;
            }
            // The earlier of the tick and the dispatcher goes first.
            const bool tickDue = m.TimerEnabled && now >= timerAt_;
            const bool dispatchDue = dispatchPending_ && now >= dispatchAt_;
            if (tickDue && (!dispatchDue || timerAt_ <= dispatchAt_)) {
                m.Tick();
                if (m.ArmCount != armCount_)
                    Rearm(m);
            } else if (dispatchDue) {
                dispatchPending_ = false;
                ++dispatched_;
                Dispatch(status_);
                if (m.ArmCount != armCount_)
                    Rearm(m);
            }
        }
    }

    int Sent() const { return sent_; }
    int Dispatched() const { return dispatched_; }
    int32_t LastStatus() const { return status_; }

    // How long an exchange waits for an answer the device gives.
    static constexpr std::chrono::seconds AnswerDeadline {20};

private:
    static constexpr std::chrono::milliseconds Recheck {5};
    // The exchange is open and the emulator has neither answered it nor said
    // that it leaves it unanswered: its answer is on the way.
    bool AnswerOnTheWay() const
    {
        return open_ && !arrived_ && Clock::now() < answerDeadline_ && device_.Unanswered() == unansweredAtSend_;
    }
    // Takes a datagram and the time the kernel received it.
    void Receive()
    {
        char buf[4096];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec io {buf, sizeof buf};
        msghdr msg {};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd_, &msg, 0);
        if (n <= 0)
            return;
        answer_.assign(buf, static_cast<size_t>(n));
        arrived_ = true;
        arrivedAt_ = sentAt_;
        if (device_.Unanswered() == unansweredAtSend_)
            return; // answered at once: arrived when its frame went out
        // Sent late on purpose: it arrived when the kernel received it.
        arrivedAt_ = Clock::now();
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts {};
                std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                const auto received = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
                const auto age = std::chrono::system_clock::now() - received;
                if (age > std::chrono::system_clock::duration::zero())
                    arrivedAt_ -= std::chrono::duration_cast<Clock::duration>(age);
            }
    }
    std::chrono::microseconds Ms(double designedMs) const
    {
        return std::chrono::microseconds(static_cast<int64_t>(designedMs * scale_ * 1000.0));
    }
    template <class Machine> void Rearm(Machine& m)
    {
        armCount_ = m.ArmCount;
        if (m.TimerEnabled)
            timerAt_ = Clock::now() + Ms(m.TimerInterval);
    }
    void Drain()
    {
        char buf[4096];
        while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }

    const emu::DeviceEmulator& device_;
    uint16_t port_;
    double scale_, linkFactor_, answerTimerFactor_;
    size_t unansweredAtSend_ = 0;
    Clock::time_point answerDeadline_ {};
    int fd_ = -1;
    bool open_ = false, dispatchPending_ = false, arrived_ = false;
    Clock::time_point arrivedAt_ {}, sentAt_ {};
    Clock::time_point exchangeEnd_ {}, dispatchAt_ {}, timerAt_ {};
    int32_t answerTimer_ = 100;
    int32_t status_ = 0;
    std::string answer_;
    int sent_ = 0, dispatched_ = 0;
    int64_t armCount_ = -1;
};

// Sleeps on the test thread (the emulator answers meanwhile).
inline void RunAfter(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace devtest
