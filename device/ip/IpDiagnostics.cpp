/*
 * Turns one status answer of the IP remultiplexer into chart values and into a text report. The
 * chart decoder reads fixed big-endian offsets, fills the four output records, raises the maxima
 * held in the chart state and hands back a finished frame. The report reads the device fields
 * itself but takes the output figures from the records, so it runs the refresh callback just
 * before using them; the callback has to decode the same answer into the same array for the two to
 * agree. Both check the length first, which keeps the fixed offsets inside the answer.
 */
#include "device/ip/IpDiagnostics.h"

#include "common/BigEndian.h"
#include "common/DateCodec.h"
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "device/clock/ClockFrequency.h"
#include "device/clock/OutputClock.h"
#include "device/link/Frames.h"
#include "device/link/StatusAnswers.h"
#include "state/MainState.h"
#include "state/QZnet.h"

// Both tables are indexed by the output number itself, 1 to 4; element 0 is a filler.
const uint32_t OutputLineColours[5] = {0, Rgb(128, 64, 0), Rgb(128, 0, 123), Rgb(1, 86, 90), Rgb(58, 101, 1)};
const uint32_t OutputAreaColours[5] = {0, Rgb(255, 138, 21), Rgb(255, 187, 253), Rgb(96, 245, 253),
                                       Rgb(153, 251, 18)};

namespace {

// Keeps the low 20 bits of three bytes, because the upper four bits of the first byte can carry
// flags: 4A 12 34 gives 0xA1234, while the 4 is left for the caller to read from the same byte.
uint32_t Low20(const TMemoryStream& s, int64_t offset) { return BeAt(s, offset, 3) & 0xFFFFF; }

// Saturates instead of wrapping, so a sum or rate too large for the 32-bit record fields stays at
// the limit with its sign intact.
int32_t Clamp32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

AnsiString Dec(int64_t v) { return std::to_string(v); }
AnsiString Sp(int64_t v) { return Int64ToStrSpaced(v); }

// Raises the axis only when the value has passed it, and then leaves a tenth of headroom: 100000
// on an axis of 80000 makes it 110000. The sum is formed in 64 bits because value plus a tenth can
// exceed 32 bits.
void Grow(int32_t& axisMax, int32_t value)
{
    if (value > axisMax)
        axisMax = Clamp32(static_cast<int64_t>(value) + value / 10);
}

} // namespace

// Flag bit 22 picks the PLL over the NCO, and bit 23 means 188-byte packets. The division comes
// before the multiplication, so a fraction is dropped: 27,000,000 Hz gives 216,000,000 / 204 =
// 1,058,823, times 188 = 199,058,724 bit/s.
int64_t IpOutputDataRate(const TOutputRecord& r)
{
    const int64_t clock = (r.Flags & (1u << 22)) ? r.PllFrequency : r.NcoFrequency;
    if (r.Flags & (1u << 23))
        return clock * 8;
    return clock * 8 / 204 * 188;
}

bool IpDataRateCharts(const TMemoryStream& a, int32_t size, const std::array<bool, 5>& ticked, TIpChartState& state,
                      std::array<TOutputRecord, 5>& records, TIpChartFrame& frame)
{
    // The last byte read below is b + 22 for output 4, that is 637 + 22 = 659. Both the stated
    // size and the stream's own size must cover it.
    if (size < IpChartsAnswerMinSize || a.Size() < IpChartsAnswerMinSize)
        return false;
    // The frame is built in a local and copied to the caller at the end, so a refused answer
    // leaves the caller's frame alone.
    TIpChartFrame f;
    // Port-filter input.
    const int64_t p = BeAt(a, 552, 3);
    f.PortRate = PacketsToKbit(p);
    records[1].InputRate = f.PortRate;
    // Whole Mbit/s, then whole percent of 1000 Mbit/s: 437,900 kbit/s becomes 437 and the label
    // shows 43 %.
    const int32_t mbit = f.PortRate / 1000;
    f.PortBar = {0, mbit, PortBarColour};
    f.PortBarLabel = Dec(mbit / 10) + " %";
    f.PortAxisTitle = "Data Rate: " + Sp(f.PortRate) + " kbit/s";

    for (int n = 1; n <= 4; ++n) {
        TOutputRecord& R = records[n];
        // Each output has a block of 23 bytes; they start at 568, 591, 614 and 637.
        const int64_t b = 568 + 23 * (n - 1);
        R.SdramInputRate = PacketsToKbit(Low20(a, b));
        R.SdramAmount = PacketsToKbit(Low20(a, b + 3));
        R.SdramSize = PacketsToKbit(Low20(a, b + 6));
        R.FreeSpaceBeforePsi = PacketsToKbit(Low20(a, b + 9));
        R.PsiStreamRate = PacketsToKbit(Low20(a, b + 12));
        // Flag bits 0 to 7 come from the byte whose low half is also the top of SdramAmount, so
        // only its upper half holds flags. Bits 8 to 15 and 16 to 23 come from the two bytes after
        // the PSI rate.
        R.Flags = static_cast<uint32_t>(a.At(b + 3)) | (static_cast<uint32_t>(a.At(b + 15)) << 8) |
                  (static_cast<uint32_t>(a.At(b + 16)) << 16);
        R.PllFrequency = ClockFrequency25(BeAt(a, b + 17, 2), BeAt(a, b + 19, 4));
        R.NcoFrequency = static_cast<int32_t>(BeAt(a, 389 + 4 * (n - 1), 4));

        Grow(state.SdramAxisMax, R.SdramAmount);
        Grow(state.PsiAxisMax, R.PsiStreamRate);

        // Needs the flags and both frequencies decoded above, since they choose the clock and the
        // packet size.
        R.OutputRate = Clamp32(IpOutputDataRate(R));
        // OutputRate is in bit/s and the other two are in kbit/s, hence the division. With
        // 38,000,000 bit/s, 5,000 free and 200 of PSI the useful rate is 38,000 - 5,000 + 200 =
        // 33,200 kbit/s.
        R.UsefulRate = Clamp32(static_cast<int64_t>(R.OutputRate / 1000) - R.FreeSpaceBeforePsi + R.PsiStreamRate);
        Grow(state.UsefulAxisMax, R.UsefulRate);

        // Overflow alone colours the SDRAM bar and waiting for null packets alone the PSI bar;
        // either one colours the useful-rate bar and the panel.
        const bool overflow = (R.Flags & (1u << 6)) != 0;
        const bool waiting = (R.Flags & (1u << 9)) != 0;
        f.SdramBars[n - 1] = {n, R.SdramAmount, overflow ? AlarmBarColour : SdramBarColour};
        f.PsiBars[n - 1] = {n, R.PsiStreamRate, waiting ? AlarmBarColour : PsiBarColour};
        f.UsefulBars[n - 1] = {n, R.UsefulRate, overflow || waiting ? AlarmBarColour : UsefulBarColour};
        f.PanelColours[n] = overflow || waiting ? OverflowPanelColour : NormalPanelColour;
        // Kept for unticked outputs too, so an output ticked later shows its maximum since the
        // last clear.
        if (R.UsefulRate > state.UsefulMax[n])
            state.UsefulMax[n] = R.UsefulRate;
    }

    // Counting down lets the lowest ticked output write the titles last. With 2 and 4 ticked, both
    // add a point, but the captions of 4 are overwritten by those of 2.
    for (int n = 4; n >= 1; --n) {
        if (!ticked[n])
            continue;
        const TOutputRecord& R = records[n];
        const AnsiString d = Dec(n);
        f.TitlesSet = true;
        f.SdramTitle = "PID Filter-" + d + ": " + Sp(R.SdramInputRate) + " kbit/s";
        f.PsiTitle = "PSI-" + d + ": " + Sp(R.PsiStreamRate) + " kbit/s";
        // The PSI stream is taken out of the free space, so the figure goes negative when PSI
        // needs more than there is.
        f.FreeTitle = "Free-" + d + ": " + Sp(static_cast<int64_t>(R.FreeSpaceBeforePsi) - R.PsiStreamRate) + " kbit/s";
        f.Points.push_back({n, state.Seconds, R.OutputRate / 1000, R.UsefulRate, OutputLineColours[n],
                            OutputAreaColours[n]});
        f.MaxLabel = "TS-" + d + " Useful Data Rate max = " + Sp(state.UsefulMax[n]) + " kbit/s";
        // The test is in kbit/s, while dividing by 950 adds about five percent of headroom:
        // 60,000,000 bit/s is 60,000, above the initial 50,000, and sets the axis to 63,157.
        // Unticked outputs do not move this axis.
        if (R.OutputRate / 1000 > state.RateAxisMax)
            state.RateAxisMax = R.OutputRate / 950;
    }
    frame = f;
    return true;
}

// The low three bits are the output and the rest is the module. Code 0x0A is output 2, module 1:
// "TS Output-2  / PID Filter". Output 0 selects the table of device-wide modules; outputs 5 to 7
// get no prefix, and a module past its table gives no name.
AnsiString ProgrammedModuleText(uint8_t m)
{
    const int output = m & 7;
    const int module = m >> 3;
    if (output == 0) {
        // The hex escape ends at the P because P is no hex digit; a text starting with A to F
        // there would be drawn into the escape.
        static const char* const suffix[] = {"- Erase ...",
                                             "- Erase 4\xD7PID Filter",
                                             "- Erase 4\xD7PSI Inserter",
                                             "- Set Port Offset",
                                             "- Modify IP Connection List",
                                             "- ARP and IGMP Time",
                                             "- General Input Filter"};
        return AnsiString("IP Remultiplexer ") + (module <= 6 ? suffix[module] : "");
    }
    static const char* const suffix[] = {" ", " PID Filter", " PSI Inserter", " NCO-PLL-Packet Format",
                                         " PCR Corrector On-Off"};
    AnsiString prefix = output <= 4 ? "TS Output-" + Dec(output) + "  /" : "";
    return prefix + (module <= 4 ? suffix[module] : "");
}

std::vector<AnsiString> IpDiagnosticsReport(const TMemoryStream& a, int32_t size, const TDiagnosticsContext& ctx,
                                            const std::function<void()>& refreshCharts,
                                            const std::array<TOutputRecord, 5>& records)
{
    std::vector<AnsiString> L = {" Diagnostics Report ", " ", " Project name: \t\t" + ctx.ProjectName,
                                 " Date \t\t\t" + ctx.NowText, " "};
    // The sizes are tested first so that the magic is looked up only in an answer long enough.
    if (size < IpReportAnswerMinSize || a.Size() < IpReportAnswerMinSize ||
        AnswerMagic(a.Memory(), 6) != TAnswerMagic::HbLink) {
        L.push_back(" Answer too short: " + Dec(size < 0 ? 0 : size) + " bytes");
        L.push_back(" ");
        L.push_back(" No IP Remultiplexer answer received !");
        return L;
    }
    const uint32_t type = BeAt(a, 31, 2);
    std::string name;
    GetDeviceName(static_cast<int32_t>(type), ctx.SettingsFile, name);
    L.push_back(" Device Name \t\t" + name);
    L.push_back(" Device Type \t\tQZ - " + Dec(type));
    L.push_back(" Serial Number: \t\t" + Sp(BeAt(a, 27, 4)));
    L.push_back(" Ethernet Controller: \t" + VersionText(a.At(25), a.At(26)));
    L.push_back(" IP Address \t\t" + ctx.DeviceIp);
    L.push_back(" ");
    L.push_back(AnsiString(" Device Status \t\t") + ((a.At(33) & 1) ? "Locked  (read only)" : "Unlocked  (programmable)"));
    static const char* const link[] = {"unknown", "10 Mbit/s  (10 Base-T)", "100 Mbit/s  (100 Base-T)",
                                       "1000 Mbit/s  (1000 Base-T)"};
    // Two bits give 0 to 3, which matches the four texts, so the index needs no check.
    L.push_back(AnsiString(" Ethernet Link \t\t") + link[a.At(40) >> 6]);
    L.push_back(AnsiString(" MAC Address Mode \t") +
                ((a.At(41) & 0x40) ? "Manual" : "Tovernalis Auto (h42:h57:IP1:IP2:IP3:IP4)"));
    uint8_t mac[6];
    for (int i = 0; i < 6; ++i)
        mac[i] = a.At(42 + i);
    L.push_back(" Device MAC Address \t" + MacText(mac));
    const uint8_t arp = a.At(129);
    L.push_back(arp == 0 ? " ARP Advertisement \tSwitched Off" : " ARP Repetition Time \t" + Dec(arp) + " s");
    // The byte counts steps of 0.4 s; times four it is in tenths, so 3 gives 12 and prints as 1.2
    // s. Integer arithmetic keeps the text free of locale and rounding.
    const int g = a.At(263) * 4;
    L.push_back(g == 0 ? " IGMP Repetition      \tSwitched Off"
                       : " IGMP Repetition Time \t" + Dec(g / 10) + "." + Dec(g % 10) + " s");
    if ((a.At(264) & 1) == 0) {
        L.push_back(" IGMP Switch \t\tNot found");
    } else {
        L.push_back(" IGMP Switch \t\tFound");
        for (int i = 0; i < 6; ++i)
            mac[i] = a.At(265 + i);
        L.push_back(" IGMP Switch MAC \t\t" + MacText(mac));
        L.push_back(" IGMP Switch IP Address \t" + Dec(a.At(283)) + "." + Dec(a.At(284)) + "." + Dec(a.At(285)) + "." +
                    Dec(a.At(286)));
    }
    L.push_back(" TS Port Upper Limit \t" + Sp(BeAt(a, 259, 2)));
    L.push_back(" TS Port Lower Limit \t" + Sp(BeAt(a, 261, 2)));
    // Without this mark the fields from here on are not read; the device lines gathered so far
    // stay in the report.
    if (a.At(534) != 7) {
        L.push_back(" ");
        L.push_back(" No IP Remultiplexer answer received !");
        return L;
    }
    L.push_back(" Offset Port Number \t" + Sp(BeAt(a, 545, 2)));
    L.push_back(" Number of IGMP Streams \t" + Sp(BeAt(a, 547, 2)));
    L.push_back(" Number of Streams (all) \t" + Sp(BeAt(a, 549, 2)));
    const uint8_t filter = a.At(543);
    L.push_back(AnsiString(" Multicast Receive \t\t") + ((filter & 1) ? "Enabled" : "Disabled"));
    L.push_back(AnsiString(" Input Null Packet Remover \t") + ((filter & 2) ? "Switched On" : "Switched Off"));
    L.push_back(AnsiString(" Transport Error Filter \t") + ((filter & 4) ? "Switched On" : "Switched Off"));
    // A packet of 188 bytes is 1504 bits. The product needs 64 bits, as a full 24-bit count gives
    // about 25 Gbit/s.
    L.push_back(" Port Filter Input Data Rate \t" + Sp(static_cast<int64_t>(BeAt(a, 552, 3)) * 1504) + " bit/s");
    L.push_back(" ");
    for (int k = 1; k <= 4; ++k)
        L.push_back(" PID Filter - " + Dec(k) + " Status \t" + ((a.At(544) >> (k - 1)) & 1 ? "Erasing" : "Working"));
    L.push_back(" ");
    // Records is a reference, so what the callback stores is seen by the loop below. With no
    // callback the loop prints the records as the caller left them.
    if (refreshCharts)
        refreshCharts();
    for (int n = 1; n <= 4; ++n) {
        const TOutputRecord& R = records[n];
        const AnsiString d = Dec(n);
        L.push_back(" TS Remultiplexer - " + d + " \tTS Output - " + d);
        L.push_back(" Size of SDRAM \t\t" + Sp(R.SdramSize) + " kbit (useful only)");
        L.push_back(" SDRAM Input Data Rate \t" + Sp(R.SdramInputRate) + " kbit/s (188 B/P)");
        L.push_back(" Amount of SDRAM Data \t" + Sp(R.SdramAmount) + " kbit");
        L.push_back(" Free Space before PSI \t" + Sp(R.FreeSpaceBeforePsi) + " kbit/s (188 B/P)");
        L.push_back(" PSI Stream Data Rate\t" + Sp(R.PsiStreamRate) + " kbit/s (188 B/P)");
        const uint32_t fl = R.Flags;
        L.push_back((fl & (1u << 6)) ? " Actuel SDRAM Overflow \tYes" : " Actuel SDRAM Overflow \tNone");
        L.push_back((fl & (1u << 7)) ? " Stored SDRAM Overflow \tYes" : " Stored SDRAM Overflow \tNone");
        L.push_back((fl & (1u << 8)) ? " PSI Inserter Status \t\tErasing" : " PSI Inserter Status \t\tWorking");
        L.push_back((fl & (1u << 9)) ? " PSI Inserter Mode \t\tWaiting for null packets (overflow !)"
                                     : " PSI Inserter Mode \t\tNormal");
        L.push_back((fl & (1u << 23)) ? " Output Packet Format \t188 Byte/Packet" : " Output Packet Format \t204 Byte/Packet");
        L.push_back((fl & (1u << 22)) ? " TS Clock Source \t\tInternal PLL" : " TS Clock Source \t\tInternal NCO");
        L.push_back(" NCO-" + d + " Frequency \t\t" + Sp(R.NcoFrequency) + " Hz");
        L.push_back(" PLL-" + d + " Frequency \t\t" + Sp(R.PllFrequency) + " Hz");
        L.push_back(" Output-" + d + " Data Rate \t" + Sp(R.OutputRate) + " bit/s (188 B/P)");
        // Recovers the line rate from the rounded 188-byte rate: 199,058,724 / 188 * 204 =
        // 215,999,892 bit/s, slightly under the clock's 216,000,000 because of the fraction
        // dropped earlier.
        if ((fl & (1u << 23)) == 0)
            L.push_back(" Output-" + d + " Data Rate \t" + Sp(static_cast<int64_t>(R.OutputRate) / 188 * 204) +
                        " bit/s (204 B/P)");
        // Byte 726 holds one bit per output and is the highest offset the report reads. The PCR
        // counters lie in 16-byte blocks from 664, with the restart count four bytes into each
        // block.
        if (((a.At(726) >> (n - 1)) & 1) == 0) {
            L.push_back(" PCR Corrector-" + d + " Status \tSwitched Off");
        } else {
            L.push_back(" PCR Corrector-" + d + " Status \tSwitched On");
            L.push_back(" Number of PCR PIDs \t" + Sp(BeAt(a, 664 + 16 * (n - 1), 2)));
            L.push_back(" PCR Algorithm Restart Count \t" + Dec(a.At(668 + 16 * (n - 1))) + "   (0 ... 255)");
        }
        L.push_back(" ");
    }
    L.push_back(" Date of last programming \t" + DeviceDateText(ReadDayCountAt(441, a), ctx));
    L.push_back(" Programmed module \t" + ProgrammedModuleText(a.At(449)));
    L.push_back(" Programmed by \t\tSW-" + Dec(BeAt(a, 471, 2)) + " Software  (Programmer Id: " + Dec(a.At(470)) + ")");
    for (const char* s : {" ", " ", " ", " Software \t\tSW-7602  Tovernalis Ltd.", " ", " Comment:", " ",
                          " Write your comment here !", " "})
        L.push_back(s);
    return L;
}
