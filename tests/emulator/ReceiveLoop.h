#pragma once
// The receive loop of the emulator's servers: every datagram that arrives on
// their socket, with its sender, until they are told to stop.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <vector>

namespace emu {

// Hands each datagram received on fd to received(bytes, sender) until the
// event fd wake is signalled.
template <class F> void ReceiveLoop(int fd, int wake, F received)
{
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents)
            return;
        sockaddr_in from {};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            continue;
        received(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), from);
    }
}

} // namespace emu
