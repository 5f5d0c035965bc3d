#pragma once
// Runs the IP remultiplexer's programming and read-back machines against the
// device emulator over real UDP, as the programmer page runs them: every frame
// is one exchange on a socket that is open only while the exchange is (so a
// late or duplicated answer cannot be taken by a later exchange), the
// dispatcher's hand-off follows an answer, and the timer's ticks follow at a
// hundredth of their intervals. An exchange waits for an answer the device
// gives as long as it takes (see MachineDriver.h); it ends without one at its
// wait only when the emulator has said that it leaves the frame unanswered.
#include "DeviceEmulator.h"

#include "device/ip/IpProgrammingMachine.h"
#include "device/ip/ReadBackMachine.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

namespace devtest {

class MachineDriver {
public:
    explicit MachineDriver(const emu::DeviceEmulator& device, int waitMs = 400)
        : device_(device), port_(device.Port()), waitMs_(waitMs)
    {
    }

    // One exchange: AnswerStatus (0 without an answer, -1 when nothing could
    // be sent) and the answer.
    std::pair<int32_t, std::string> Exchange(const std::string& frame)
    {
        ++exchanges_;
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return {-1, {}};
        sockaddr_in local {};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
        sockaddr_in device = local;
        device.sin_port = htons(port_);
        const size_t unansweredAtSend = device_.Unanswered(); // before the frame can reach it
        // Only the device's own address and port are heard.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&device), sizeof device) != 0 ||
            ::send(fd, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size())) {
            ::close(fd);
            return {-1, {}};
        }
        const auto sent = std::chrono::steady_clock::now();
        pollfd p {fd, POLLIN, 0};
        std::pair<int32_t, std::string> result {0, {}};
        for (;;) {
            const auto waited = std::chrono::steady_clock::now() - sent;
            const bool unanswered = device_.Unanswered() != unansweredAtSend;
            if ((waited >= std::chrono::milliseconds(waitMs_) && unanswered) || waited >= AnswerDeadline)
                break;
            const auto left = std::chrono::milliseconds(waitMs_) -
                              std::chrono::duration_cast<std::chrono::milliseconds>(waited);
            if (::poll(&p, 1, unanswered ? static_cast<int>(std::max<int64_t>(left.count(), 0)) : 5) > 0) {
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n > 0)
                    result = {static_cast<int32_t>(n), std::string(buf, static_cast<size_t>(n))};
                break;
            }
        }
        ::close(fd);
        return result;
    }

    // Runs the programming machine from its arming action to its end.
    TProgrammerOutcome Run(TIpProgrammingMachine& m, TProgrammerAction a, int maxTicks = 200000)
    {
        for (int tick = 0; tick < maxTicks; ++tick) {
            if (a.Send) {
                auto [status, answer] = Exchange(a.Frame);
                m.ExchangeEnded(status, answer);
                if (status > 0)
                    a = m.HandOff(a.RequestState);
            }
            if (!a.Enabled)
                return m.Outcome();
            Pause(a.Interval);
            a = m.Step();
        }
        return TProgrammerOutcome::Running;
    }

    TReadBackOutcome Run(TReadBackMachine& m, TReadBackAction a, int maxTicks = 400000)
    {
        for (int tick = 0; tick < maxTicks; ++tick) {
            if (a.Send) {
                auto [status, answer] = Exchange(a.Frame);
                m.ExchangeEnded(status, answer);
                if (!a.Fast && status > 0)
                    a = m.HandOff(a.RequestState);
                else if (a.Fast)
                    a.Interval = 20; // the fast exchange's completion re-arms ReadTimer
            }
            if (!a.Enabled)
                return m.Outcome();
            Pause(a.Interval);
            a = m.Step();
        }
        return TReadBackOutcome::Running;
    }

    int Exchanges() const { return exchanges_; }

    // How long an exchange waits for an answer the device gives.
    static constexpr std::chrono::seconds AnswerDeadline {20};

private:
    static void Pause(int32_t intervalMs)
    {
        if (intervalMs >= 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs / 100));
    }

    const emu::DeviceEmulator& device_;
    uint16_t port_;
    int waitMs_;
    int exchanges_ = 0;
};

} // namespace devtest
