// Receiver throughput: sends numbered 1316-byte datagrams at fixed rates over
// loopback into Undrosa (loaded with dlopen as the program loads it), takes
// them out as the sample capture does (receive with a 2000-byte buffer and a
// 1000 ms wait) and reports, per rate, what arrived, what was lost and what
// the kernel dropped, then the highest rate received without loss and the
// receive buffer the kernel granted the library's socket.
//
//   receiver_rate                       100,000/s for 5 s, then a search
//   receiver_rate --rate R --seconds S  one fixed rate
//   receiver_rate --search [--seconds S] [--from R] [--step R] [--to R]
//   options: --library PATH  --slots N  --size BYTES
#include "bench/receiver_load.h"
#include "receiver/Undrosa.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Entry points filled in by Load. The library handle is never closed, so the pointers stay valid
// until the process ends.
struct Lib {
    TStartReceive startReceive;
    TReceive receive;
    TStopReceive stopReceive;
};

bool Load(const std::string& path, Lib& lib)
{
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // instead of a run already under way.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    lib.startReceive = reinterpret_cast<TStartReceive>(dlsym(h, "startReceive"));
    lib.receive = reinterpret_cast<TReceive>(dlsym(h, "receive"));
    lib.stopReceive = reinterpret_cast<TStopReceive>(dlsym(h, "stopReceive"));
    // One missing entry point fails the whole load, so Run can call all three without testing
    // them.
    return lib.startReceive && lib.receive && lib.stopReceive;
}

// The library's socket lives in this process: find the datagram socket bound
// to the port and ask it what receive buffer the kernel granted.
int GrantedReceiveBuffer(uint16_t port)
{
    // Each entry of this directory is named after an open descriptor of the process.
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    int granted = -1;
    while (dirent* e = readdir(d)) {
        int fd = std::atoi(e->d_name);
        // "." and ".." would read as descriptor 0, and the directory's own descriptor is open only
        // for this scan.
        if (e->d_name[0] == '.' || fd == dirfd(d))
            continue;
        int type = 0;
        socklen_t len = sizeof type;
        // Files and pipes fail this call because they are not sockets; stream sockets fail the
        // type test.
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_DGRAM)
            continue;
        sockaddr_in sa{};
        len = sizeof sa;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET ||
            ntohs(sa.sin_port) != port)
            continue;
        int size = 0;
        len = sizeof size;
        // Linux reports twice the size that was set, to cover its own bookkeeping, so the result
        // can be larger than the size asked for.
        if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len) == 0)
            granted = size;
    }
    closedir(d);
    return granted;
}

// The drops column of /proc/net/udp for the socket bound to the port.
long long KernelDrops(uint16_t port)
{
    std::ifstream f("/proc/net/udp");
    std::string line;
    char key[8];
    // The table writes ports as four upper-case hex digits after the address: port 5000 is looked
    // for as ":1388".
    std::snprintf(key, sizeof key, ":%04X", port);
    // The first line holds the column titles.
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::istringstream ss(line);
        std::string sl, local, last, field;
        ss >> sl >> local;
        if (local.size() < 5 || local.compare(local.size() - 5, 5, key) != 0)
            continue;
        // Drops is the last column, so the last word read is the count, whatever number of columns
        // stands before it.
        while (ss >> field)
            last = field;
        return std::atoll(last.c_str());
    }
    // -1 means that no row matched or the table could not be read, as distinct from 0 drops.
    return -1;
}

// Binding to port 0 makes the kernel pick a free port, which getsockname then reveals. The port is
// released again on return, so another process may take it before the caller does; Run retries for
// that reason.
uint16_t FreePort()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

// The outcome of one run. -1 in KernelDrops or Granted means the value could not be found out.
struct RunResult {
    bool Started = false;
    uint64_t Sent = 0, Received = 0, Lost = 0, Misordered = 0, Corrupt = 0;
    long long KernelDrops = -1;
    int Granted = -1;
    double SendSeconds = 0;
    // The kernel's drop count is only reported and has no part in this verdict. Sent > 0 keeps a
    // run that sent nothing from passing as free of loss.
    bool Clean() const { return Started && Sent > 0 && Received == Sent && Lost == 0 && Misordered == 0 && Corrupt == 0; }
};

// One measurement: start the receiver, send from a second thread, count on this one, then read the
// kernel's figures and stop. When the receiver does not start, the result keeps its defaults and
// so is not Clean.
RunResult Run(const Lib& lib, uint64_t rate, double seconds, uint32_t slots, size_t size)
{
    RunResult r;
    uint64_t count = static_cast<uint64_t>(rate * seconds);
    uint16_t port = 0;
    int32_t started = -1;
    // Each try takes a new port, as the last one may have been taken in the meantime. The initial
    // -1 makes the first try happen.
    for (int i = 0; i < 20 && started != 0; ++i) {
        port = FreePort();
        started = lib.startReceive(0, port, 2000, slots, 0xFFFFFFFFu);
    }
    if (started != 0) {
        std::fprintf(stderr, "startReceive failed: %d\n", started);
        return r;
    }
    r.Started = true;
    // Asked while the library's socket is open, since the look-up goes through this process's
    // descriptors.
    r.Granted = GrantedReceiveBuffer(port);

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    receiver_load::SendResult sent;
    // Sending needs its own thread so that datagrams are taken out while they arrive. The thread
    // writes sent by reference, so it must not be read before the join.
    std::thread sender([&] {
        sent = receiver_load::SendPaced(fd, htonl(INADDR_LOOPBACK), port, size, rate, count);
    });

    std::vector<uint8_t> buf(2000);
    uint64_t expected = 0;
    for (;;) {
        int32_t n = lib.receive(buf.data(), 2000, 1000);
        if (n <= 0)
            break; // a second without a datagram: the sender is done, or the rest is lost
        ++r.Received;
        // A corrupt datagram counts as received, but its number is not trusted and expected stays
        // put. When a later intact one arrives, the gap also counts it as lost: after 0, a corrupt
        // 1 and then 2, Corrupt is 1 and Lost is 1.
        if (static_cast<size_t>(n) != size || !receiver_load::Intact(buf.data(), size)) {
            ++r.Corrupt;
            continue;
        }
        uint64_t seq = receiver_load::SequenceOf(buf.data());
        // expected is one past the highest number seen. If it is 5 and 8 arrives, 5, 6 and 7 count
        // as lost and expected becomes 9. Should 6 still come, or 8 come twice, that adds to
        // Misordered and Lost is not taken back.
        if (seq == expected)
            ++expected;
        else if (seq > expected) {
            r.Lost += seq - expected;
            expected = seq + 1;
        } else
            ++r.Misordered;
        // Once everything has arrived, this saves the last one-second wait.
        if (r.Received == count)
            break;
    }
    // After the join, sent is complete and the sender no longer uses fd, so it can be closed.
    sender.join();
    close(fd);
    r.Sent = sent.Sent;
    r.SendSeconds = sent.Seconds;
    // Losses at the end leave no later number to reveal them: with 500000 sent and expected at
    // 499990, 10 more are added.
    if (expected < r.Sent)
        r.Lost += r.Sent - expected;
    // Must come before stopReceive, while the socket still has its row in the table.
    r.KernelDrops = KernelDrops(port);
    lib.stopReceive();
    return r;
}

void Print(uint64_t rate, const RunResult& r)
{
    double achieved = r.SendSeconds > 0 ? static_cast<double>(r.Sent) / r.SendSeconds : 0;
    std::printf("rate %7llu/s  sent %9llu in %5.2f s (%7.0f/s)  received %9llu  lost %7llu  misordered %llu  "
                "corrupt %llu  kernel drops %lld  %s\n",
                static_cast<unsigned long long>(rate), static_cast<unsigned long long>(r.Sent), r.SendSeconds,
                achieved, static_cast<unsigned long long>(r.Received), static_cast<unsigned long long>(r.Lost),
                static_cast<unsigned long long>(r.Misordered), static_cast<unsigned long long>(r.Corrupt),
                r.KernelDrops, r.Clean() ? "LOSS-FREE" : "LOSS");
    // Shows each result as soon as its run ends, even when the output goes to a pipe or a file.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::string library = UNDROSA_LIBRARY_PATH;
    uint64_t rate = 0, from = 50000, step = 50000, to = 600000;
    double seconds = 0;
    bool search = false;
    uint32_t slots = 1000;
    size_t size = 1316;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument and moves i past it; an option at the very end gets "0" as
        // its value.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : "0"; };
        if (a == "--rate")
            rate = std::strtoull(next(), nullptr, 10);
        else if (a == "--seconds")
            seconds = std::atof(next());
        else if (a == "--search")
            search = true;
        else if (a == "--from")
            from = std::strtoull(next(), nullptr, 10);
        else if (a == "--step")
            step = std::strtoull(next(), nullptr, 10);
        else if (a == "--to")
            to = std::strtoull(next(), nullptr, 10);
        else if (a == "--slots")
            slots = static_cast<uint32_t>(std::strtoul(next(), nullptr, 10));
        else if (a == "--size")
            size = std::strtoul(next(), nullptr, 10);
        else if (a == "--library")
            library = next();
        else {
            std::fprintf(stderr, "usage: %s [--rate R] [--seconds S] [--search] [--from R] [--step R] [--to R] "
                                 "[--slots N] [--size BYTES] [--library PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    // A datagram over 2000 bytes would not fit Run's buffer, and a step of 0 would keep the search
    // at one rate for ever.
    if (size < receiver_load::kPacket || size > 2000 || rate > 10000000 || step == 0) {
        std::fprintf(stderr, "size must lie in 188..2000, the rate at most 10,000,000 and the step above 0\n");
        return 2;
    }
    Lib lib{};
    if (!Load(library, lib))
        return 1;

    std::printf("Undrosa receive rate on loopback: %zu-byte datagrams, %u slots of 2000 bytes, "
                "receive buffer asked %d bytes, net.core.rmem_max %s",
                size, slots, UNDROSA_RECEIVE_BUFFER,
                [] {
                    // Static, so that the pointer returned stays valid after the lambda ends and
                    // until printf has used it. The added newline ends the printed line.
                    static std::string s;
                    std::ifstream f("/proc/sys/net/core/rmem_max");
                    std::getline(f, s);
                    s += "\n";
                    return s.c_str();
                }());
    int granted = -1;
    int status = 0;
    // With neither --rate nor --search both parts run, the first at 100000/s. --rate alone runs
    // only this part, --search alone only the next, and the two together run both.
    if (rate > 0 || !search) {
        uint64_t r = rate > 0 ? rate : 100000;
        RunResult res = Run(lib, r, seconds > 0 ? seconds : 5.0, slots, size);
        granted = res.Granted;
        Print(r, res);
        // Only the fixed-rate run sets the exit status, 3 when it was not loss-free; the search
        // leaves it unchanged.
        status = res.Clean() ? 0 : 3;
    }
    if (search || rate == 0) {
        double s = seconds > 0 ? seconds : 2.0;
        uint64_t best = 0;
        for (uint64_t r = from; r <= to; r += step) {
            RunResult res = Run(lib, r, s, slots, size);
            granted = res.Granted;
            Print(r, res);
            // The sender could not keep the rate: the loopback, not the receiver, is the limit.
            bool senderBound = res.SendSeconds > s * 1.05;
            // The first failing rate ends the search, so best is the last rate passed before it,
            // or 0 if the first one failed. The 5% allowance lets a 2 s run take up to 2.1 s; a
            // slower one does not count even without loss.
            if (!res.Clean() || senderBound) {
                if (senderBound && res.Clean())
                    std::printf("the sender could not keep %llu/s\n", static_cast<unsigned long long>(r));
                break;
            }
            best = r;
        }
        // Payload only, without headers: 300000/s of 1316 bytes is 3158 Mbit/s.
        std::printf("highest loss-free rate: %llu datagrams/s (%.0f Mbit/s of payload)\n",
                    static_cast<unsigned long long>(best), static_cast<double>(best) * size * 8 / 1e6);
    }
    std::printf("receive buffer granted by the kernel: %d bytes\n", granted);
    return status;
}
