#pragma once
// What the receiver tests share: the library bound through dlopen as the
// program binds it, a UDP sender on loopback, numbered test datagrams, and
// counts of the process's threads and descriptors.
#include "receiver/Undrosa.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace receiver_test {

struct UndrosaLibrary {
    void* Handle = nullptr;
    TStartReceive startReceive = nullptr;
    TStartReceiveMC startReceiveMC = nullptr;
    TReceive receive = nullptr;
    TStopReceive stopReceive = nullptr;
    std::string Error;

    explicit UndrosaLibrary(const std::string& path)
    {
        Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            Error = dlerror();
            return;
        }
        startReceive = reinterpret_cast<TStartReceive>(dlsym(Handle, "startReceive"));
        startReceiveMC = reinterpret_cast<TStartReceiveMC>(dlsym(Handle, "startReceiveMC"));
        receive = reinterpret_cast<TReceive>(dlsym(Handle, "receive"));
        stopReceive = reinterpret_cast<TStopReceive>(dlsym(Handle, "stopReceive"));
        if (!startReceive || !startReceiveMC || !receive || !stopReceive)
            Error = "an export is missing";
    }
    ~UndrosaLibrary()
    {
        if (Handle)
            dlclose(Handle);
    }
    UndrosaLibrary(const UndrosaLibrary&) = delete;
    UndrosaLibrary& operator=(const UndrosaLibrary&) = delete;
    bool Ok() const { return Error.empty(); }
};

// The built library, by absolute path.
inline std::string LibraryPath()
{
    return UNDROSA_LIBRARY_PATH;
}

// Network-order value of a dotted address, as the library takes it.
inline uint32_t Addr(const char* dotted)
{
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

class UdpSocket {
public:
    UdpSocket()
    {
        Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (Fd < 0)
            throw std::runtime_error("socket failed");
    }
    ~UdpSocket()
    {
        if (Fd >= 0)
            close(Fd);
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Bind(uint32_t address, uint16_t port)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = address;
        return bind(Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    uint16_t LocalPort() const
    {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        getsockname(Fd, reinterpret_cast<sockaddr*>(&sa), &len);
        return ntohs(sa.sin_port);
    }
    // Multicast leaves through loopback.
    void SendGroupsThroughLoopback()
    {
        in_addr lo{};
        lo.s_addr = htonl(INADDR_LOOPBACK);
        setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    }
    bool SendTo(uint32_t address, uint16_t port, const void* data, size_t len)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = address;
        return sendto(Fd, data, len, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == static_cast<ssize_t>(len);
    }
    bool SendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& d)
    {
        return SendTo(address, port, d.data(), d.size());
    }

    int Fd = -1;
};

// A port that is free on every address right now.
inline uint16_t FreePort()
{
    UdpSocket s;
    s.Bind(INADDR_ANY, 0);
    return s.LocalPort();
}

// Starts the receiver on a free port, trying again when another process took
// the port in between. Returns the port; result receives the last start result.
inline uint16_t StartOnFreePort(const std::function<int32_t(uint16_t)>& start, int32_t& result)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        uint16_t port = FreePort();
        result = start(port);
        if (result != EADDRINUSE)
            return port;
    }
    return 0;
}

// A datagram of `size` bytes made of 188-byte TS packets (sync byte 0x47)
// carrying the sequence number in every packet, the rest a pattern of it.
inline std::vector<uint8_t> NumberedDatagram(uint64_t seq, size_t size = 1316)
{
    std::vector<uint8_t> d(size);
    for (size_t i = 0; i < size; ++i)
        d[i] = static_cast<uint8_t>((seq * 31 + i * 7) & 0xFF);
    for (size_t p = 0; p + 188 <= size; p += 188) {
        d[p] = 0x47;
        std::memcpy(&d[p + 4], &seq, sizeof seq);
    }
    return d;
}

inline uint64_t SequenceOf(const uint8_t* d)
{
    uint64_t seq;
    std::memcpy(&seq, d + 4, sizeof seq);
    return seq;
}

inline int CountEntries(const char* dir)
{
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}
inline int ThreadCount() { return CountEntries("/proc/self/task"); }
inline int FdCount() { return CountEntries("/proc/self/fd"); }

// Waits up to a second for a joined thread's task entry to go.
inline int SettledThreadCount(int expected)
{
    int n = ThreadCount();
    for (int i = 0; i < 100 && n != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = ThreadCount();
    }
    return n;
}

inline std::string ReadText(const char* path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace receiver_test
