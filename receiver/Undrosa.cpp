// Undrosa: one UDP receiver per process. A receive thread takes datagrams
// straight into a ring of slots (one block of SlotSize x SlotCount bytes); the
// consumer takes them out one at a time through receive().
//
// Hand-over: the ring counts its filled slots under one mutex. The receive
// thread fills slots in order and publishes each one; the consumer takes them
// in the same order and gives each back. A slot therefore belongs to one side
// at a time, and datagrams come out in the order they were received.
#include "receiver/Undrosa.h"

#include "common/HresultException.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A failed system call: the HRESULT is built from the error number.
class Win32Exception : public HresultException {
public:
    explicit Win32Exception(int err) : HresultException(HresultFromErrno(err)) {}
    static Win32Exception FromLastError() { return Win32Exception(errno != 0 ? errno : EIO); }
};

// What a failed start returns: the low 16 bits of the HRESULT, which for a
// system failure are the error number. 0 and 1 mean "running" and "already
// running", so a failure that would read as either becomes the generic code.
int32_t StartResultOf(int32_t hresult)
{
    int32_t code = hresult & 0xFFFF;
    if (code == 0 || code == 1)
        return UNDROSA_START_FAILED;
    return code;
}

// The first octet (the low byte of the network-order value) lies in 224..239.
bool IsMulticastGroup(uint32_t address)
{
    uint32_t first = address & 0xFF;
    return first >= 224 && first <= 239;
}

class Socket {
public:
    Socket()
    {
        Handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (Handle < 0)
            throw Win32Exception::FromLastError();
    }
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Asks for the receive buffer; the kernel caps a plain request at twice
    // net.core.rmem_max, so a process that may go beyond it forces it.
    void SetReceiveBuffer(int bytes)
    {
        if (::setsockopt(Handle, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0)
            return;
        if (::setsockopt(Handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
            throw Win32Exception::FromLastError();
    }

    // A socket joined to one group receives that group only, not every group
    // some other socket of the host joined on the same port.
    void ReceiveJoinedGroupsOnly()
    {
        int off = 0;
        ::setsockopt(Handle, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    }

    void Bind(uint16_t port, uint32_t address)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = address;
        if (::bind(Handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
            throw Win32Exception::FromLastError();
    }

    void JoinGroup(uint32_t group, uint32_t interfaceAddress)
    {
        ip_mreq m{};
        m.imr_multiaddr.s_addr = group;
        m.imr_interface.s_addr = interfaceAddress;
        if (::setsockopt(Handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0)
            throw Win32Exception::FromLastError();
    }

    void LeaveGroup(uint32_t group, uint32_t interfaceAddress) noexcept
    {
        ip_mreq m{};
        m.imr_multiaddr.s_addr = group;
        m.imr_interface.s_addr = interfaceAddress;
        ::setsockopt(Handle, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m, sizeof m);
    }

    // Wakes a recv() blocked on this socket (closing it would not): the
    // blocked call returns 0. Unconnected datagram sockets answer ENOTCONN
    // but are woken all the same.
    void WakeReceiver() noexcept { ::shutdown(Handle, SHUT_RDWR); }

    void Close() noexcept
    {
        if (Handle >= 0) {
            ::close(Handle);
            Handle = -1;
        }
    }

    int Handle = -1;
};

// One slot of the ring: a window into the block.
struct ReceiveBuffer {
    uint8_t* Data = nullptr;
    uint32_t Capacity = 0;
    uint32_t Length = 0;
};

// Runs the calling thread at the highest priority the process may have: real
// time when allowed, else the lowest nice value allowed. Failing is not an
// error: the thread then runs at normal priority.
void RaiseOwnPriority() noexcept
{
    int top = sched_get_priority_max(SCHED_FIFO);
    sched_param sp{};
    sp.sched_priority = top;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0)
        return;
    rlimit rl{};
    if (getrlimit(RLIMIT_RTPRIO, &rl) == 0 && rl.rlim_cur > 0) {
        sp.sched_priority = static_cast<int>(rl.rlim_cur < static_cast<rlim_t>(top) ? rl.rlim_cur : top);
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0)
            return;
    }
    // Nice values run from -20 to 19; RLIMIT_NICE allows down to 20 - limit.
    // Never move the thread above its current nice value.
    id_t tid = static_cast<id_t>(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, tid, -20) == 0)
        return;
    errno = 0;
    int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0)
        return;
    if (getrlimit(RLIMIT_NICE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur <= 40) {
        int lowest = 20 - static_cast<int>(rl.rlim_cur);
        if (lowest < current)
            setpriority(PRIO_PROCESS, tid, lowest);
    }
}

class ReceiveThread {
public:
    ReceiveThread(uint32_t localAddress, uint16_t port, uint32_t group, std::vector<ReceiveBuffer>& slots)
        : LocalAddress(localAddress), Port(port), Group(IsMulticastGroup(group) ? group : 0), Slots(slots)
    {
        Sock.ReceiveJoinedGroupsOnly();
        Sock.SetReceiveBuffer(UNDROSA_RECEIVE_BUFFER);
        // A socket bound to an interface's own address receives no multicast
        // here: a group is received on every address, and the local address
        // only names the interface that joins it.
        Sock.Bind(Port, Group != 0 ? INADDR_ANY : LocalAddress);
        if (Group != 0)
            Sock.JoinGroup(Group, LocalAddress);
        System = std::thread([this] { Run(); });
    }

    ~ReceiveThread()
    {
        {
            std::lock_guard<std::mutex> lk(Mutex);
            StopFlag = true;
        }
        if (Group != 0)
            Sock.LeaveGroup(Group, LocalAddress);
        Sock.WakeReceiver();
        SpaceReady.notify_all();
        DataReady.notify_all();
        if (System.joinable())
            System.join();
        Sock.Close();
    }

    ReceiveThread(const ReceiveThread&) = delete;
    ReceiveThread& operator=(const ReceiveThread&) = delete;

    // Consumer side: waits up to waitMs for the slot at the read position and
    // copies at most maxLen bytes of it. Returns the bytes copied, 0 when
    // nothing became ready in time.
    int32_t Take(void* dest, uint32_t maxLen, uint32_t waitMs)
    {
        std::unique_lock<std::mutex> lk(Mutex);
        auto ready = [this] { return Filled > 0 || Ended; };
        if (waitMs == 0xFFFFFFFFu)
            DataReady.wait(lk, ready);
        else if (!DataReady.wait_for(lk, std::chrono::milliseconds(waitMs), ready))
            return 0;
        if (Filled == 0)
            return 0; // the receive thread has ended and nothing is left
        lk.unlock();

        ReceiveBuffer& slot = Slots[ReadPosition];
        uint32_t n = maxLen < slot.Length ? maxLen : slot.Length;
        if (n > 0)
            std::memcpy(dest, slot.Data, n);
        ReadPosition = ReadPosition + 1 == Slots.size() ? 0 : ReadPosition + 1;

        lk.lock();
        --Filled;
        lk.unlock();
        SpaceReady.notify_one();
        return static_cast<int32_t>(n);
    }

private:
    void Run() noexcept
    {
        RaiseOwnPriority();
        const size_t count = Slots.size();
        size_t write = 0;
        size_t free = 0; // slots known to be free without asking again
        for (;;) {
            if (free == 0) {
                std::unique_lock<std::mutex> lk(Mutex);
                SpaceReady.wait(lk, [&] { return Stopping() || Filled < count; });
                if (Stopping())
                    break;
                free = count - Filled;
            }
            if (Stopping())
                break;
            ReceiveBuffer& slot = Slots[write];
            // MSG_TRUNC makes recv report the datagram's full length, so an
            // oversized datagram is recognised instead of kept cut short.
            ssize_t got = ::recv(Sock.Handle, slot.Data, slot.Capacity, MSG_TRUNC);
            if (Stopping())
                break;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break; // a receive error ends reception
            }
            // An empty datagram or one longer than a slot is dropped; one
            // stray datagram does not end the capture.
            if (got == 0 || static_cast<size_t>(got) > slot.Capacity) {
                Dropped.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            slot.Length = static_cast<uint32_t>(got);
            {
                std::lock_guard<std::mutex> lk(Mutex);
                ++Filled;
                free = count - Filled;
            }
            DataReady.notify_one();
            write = write + 1 == count ? 0 : write + 1;
        }
        {
            std::lock_guard<std::mutex> lk(Mutex);
            Ended = true;
        }
        DataReady.notify_all();
    }

    bool Stopping() const { return StopFlag.load(std::memory_order_acquire); }

    uint32_t LocalAddress;
    uint16_t Port;
    uint32_t Group; // 0 for unicast reception
    std::vector<ReceiveBuffer>& Slots;
    Socket Sock;
    std::thread System;

    std::mutex Mutex;
    std::condition_variable SpaceReady; // the receive thread waits for a free slot
    std::condition_variable DataReady;  // the consumer waits for a filled slot
    std::atomic<bool> StopFlag{false}; // set under Mutex, read anywhere
    bool Ended = false;
    size_t Filled = 0;
    size_t ReadPosition = 0;
    std::atomic<uint64_t> Dropped{0};
};

// Module state: one receiver per process. The block exists exactly while a
// receiver runs. Its destructor runs on dlclose and at exit and stops a
// receiver that still runs: a live thread in unmapped code would crash.
struct Receiver {
    std::unique_ptr<uint8_t[]> Block;
    std::vector<ReceiveBuffer> Slots;
    std::unique_ptr<ReceiveThread> Thread;
    uint32_t TimeLimit = 0;
    std::chrono::steady_clock::time_point StartTime;

    bool Running() const { return Block != nullptr; }

    void Stop() noexcept
    {
        Thread.reset();
        Slots.clear();
        Slots.shrink_to_fit();
        Block.reset();
    }

    ~Receiver() { Stop(); }
};

Receiver Module;

} // namespace

extern "C" int32_t startReceiveMC(uint32_t LocalAddress, uint32_t Port, uint32_t SlotSize, uint32_t SlotCount,
                                  uint32_t TimeLimitMs, uint32_t MulticastAddress) noexcept
{
    if (Module.Running())
        return 1;
    if (SlotCount == 0 || SlotSize == 0 || static_cast<uint64_t>(SlotSize) * SlotCount > 0xFFFFFFFFull)
        return UNDROSA_START_FAILED;
    try {
        size_t total = static_cast<size_t>(SlotSize) * SlotCount;
        Module.Block.reset(new (std::nothrow) uint8_t[total]);
        if (!Module.Block)
            throw Win32Exception(ENOMEM);
        Module.Slots.resize(SlotCount);
        for (uint32_t i = 0; i < SlotCount; ++i)
            Module.Slots[i] = ReceiveBuffer{Module.Block.get() + static_cast<size_t>(i) * SlotSize, SlotSize, 0};
        Module.Thread = std::make_unique<ReceiveThread>(LocalAddress, static_cast<uint16_t>(Port & 0xFFFF),
                                                        MulticastAddress, Module.Slots);
        Module.StartTime = std::chrono::steady_clock::now();
        Module.TimeLimit = TimeLimitMs;
        return 0;
    } catch (const HresultException& e) {
        Module.Stop();
        return StartResultOf(e.Hresult);
    } catch (const std::system_error& e) {
        Module.Stop();
        return StartResultOf(HresultFromErrno(e.code().value()));
    } catch (const std::bad_alloc&) {
        Module.Stop();
        return StartResultOf(HresultFromErrno(ENOMEM));
    } catch (...) {
        Module.Stop();
        return UNDROSA_START_FAILED;
    }
}

extern "C" int32_t startReceive(uint32_t LocalAddress, uint32_t Port, uint32_t SlotSize, uint32_t SlotCount,
                                uint32_t TimeLimitMs) noexcept
{
    return startReceiveMC(LocalAddress, Port, SlotSize, SlotCount, TimeLimitMs, 0);
}

extern "C" int32_t receive(void* Dest, uint32_t MaxLen, uint32_t WaitMs) noexcept
{
    if (!Module.Running())
        return -1;
    if (Module.TimeLimit != 0xFFFFFFFFu) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             Module.StartTime)
                           .count();
        if (elapsed > static_cast<int64_t>(Module.TimeLimit))
            return -1;
    }
    return Module.Thread->Take(Dest, MaxLen, WaitMs);
}

extern "C" int32_t stopReceive(void) noexcept
{
    Module.Stop();
    return 0;
}
