// Multicast checks of Undrosa. This program runs inside a user and network
// namespace of its own (made by ReceiverMulticast.RunsInOwnNetworkNamespace),
// where loopback is up and routes 224.0.0.0/4, so groups joined here are seen
// by nobody else and /proc/net/igmp lists only this namespace's memberships.
#include "tests/receiver/ReceiverSupport.h"

#include <gtest/gtest.h>

using namespace receiver_test;

namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

// /proc/net/igmp prints a group as the hexadecimal of its network-order value
// read as a host integer: 239.1.2.3 is "030201EF".
std::string IgmpName(uint32_t group)
{
    char s[16];
    std::snprintf(s, sizeof s, "%08X", group);
    return s;
}
bool Joined(uint32_t group)
{
    return ReadText("/proc/net/igmp").find(IgmpName(group)) != std::string::npos;
}

class Multicast : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Lib = new UndrosaLibrary(LibraryPath()); }
    static void TearDownTestSuite()
    {
        delete Lib;
        Lib = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(Lib->Ok()) << LibraryPath() << ": " << Lib->Error;
        Sender.SendGroupsThroughLoopback();
    }
    void TearDown() override { Lib->stopReceive(); }

    uint16_t Start(uint32_t local, uint32_t group)
    {
        int32_t r = -1;
        uint16_t port = StartOnFreePort(
            [&](uint16_t p) { return Lib->startReceiveMC(local, p, 2000, 64, kNoLimit, group); }, r);
        EXPECT_EQ(r, 0);
        return port;
    }

    static UndrosaLibrary* Lib;
    UdpSocket Sender;
    uint8_t Buf[2048];
};
UndrosaLibrary* Multicast::Lib = nullptr;

TEST_F(Multicast, JoinsTheGroupReceivesItAndLeavesAtStop)
{
    struct Case {
        const char* Group;
        const char* Local;
    } cases[] = {
        {"239.1.2.3", "0.0.0.0"},
        // An interface's own address names the joining interface; the group
        // still arrives.
        {"239.1.2.4", "127.0.0.1"},
        {"224.0.0.0", "0.0.0.0"},
        {"239.255.255.255", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Group);
        uint32_t group = Addr(c.Group);
        ASSERT_FALSE(Joined(group));
        uint16_t port = Start(Addr(c.Local), group);
        EXPECT_TRUE(Joined(group)) << ReadText("/proc/net/igmp");
        ASSERT_TRUE(Sender.SendTo(group, port, NumberedDatagram(5)));
        EXPECT_EQ(Lib->receive(Buf, 2000, 1000), 1316);
        EXPECT_EQ(SequenceOf(Buf), 5u);
        EXPECT_EQ(Lib->stopReceive(), 0);
        EXPECT_FALSE(Joined(group)) << "left at the stop";
    }
}

TEST(MulticastAddress, IsPassedInNetworkOrder)
{
    EXPECT_EQ(Addr("239.1.2.3"), 0x030201EFu);
    EXPECT_EQ(IgmpName(Addr("239.1.2.3")), "030201EF");
}

TEST_F(Multicast, GroupZeroOrUnicastJoinsNothingAndReceivesUnicast)
{
    for (const char* g : {"0.0.0.0", "10.1.2.3", "223.255.255.255", "240.0.0.1"}) {
        SCOPED_TRACE(g);
        std::string before = ReadText("/proc/net/igmp");
        uint16_t port = Start(0, Addr(g));
        EXPECT_EQ(ReadText("/proc/net/igmp"), before);
        ASSERT_TRUE(Sender.SendTo(Addr("127.0.0.1"), port, NumberedDatagram(9)));
        EXPECT_EQ(Lib->receive(Buf, 2000, 1000), 1316);
        Lib->stopReceive();
    }
}

// Another socket of the host joins a second group; datagrams of that group to
// the receiver's port must not reach the receiver.
TEST_F(Multicast, OtherGroupsOnTheSamePortAreNotReceived)
{
    uint32_t mine = Addr("239.10.0.1"), other = Addr("239.10.0.2");
    UdpSocket neighbour;
    ASSERT_TRUE(neighbour.Bind(INADDR_ANY, 0));
    ip_mreq m{};
    m.imr_multiaddr.s_addr = other;
    ASSERT_EQ(setsockopt(neighbour.Fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m), 0);

    uint16_t port = Start(0, mine);
    ASSERT_TRUE(Sender.SendTo(other, port, NumberedDatagram(1)));
    ASSERT_TRUE(Sender.SendTo(mine, port, NumberedDatagram(2)));
    ASSERT_EQ(Lib->receive(Buf, 2000, 1000), 1316);
    EXPECT_EQ(SequenceOf(Buf), 2u) << "the other group's datagram came through";
    EXPECT_EQ(Lib->receive(Buf, 2000, 100), 0);
}

} // namespace
