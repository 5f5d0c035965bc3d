/*
 * Decodes the binary answer of each diagnostics step in two ways: AsiDiagnosticsStep turns it into
 * report lines and settings effects, AsiDiagnosticsPanel into captions, bars and gauges. Both
 * check the length against AsiStepAnswerMinSize and then read fixed offsets, so a changed answer
 * layout has to be followed in both functions and in the size table. Neither touches a control;
 * the results leave through the return value and the effects or update structure. Running sums and
 * the FIFO maximum live in the caller's TAsiPanelState, which only the panel path changes.
 */
#include "device/asi/AsiDiagnostics.h"

#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "device/clock/OutputClock.h"
#include "device/link/Frames.h"
#include "device/link/StatusAnswers.h"
#include "state/QZnet.h"

namespace {

// High byte first, as the device type, serial number and port of steps 2 and 4 are stored: 1C 28
// gives 7208. The rates and PCR counts of steps 5 to 8 are low byte first and go through Le16.
uint32_t Be16(const TMemoryStream& s, int64_t at) { return (static_cast<uint32_t>(s.At(at)) << 8) | s.At(at + 1); }
uint32_t Le16(const TMemoryStream& s, int64_t at) { return s.At(at) | (static_cast<uint32_t>(s.At(at + 1)) << 8); }
AnsiString Dec(int64_t v) { return std::to_string(v); }

// Prints byte 9, the identifier the callers test afterwards, so the report shows the id even when
// the module is then reported as not found.
void ModuleHead(std::vector<AnsiString>& L, const TMemoryStream& a, const char* title)
{
    L.push_back(DashLine());
    L.push_back(AnsiString(" Read settings from   \t") + title);
    L.push_back(" Module address \t\th" + Hex2(a.At(7)));
    L.push_back(" Module Identifier \t\th" + Hex2(a.At(9)));
}

// The lines of one multiplexer input record of input k.
void InputRecord(std::vector<AnsiString>& L, const TMemoryStream& a, int64_t at, int k, bool lastOfFour)
{
    const AnsiString d = Dec(k);
    // A record is five bytes: rate word at 0, flags at 2, errors at 3, losses at 4. Callers step
    // by 5 from offset 32.
    const uint8_t flags = a.At(at + 2);
    L.push_back(" ");
    L.push_back(" Status of TS Input-" + d + ((flags & 2) ? " \tEnabled" : " \tDisabled"));
    L.push_back(" Packet Format (TS-" + d + ((flags & 1) ? ") \t188" : ") \t204"));
    L.push_back(" Status of MUX Input-" + d + ((flags & 4) ? " \tOverflow !" : " \tWorking"));
    const AnsiString word = lastOfFour ? " Null Packets  \t\t" : " Null Packet  \t\t";
    L.push_back(word + ((flags & 8) ? "found" : "not found"));
    L.push_back(" Number of Synchron Errors \t" + Dec(a.At(at + 3)) + " /sec");
    L.push_back(" Number of Synchron Losses \t" + Dec(a.At(at + 4)) + " /sec");
    // The word counts 188-byte packets per second, and 188 x 8 = 1504 bits: 1000 gives 1 504 000
    // bit/s. The largest word, 65535, gives 98 564 640, which still fits the signed 32-bit value.
    L.push_back(" TS Input-" + d + " Data Rate \t" + IntToStrSpaced(static_cast<int32_t>(Le16(a, at) * 1504)) +
                " bit/s   (188/p)");
}

// Returns null for an id without a name, so a caller must check the result or the id before adding
// it as a line.
const char* OutputMuxName(uint8_t id)
{
    switch (id) {
    case 0x12: return " Module Name \t\tOutput Multiplexer (Input 1 ... 2)";
    case 0x13:
    case 0x14: return " Module Name \t\tOutput Multiplexer (Input 1 ... 4)";
    default: return nullptr;
    }
}

} // namespace

// For steps whose bytes are read here, the value is the highest offset read plus one. Step 6 reads
// input 4 at 32 + 5 x 3 = 47 up to byte 51, hence 52. Raise the value when a step starts to read
// further.
int32_t AsiStepAnswerMinSize(int32_t step)
{
    switch (step) {
    case 2: return 25;
    case 3: return 22;
    case 4: return 24;
    case 5: return 49;
    case 6:
    case 7: return 52;
    case 8: return 36;
    default: return 0;
    }
}

std::vector<AnsiString> AsiDiagnosticsStep(int32_t step, const TMemoryStream& a, int32_t size, int32_t deviceType,
                                           const TDiagnosticsContext& ctx, TAsiStepEffects& fx)
{
    // Cleared first, so nothing from an earlier step survives in the caller's structure on the
    // early returns below.
    fx = TAsiStepEffects {};
    std::vector<AnsiString> L;
    const int32_t need = AsiStepAnswerMinSize(step);
    if (need == 0)
        return L;
    // Both the reported answer size and the stream must cover the fields. Decoded stays false
    // here, and a negative size is printed as 0.
    if (size < need || a.Size() < need) {
        L.push_back(" Answer too short: " + Dec(size < 0 ? 0 : size) + " bytes");
        return L;
    }
    fx.Decoded = true;
    switch (step) {
    case 2: {
        fx.NewReport = true;
        L = {" Diagnostics Report ", " ", " Project name: \t\t" + ctx.ProjectName, " Date \t\t\t" + ctx.NowText, " "};
        const int32_t type = static_cast<int32_t>(Be16(a, 16));
        fx.SetDeviceType = true;
        fx.DeviceType = type;
        fx.TypeCaption = "Type: QZ-" + Dec(type);
        std::string name;
        GetDeviceName(type, ctx.SettingsFile, name);
        L.push_back(" Device Name \t\t" + name);
        L.push_back(" Device Type \t\tQZ - " + Dec(type));
        // Other types keep the default -1, which leaves the filter check boxes as they are.
        switch (type) {
        case 7201:
        case 7202: fx.PidFilterPairs = 1; break;
        case 7204: fx.PidFilterPairs = 2; break;
        case 7208: fx.PidFilterPairs = 4; break;
        default: break;
        }
        L.push_back(" Serial Number: \t\t" + Dec(Be16(a, 18)));
        L.push_back(" Ethernet Controller: \t" + VersionText(a.At(23), a.At(24)));
        L.push_back(" IP Address \t\t" + ctx.DeviceIp);
        L.push_back((a.At(22) & 1) ? " IP TV Option \t\tYes" : " IP TV Option \t\tNone");
        // Values other than 0x00 and 0xFF add no line.
        if (a.At(21) == 0x00)
            L.push_back(" MAC Address Mode \tManual (User Defined)");
        else if (a.At(21) == 0xFF)
            L.push_back(" MAC Address Mode \tTovernalis Auto");
        // The high nibble is used unshifted as seconds, so the times run from 16 to 240 in steps
        // of 16: 0x35 gives 0x30, shown as 48 sec.
        const int arp = a.At(20) & 0xF0;
        L.push_back(arp == 0 ? " ARP Advertisement \tSwitched Off" : " ARP Repetition Time \t" + Dec(arp) + " sec");
        fx.SetPanelColour = true;
        fx.PanelColour = 0xF0F0;
        const uint8_t s = a.At(9);
        fx.SetSettingsByte = true;
        fx.SettingsByte = s;
        fx.PcrCorrectorOn = (s & 0x80) != 0;
        // Bits 6 and 5 choose clock and format; bit 23 of the flags stands for 188-byte packets.
        // For s = 0xE0 the PCR corrector is on and 0x60 gives choice 1 with the flag set. The
        // pattern 0x20 has no case, so the choice stays -1 and the buttons are left alone.
        switch (s & 0x60) {
        case 0x00: fx.ClockFormatChoice = 0; fx.Output1Flags = 1u << 23; break;
        case 0x40: fx.ClockFormatChoice = 2; fx.Output1Flags = 0; break;
        case 0x60: fx.ClockFormatChoice = 1; fx.Output1Flags = 1u << 23; break;
        default: break;
        }
        break;
    }
    case 3: {
        const int32_t f = OutputClockFromDividers(a);
        L.push_back(" NCO frequency \t\t" + IntToStrSpaced(f) + " Hz");
        fx.SetNco = true;
        fx.Nco = f;
        // Eight bits per NCO period, the reverse of AsiNcoFromRate: 4 750 000 Hz becomes 38000000.
        // The product is formed in 64 bits so that it cannot overflow.
        fx.Edit6Text = "  " + Dec(static_cast<int64_t>(f) * 8);
        break;
    }
    case 4: {
        L.push_back(" ");
        L.push_back(" Settings of TS Sender Module ");
        L.push_back(" Destination IP Address \t" + Dec(a.At(14)) + "." + Dec(a.At(15)) + "." + Dec(a.At(16)) + "." +
                    Dec(a.At(17)));
        L.push_back(" Destination Port Number \t" + IntToStrSpaced(static_cast<int32_t>(Be16(a, 18))));
        uint8_t mac[6];
        for (int i = 0; i < 6; ++i)
            mac[i] = a.At(8 + i);
        L.push_back(" Destination MAC Address \t" + MacText(mac));
        // The literals are split after \xD7 because a hex escape takes in all hex digits that
        // follow it. Bits 5 and 4 of byte 23 select the entry and bits 1 and 0 the sending mode:
        // 0x12 gives IP TV and Send TS to IP.
        static const char* const format[] = {
            " UDP/IP Packet Format \tQZ-Net (7\xD7" "204+32)", " UDP/IP Packet Format \tIP TV (7\xD7" "188)",
            " UDP/IP Packet Format \t7\xD7" "188 Transparens", " UDP/IP Packet Format \t7\xD7" "204 Transparens"};
        L.push_back(format[(a.At(23) & 0x30) >> 4]);
        static const char* const mode[] = {" Sending Mode \t\tSend TS to Me", " Sending Mode \t\tSend TS to Broadcast",
                                           " Sending Mode \t\tSend TS to IP",
                                           " Sending Mode \t\tMulticast (Send TS to IP/MAC)"};
        L.push_back(mode[a.At(23) & 3]);
        static const char* const status[] = {" Sending Status \t\tDo not send TS",
                                             " Sending Status \t\tWaiting for ARP",
                                             " Sending Status \t\tSend TS (normal-until power off)",
                                             " Sending Status \t\tWaiting for ARP (Send TS)",
                                             " Sending Status \t\tDo not send TS",
                                             " Sending Status \t\tWaiting for ARP",
                                             " Sending Status \t\tSending TS (Always-after power on)",
                                             " Sending Status \t\tWaiting for ARP (Always)"};
        // Bytes 20, 21 and 22 weigh 4, 2 and 1: 1, 1, 0 gives entry 6, sending always. The mask
        // keeps the index inside the eight entries even when a byte is larger than 1.
        const uint8_t index = static_cast<uint8_t>(a.At(20) * 4 + a.At(21) * 2 + a.At(22)) & 7;
        L.push_back(status[index]);
        break;
    }
    case 5: {
        ModuleHead(L, a, "PCR Corrector");
        // Another identifier ends the step after the head lines, with UpdatePanel still false.
        if (a.At(9) != 0x40) {
            L.push_back(" PCR Corrector module \tnot found !");
            break;
        }
        const uint8_t b = a.At(32);
        L.push_back((b & 2) ? " PCR Corrector Status \tEnabled" : " PCR Corrector Status \tDisabled");
        L.push_back((b & 1) ? " Packet Format \t\t188  (measured)" : " Packet Format \t\t204  (measured)");
        L.push_back(" Number of Synchron Errors \t" + IntToStrSpaced(a.At(39)) + " /sec");
        L.push_back(" Number of Synchron Losses \t" + IntToStrSpaced(a.At(40)) + " /sec");
        // The words are stored as corrected (33), uncorrected (35) and correct (37), which is not
        // the order in which they are printed.
        L.push_back(" Number of Correct PCRs \t" + IntToStrSpaced(static_cast<int32_t>(Le16(a, 37))) + " /sec");
        L.push_back(" Number of Corrected PCRs \t" + IntToStrSpaced(static_cast<int32_t>(Le16(a, 33))) + " /sec");
        L.push_back(" Number of Uncorrected PCRs \t" + IntToStrSpaced(static_cast<int32_t>(Le16(a, 35))) + " /sec");
        AnsiString groups[2];
        int working = 0;
        for (int g = 0; g < 2; ++g)
            for (int i = 0; i < 4; ++i) {
                if (i > 0)
                    groups[g] += ' ';
                // A set bit means waiting, and bits are written lowest first. 0xFE therefore
                // prints as 10000000 and adds one to the working count. Bytes 41 to 44 fill the
                // first line and 45 to 48 the second.
                const uint8_t v = a.At(41 + 4 * g + i);
                for (int bit = 0; bit < 8; ++bit) {
                    const bool waiting = (v >> bit) & 1;
                    groups[g] += waiting ? '0' : '1';
                    working += waiting ? 0 : 1;
                }
            }
        L.push_back(" Number of PCR-PIDs \t" + Dec(working));
        L.push_back("\tState of 64 PCR Corrector module ");
        L.push_back("\t" + groups[0] + "   0-waiting");
        L.push_back("\t" + groups[1] + "   1-working");
        fx.UpdatePanel = true;
        break;
    }
    case 6: {
        // Set before the identifier is checked, so the panel takes this colour even when the
        // multiplexer is not found.
        fx.SetPanelColour = true;
        fx.PanelColour = 0xD040;
        ModuleHead(L, a, "Output Multiplexer");
        const uint8_t id = a.At(9);
        const char* name = OutputMuxName(id);
        if (name == nullptr) {
            L.push_back(" Output Multiplexer \t\tnot found !");
            break;
        }
        L.push_back(name);
        // 0x14 shares its name line with 0x13; this extra line is what tells them apart in the
        // report.
        if (id == 0x14)
            L.push_back(" Input 5 ... 8 \t\tEnabled");
        const int inputs = id == 0x12 ? 2 : 4;
        for (int k = 1; k <= inputs; ++k)
            InputRecord(L, a, 32 + 5 * (k - 1), k, k == 4);
        fx.UpdatePanel = true;
        // Step 6 is the last one for these types, so the report closes here. For the 7208 steps 7
        // and 8 follow, and step 8 writes the closing lines.
        if (deviceType != 7208) {
            L.push_back(DashLine());
            L.push_back(" Write your comment here !");
        }
        break;
    }
    case 7: {
        ModuleHead(L, a, "Internal Multiplexer");
        const uint8_t id = a.At(9);
        // OutputMuxName has a name for both ids, so its result needs no null check here. An id
        // outside the three accepted ones ends the step without input records or a panel update.
        if (id == 0x12 || id == 0x13)
            L.push_back(OutputMuxName(id));
        else if (id == 0x15)
            L.push_back(" Module Name \t\tInternal Multiplexer (Input 5 ... 8)");
        else {
            L.push_back(" Module Name \t\tunknown");
            break;
        }
        // The records start at 32 again in this answer, so input 5 takes the place input 1 has in
        // step 6.
        for (int k = 5; k <= 8; ++k)
            InputRecord(L, a, 32 + 5 * (k - 5), k, k == 8);
        fx.UpdatePanel = true;
        break;
    }
    case 8: {
        ModuleHead(L, a, "Internal Multiplexer");
        if (a.At(9) == 0x18) {
            L.push_back(" Module Name \t\tInternal Multiplexer (Input 5 ... 8)");
            L.push_back(" Internal Mux Data Rate \t" + IntToStrSpaced(static_cast<int32_t>(Le16(a, 32) * 1504)) +
                        " bit/s");
            L.push_back(" Number of  packets in FIFO \t" + Dec(a.At(35)));
            L.push_back((a.At(34) & 4) ? " Packet Inserter Status \tOverflow !" : " Packet Inserter Status \tWorking");
        } else {
            L.push_back(" Module Name \t\tunknown");
            L.push_back(" Internal Multiplexer Module \tnot found !");
        }
        // Unlike in steps 5 to 7, the panel update and the closing lines come with or without the
        // module, because this step ends the 7208's report.
        fx.UpdatePanel = true;
        L.push_back(DashLine());
        L.push_back(" Write your comment here !");
        break;
    }
    default:
        break;
    }
    return L;
}

namespace {

// Fills bars and labels for inputs first to first + count - 1 from consecutive records. It adds
// the losses to the sums in st, so it must run once per answer; a second call would count them
// twice.
void MuxInputs(const TMemoryStream& a, int first, int count, TAsiPanelState& st, TAsiPanelUpdate& u)
{
    for (int i = 0; i < count; ++i) {
        const int k = first + i;
        const int64_t at = 32 + 5 * i;
        const bool overflow = (a.At(at + 2) & 4) != 0;
        // Bars are in kbit/s with the fraction cut off: a word of 3 is 4512 bit/s and gives 4.
        u.Bars[k] = {true, static_cast<int32_t>(Le16(a, at) * 1504 / 1000), overflow ? AsiOverflowColour : AsiBarColour};
        u.ErrorLabels[k] = Dec(a.At(at + 3));
        st.LossSums[k] += a.At(at + 4);
        u.LossLabels[k] = IntToStrSpaced(st.LossSums[k]);
    }
}

// Set is true with value 0, so a bar from an earlier answer is replaced and does not linger.
// Labels and loss sums stay as they are.
void FlatBars(int first, int last, TAsiPanelUpdate& u)
{
    for (int k = first; k <= last; ++k)
        u.Bars[k] = {true, 0, AsiBarColour};
}

} // namespace

bool AsiDiagnosticsPanel(int32_t step, const TMemoryStream& a, int32_t size, int32_t deviceType, TAsiPanelState& st,
                         TAsiPanelUpdate& u)
{
    u = TAsiPanelUpdate {};
    // Tested before the length, so steps 3 and 4 succeed with an empty update however short their
    // answer is.
    if (step != 2 && (step < 5 || step > 8))
        return true; // nothing to show for this step
    const int32_t need = AsiStepAnswerMinSize(step);
    // Returns before st is written, so a short answer cannot disturb the running sums.
    if (size < need || a.Size() < need)
        return false;
    u.Decoded = true;
    switch (step) {
    case 2: {
        const int32_t type = static_cast<int32_t>(Be16(a, 16));
        u.DeviceType = type;
        u.Label119 = "Type: QZ-" + Dec(type);
        break;
    }
    case 5: {
        // Without the module the captions lose their values, but UncorrectedSum is kept and goes
        // on from there with the next valid answer.
        if (a.At(9) != 0x40) {
            u.Label110 = "Packet Format (measured) ";
            u.Label111 = "Number of Synchron Errors";
            u.Label112 = "Number of Synchron Losses ";
            u.Label113 = "Number of Correct PCRs ";
            u.Label114 = "Number of Corrected PCRs ";
            u.Label115 = "Number of Uncorrected PCRs ";
            u.Label116 = "Sum of Uncorrected PCRs ";
            u.Label109 = "Number of PCR PIDs ";
            break;
        }
        const uint8_t b = a.At(32);
        u.Label110 = (b & 1) ? "Packet Format (measured): \t188 Byte/Packet" : "Packet Format (measured) \t204 Byte/Packet";
        u.Label118 = (b & 2) ? "64 stage PCR Corrector Status \tEnabled" : "64 stage PCR Corrector Status \tDisabled";
        u.Label111 = "Number of Synchron Errors  \t" + Dec(a.At(39)) + " / sec";
        u.Label112 = "Number of Synchron Losses   \t" + Dec(a.At(40)) + " / sec";
        u.Label113 = "Number of Correct PCRs \t\t" + IntToStrSpaced(static_cast<int32_t>(Le16(a, 37))) + " / sec";
        u.Label114 = "Number of Corrected PCRs \t" + IntToStrSpaced(static_cast<int32_t>(Le16(a, 33))) + " /sec";
        const int32_t uncorrected = static_cast<int32_t>(Le16(a, 35));
        u.Label115 = "Number of Uncorrected PCRs \t" + IntToStrSpaced(uncorrected) + " /sec";
        // The per-second count is added once per decoded answer, so the sum depends on how often
        // the step is asked.
        st.UncorrectedSum += uncorrected;
        u.Label116 = "Sum of Uncorrected PCRs \t" + IntToStrSpaced(st.UncorrectedSum);
        int working = 0;
        // Counts clear bits, as the report does: eight bytes of 0xFE give 8.
        for (int i = 41; i <= 48; ++i)
            for (int bit = 0; bit < 8; ++bit)
                working += ((a.At(i) >> bit) & 1) ? 0 : 1;
        u.Label109 = "Number of PCR PIDs \t\t" + Dec(working);
        break;
    }
    case 6: {
        const uint8_t id = a.At(9);
        if (id >= 0x12 && id <= 0x15) {
            // With id 0x12 only two records are read, and bars 3 and 4 are set to zero to clear
            // earlier values.
            MuxInputs(a, 1, id == 0x12 ? 2 : 4, st, u);
            if (id == 0x12)
                FlatBars(3, 4, u);
        } else {
            FlatBars(1, 4, u);
        }
        // These types never reach steps 7 and 8 in the tick sequence, so inputs 5 to 8 and the
        // FIFO gauges are reset here.
        if (deviceType != 7208) {
            FlatBars(5, 8, u);
            u.Gauge4 = 0;
            u.Gauge5 = 0;
            u.Label90 = "Internal Multiplexer Data Rate";
            u.Label99 = "FIFO State (0 ... 127 packets)";
            u.Label100 = "Max number of FIFO packets ";
            u.Gauge4Colour = AsiGaugeColour;
        }
        break;
    }
    case 7:
        if (a.At(9) == 0x15)
            MuxInputs(a, 5, 4, st, u);
        else
            FlatBars(5, 8, u);
        break;
    case 8: {
        // Gauge5, Label100 and FifoMax are left alone, so the highest FIFO state outlasts an
        // answer without the module.
        if (a.At(9) != 0x18) {
            u.Label90 = "Internal Multiplexer Data Rate";
            u.Label99 = "FIFO State (0 ... 127 packets)";
            u.Gauge4 = 0;
            u.Gauge4Colour = AsiGaugeColour;
            break;
        }
        u.Label90 = "Internal Multiplexer Data Rate \t" + IntToStrSpaced(static_cast<int32_t>(Le16(a, 32) * 1504)) +
                    " bit/s";
        const int32_t f = a.At(35);
        u.Gauge4 = f;
        u.Label99 = "FIFO State (0 ... 127 packets) \t" + Dec(f);
        // The maximum is raised before it is shown: states 40 and then 25 leave Gauge4 at 25 and
        // Gauge5 at 40.
        if (f > st.FifoMax)
            st.FifoMax = f;
        u.Label100 = "Max number of FIFO packets \t" + Dec(st.FifoMax);
        u.Gauge5 = st.FifoMax;
        // Only Gauge4 gets its normal colour back in the other branch, so Gauge5 keeps the
        // overflow colour once it has been set.
        if (a.At(34) & 4) {
            u.Gauge4Colour = AsiOverflowColour;
            u.Gauge5Colour = AsiOverflowColour;
        } else {
            u.Gauge4Colour = AsiGaugeColour;
        }
        break;
    }
    default:
        break;
    }
    return true;
}
