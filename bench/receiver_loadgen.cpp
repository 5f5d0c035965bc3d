// Load generator for a receiver: numbered 1316-byte datagrams at a fixed rate
// to a unicast or multicast address (multicast leaves through the interface
// given with --if, loopback by default).
//
//   receiver_loadgen --to 239.1.2.3:5000 [--rate 100000] [--seconds 5] [--size 1316] [--if 127.0.0.1]
#include "bench/receiver_load.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::string to, via = "127.0.0.1";
    uint64_t rate = 100000;
    double seconds = 5;
    size_t size = 1316;
    // Options come as name and value pairs, so a last word without a partner is not read and a
    // pair with an unknown name is passed over.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--to")
            to = argv[i + 1];
        else if (a == "--rate")
            rate = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (a == "--size")
            size = std::strtoul(argv[i + 1], nullptr, 10);
        else if (a == "--if")
            via = argv[i + 1];
    }
    size_t colon = to.rfind(':');
    in_addr dest{}, ifAddr{};
    // Port 0 stands for "no colon", and text that is not a number also gives 0, so one test below
    // turns both away.
    unsigned long port = colon == std::string::npos ? 0 : std::strtoul(to.c_str() + colon + 1, nullptr, 10);
    // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
    // header.
    if (colon == std::string::npos || inet_pton(AF_INET, to.substr(0, colon).c_str(), &dest) != 1 || port == 0 ||
        port > 65535 || inet_pton(AF_INET, via.c_str(), &ifAddr) != 1 || rate == 0 || rate > 10000000 ||
        size < receiver_load::kPacket || size > 65507 || seconds <= 0) {
        std::fprintf(stderr, "usage: %s --to ADDRESS:PORT [--rate N] [--seconds S] [--size BYTES] [--if ADDRESS]\n",
                     argv[0]);
        return 2;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Chooses the outgoing interface for multicast only; a unicast destination still follows the
    // routing table.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifAddr, sizeof ifAddr);
    // The duration becomes a number of datagrams, cut to a whole one: 100000/s for 5 s gives
    // 500000.
    uint64_t count = static_cast<uint64_t>(static_cast<double>(rate) * seconds);
    // The address is already in network order from inet_pton, while the port is passed in host
    // order.
    auto r = receiver_load::SendPaced(fd, dest.s_addr, static_cast<uint16_t>(port), size, rate, count);
    std::printf("sent %llu datagrams of %zu bytes in %.2f s (%.0f/s), %llu send failures\n",
                static_cast<unsigned long long>(r.Sent), size, r.Seconds, static_cast<double>(r.Sent) / r.Seconds,
                static_cast<unsigned long long>(r.Failed));
    close(fd);
    return 0;
}
