// The diagnostics decoders of the three device kinds: report lines and chart
// values from answers written out byte by byte here, and from the device
// emulator's answers over UDP.
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "device/asi/AsiDiagnostics.h"
#include "device/clock/OutputClock.h"
#include "device/clock/OutputFrames.h"
#include "device/DiagnosticsText.h"
#include "device/ip/IpDiagnostics.h"
#include "device/link/Frames.h"
#include "device/multiformat/Asi6Diagnostics.h"
#include "state/MainState.h"

#include "emulator/DeviceEmulator.h"
#include "UdpPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Lines = std::vector<AnsiString>;

// An answer image to fill byte by byte.
struct Image {
    // Bytes that no test sets stay zero, so many expected lines, such as "Switched Off" or a rate
    // of 0 bit/s, come from this default and not from an explicit assignment.
    std::vector<uint8_t> b;
    // The magic is copied without its terminating zero and is cut to n bytes, so a very small
    // image cannot be overrun. The first 21 bytes hold the default text. The ASI and multiformat
    // images pass the six-byte "QZ-Net", which leaves bytes 6 and up free for fields.
    explicit Image(size_t n, const char* magic = "HBLink_Tovernalis-Net") : b(n, 0)
    {
        std::memcpy(b.data(), magic, std::min(n, std::strlen(magic)));
    }
    // Writes the low bytes of v in big-endian order, filling from the last position backwards;
    // higher bits are dropped. Put(16, 7208, 2) stores 0x1C, 0x28. For fields that the decoder
    // reads little-endian, the tests pass the bytes swapped: 0xE803 stores 0xE8, 0x03, which reads
    // back as 1000. The range at + bytes must lie inside the image, because nothing here checks
    // it.
    void Put(size_t at, uint32_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i, v >>= 8)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    // Builds a new stream from the current bytes on each call, so a test can change the image
    // between two decodes without touching a stream made earlier.
    TMemoryStream Stream() const
    {
        TMemoryStream s;
        s.Write(b.data(), static_cast<int64_t>(b.size()));
        return s;
    }
    // The decoders take the answer length apart from the stream. Tests for short answers pass a
    // smaller number here while the stream keeps its full content.
    int32_t Size() const { return static_cast<int32_t>(b.size()); }
};

// Compares whole lines, so tabs, double spaces and units must match exactly; a changed space in a
// report text fails the test.
bool Has(const Lines& L, const AnsiString& line) { return std::find(L.begin(), L.end(), line) != L.end(); }

// Gives L.size() for a line that is absent. On the left of EXPECT_LT this fails the comparison,
// since no index on the right can be larger.
size_t IndexOf(const Lines& L, const AnsiString& line)
{
    return static_cast<size_t>(std::find(L.begin(), L.end(), line) - L.begin());
}

// Fixed project name, time and address make the report lines reproducible. The settings path is
// meant not to exist, and the reports then show "Unknown Device". DateTimeText is left unset, so
// dates go through the report's own default format unless a test sets it.
TDiagnosticsContext Context()
{
    TDiagnosticsContext c;
    c.ProjectName = "Headend";
    c.NowText = "17.12.2026   08:00:00";
    c.DeviceIp = "127.0.0.1";
    c.SettingsFile = "/nonexistent/settings.ini";
    return c;
}

// An IP status answer with output n's block: counts in packets.
struct IpOutput {
    // Counts are packets of 188 bytes, that is 1504 bits each. In the expected values a rate in
    // kbit/s is count * 1504 / 1000 without the fraction: 333 packets give 500, 6649 give 10 000.
    uint32_t SdramInput = 0, Amount = 0, Size = 0, Free = 0, Psi = 0;
    // The default 0x80 in Flags2 selects 188-byte packets with the NCO clock. Without bit 0x80 the
    // output has 204-byte packets; bit 0x40 selects the PLL clock.
    uint8_t Flags0 = 0, Flags1 = 0, Flags2 = 0x80;
    uint16_t Divider = 0;
    uint32_t Word = 0;
    // The clock counts bytes, so the default gives 5 000 000 * 8 = 40 000 000 bit/s.
    uint32_t Nco = 5000000;
};

// Lays out one 23-byte block per output from offset 568, so output 4 covers bytes 637 to 659; the
// NCO frequencies lie apart, from offset 389. The array index is the output number minus one,
// while the decoded records are indexed by the output number itself.
Image IpAnswer(const std::array<IpOutput, 4>& outs, uint32_t portPackets = 0)
{
    Image a(730);
    // The value 7 marks a status answer. With another value the report stops before the output
    // section, as NotAStatusAnswerStopsAfterThePortLimits checks.
    a.b[534] = 7;
    a.Put(552, portPackets, 3);
    for (int n = 1; n <= 4; ++n) {
        const IpOutput& o = outs[n - 1];
        const size_t b = 568 + 23 * (n - 1);
        a.Put(b, o.SdramInput, 3);
        a.Put(b + 3, o.Amount, 3);
        // The flags share this byte with the top of the 24-bit Amount field, so they are ORed in
        // after Put; the other order would let Put overwrite them. The count itself has 20 bits,
        // which leaves the high nibble for flags.
        a.b[b + 3] |= o.Flags0;
        a.Put(b + 6, o.Size, 3);
        a.Put(b + 9, o.Free, 3);
        a.Put(b + 12, o.Psi, 3);
        a.b[b + 15] = o.Flags1;
        a.b[b + 16] = o.Flags2;
        a.Put(b + 17, o.Divider, 2);
        a.Put(b + 19, o.Word, 4);
        a.Put(389 + 4 * (n - 1), o.Nco, 4);
    }
    return a;
}

// ---- IP data-rate charts -------------------------------------------------------

TEST(IpCharts, PortFilterBar)
{
    // 83112 packets * 1504 bits are 125 000 448 bit/s, hence 125 000 kbit/s, a bar of 125 and "12
    // %", which is 12.5 without its fraction.
    Image a = IpAnswer({}, 83112);
    TIpChartState st;
    std::array<TOutputRecord, 5> rec {};
    TIpChartFrame f;
    ASSERT_TRUE(IpDataRateCharts(a.Stream(), a.Size(), {}, st, rec, f));
    EXPECT_EQ(f.PortRate, 125000);
    EXPECT_EQ(f.PortBar.Value, 125);
    EXPECT_EQ(f.PortBarLabel, "12 %");
    EXPECT_EQ(f.PortBar.Colour, Rgb(128, 128, 208));
    EXPECT_EQ(f.PortAxisTitle, "Data Rate: 125 000 kbit/s");
    // The port filter's rate is stored in the record of output 1 alone; record 2 stays at 0.
    EXPECT_EQ(rec[1].InputRate, 125000);
    EXPECT_EQ(rec[2].InputRate, 0);
}

// Gives each output a different clock, packet size or count so that one decode covers the NCO, the
// PLL, both packet formats and the masked SDRAM amount. Values that feed later calls are checked
// in the chart state as well as in the frame.
TEST(IpCharts, OutputRecordsAndRates)
{
    std::array<IpOutput, 4> o {};
    o[0].Free = 6649; // 10 000 kbit/s
    o[0].Psi = 333;   // 500 kbit/s
    o[1].Flags2 = 0x00; // 204-byte packets
    o[2].Flags2 = 0xC0; // PLL clock, 188
    TClockSettings pll;
    // The search yields the nearest setting it can reach, so the checks below compare with
    // AchievedFrequency and not with the requested 6 000 000.
    ASSERT_TRUE(FindClockSettings25(6000000, pll));
    o[2].Divider = static_cast<uint16_t>(pll.OutputDivider);
    o[2].Word = PllRegisterWord(pll);
    Image a = IpAnswer(o);
    // A 20-bit count under a flag nibble.
    a.b[568 + 23 * 3 + 3] = 0xF1;
    // The three bytes F1 00 10 hold flag nibble F and count 0x10010 = 65552. Times 1504 this is 98
    // 590 208 bits, so the amount must be 98590. If the flag nibble were not masked off, the
    // amount would be many times larger.
    a.b[568 + 23 * 3 + 4] = 0x00;
    a.b[568 + 23 * 3 + 5] = 0x10;
    TIpChartState st;
    std::array<TOutputRecord, 5> rec {};
    // Preset to show that decoding the charts leaves this field of the record alone; the check for
    // 1 below depends on it.
    rec[1].PcrCorrector = 1;
    TIpChartFrame f;
    ASSERT_TRUE(IpDataRateCharts(a.Stream(), a.Size(), {}, st, rec, f));
    EXPECT_EQ(rec[1].OutputRate, 40000000);
    // Useful rate is output minus free plus PSI, in kbit/s: 40 000 - 10 000 + 500 = 30 500.
    EXPECT_EQ(rec[1].UsefulRate, 30500);
    EXPECT_EQ(rec[1].PcrCorrector, 1); // not touched
    // The division by 204 comes first and drops its remainder: 40 000 000 / 204 = 196078, times
    // 188 = 36 862 664. Multiplying first would give 36 862 745 and fail here.
    EXPECT_EQ(rec[2].OutputRate, 36862664);
    EXPECT_EQ(rec[3].PllFrequency, pll.AchievedFrequency);
    EXPECT_EQ(rec[3].OutputRate, pll.AchievedFrequency * 8);
    // Flags2 ends up in bits 16 to 23 of the combined flags, and the byte that holds Flags0 in
    // bits 0 to 7. For output 4 that low byte is the full 0xF1, including the top bits of the
    // count.
    EXPECT_EQ(rec[3].Flags, 0xC00000u);
    EXPECT_EQ(rec[4].SdramAmount, 98590);
    EXPECT_EQ(rec[4].Flags & 0xFF, 0xF1u);
    // The SDRAM axis grew to the amount + a tenth; the useful axis stayed.
    EXPECT_EQ(st.SdramAxisMax, 98590 + 9859);
    // An axis grows when a value exceeds it. 30 500 is below 80 000, so this axis keeps its start
    // value, while the SDRAM axis had to grow to 108 449.
    EXPECT_EQ(st.UsefulAxisMax, 80000);
    EXPECT_EQ(st.UsefulMax[1], 30500);
    EXPECT_EQ(f.SdramBars[3].Value, 98590);
    EXPECT_EQ(f.UsefulBars[0].Value, 30500);
    // Bar arrays start at 0 for output 1, but the bar's X position is the output number.
    EXPECT_EQ(f.UsefulBars[0].X, 1);
}

// Runs each flag combination on output 3 and checks which colours change. Bit 0x40 of the first
// flags byte turns the SDRAM bar red, bit 0x02 of the second the PSI bar; either one also reddens
// the useful rate and the panel. The last case sets the neighbouring bits 0x80 and 0x01 and
// expects the normal colours.
TEST(IpCharts, Colours)
{
    struct Case {
        uint8_t flags0, flags1;
        uint32_t sdram, psi, useful, panel;
    } cases[] = {
        {0x00, 0x00, Rgb(224, 96, 32), Rgb(6, 206, 186), Rgb(96, 224, 1), Rgb(96, 176, 32)},
        {0x00, 0x02, Rgb(224, 96, 32), Rgb(255, 64, 0), Rgb(255, 64, 0), Rgb(240, 64, 0)},
        {0x40, 0x00, Rgb(255, 64, 0), Rgb(6, 206, 186), Rgb(255, 64, 0), Rgb(240, 64, 0)},
        {0x80, 0x01, Rgb(224, 96, 32), Rgb(6, 206, 186), Rgb(96, 224, 1), Rgb(96, 176, 32)},
    };
    for (const Case& c : cases) {
        std::array<IpOutput, 4> o {};
        o[2].Flags0 = c.flags0;
        o[2].Flags1 = c.flags1;
        Image a = IpAnswer(o);
        // A new state, record set and frame per case keep a red colour of one case from showing up
        // in the next.
        TIpChartState st;
        std::array<TOutputRecord, 5> rec {};
        TIpChartFrame f;
        ASSERT_TRUE(IpDataRateCharts(a.Stream(), a.Size(), {}, st, rec, f));
        EXPECT_EQ(f.SdramBars[2].Colour, c.sdram);
        EXPECT_EQ(f.PsiBars[2].Colour, c.psi);
        EXPECT_EQ(f.UsefulBars[2].Colour, c.useful);
        // Panel colours are indexed by output number, so entry 3 belongs to the same output as bar
        // 2 above. Entry 1 is checked to show that the flags do not reach another output.
        EXPECT_EQ(f.PanelColours[3], c.panel);
        EXPECT_EQ(f.PanelColours[1], Rgb(96, 176, 32));
    }
}

// The tick list is indexed by output number, so outputs 2 and 4 are ticked here. Points come out
// from the highest output down, and the titles describe output 2, the last one handled.
TEST(IpCharts, TickedOutputsGetPointsAndTitles)
{
    std::array<IpOutput, 4> o {};
    o[1].SdramInput = 1000;
    o[1].Psi = 333;
    o[1].Free = 6649;
    o[3].Nco = 7500000; // 60 000 000 bit/s
    Image a = IpAnswer(o);
    TIpChartState st;
    // The chart time becomes the X value of the new points.
    st.Seconds = 17;
    std::array<TOutputRecord, 5> rec {};
    TIpChartFrame f;
    ASSERT_TRUE(IpDataRateCharts(a.Stream(), a.Size(), {false, false, true, false, true}, st, rec, f));
    ASSERT_EQ(f.Points.size(), 2u);
    EXPECT_EQ(f.Points[0].Output, 4);
    EXPECT_EQ(f.Points[0].OutputRate, 60000);
    EXPECT_EQ(f.Points[0].LineColour, Rgb(58, 101, 1));
    EXPECT_EQ(f.Points[0].AreaColour, Rgb(153, 251, 18));
    EXPECT_EQ(f.Points[1].Output, 2);
    EXPECT_EQ(f.Points[1].X, 17);
    EXPECT_EQ(f.Points[1].UsefulRate, 40000 - 10000 + 500);
    EXPECT_EQ(f.Points[1].LineColour, Rgb(128, 0, 123));
    EXPECT_TRUE(f.TitlesSet);
    EXPECT_EQ(f.SdramTitle, "PID Filter-2: 1 504 kbit/s");
    EXPECT_EQ(f.PsiTitle, "PSI-2: 500 kbit/s");
    // The free figure in the title is the free rate less the PSI rate: 10 000 - 500 = 9 500
    // kbit/s. The useful rate still starts from the full 10 000.
    EXPECT_EQ(f.FreeTitle, "Free-2: 9 500 kbit/s");
    EXPECT_EQ(f.MaxLabel, "TS-2 Useful Data Rate max = 30 500 kbit/s");
    // The rate axis leaves room above the largest point: 60 000 / 0.95 = 63 157, without the
    // fraction.
    EXPECT_EQ(st.RateAxisMax, 63157);

    TIpChartFrame none;
    // Reuses the state of the first call with no output ticked: the grown axes and maxima must not
    // bring back points or titles.
    ASSERT_TRUE(IpDataRateCharts(a.Stream(), a.Size(), {}, st, rec, none));
    EXPECT_FALSE(none.TitlesSet);
    EXPECT_TRUE(none.Points.empty());
}

// The decoder must check the size before it writes anything. The records, the frame and the state
// are preset with recognisable values, and all of them have to survive both refusals.
TEST(IpCharts, ShortAnswerChangesNothing)
{
    Image a = IpAnswer({}, 83112);
    // The last byte of output 4's block is at offset 659, so an answer needs 660 bytes and this
    // one is a single byte short.
    a.b.resize(659);
    TIpChartState st;
    st.Seconds = 3;
    std::array<TOutputRecord, 5> rec {};
    rec[1].NcoFrequency = 123;
    TIpChartFrame f;
    f.PortRate = 77;
    EXPECT_FALSE(IpDataRateCharts(a.Stream(), a.Size(), {true, true, true, true, true}, st, rec, f));
    // A stream that still holds an earlier, longer answer behind a short one.
    Image longer = IpAnswer({}, 83112);
    // The stream is long enough, but the size argument says 100. The argument decides, since
    // otherwise old bytes behind a short answer would be decoded as new ones.
    EXPECT_FALSE(IpDataRateCharts(longer.Stream(), 100, {}, st, rec, f));
    EXPECT_EQ(rec[1].NcoFrequency, 123);
    EXPECT_EQ(f.PortRate, 77);
    EXPECT_EQ(st.Seconds, 3);
}

// ---- IP diagnostics report -----------------------------------------------------

TEST(IpReport, ModuleTexts)
{
    // \xD7 is the multiplication sign in the single-byte Windows character set, so it must stay
    // one byte and not become UTF-8.
    EXPECT_EQ(ProgrammedModuleText(8), "IP Remultiplexer - Erase 4\xD7PID Filter");
    EXPECT_EQ(ProgrammedModuleText(9), "TS Output-1  / PID Filter");
    EXPECT_EQ(ProgrammedModuleText(27), "TS Output-3  / NCO-PLL-Packet Format");
    EXPECT_EQ(ProgrammedModuleText(13), " PID Filter");
    EXPECT_EQ(ProgrammedModuleText(56), "IP Remultiplexer ");
    EXPECT_EQ(ProgrammedModuleText(0), "IP Remultiplexer - Erase ...");
    EXPECT_EQ(ProgrammedModuleText(34), "TS Output-2  / PCR Corrector On-Off");
}

// Runs the report with a refresh callback that decodes the chart values into the records handed to
// the report. The output rates in the report come from those records, so the callback has to run
// inside the call and before they are read. The optional flag tells whether it ran.
Lines Report(const Image& a, bool* refreshed = nullptr)
{
    std::array<TOutputRecord, 5> rec {};
    TIpChartState st;
    TMemoryStream s = a.Stream();
    bool ran = false;
    Lines L = IpDiagnosticsReport(s, a.Size(), Context(), [&] {
        ran = true;
        TIpChartFrame f;
        IpDataRateCharts(s, a.Size(), {}, st, rec, f);
    }, rec);
    // Callers that do not care pass no pointer.
    if (refreshed)
        *refreshed = ran;
    return L;
}

TEST(IpReport, FieldsAsShown)
{
    std::array<IpOutput, 4> o {};
    o[0].Flags2 = 0x00; // 204-byte packets: 36 862 664 bit/s
    // 10000 port packets give the 15 040 000 bit/s expected below.
    Image a = IpAnswer(o, 10000);
    a.b[25] = 3;
    a.b[26] = 7;
    a.Put(31, 7602, 2);
    a.b[40] = 0x80;
    // The repetition time counts in steps of 0.4 s: 15 gives 6.0 s, and the 1 set further down
    // gives 0.4 s.
    a.b[263] = 15;
    // One bit per PCR corrector, bit 0 for corrector 1: 0x05 switches on 1 and 3 and leaves 2 and
    // 4 off.
    a.b[726] = 0x05;
    a.Put(664, 12, 2);
    a.b[668] = 200;
    a.b[449] = 27;
    a.Put(471, 7602, 2);
    a.b[470] = 9;
    Lines L = Report(a);
    EXPECT_EQ(L[0], " Diagnostics Report ");
    EXPECT_EQ(L[2], " Project name: \t\tHeadend");
    EXPECT_EQ(L[5], " Device Name \t\tUnknown Device");
    EXPECT_EQ(L[6], " Device Type \t\tQZ - 7602");
    EXPECT_TRUE(Has(L, " Ethernet Controller: \t3.07"));
    EXPECT_TRUE(Has(L, " Ethernet Link \t\t100 Mbit/s  (100 Base-T)"));
    EXPECT_TRUE(Has(L, " IGMP Repetition Time \t6.0 s"));
    EXPECT_TRUE(Has(L, " ARP Advertisement \tSwitched Off"));
    EXPECT_TRUE(Has(L, " IGMP Switch \t\tNot found"));
    EXPECT_TRUE(Has(L, " Port Filter Input Data Rate \t15 040 000 bit/s"));
    // A 204-byte output gets two lines, both from the truncated 196078: times 188 for the useful
    // packets, times 204 = 39 999 912 for the whole stream. That is why the second figure is not a
    // round 40 000 000.
    EXPECT_TRUE(Has(L, " Output-1 Data Rate \t36 862 664 bit/s (188 B/P)"));
    EXPECT_TRUE(Has(L, " Output-1 Data Rate \t39 999 912 bit/s (204 B/P)"));
    EXPECT_TRUE(Has(L, " PCR Corrector-1 Status \tSwitched On"));
    EXPECT_TRUE(Has(L, " Number of PCR PIDs \t12"));
    EXPECT_TRUE(Has(L, " PCR Algorithm Restart Count \t200   (0 ... 255)"));
    EXPECT_TRUE(Has(L, " PCR Corrector-2 Status \tSwitched Off"));
    EXPECT_TRUE(Has(L, " PCR Corrector-3 Status \tSwitched On"));
    EXPECT_TRUE(Has(L, " PCR Corrector-4 Status \tSwitched Off"));
    EXPECT_TRUE(Has(L, " Programmed module \tTS Output-3  / NCO-PLL-Packet Format"));
    EXPECT_TRUE(Has(L, " Programmed by \t\tSW-7602 Software  (Programmer Id: 9)"));
    // The date bytes are all zero, and day 0 of a Delphi-style date is 30.12.1899.
    EXPECT_TRUE(Has(L, " Date of last programming \t30.12.1899   00:00:00"));
    EXPECT_EQ(L.back(), " ");
    EXPECT_EQ(L[L.size() - 2], " Write your comment here !");

    a.b[40] = 0x3F;
    a.b[263] = 1;
    // This byte tells that an IGMP switch was found; its address is then read from bytes 283 to
    // 286. While it was 0 the report said "Not found".
    a.b[264] = 1;
    a.b[283] = 10;
    a.b[286] = 9;
    L = Report(a);
    EXPECT_TRUE(Has(L, " Ethernet Link \t\tunknown"));
    EXPECT_TRUE(Has(L, " IGMP Repetition Time \t0.4 s"));
    EXPECT_TRUE(Has(L, " IGMP Switch IP Address \t10.0.0.9"));
}

TEST(IpReport, NotAStatusAnswerStopsAfterThePortLimits)
{
    Image a = IpAnswer({});
    a.b[534] = 6;
    // Starts as true so that the false below can only have been written by Report.
    bool refreshed = true;
    Lines L = Report(a, &refreshed);
    EXPECT_FALSE(refreshed);
    ASSERT_GE(L.size(), 3u);
    // rfind with position 0 tests for a prefix, because the value after the tab is of no interest
    // here.
    EXPECT_EQ(L[L.size() - 3].rfind(" TS Port Lower Limit \t", 0), 0u);
    EXPECT_EQ(L[L.size() - 2], " ");
    EXPECT_EQ(L.back(), " No IP Remultiplexer answer received !");
}

TEST(IpReport, ShortAnswerIsReported)
{
    Image a = IpAnswer({});
    bool refreshed = true;
    TMemoryStream s = a.Stream();
    std::array<TOutputRecord, 5> rec {};
    Lines L = IpDiagnosticsReport(s, 600, Context(), [&] { refreshed = true; }, rec);
    refreshed = false;
    // The stream holds all 730 bytes, yet the report has to go by the 600 it is told and must
    // leave the chart refresh out.
    L = IpDiagnosticsReport(s, 600, Context(), [&] { refreshed = true; }, rec);
    EXPECT_FALSE(refreshed);
    EXPECT_TRUE(Has(L, " Answer too short: 600 bytes"));
    EXPECT_EQ(L.back(), " No IP Remultiplexer answer received !");
}

// The device date is a raw 8-byte double at offset 441 and may hold any bit pattern. NaN and
// values far outside the calendar have to end as "unknown" before any date conversion.
TEST(IpReport, DeviceDateChecked)
{
    Image a = IpAnswer({});
    const double bad[] = {std::nan(""), 1e300, -1e9};
    for (double d : bad) {
        std::memcpy(&a.b[441], &d, 8);
        EXPECT_TRUE(Has(Report(a), " Date of last programming \tunknown"));
    }
    const double good = 46000.5;
    std::memcpy(&a.b[441], &good, 8);
    TDiagnosticsContext c = Context();
    c.DateTimeText = [](double) { return AnsiString("formatted"); };
    std::array<TOutputRecord, 5> rec {};
    // The refresh callback may be empty: the report passes the point where it would be called and
    // still reaches the date line.
    Lines L = IpDiagnosticsReport(a.Stream(), a.Size(), c, nullptr, rec);
    EXPECT_TRUE(Has(L, " Date of last programming \tformatted"));
}

// Takes the same path as a real query: program first, then ask for the status, then decode. The
// order matters, because the stamp and the corrector bits of the answer come from the programming
// frame sent before.
TEST(IpReport, EmulatorAnswerEndToEnd)
{
    emu::DeviceEmulator device(emu::Kind::IpRemultiplexer);
    devtest::UdpPeer peer;
    // Switch PCR correctors 1 and 2 on first, with a stamp that the answer
    // carries back.
    std::string stamp;
    BuildProgrammingStamp(26, stamp, 46000.5, 5);
    // Mask 0x03 switches on correctors 1 and 2, which the report lines below show as 2 on and 3
    // off. An empty answer stops the test here, before the status is misread.
    ASSERT_FALSE(peer.Exchange(PcrCorrectorFrame(0x03, stamp), device.Port()).empty());
    int32_t size = 0;
    TMemoryStream s = peer.ExchangeStream(QueryFrame(), device.Port(), size);
    // Checked before decoding, so that a truncated answer is reported as such and not as a row of
    // missing lines.
    ASSERT_GE(size, IpReportAnswerMinSize);
    std::array<TOutputRecord, 5> rec {};
    TIpChartState st;
    TIpChartFrame frame;
    Lines L = IpDiagnosticsReport(s, size, Context(), [&] {
        IpDataRateCharts(s, size, {false, true, false, false, false}, st, rec, frame);
    }, rec);
    EXPECT_TRUE(Has(L, " Device Type \t\tQZ - 7602"));
    EXPECT_TRUE(Has(L, " Serial Number: \t\t1 234 567"));
    EXPECT_TRUE(Has(L, " ARP Repetition Time \t20 s"));
    EXPECT_TRUE(Has(L, " IGMP Repetition Time \t10.0 s"));
    EXPECT_TRUE(Has(L, " IGMP Switch MAC \t\t00:1B:2C:3D:4E:5F  (hexa)"));
    EXPECT_TRUE(Has(L, " Port Filter Input Data Rate \t15 040 000 bit/s"));
    EXPECT_TRUE(Has(L, " Programmed module \tTS Output-2  / NCO-PLL-Packet Format"));
    EXPECT_TRUE(Has(L, " PCR Corrector-2 Status \tSwitched On"));
    EXPECT_TRUE(Has(L, " PCR Corrector-3 Status \tSwitched Off"));
    EXPECT_TRUE(Has(L, " Actuel SDRAM Overflow \tYes")); // output 2's flags byte 0
    EXPECT_EQ(rec[1].NcoFrequency, 5000000);
    EXPECT_EQ(rec[1].OutputRate, 40000000);
    EXPECT_EQ(rec[1].UsefulRate, 40000 - 10000 + 499);
    ASSERT_EQ(frame.Points.size(), 1u);
    EXPECT_EQ(frame.Points[0].Output, 1);
    // Bar 1 is output 2, the output whose overflow flag also produces the SDRAM line above.
    EXPECT_EQ(frame.SdramBars[1].Colour, Rgb(255, 64, 0));
}

// ---- ASI diagnostics report ----------------------------------------------------

Image AsiAnswer() { return Image(64, "QZ-Net"); }

// Uses type 7204 unless told otherwise. The type decides whether steps 7 and 8 follow, so tests of
// the second input group pass 7208.
Lines Step(int step, const Image& a, TAsiStepEffects& fx, int32_t type = 7204)
{
    return AsiDiagnosticsStep(step, a.Stream(), a.Size(), type, Context(), fx);
}

// The same effects object goes through all three calls on purpose: results such as 4 filter pairs
// or a corrector that is on must be overwritten by the later answers, not left standing.
TEST(AsiReport, Identity)
{
    Image a = AsiAnswer();
    a.Put(16, 7208, 2);
    a.Put(18, 4321, 2);
    a.b[9] = 0xE0;
    // The high nibble gives the ARP time: 0x35 holds 0x30 = 48 sec. The 0x0F used later has a zero
    // high nibble, which reads as switched off.
    a.b[20] = 0x35;
    a.b[21] = 0x01;
    a.b[22] = 0x01;
    a.b[23] = 2;
    a.b[24] = 5;
    TAsiStepEffects fx;
    Lines L = Step(2, a, fx);
    EXPECT_TRUE(fx.NewReport);
    EXPECT_EQ(fx.DeviceType, 7208);
    EXPECT_EQ(fx.TypeCaption, "Type: QZ-7208");
    EXPECT_EQ(fx.PidFilterPairs, 4);
    EXPECT_TRUE(fx.PcrCorrectorOn);
    EXPECT_EQ(fx.ClockFormatChoice, 1);
    EXPECT_EQ(fx.Output1Flags, 1u << 23);
    EXPECT_EQ(fx.PanelColour, 0xF0F0u);
    EXPECT_EQ(L, (Lines {" Diagnostics Report ", " ", " Project name: \t\tHeadend",
                         " Date \t\t\t17.12.2026   08:00:00", " ", " Device Name \t\tUnknown Device",
                         " Device Type \t\tQZ - 7208", " Serial Number: \t\t4321", " Ethernet Controller: \t2.05",
                         " IP Address \t\t127.0.0.1", " IP TV Option \t\tYes", " ARP Repetition Time \t48 sec"}));
    // A minor version below 10 is padded, 5 to "2.05", while 12 stays "2.12".
    a.b[24] = 12;
    a.b[20] = 0x0F;
    a.b[21] = 0xFF;
    a.b[9] = 0x40;
    a.Put(16, 7300, 2);
    L = Step(2, a, fx);
    EXPECT_TRUE(Has(L, " Ethernet Controller: \t2.12"));
    EXPECT_TRUE(Has(L, " ARP Advertisement \tSwitched Off"));
    EXPECT_TRUE(Has(L, " MAC Address Mode \tTovernalis Auto"));
    EXPECT_EQ(fx.PidFilterPairs, -1);
    EXPECT_FALSE(fx.PcrCorrectorOn);
    EXPECT_EQ(fx.ClockFormatChoice, 2);
    EXPECT_EQ(fx.Output1Flags, 0u);
    // Byte 9 selects the clock and format entry: 0xE0 gave 1 and 0x40 gave 2. 0x20 matches no
    // entry and gives -1.
    a.b[9] = 0x20;
    Step(2, a, fx);
    EXPECT_EQ(fx.ClockFormatChoice, -1);
}

TEST(AsiReport, TsSender)
{
    Image a = AsiAnswer();
    const uint8_t mac[] = {0x01, 0x00, 0x5E, 0x0A, 0xBC, 0xFF};
    std::memcpy(&a.b[8], mac, 6);
    a.b[14] = 239;
    a.b[15] = 1;
    a.b[16] = 2;
    a.b[17] = 3;
    a.Put(18, 12345, 2);
    a.b[20] = 1;
    a.b[21] = 1;
    a.b[22] = 0;
    a.b[23] = 0x13;
    TAsiStepEffects fx;
    // Ports are grouped with a space, unlike the serial number in step 2. The literal with \xD7 is
    // split in two, because a hex escape would otherwise take the digits of 188 as its own.
    EXPECT_EQ(Step(4, a, fx),
              (Lines {" ", " Settings of TS Sender Module ", " Destination IP Address \t239.1.2.3",
                      " Destination Port Number \t12 345", " Destination MAC Address \t01:00:5E:0A:BC:FF  (hexa)",
                      " UDP/IP Packet Format \tIP TV (7\xD7" "188)", " Sending Mode \t\tMulticast (Send TS to IP/MAC)",
                      " Sending Status \t\tSending TS (Always-after power on)"}));
}

// Bytes 41 to 48 hold one bit per corrector stage, and a cleared bit means a stage in use. All
// 0xFF therefore counts no PCR PIDs.
TEST(AsiReport, PcrCorrectorStages)
{
    Image a = AsiAnswer();
    a.b[7] = 0x0F;
    a.b[9] = 0x40;
    // Bit 0x02 means enabled. Bit 0x01 is clear, so the measured format is 204; the panel test
    // sets both bits and gets 188.
    a.b[32] = 0x02;
    for (int i = 41; i <= 48; ++i)
        a.b[static_cast<size_t>(i)] = 0xFF;
    TAsiStepEffects fx;
    Lines L = Step(5, a, fx);
    EXPECT_TRUE(fx.UpdatePanel);
    EXPECT_EQ(L[0], DashLine());
    EXPECT_EQ(L[1], " Read settings from   \tPCR Corrector");
    EXPECT_EQ(L[2], " Module address \t\th0F");
    EXPECT_TRUE(Has(L, " PCR Corrector Status \tEnabled"));
    EXPECT_TRUE(Has(L, " Packet Format \t\t204  (measured)"));
    EXPECT_TRUE(Has(L, " Number of PCR-PIDs \t0"));
    const AnsiString zeros = "00000000 00000000 00000000 00000000";
    EXPECT_TRUE(Has(L, "\t" + zeros + "   0-waiting"));
    EXPECT_TRUE(Has(L, "\t" + zeros + "   1-working"));

    for (int i = 41; i <= 48; ++i)
        a.b[static_cast<size_t>(i)] = 0x00;
    // 0xFE leaves one bit clear and the seven other bytes are zero, so 1 + 7 * 8 = 57 PIDs. The
    // report shows the bits inverted and lowest first, so 0xFE appears as 10000000.
    a.b[41] = 0xFE;
    L = Step(5, a, fx);
    EXPECT_TRUE(Has(L, " Number of PCR-PIDs \t57"));
    EXPECT_TRUE(Has(L, "\t10000000 11111111 11111111 11111111   0-waiting"));

    // A module byte other than 0x40 means that no corrector answered. The panel flag, true from
    // the calls before, has to go back to false.
    a.b[9] = 0x41;
    L = Step(5, a, fx);
    EXPECT_EQ(L.back(), " PCR Corrector module \tnot found !");
    EXPECT_FALSE(fx.UpdatePanel);
}

TEST(AsiReport, OutputMultiplexer)
{
    Image a = AsiAnswer();
    // The high nibble 1 marks the module as present and the low nibble gives its number of inputs,
    // here 2. That is why there is a line for input 2 but none for input 3.
    a.b[9] = 0x12;
    a.Put(32, 0xE803, 2); // 1000, little-endian
    // Flags of input 1. They cover enabled, 188-byte packets and, with bit 0x04, the overflow.
    a.b[34] = 0x0F;
    a.b[35] = 4;
    a.b[36] = 1;
    TAsiStepEffects fx;
    Lines L = Step(6, a, fx);
    EXPECT_TRUE(Has(L, " Module Name \t\tOutput Multiplexer (Input 1 ... 2)"));
    EXPECT_TRUE(Has(L, " Status of TS Input-1 \tEnabled"));
    EXPECT_TRUE(Has(L, " Packet Format (TS-1) \t188"));
    EXPECT_TRUE(Has(L, " Status of MUX Input-1 \tOverflow !"));
    EXPECT_TRUE(Has(L, " Number of Synchron Errors \t4 /sec"));
    EXPECT_TRUE(Has(L, " TS Input-1 Data Rate \t1 504 000 bit/s   (188/p)"));
    EXPECT_TRUE(Has(L, " TS Input-2 Data Rate \t0 bit/s   (188/p)"));
    EXPECT_FALSE(Has(L, " TS Input-3 Data Rate \t0 bit/s   (188/p)"));
    // On a 7204 this step is the last one, so it adds the closing comment line. On a 7208 two more
    // steps follow, and the same step must leave that line out.
    EXPECT_EQ(L.back(), " Write your comment here !");
    EXPECT_EQ(fx.PanelColour, 0xD040u);

    a.b[9] = 0x14;
    L = Step(6, a, fx, 7208);
    EXPECT_TRUE(Has(L, " Input 5 ... 8 \t\tEnabled"));
    EXPECT_TRUE(Has(L, " Null Packets  \t\tnot found"));
    EXPECT_TRUE(Has(L, " TS Input-4 Data Rate \t0 bit/s   (188/p)"));
    EXPECT_NE(L.back(), " Write your comment here !");

    a.b[9] = 0x00;
    L = Step(6, a, fx);
    EXPECT_EQ(L.back(), " Output Multiplexer \t\tnot found !");
}

TEST(AsiReport, InternalMultiplexerAndFifo)
{
    Image a = AsiAnswer();
    a.b[9] = 0x15;
    TAsiStepEffects fx;
    Lines L = Step(7, a, fx, 7208);
    EXPECT_TRUE(Has(L, " Module Name \t\tInternal Multiplexer (Input 5 ... 8)"));
    EXPECT_TRUE(Has(L, " Status of TS Input-8 \tDisabled"));
    EXPECT_TRUE(Has(L, " Null Packets  \t\tnot found"));
    a.b[9] = 0x18;
    // Stored as 0x64, 0x00, so little-endian 100 packets, which are 150 400 bit/s.
    a.Put(32, 0x6400, 2); // 100
    a.b[34] = 0x04;
    a.b[35] = 99;
    L = Step(8, a, fx, 7208);
    EXPECT_TRUE(Has(L, " Internal Mux Data Rate \t150 400 bit/s"));
    EXPECT_TRUE(Has(L, " Number of  packets in FIFO \t99"));
    EXPECT_TRUE(Has(L, " Packet Inserter Status \tOverflow !"));
    EXPECT_EQ(L.back(), " Write your comment here !");
    a.b[9] = 0x00;
    L = Step(8, a, fx, 7208);
    EXPECT_TRUE(Has(L, " Internal Multiplexer Module \tnot found !"));
    // Step 8 ends the report even when its module is missing, so the comment line must still be
    // added.
    EXPECT_EQ(L.back(), " Write your comment here !");
    EXPECT_TRUE(fx.UpdatePanel);
}

// Checks the limit from both sides: one byte less is refused with a single error line, and exactly
// the minimum is decoded. The full image stays in the stream, so the size argument alone makes the
// difference.
TEST(AsiReport, ShortAnswersAreReported)
{
    for (int step = 2; step <= 8; ++step) {
        Image a = AsiAnswer();
        TAsiStepEffects fx;
        const int32_t need = AsiStepAnswerMinSize(step);
        Lines L = AsiDiagnosticsStep(step, a.Stream(), need - 1, 7208, Context(), fx);
        EXPECT_FALSE(fx.Decoded) << step;
        EXPECT_EQ(L, Lines {" Answer too short: " + std::to_string(need - 1) + " bytes"}) << step;
        L = AsiDiagnosticsStep(step, a.Stream(), need, 7208, Context(), fx);
        EXPECT_TRUE(fx.Decoded) << step;
    }
    TAsiStepEffects fx;
    // Steps outside 2 to 8 have nothing to decode and give no lines.
    EXPECT_TRUE(Step(1, AsiAnswer(), fx).empty());
    EXPECT_TRUE(Step(9, AsiAnswer(), fx).empty());
}

// Plays a whole diagnostics run in order. Step 2 starts the report and yields the device type; the
// later steps depend on that type to include the second input group and to place the closing line.
TEST(AsiReport, EmulatorRunOf7208)
{
    emu::DeviceEmulator device(emu::Kind::AsiRemultiplexer);
    emu::AsiState st = device.Asi();
    st.Type = 7208;
    st.Dividers = {0, 0, 0, 0}; // D = 0: 1e14 / 1 / 125000 / 8
    st.OutputInputs[0].Count = 1000;
    device.SetAsi(st);
    devtest::UdpPeer peer;
    // One query per step; entry 0 belongs to step 2, hence the index step - 2 in the loop.
    struct Q {
        uint8_t cmd, unit;
        const char* tag;
    } steps[] = {{0x00, 0x00, "Send ACK 1"}, {0x00, 0x01, "Send ACK 2"}, {0x00, 0x02, "Send ACK 3"},
                 {0x09, 0x0F, "Read $0F  "}, {0x09, 0x0E, "Read $0E  "}, {0x09, 0x0C, "Read $0C  "},
                 {0x09, 0x0D, "Read $0D  "}};
    Lines report;
    // Still unknown when step 2 runs, which reads the type from its own answer.
    int32_t type = 0;
    for (int step = 2; step <= 8; ++step) {
        const Q& q = steps[step - 2];
        int32_t size = 0;
        TMemoryStream a = peer.ExchangeStream(MarkerFrame(q.cmd, q.unit, q.tag), device.Port(), size);
        ASSERT_GT(size, 0) << step;
        TAsiStepEffects fx;
        Lines L = AsiDiagnosticsStep(step, a, size, type, Context(), fx);
        ASSERT_TRUE(fx.Decoded) << step;
        if (fx.NewReport)
            report.clear();
        // Taken over before the next query, since steps 6 to 8 decide by it what they report.
        if (fx.SetDeviceType)
            type = fx.DeviceType;
        if (step == 3) {
            EXPECT_EQ(fx.Nco, 100000000);
        }
        report.insert(report.end(), L.begin(), L.end());
    }
    EXPECT_EQ(report[0], " Diagnostics Report ");
    EXPECT_TRUE(Has(report, " Device Type \t\tQZ - 7208"));
    EXPECT_TRUE(Has(report, " NCO frequency \t\t100 000 000 Hz"));
    EXPECT_TRUE(Has(report, " Sending Status \t\tSending TS (Always-after power on)"));
    EXPECT_TRUE(Has(report, " TS Input-1 Data Rate \t1 504 000 bit/s   (188/p)"));
    EXPECT_TRUE(Has(report, " Module Name \t\tInternal Multiplexer (Input 5 ... 8)"));
    EXPECT_TRUE(Has(report, " Number of  packets in FIFO \t17"));
    // Exactly one closing line shows that step 6 left it to step 8 for this type.
    EXPECT_EQ(std::count(report.begin(), report.end(), AnsiString(" Write your comment here !")), 1);
    EXPECT_EQ(report.back(), " Write your comment here !");
    EXPECT_LT(IndexOf(report, " Read settings from   \tPCR Corrector"),
              IndexOf(report, " Read settings from   \tOutput Multiplexer"));
}

// ---- ASI diagnostics panel --------------------------------------------------------

TEST(AsiPanel, InputBarsAndRunningSums)
{
    Image a = AsiAnswer();
    a.b[9] = 0x13;
    a.Put(32, 0xE803, 2); // input 1: 1000 packets
    a.Put(37, 0x0100, 2); // input 2: 1 packet
    a.b[39] = 0x04;       // input 2 overflow
    a.b[40] = 7;          // errors
    a.b[41] = 3;          // losses
    TAsiPanelState st;
    TAsiPanelUpdate u;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(AsiDiagnosticsPanel(6, a.Stream(), a.Size(), 7204, st, u));
    EXPECT_TRUE(u.Bars[1].Set);
    EXPECT_EQ(u.Bars[1].Value, 1504);
    EXPECT_EQ(u.Bars[1].Colour, AsiBarColour);
    // One packet is 1.504 kbit/s, cut to 1.
    EXPECT_EQ(u.Bars[2].Value, 1);
    EXPECT_EQ(u.Bars[2].Colour, AsiOverflowColour);
    EXPECT_EQ(*u.ErrorLabels[2], "7");
    // Losses add up over the answers, 5 * 3 = 15, while the error label shows the 7 of the latest
    // answer.
    EXPECT_EQ(*u.LossLabels[2], "15");
    EXPECT_EQ(st.LossSums[2], 15);
    // Not a 7208: inputs 5..8 and the FIFO area are flattened.
    EXPECT_TRUE(u.Bars[8].Set);
    EXPECT_EQ(u.Bars[8].Value, 0);
    EXPECT_EQ(*u.Gauge5, 0);
    EXPECT_EQ(*u.Label100, "Max number of FIFO packets ");
    a.b[39] = 0x00;
    ASSERT_TRUE(AsiDiagnosticsPanel(6, a.Stream(), a.Size(), 7208, st, u));
    EXPECT_EQ(u.Bars[2].Colour, AsiBarColour);
    // The update object still comes from the 7204 calls, where bars 5 to 8 were set. It must be
    // cleared on each call, because on a 7208 this step has no say over those bars.
    EXPECT_FALSE(u.Bars[5].Set);
    EXPECT_FALSE(u.Gauge4.has_value());

    // Only two inputs are reported now. Bar 3 is set to 0 so that its old height disappears, and
    // its label gets no new text.
    a.b[9] = 0x12;
    ASSERT_TRUE(AsiDiagnosticsPanel(6, a.Stream(), a.Size(), 7208, st, u));
    EXPECT_EQ(u.Bars[3].Value, 0);
    EXPECT_TRUE(u.Bars[3].Set);
    EXPECT_FALSE(u.ErrorLabels[3].has_value());
}

// Two things outlive a single answer here: the sum of uncorrected PCRs and the highest FIFO level.
// Both are kept in the state that all calls share.
TEST(AsiPanel, PcrCorrectorAndFifo)
{
    Image a = AsiAnswer();
    a.b[9] = 0x40;
    a.b[32] = 0x03;
    a.Put(35, 0x0500, 2); // 5 uncorrected
    for (int i = 41; i <= 48; ++i)
        a.b[static_cast<size_t>(i)] = 0xFF;
    TAsiPanelState st;
    TAsiPanelUpdate u;
    ASSERT_TRUE(AsiDiagnosticsPanel(5, a.Stream(), a.Size(), 7208, st, u));
    ASSERT_TRUE(AsiDiagnosticsPanel(5, a.Stream(), a.Size(), 7208, st, u));
    EXPECT_EQ(*u.Label109, "Number of PCR PIDs \t\t0");
    EXPECT_EQ(*u.Label110, "Packet Format (measured): \t188 Byte/Packet");
    EXPECT_EQ(*u.Label118, "64 stage PCR Corrector Status \tEnabled");
    // Two answers with 5 uncorrected PCRs each make 10.
    EXPECT_EQ(*u.Label116, "Sum of Uncorrected PCRs \t10");
    a.b[9] = 0x00;
    ASSERT_TRUE(AsiDiagnosticsPanel(5, a.Stream(), a.Size(), 7208, st, u));
    // Without the module the caption loses its number, and labels not written in this call are
    // empty in the update.
    EXPECT_EQ(*u.Label109, "Number of PCR PIDs ");
    EXPECT_FALSE(u.Label118.has_value());

    Image f = AsiAnswer();
    f.b[9] = 0x18;
    f.b[35] = 100;
    ASSERT_TRUE(AsiDiagnosticsPanel(8, f.Stream(), f.Size(), 7208, st, u));
    f.b[35] = 40;
    f.b[34] = 0x04;
    ASSERT_TRUE(AsiDiagnosticsPanel(8, f.Stream(), f.Size(), 7208, st, u));
    EXPECT_EQ(*u.Gauge4, 40);
    // The second gauge holds the peak of 100 from the answer before, although the level has
    // dropped to 40. The overflow flag colours both gauges.
    EXPECT_EQ(*u.Gauge5, 100);
    EXPECT_EQ(*u.Label100, "Max number of FIFO packets \t100");
    EXPECT_EQ(*u.Gauge4Colour, AsiOverflowColour);
    EXPECT_EQ(*u.Gauge5Colour, AsiOverflowColour);

    Image t = AsiAnswer();
    t.Put(16, 7202, 2);
    ASSERT_TRUE(AsiDiagnosticsPanel(2, t.Stream(), t.Size(), 0, st, u));
    // The type comes from the answer; the 0 passed in plays no part in this step.
    EXPECT_EQ(*u.DeviceType, 7202);
    EXPECT_EQ(*u.Label119, "Type: QZ-7202");
    // Steps 3 and 4 change nothing; a short answer is refused.
    ASSERT_TRUE(AsiDiagnosticsPanel(3, t.Stream(), t.Size(), 7202, st, u));
    // Step 3 is accepted with true but has nothing for the panel, so Decoded tells the two apart.
    EXPECT_FALSE(u.Decoded);
    const TAsiPanelState before = st;
    // Four input blocks of five bytes from offset 32 end at byte 51, so 51 bytes are one too few.
    // The sums must not move on a refused answer.
    EXPECT_FALSE(AsiDiagnosticsPanel(6, t.Stream(), 51, 7202, st, u));
    EXPECT_EQ(st.LossSums, before.LossSums);
}

// ---- multiformat diagnostics -----------------------------------------------------

Image Asi6Answer()
{
    Image a(228, "QZ-Net");
    a.b[8] = 0x45;
    a.b[9] = 26;
    a.Put(32, 7206, 2);
    return a;
}

TEST(Asi6Report, Lines)
{
    Image a = Asi6Answer();
    a.b[40] = 2;
    a.b[41] = 5;
    // The serial number is read as signed, so all bits set shows as -1.
    a.Put(34, 0xFFFFFFFF, 4);
    // Bit 0x80 means 188-byte packets and the low bits name the clock source, 1 being the PLL.
    a.b[46] = 0x81;
    a.Put(48, 5000000, 4);
    a.Put(52, 21, 2);
    a.Put(54, 0x02300BEC, 4);
    // The first byte counts sync errors. The next three hold flag 0x80 for 188-byte packets, flag
    // 0x40 for overflow and the packet count below them: 0x03E8 = 1000. The second input sets both
    // flags with a count of 0.
    const uint8_t in1[] = {0x05, 0x80, 0x03, 0xE8};
    const uint8_t in2[] = {0x00, 0xC0, 0x00, 0x00};
    std::memcpy(&a.b[104], in1, 4);
    std::memcpy(&a.b[108], in2, 4);
    // 40 bits in one piece: the top bit enables, bits 17 to 33 are the start and bits 0 to 16 the
    // stop. 0x83FFFF0010 gives start 0x1FFFF = 131 071 and stop 0x10010 = 65 552. Both addresses
    // cross byte borders, so a wrong shift shows at once.
    const uint8_t ins[] = {0x83, 0xFF, 0xFF, 0x00, 0x10};
    std::memcpy(&a.b[168], ins, 5);
    a.b[63] = 1;
    TAsi6ReportEffects fx;
    Lines L = Asi6DiagnosticsReport(a.Stream(), a.Size(), Context(), fx);
    ASSERT_TRUE(fx.Decoded);
    EXPECT_EQ(L[5], " IP Address \t\t127.0.0.1");
    EXPECT_TRUE(Has(L, " Version Number \t\tV 2.05"));
    EXPECT_TRUE(Has(L, " Serial Number \t\t-1"));
    EXPECT_TRUE(Has(L, " Packet Format \t\t188"));
    EXPECT_TRUE(Has(L, " Clk Source \t\tPLL"));
    EXPECT_TRUE(Has(L, " PLL Frequency \t\t5 000 000 Hz"));
    EXPECT_TRUE(Has(L, " Syncron Error-1\t\t5"));
    EXPECT_TRUE(Has(L, " Input-1 Data Rate \t\t1000 packet/s"));
    EXPECT_TRUE(Has(L, " Input-1 P Format \t\t188"));
    EXPECT_TRUE(Has(L, " Input-1 Overflow \t\t0"));
    EXPECT_TRUE(Has(L, " Input-2 Overflow \t\t1"));
    EXPECT_TRUE(Has(L, " Inserter-1       \t\tEnabled"));
    EXPECT_TRUE(Has(L, " Inserter-1  Start Address \t131 071"));
    EXPECT_TRUE(Has(L, " Inserter-1  Stop Address \t65 552"));
    EXPECT_TRUE(Has(L, " Inserter-4 Start Address \t0"));
    EXPECT_TRUE(Has(L, " Inserter-12  Stop Address \t0"));
    EXPECT_TRUE(Has(L, " Date of last programming \t30.12.1899   00:00:00"));
    EXPECT_TRUE(Has(L, " Programmed module \tASI+IP TS Remultiplexer"));
    EXPECT_TRUE(Has(L, " Programmed by \t\tSW-0 Software"));
    EXPECT_EQ(L.back(), " Programmer Id: \t\t0");
    EXPECT_EQ(fx.DeviceType, 7206);
    EXPECT_EQ(fx.TypeCaption, "Type: QZ-7206");
    EXPECT_EQ(fx.PacketFormatItem, 0);
    EXPECT_EQ(fx.ClockSourceItem, 1);
    EXPECT_EQ(fx.PcrCorrectorItem, 1);
    EXPECT_EQ(fx.NcoEditText, "  5000000 Hz");
    EXPECT_EQ(fx.PllEditText, "  5000000 Hz");

    a.b[41] = 12;
    a.b[80] = 4;
    L = Asi6DiagnosticsReport(a.Stream(), a.Size(), Context(), fx);
    EXPECT_TRUE(Has(L, " Version Number \t\tV 2.12"));
    EXPECT_TRUE(Has(L, " Programmed module \tPID Filter"));

    // The effects still say decoded from the call before; the short size has to reset that.
    L = Asi6DiagnosticsReport(a.Stream(), 200, Context(), fx);
    EXPECT_FALSE(fx.Decoded);
    EXPECT_EQ(L.back(), " Answer too short: 200 bytes");
}

TEST(Asi6Status, Display)
{
    Image a = Asi6Answer();
    const uint8_t in1[] = {0x05, 0x80, 0x03, 0xE8};
    std::memcpy(&a.b[104], in1, 4);
    a.b[46] = 0x02; // 204-byte packets, clock from TS input 1
    a.Put(48, 5000000, 4);
    // 100 packets * 1504 = 150 400, shown as 150 kbit.
    a.Put(132, 100, 2);        // 150 kbit
    a.Put(134, 1000, 3);       // null: 1504 kbit/s
    a.Put(137, 100, 3);        // inserted: 150 kbit/s
    a.Put(128, 10000, 3);
    TAsi6ChartState st;
    // Beyond the first time window, which ends at 70, so the axis has to move on to 60 to 130.
    st.Seconds = 71;
    TAsi6StatusFrame f;
    ASSERT_TRUE(Asi6StatusDisplay(a.Stream(), a.Size(), st, f));
    EXPECT_EQ(f.InputOverflowLamp, 0x20B040u);
    EXPECT_EQ(f.InputBars[0], 0);
    EXPECT_EQ(f.InputBars[1], 1504);
    EXPECT_EQ(f.InputBarColours[1], 0x40A080u);
    EXPECT_EQ(f.InputLabels[1], "Input - 1 \t5\t\t188");
    EXPECT_EQ(f.InputLabels[2], "Input - 2 \t0\t\t204");
    // A grown axis gets a tenth on top, in whole numbers: 1504 + 150, and 150 + 15 for the SDRAM
    // and inserted axes.
    EXPECT_EQ(st.InputAxisMax, 1504 + 150);
    EXPECT_EQ(f.InputRateLabel, "Input Data Rate: 15 040 kbit/s");
    EXPECT_EQ(f.SdramAmount, 150);
    EXPECT_EQ(st.SdramAxisMax, 165);
    EXPECT_EQ(f.MaxAmountLabel, "Max Amount: 150 Kbit");
    EXPECT_EQ(f.Inserted, 150);
    EXPECT_EQ(st.InsertedAxisMax, 165);
    EXPECT_EQ(f.ClockSourceLabel, "The Source of TS Clock: TS Input 1");
    EXPECT_TRUE(f.ClockNoteVisible);
    EXPECT_EQ(f.PacketFormatLabel, "Output Packet Format: 204");
    // Repeats the decoder's order of integer steps: 40 000 000 / 204 = 196078, * 188 = 36 862 664,
    // / 1000 = 36 862. Another order could round differently.
    const int32_t out = static_cast<int32_t>(int64_t {5000000} * 8 / 204 * 188 / 1000);
    EXPECT_EQ(f.OutputRate, out);
    // Null packets are taken off and inserted ones added: 36 862 - 1504 + 150 = 35 508. The output
    // rate label shows this figure too.
    EXPECT_EQ(f.UsefulRate, out - 1504 + 150);
    EXPECT_EQ(f.X, 71);
    EXPECT_EQ(st.TimeMin, 60);
    EXPECT_EQ(st.TimeMax, 130);
    EXPECT_EQ(f.OutputRateLabel, "Output Data Rate: " + Int64ToStrSpaced(out - 1504 + 150) + " kbit/s");

    // Overflow bits and the PLL clock.
    a.b[61] = 0x05;
    a.b[46] = 0x81;
    a.Put(52, 21, 2);
    a.Put(54, 0x02300BEC, 4);
    // The amount falls to 10 packets while the state is kept, so the label below must still show
    // the earlier maximum of 150.
    a.Put(132, 10, 2);
    TAsi6StatusFrame g;
    ASSERT_TRUE(Asi6StatusDisplay(a.Stream(), a.Size(), st, g));
    EXPECT_EQ(g.InputOverflowLamp, 0x0040FFu);
    // The bits 0x05 raise the input and PSI overflow but not the SDRAM one, so this lamp stays
    // green.
    EXPECT_EQ(g.SdramOverflowLamp, 0x20B040u);
    EXPECT_EQ(g.PsiOverflowLamp, 0x0040FFu);
    EXPECT_EQ(g.InputBarColours[3], 0x0040FFu);
    EXPECT_EQ(g.InsertedColour, 0x0040FFu);
    EXPECT_EQ(g.UsefulBarColour, 0x0040FFu);
    EXPECT_FALSE(g.ClockNoteVisible);
    EXPECT_EQ(g.ClockSourceLabel, "The Source of TS Clock: PLL");
    EXPECT_EQ(g.OutputRate, 40000);
    EXPECT_EQ(g.MaxAmountLabel, "Max Amount: 150 Kbit"); // the largest since Clear

    a.b[46] = 0x0C; // no text for source 12
    TAsi6StatusFrame h;
    ASSERT_TRUE(Asi6StatusDisplay(a.Stream(), a.Size(), st, h));
    // A source without a text leaves the label alone, so the caller keeps what it showed before.
    EXPECT_FALSE(h.SetClockSourceLabel);
}

TEST(Asi6Status, AxesStayUntilExceeded)
{
    Image a = Asi6Answer();
    // Starts at byte 105, behind the error count: flag 0x80 and 16 packets, which give 24 kbit/s
    // and stay below the initial axis of 100.
    a.Put(104 + 1, 0x800010, 3); // 16 packets: 24 kbit/s
    TAsi6ChartState st;
    TAsi6StatusFrame f;
    ASSERT_TRUE(Asi6StatusDisplay(a.Stream(), a.Size(), st, f));
    EXPECT_EQ(st.InputAxisMax, 100);
    EXPECT_EQ(st.SdramAxisMax, 100);
    EXPECT_EQ(st.InsertedAxisMax, 100);
    EXPECT_EQ(st.TimeMax, 70);
    // A short answer changes nothing.
    TAsi6ChartState before = st;
    EXPECT_FALSE(Asi6StatusDisplay(a.Stream(), 100, st, f));
    EXPECT_EQ(st.InputAxisMax, before.InputAxisMax);
}

// Decodes one emulator answer twice, first as report and then as status display. Both use the same
// stream, so neither may depend on where the other left its position.
TEST(Asi6Status, EmulatorAnswer)
{
    emu::DeviceEmulator device(emu::Kind::Multiformat);
    devtest::UdpPeer peer;
    int32_t size = 0;
    TMemoryStream a = peer.ExchangeStream(Asi6StatusQueryFrame(), device.Port(), size);
    ASSERT_GE(size, Asi6ReportAnswerMinSize);
    TAsi6ReportEffects fx;
    Lines L = Asi6DiagnosticsReport(a, size, Context(), fx);
    ASSERT_TRUE(fx.Decoded);
    EXPECT_TRUE(Has(L, " User Text  \t\tHeadend West   "));
    EXPECT_TRUE(Has(L, " Inserter-1  Start Address \t131 071"));
    EXPECT_TRUE(Has(L, " SDRAM Usage \t\t1 234"));
    EXPECT_TRUE(Has(L, " PCR Test PID \t\t8 191"));
    TAsi6ChartState st;
    TAsi6StatusFrame f;
    ASSERT_TRUE(Asi6StatusDisplay(a, size, st, f));
    EXPECT_EQ(f.OutputRate, 40000);
    // 1234 packets make 1855 kbit, with the fraction dropped as in the decoder.
    EXPECT_EQ(f.SdramAmount, 1234 * 1504 / 1000);
}

} // namespace
