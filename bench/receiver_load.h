#pragma once
// Load for the receiver: numbered 1316-byte datagrams (seven 188-byte TS
// packets, each carrying the sequence number) sent at a fixed rate.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace receiver_load {

constexpr size_t kPacket = 188;

// Writes the sequence number into every packet of the datagram.
inline void Number(uint8_t* d, size_t size, uint64_t seq)
{
    for (size_t p = 0; p + kPacket <= size; p += kPacket)
        std::memcpy(d + p + 4, &seq, sizeof seq);
}

inline std::vector<uint8_t> Template(size_t size)
{
    std::vector<uint8_t> d(size, 0xFF);
    for (size_t p = 0; p + kPacket <= size; p += kPacket) {
        d[p] = 0x47;
        d[p + 1] = 0x01; // PID 0x100
        d[p + 2] = 0x00;
        d[p + 3] = 0x10;
    }
    return d;
}

inline uint64_t SequenceOf(const uint8_t* d)
{
    uint64_t seq;
    std::memcpy(&seq, d + 4, sizeof seq);
    return seq;
}

// Sequence number intact in every packet and every packet begins with 0x47.
inline bool Intact(const uint8_t* d, size_t size)
{
    uint64_t seq = SequenceOf(d);
    for (size_t p = 0; p + kPacket <= size; p += kPacket) {
        if (d[p] != 0x47)
            return false;
        uint64_t s;
        std::memcpy(&s, d + p + 4, sizeof s);
        if (s != seq)
            return false;
    }
    return true;
}

struct SendResult {
    uint64_t Sent = 0;
    uint64_t Failed = 0; // sendmmsg refused (e.g. ENOBUFS)
    double Seconds = 0;
};

// Sends `count` datagrams of `size` bytes to address:port (network-order
// address) at `rate` datagrams per second, busy-waiting on steady-clock
// deadlines. When it falls behind it catches up in batches of at most 32.
// `stop` ends it early.
inline SendResult SendPaced(int fd, uint32_t address, uint16_t port, size_t size, uint64_t rate, uint64_t count,
                            const std::atomic<bool>* stop = nullptr)
{
    using Clock = std::chrono::steady_clock;
    constexpr unsigned kBatch = 32;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    std::vector<std::vector<uint8_t>> bufs(kBatch, Template(size));
    iovec iov[kBatch];
    mmsghdr msgs[kBatch];
    for (unsigned i = 0; i < kBatch; ++i) {
        iov[i].iov_base = bufs[i].data();
        iov[i].iov_len = size;
        std::memset(&msgs[i], 0, sizeof msgs[i]);
        msgs[i].msg_hdr.msg_name = &to;
        msgs[i].msg_hdr.msg_namelen = sizeof to;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    SendResult r;
    const auto t0 = Clock::now();
    const double nsPer = 1e9 / static_cast<double>(rate);
    uint64_t seq = 0;
    while (seq < count) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        auto now = Clock::now();
        auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - t0).count();
        uint64_t due = static_cast<uint64_t>(static_cast<double>(elapsed) / nsPer) + 1;
        if (due > count)
            due = count;
        if (due <= seq)
            continue; // busy-wait for the next deadline
        unsigned n = static_cast<unsigned>(due - seq < kBatch ? due - seq : kBatch);
        for (unsigned i = 0; i < n; ++i)
            Number(bufs[i].data(), size, seq + i);
        int sent = sendmmsg(fd, msgs, n, 0);
        if (sent <= 0) {
            ++r.Failed; // the same numbers go again on the next turn
            continue;
        }
        seq += static_cast<unsigned>(sent);
    }
    r.Sent = seq;
    r.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
}

} // namespace receiver_load
