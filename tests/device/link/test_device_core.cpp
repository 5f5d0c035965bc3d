// Frames, stamps, acceptance, routing and the answer decoders of the device
// link, checked against byte layouts written out here.
#include "common/MemoryStream.h"
#include "device/clock/ClockFrequency.h"
#include "device/link/Dispatcher.h"
#include "device/link/Frames.h"
#include "device/link/StatusAnswers.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The unsigned loop variable matters: a plain char holding 0xA0 could be negative and print as
// FFFFFFA0. Two digits, a space and the terminating zero fill the four-byte buffer exactly.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    // pop_back on an empty string is undefined, so empty input skips the trimming of the last
    // space and returns "".
    if (!out.empty())
        out.pop_back();
    return out;
}

// These are the 22 bytes of "HBLink_Tovernalis-Net" and a closing 01. Offsets from 22 on in the
// tests below count from the end of this head.
const std::string HeadHex = "48 42 4C 69 6E 6B 5F 54 6F 76 65 72 6E 61 6C 69 73 2D 4E 65 74 01";

// The decoders get the length of an answer as a separate argument, so a test can hand over a full
// stream and still claim that fewer bytes arrived.
TMemoryStream Stream(const std::vector<uint8_t>& bytes)
{
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return s;
}

} // namespace

TEST(DeviceFrames, FixedFramesAreByteExact)
{
    // The 22-byte head and these four bytes make the 26 checked next. The blocks after the head
    // fit one pattern: a code byte, a two-byte length with the high byte first, then that many
    // data bytes, here one.
    EXPECT_EQ(Hex(QueryFrame()), HeadHex + " 03 00 01 01");
    EXPECT_EQ(QueryFrame().size(), 26u);
    EXPECT_EQ(Hex(ResetFrame()), HeadHex + " 01 00 02 01 A0");
    EXPECT_EQ(Hex(TsPortIntervalFrame(60000, 60000)), HeadHex + " 43 00 04 EA 60 EA 60 03 00 01 00");
    // A 16-bit field keeps the low 16 bits of its value.
    EXPECT_EQ(Hex(TsPortIntervalFrame(0x1EA60, 1)), HeadHex + " 43 00 04 EA 60 00 01 03 00 01 00");
}

TEST(DeviceFrames, MarkerFramesCarryTheirTenCharacterTags)
{
    // The explicit length 18 is needed because the text holds zero bytes, at which a string built
    // from the bare literal would end. It counts six marker bytes, two code bytes and the
    // ten-character tag.
    EXPECT_EQ(QueryMarkerFrame(), std::string("QZ-Net\x00\x00 Send ACK ", 18));
    EXPECT_EQ(ResetMarkerFrame(), std::string("QZ-Net\xFF\x00 Reset RQZ", 18));
    EXPECT_EQ(Asi6StatusQueryFrame(), std::string("QZ-Net\x09\x01Read ASI-6", 18));
    EXPECT_EQ(MarkerFrame(0x09, 0x0F, "Read $0F  ").size(), 18u);
}

TEST(DeviceFrames, ProgrammingStampLayout)
{
    std::string stamp;
    BuildProgrammingStamp(40, stamp, 46000.5, 0x2A);
    // The length bytes 00 21 announce 33 data bytes, which with the three bytes before them make
    // 36. The data is 80, the 8-byte day, the count, ten zeros, the ten-letter name, the
    // identifier and two closing bytes.
    ASSERT_EQ(stamp.size(), 36u);
    EXPECT_EQ(Hex(stamp.substr(0, 4)), "07 00 21 80");
    double day = 0;
    // The day is copied out bytewise because offset 4 of a character buffer need not be aligned
    // for a double. It is compared in the byte order of the host.
    std::memcpy(&day, stamp.data() + 4, 8);
    EXPECT_EQ(day, 46000.5);
    EXPECT_EQ(static_cast<uint8_t>(stamp[12]), 40);
    EXPECT_EQ(stamp.substr(13, 10), std::string(10, '\0'));
    EXPECT_EQ(stamp.substr(23, 10), "Tovernalis");
    EXPECT_EQ(static_cast<uint8_t>(stamp[33]), 0x2A);
    EXPECT_EQ(Hex(stamp.substr(34)), "1D B2");

    // The string still holds the 36 bytes of the first call, so this also shows that a count of 0
    // clears an old stamp instead of leaving it in place.
    BuildProgrammingStamp(0, stamp, 46000.5, 1);
    EXPECT_TRUE(stamp.empty());
}

TEST(DeviceFrames, ArpIgmpFrameCarriesBothTimesAndStamp)
{
    // The identifier is a global that the frame builder reads by itself. It is set back to 0 at
    // the end so that later tests don't inherit the 7.
    ProgrammerIdentifier = 7;
    const std::string f = ArpIgmpTimeFrame(30, 25);
    // 22 head bytes, two four-byte time blocks, the 36-byte stamp and a four-byte closing block
    // make 70. The stamp starts at 30, so its count byte 12 is at 42 and its identifier byte 33 at
    // 63.
    ASSERT_EQ(f.size(), 70u);
    EXPECT_EQ(Hex(f.substr(22, 8)), "25 00 01 1E 44 00 01 19");
    EXPECT_EQ(Hex(f.substr(30, 4)), "07 00 21 80");
    EXPECT_EQ(static_cast<uint8_t>(f[42]), 40);
    EXPECT_EQ(static_cast<uint8_t>(f[63]), 7);
    EXPECT_EQ(Hex(f.substr(66)), "03 00 01 01");
    ProgrammerIdentifier = 0;
}

TEST(DeviceFrames, OutputClockFromDividers)
{
    // The expected clocks fit 100 MHz divided by a divider plus one, with the fraction dropped:
    // 100 MHz / (3 + 1) = 25 MHz, and 100 MHz / 16777216 = 5.96 gives 5. In the second case the
    // divider is 4.5, the mean of 3 + 1 and 4 + 1.
    struct Case {
        uint32_t A, B, C, D;
        int32_t hz;
    } cases[] = {
        {3, 0, 0, 0, 25000000},
        {3, 4, 1, 1, 22222222},
        {0xFFFFFF, 0, 0, 0, 5},
        // 32-bit products would wrap here; the clock is 100 MHz x 2 / 2.
        {0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 100000000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b(22, 0);
        // A and B take three bytes each and C and D four each, high byte first. Storing into a
        // byte keeps the low eight bits of each shifted value. D ends at offset 21, the last of
        // the 22 bytes.
        b[8] = c.A >> 16; b[9] = c.A >> 8; b[10] = c.A;
        b[11] = c.B >> 16; b[12] = c.B >> 8; b[13] = c.B;
        for (int i = 0; i < 4; ++i) {
            b[14 + i] = static_cast<uint8_t>(c.C >> (24 - 8 * i));
            b[18 + i] = static_cast<uint8_t>(c.D >> (24 - 8 * i));
        }
        EXPECT_EQ(OutputClockFromDividers(Stream(b)), c.hz) << c.A << " " << c.B << " " << c.C << " " << c.D;
    }
}

TEST(DeviceLinkRules, AnswerAcceptance)
{
    // The status passed in is 0 while no answer has been taken and positive after one. An HBLink
    // answer passes in both situations, a marker answer only in the first.
    struct Case {
        std::string bytes;
        int32_t status;
        bool accepted;
    } cases[] = {
        {"HBLink_Tovernalis-Net\x01", 0, true},
        {"HBLink_Tovernalis-Net\x01", 40, true},  // replaces an earlier answer
        {std::string("QZ-Net\x00\x00xxxx", 12), 0, true},
        {std::string("QZ-Net\x00\x00xxxx", 12), 30, false}, // only the first marker answer
        {std::string("QZ-Nes\x00\x00xxxx", 12), 0, false},  // one byte of the marker differs
        {"HBLinj_Tovernalis", 0, false},          // one byte differs
        {"QZ-Nes1234", 0, false},
        {"HBLin", 0, false},                      // shorter than six bytes
    };
    // This guards the test data itself: without the explicit length the string would end at the
    // first zero byte and be six bytes long.
    EXPECT_EQ(cases[2].bytes.size(), 12u) << "the marker answer with its zero bytes";
    for (const Case& c : cases)
        EXPECT_EQ(AcceptsAnswer(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.status), c.accepted)
            << c.bytes << " " << c.status;
}

TEST(DeviceLinkRules, RouteAnswerTakesTheFirstTestThatApplies)
{
    // The rows pin the order of the tests. A negative status wins over any state tried here, and
    // state 20 wins over the byte count, so 27 bytes still give ResetDone. The casts are needed
    // because braces refuse a constant such as 0x80010002 that does not fit int32_t.
    struct Case {
        int32_t status, state;
        TAnswerRoute route;
    } cases[] = {
        {-1, 10, TAnswerRoute::SendFailed},
        {-3, static_cast<int32_t>(0x80010002u), TAnswerRoute::SendFailed},
        {0, 20, TAnswerRoute::ResetDone},
        {27, 20, TAnswerRoute::ResetDone},
        {0, 10, TAnswerRoute::SecondQuery},
        {0, 11, TAnswerRoute::NoAnswer},
        {0, 30, TAnswerRoute::NoAnswer},
        {0, static_cast<int32_t>(0x80010002u), TAnswerRoute::Evaluate}, // an empty capture is still analysed
        {730, 10, TAnswerRoute::Evaluate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteAnswer(c.status, c.state), c.route) << c.status << " " << c.state;
    EXPECT_EQ(NoAnswerDisplay(11), TNoAnswerDisplay::QueryLeds);
    EXPECT_EQ(NoAnswerDisplay(31), TNoAnswerDisplay::ArpIgmp);
    EXPECT_EQ(NoAnswerDisplay(10050), TNoAnswerDisplay::Multiformat);
    EXPECT_EQ(NoAnswerDisplay(27), TNoAnswerDisplay::None);
    EXPECT_TRUE(IsIpAnalyzerState(static_cast<int32_t>(0x84FF0000u)));
    // This state differs from the accepted one in its lowest bit, so a matching upper half is not
    // enough.
    EXPECT_FALSE(IsIpAnalyzerState(static_cast<int32_t>(0x84FF0001u)));
    EXPECT_TRUE(IsAsiAnalyzerState(static_cast<int32_t>(0xC0080003u)));
}

TEST(DeviceClock, ClockFrequencyFromRegisterWords)
{
    // The word holds the multiplier from bit 20, the remainder from bit 11, the quotient from bit
    // 5 and the scale from bit 2. Here they are 17, 1, 27 and 3, so the reference divider is (17 x
    // 8 - 1) / 27 = 5. 25 MHz x 17 / 5 = 85 MHz, and the output divider 17 gives 5 MHz.
    EXPECT_EQ(ClockFrequency25(17, 0x01100B6C), 5000000);
    EXPECT_EQ(ClockFrequency25(4, 0x00400208), 25000000);
    // Same path with the 27 MHz reference: multiplier 35, scale 3, remainder 1 and quotient 31
    // give (280 - 1) / 31 = 9, then 27 MHz x 35 / 9 = 105 MHz, and 105 / 21 = 5 MHz.
    EXPECT_EQ(ClockFrequency27(21, 0x02300BEC), 5000000);
    EXPECT_EQ(ClockFrequency25(17, 0), 0);
    // The word is the valid one from above, so the 0 comes from the divider 0x400 alone.
    EXPECT_EQ(ClockFrequency25(0x400, 0x01100B6C), 0);
    // Multiplier 1, scale 0, remainder 1, quotient 1: no reference divider.
    EXPECT_EQ(ClockFrequency25(1, (1u << 20) | (1u << 11) | (1u << 5)), 0);
}

namespace {
// Builds a status answer with known values at fixed offsets, numbers high byte first. The size
// must be at least 727, since byte 726 is written without a check.
std::vector<uint8_t> IpStatus(size_t size)
{
    std::vector<uint8_t> a(size, 0);
    std::memcpy(a.data(), "HBLink_Tovernalis-Net\x01", 22);
    a[22] = 0xFE;
    a[25] = 2; a[26] = 12;
    a[27] = 0x00; a[28] = 0x12; a[29] = 0xD6; a[30] = 0x87; // 1 234 567
    a[31] = 0x1D; a[32] = 0xB2;                             // 7602
    a[129] = 0;
    a[259] = 0xE6; a[260] = 0xA7; // 59047
    a[261] = 0xDE; a[262] = 0xA8; // 57000
    a[263] = 37;
    a[389] = 0x00; a[390] = 0x4C; a[391] = 0x4B; a[392] = 0x40; // 5 000 000
    a[543] = 0x06;
    a[544] = 0x05;
    a[545] = 0xDE; a[546] = 0xA8;
    a[606] = 0x01;                // PSI inserter of output 2 erasing
    a[607] = 0xE0;                // flags of output 2
    // Divider 17 and the word 0x01100B6C are the pair from the clock test, so decoding output 2
    // must again lead to 5 MHz.
    a[608] = 0x00; a[609] = 17;   // divider of output 2
    a[610] = 0x01; a[611] = 0x10; a[612] = 0x0B; a[613] = 0x6C;
    a[726] = 0x0A;
    return a;
}
} // namespace

TEST(DeviceStatusAnswers, IpStatusFieldsAtTheirOffsets)
{
    TIpStatusAnswer s;
    ASSERT_TRUE(DecodeIpStatusAnswer(Stream(IpStatus(730)), 730, s));
    EXPECT_EQ(VersionText(s.VersionMajor, s.VersionMinor), "2.12");
    EXPECT_EQ(s.SerialNumber, 1234567u);
    EXPECT_EQ(s.DeviceType, 7602u);
    EXPECT_EQ(s.PortUpperLimit, 59047u);
    EXPECT_EQ(s.PortLowerLimit, 57000u);
    EXPECT_EQ(s.TsPortOffset, 57000u);
    EXPECT_EQ(s.Nco[1], 5000000u);
    EXPECT_EQ(s.OutputFlags[2], 0xE0);
    EXPECT_EQ(s.PsiStates[2], 0x01);
    EXPECT_EQ(ClockFrequency25(s.PllDivider[2], s.PllWord[2]), 5000000);
    EXPECT_EQ(s.PcrBits, 0x0A);
    EXPECT_EQ(ArpTimeText(s.ArpTime), "ARP Advertisement Switched Off.");
    // The stored 37 counts steps of 0.4 s: 37 x 0.4 = 14.8.
    EXPECT_EQ(IgmpTimeText(s.IgmpTime), "IGMP Report Time:  14.8 s");
    EXPECT_EQ(IgmpTimeText(0), "IGMP Report Switched Off !");
    EXPECT_EQ(VersionText(1, 5), "1.05");
}

TEST(DeviceStatusAnswers, ShortOrForeignAnswersAreRefused)
{
    TIpStatusAnswer s;
    // The fixture carries 7602, so a 99 that survives proves that a refused answer wrote nothing
    // here. The 726 bytes claimed below end at offset 725, one short of the PCR bits at 726.
    s.DeviceType = 99;
    // The stream still holds a full earlier answer; only 726 bytes are new.
    EXPECT_FALSE(DecodeIpStatusAnswer(Stream(IpStatus(730)), 726, s));
    std::vector<uint8_t> marker = IpStatus(730);
    std::memcpy(marker.data(), "QZ-Net", 6);
    EXPECT_FALSE(DecodeIpStatusAnswer(Stream(marker), 730, s));
    EXPECT_EQ(s.DeviceType, 99u); // untouched

    TAsiIdentity id;
    std::vector<uint8_t> q(24, 0);
    std::memcpy(q.data(), "QZ-Net", 6);
    EXPECT_FALSE(DecodeAsiIdentity(Stream(q), 24, id));
    // One more byte makes offset 24, the minor version, part of the answer; with 24 bytes the same
    // marker was refused.
    q.resize(25);
    q[16] = 0x1C; q[17] = 0x24; // 7204
    q[20] = 0x13;
    q[23] = 1; q[24] = 5;
    ASSERT_TRUE(DecodeAsiIdentity(Stream(q), 25, id));
    EXPECT_EQ(id.DeviceType, 7204u);
    EXPECT_EQ(id.ArpSeconds(), 48);
    EXPECT_EQ(VersionText(id.VersionMajor, id.VersionMinor), "1.05");
}

TEST(DeviceStatusAnswers, MultiformatStatusAnswer)
{
    std::vector<uint8_t> a(228, 0);
    std::memcpy(a.data(), "QZ-Net\x09\x01", 8);
    a[8] = 0x45;
    a[9] = 26;
    std::memcpy(a.data() + 17, "Headend West   ", 15);
    a[32] = 0x1C; a[33] = 0x26;
    a[38] = 0x85; a[39] = 0x3C;
    a[40] = 2; a[41] = 7;
    // These four bytes are read low byte first, giving 0x2001003F, unlike the other multi-byte
    // numbers of this answer, such as 0x1234 = 4660 for the packet rate.
    a[42] = 0x3F; a[43] = 0x00; a[44] = 0x01; a[45] = 0x20;
    a[46] = 0x81;
    a[105] = 0xC0; a[106] = 0x12; a[107] = 0x34;
    a[141] = 0x04; a[142] = 0xD2;
    TAsi6StatusAnswer s;
    ASSERT_TRUE(DecodeAsi6StatusAnswer(Stream(a), 228, s));
    EXPECT_TRUE(s.IsMultiformatController());
    EXPECT_EQ(s.GeneralFilter, 0x2001003Fu);
    EXPECT_EQ(s.ClockSourceItem(), 1);
    EXPECT_TRUE(s.Inputs[1].Packets188);
    EXPECT_TRUE(s.Inputs[1].Overflow);
    EXPECT_EQ(s.Inputs[1].PacketRate, 4660u);
    const auto lines = Asi6SettingsReport(s, 5000000);
    // Fifty lines in all. The checks below go by index, so a line added to or removed from the
    // report shifts them.
    ASSERT_EQ(lines.size(), 14u + 6 * 5 + 6);
    EXPECT_EQ(lines[2], " User Text  \t\tHeadend West   ");
    EXPECT_EQ(lines[5], " SDI Address \t\th05");
    EXPECT_EQ(lines[7], " Version Number \t\tV 2.07");
    EXPECT_EQ(lines[9], " PLL Frequency \t\t5 000 000 Hz");
    EXPECT_EQ(lines[16], " Input-1 Data Rate \t\t4660 packet/s");
    EXPECT_EQ(lines[17], " Input-1 P Format \t\t188");
    EXPECT_EQ(lines.back(), " Number of PCR PIDs   \t1 234");

    a[46] = 0x0F; // a clock source beyond the list shows the last item
    ASSERT_TRUE(DecodeAsi6StatusAnswer(Stream(a), 228, s));
    EXPECT_EQ(s.ClockSourceItem(), 8);
    EXPECT_FALSE(DecodeAsi6StatusAnswer(Stream(a), 144, s));
}

TEST(DeviceNames, GetDeviceNameReadsTheSettingsFile)
{
    const std::string dir = std::filesystem::temp_directory_path() / ("devnames_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/DO7602d.ini";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before GetDeviceName opens it.
    std::ofstream(file) << "[Device Name]\r\nQZ-7602 = IP Remultiplexer\r\n";
    std::string name;
    GetDeviceName(7602, file, name);
    EXPECT_EQ(name, "IP Remultiplexer");
    // The name still holds the text found before, so the fallback must overwrite it. A number
    // without an entry and a file that does not exist end in the same text.
    GetDeviceName(7208, file, name);
    EXPECT_EQ(name, "Unknown Device");
    GetDeviceName(7602, dir + "/missing.ini", name);
    EXPECT_EQ(name, "Unknown Device");
    std::filesystem::remove_all(dir);
}

namespace {
// A list read-back answer announcing total entries, carrying entries
// first..first+count-1 (kind 1 = IGMP for even numbers).
std::vector<uint8_t> ListPage(uint32_t total, int first, int count)
{
    // A page is a 41-byte head and 32 bytes per entry, so eight entries take 297 bytes.
    std::vector<uint8_t> a(41 + 32 * count, 0);
    std::memcpy(a.data(), "HBLink_Tovernalis-Net\x01", 22);
    a[22] = 0xFE;
    a[25] = 0x04;
    a[26] = 0; a[27] = 5;
    a[28] = static_cast<uint8_t>(total >> 8); a[29] = static_cast<uint8_t>(total);
    for (int k = 0; k < count; ++k) {
        uint8_t* e = a.data() + 41 + 32 * k;
        const int n = first + k;
        e[0] = (n % 2 == 0) ? 1 : 2;
        e[13] = 239; e[14] = 1; e[15] = 2; e[16] = static_cast<uint8_t>(n);
        e[17] = 0x04; e[18] = 0xD2; // port 1234
        // Twelve characters and the terminating zero fill bytes 19 to 31, the rest of the 32-byte
        // entry. A number above 99999 would be cut short.
        std::snprintf(reinterpret_cast<char*>(e + 19), 13, "Stream %05d", n);
    }
    return a;
}
} // namespace

TEST(DeviceProgrammingAnswers, ConnectionListIsReadInPagesOfEight)
{
    TMemoryStream list(8192);
    // Pages are appended at the list's position, which carries over from call to call, so it has
    // to be at the start before the first page.
    list.SetPosition(0);
    TListPageHead head;
    const int pages[][2] = {{0, 8}, {8, 8}, {16, 4}};
    TListPageResult r = TListPageResult::Error;
    for (const auto& p : pages) {
        const auto a = ListPage(20, p[0], p[1]);
        r = AppendConnectionListPage(Stream(a), static_cast<int32_t>(a.size()), list, head);
        // After the second page 16 of the 20 announced entries are in, so more are wanted; the
        // four of the third page complete the list. At 20 bytes per stored entry the position ends
        // at 400.
        EXPECT_EQ(r, p[0] == 16 ? TListPageResult::Done : TListPageResult::More);
    }
    EXPECT_EQ(r, TListPageResult::Done);
    EXPECT_EQ(list.Position(), 400);
    EXPECT_EQ(head.Entries, 20);
    EXPECT_EQ(head.IgmpStreams, 5u);
    // Entry 4 (IGMP): address 239.1.2.4 as LE32, port + 0x20000, name.
    const uint8_t* e = list.Memory() + 4 * 20;
    EXPECT_EQ(e[0], 4); EXPECT_EQ(e[3], 239);
    EXPECT_EQ(e[4], 0xD2); EXPECT_EQ(e[5], 0x04); EXPECT_EQ(e[6], 0x02);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 8), 12), "Stream 00004");
    EXPECT_EQ(list.Memory()[5 * 20 + 6], 0x00); // entry 5 is not IGMP
}

TEST(DeviceProgrammingAnswers, BrokenListPagesAreErrors)
{
    TMemoryStream list(8192);
    TListPageHead head;
    // Each case starts from a fresh valid page and spoils one thing, so an Error can be traced to
    // that one change.
    auto a = ListPage(20, 0, 8);
    a[25] = 0x03;
    EXPECT_EQ(AppendConnectionListPage(Stream(a), static_cast<int32_t>(a.size()), list, head), TListPageResult::Error);
    a = ListPage(20, 0, 8);
    a[22] = 0xFD;
    EXPECT_EQ(AppendConnectionListPage(Stream(a), static_cast<int32_t>(a.size()), list, head), TListPageResult::Error);
    a = ListPage(20, 0, 8); // seven entries arrived
    EXPECT_EQ(AppendConnectionListPage(Stream(a), 41 + 32 * 7, list, head), TListPageResult::Error);
    // None of the three refused pages moved the position, so a broken page leaves no partial
    // entries behind it.
    EXPECT_EQ(list.Position(), 0);
    // A device count beyond the list's 256 entries reads 256.
    list.SetPosition(255 * 20);
    // The position is at slot 255, the last of 256. Of the eight entries in this page one still
    // fits, so the position ends at 256 x 20 = 5120.
    a = ListPage(3000, 255, 8);
    EXPECT_EQ(AppendConnectionListPage(Stream(a), static_cast<int32_t>(a.size()), list, head), TListPageResult::Done);
    EXPECT_EQ(head.DeviceEntries, 3000u);
    EXPECT_EQ(head.Entries, 256);
    EXPECT_EQ(list.Position(), 256 * 20);
    EXPECT_EQ(list.Size(), 8192);
}

TEST(DeviceProgrammingAnswers, EraseStatesNeedTheWholeAnswer)
{
    auto a = IpStatus(730);
    // Only the low bits count as filter states: 0x13 must read back as 0x03.
    a[544] = 0x13;
    a[583] = 0x01;
    a[652] = 0x03;
    uint8_t pid = 0, psi = 0;
    ASSERT_TRUE(ReadPidFilterStates(Stream(a), 730, pid));
    EXPECT_EQ(pid, 0x03);
    ASSERT_TRUE(ReadPsiInserterStates(Stream(a), 730, psi));
    // Output n sets bit n - 1, so outputs 1, 2 and 4 give 1 + 2 + 8 = 0x0B. The state bytes lie 23
    // apart, at 583, 606, 629 and 652, and the 0x03 in the last one still sets a single bit.
    EXPECT_EQ(psi, 0x0B); // output 2 erasing in the fixture, 1 and 4 here
    // 544 bytes end at offset 543, one short of the state byte. The next check does the same for
    // the byte at 652.
    EXPECT_FALSE(ReadPidFilterStates(Stream(a), 544, pid));
    EXPECT_FALSE(ReadPsiInserterStates(Stream(a), 652, psi));
}
