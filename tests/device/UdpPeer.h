#pragma once
// A plain UDP socket on 127.0.0.1 that sends one datagram to the device
// emulator and waits for its answer: the core tests' road to the emulator.
#include "common/MemoryStream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace devtest {

class UdpPeer {
public:
    UdpPeer()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~UdpPeer() { ::close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    // Sends one datagram and returns the answer (empty after 5 s without one).
    std::string Exchange(const std::string& frame, uint16_t port)
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(fd_, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p {fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return {};
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

    // The same, with the answer in a memory stream as AnswerStream holds it.
    TMemoryStream ExchangeStream(const std::string& frame, uint16_t port, int32_t& size)
    {
        std::string a = Exchange(frame, port);
        TMemoryStream s;
        s.Write(a.data(), static_cast<int64_t>(a.size()));
        size = static_cast<int32_t>(a.size());
        return s;
    }

private:
    int fd_ = -1;
};

} // namespace devtest
