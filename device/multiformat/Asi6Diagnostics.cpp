/*
 * Turns one status answer into either a display update or a text report; it talks to no device and
 * draws nothing. The display path fills a frame that starts afresh at each call and updates a
 * chart state that the caller keeps, so axis maxima and peak values carry over from answer to
 * answer. The report path keeps no state: it mixes decoded fields with raw answer bytes, which is
 * why it asks for a minimum length first. Both take bit 7 of the output flags as the packet format
 * and the low four bits as the clock source.
 */
#include "device/multiformat/Asi6Diagnostics.h"

#include "common/BigEndian.h"
#include "common/DateCodec.h"
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "device/clock/ClockFrequency.h"
#include "device/clock/OutputClock.h"
#include "device/link/StatusAnswers.h"
#include "state/QZnet.h"

const uint32_t Asi6InputColours[7] = {0x000000, 0x40A080, 0x4080D0, 0xE080A0, 0x708090, 0xB08080, 0x40A0B0};

namespace {

AnsiString Dec(int64_t v) { return std::to_string(v); }
AnsiString Sp(int64_t v) { return Int64ToStrSpaced(v); }

// Saturates instead of wrapping, so a 64-bit result too large for a chart field shows as the limit
// and does not turn negative.
int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// Grows an axis: when Compared exceeds the maximum, the maximum becomes
// Value + Value div 10.
void Grow(int32_t& axisMax, int64_t compared, int64_t value)
{
    // The axis moves only when it is exceeded: with a maximum of 100, a value of 5000 sets 5500,
    // and a following 5200 leaves it there. Callers that compare a value plus a thirtieth make the
    // axis grow shortly before the value reaches the top. That margin must not exceed the tenth
    // added here, or the new maximum could lie below what was compared.
    if (compared > axisMax)
        axisMax = Clamp32(value + value / 10);
}

// Indexed by the low four bits of the output flags. Those can reach 15 while the table ends at 8,
// so the index has to be checked first.
const char* const kClockSources[] = {"NCO", "PLL", "TS Input 1", "TS Input 2", "TS Input 3",
                                     "TS Input 4", "TS Input 5", "TS Input 6", "External Clk Input"};

} // namespace

bool Asi6StatusDisplay(const TMemoryStream& a, int32_t size, TAsi6ChartState& st, TAsi6StatusFrame& f)
{
    TAsi6StatusAnswer s;
    // Leaves before f and st are touched, so the caller's last frame and axes survive an answer
    // that cannot be decoded.
    if (!DecodeAsi6StatusAnswer(a, size, s))
        return false;
    f = TAsi6StatusFrame {};
    // These bits drive the lamps and also recolour bars further down: bit 0 turns all six input
    // bars red together, bit 2 the inserted bar, and any of the three the useful-rate bar.
    const uint8_t ov = s.StatusBits;
    f.InputOverflowLamp = (ov & 1) ? Asi6Red : Asi6Green;
    f.SdramOverflowLamp = (ov & 2) ? Asi6Red : Asi6Green;
    f.PsiOverflowLamp = (ov & 4) ? Asi6Red : Asi6Green;

    f.InputBars[0] = 0;
    f.InputBarColours[0] = Asi6InputColours[0];
    for (int k = 1; k <= 6; ++k) {
        const TAsi6Input& in = s.Inputs[k];
        const int32_t rate = PacketsToKbit(in.PacketRate);
        f.InputBars[k] = rate;
        f.InputBarColours[k] = (ov & 1) ? Asi6Red : Asi6InputColours[k];
        Grow(st.InputAxisMax, rate, rate);
        f.InputLabels[k] = "Input - " + Dec(k) + " \t" + Dec(in.SyncErrors) + "\t\t" + (in.Packets188 ? "188" : "204");
    }
    f.InputRateLabel = "Input Data Rate: " + Sp(PacketsToKbit(s.SdramInputPackets)) + " kbit/s";

    const int32_t amount = PacketsToKbit(s.SdramUsage);
    f.SdramAmount = amount;
    // The bar takes its red from bit 6 of the SDRAM state, not from the overflow bit behind the
    // lamp, so the two can differ.
    f.SdramColour = (s.SdramState & 0x40) ? Asi6Red : Asi6SdramColour;
    Grow(st.SdramAxisMax, amount, amount);
    if (amount > st.MaxAmount)
        st.MaxAmount = amount;
    f.MaxAmountLabel = "Max Amount: " + Sp(st.MaxAmount) + " Kbit";

    const int64_t nullRate = PacketsToKbit(s.SdramNullPackets);
    const int32_t inserted = PacketsToKbit(s.InsertedPackets);
    f.Inserted = inserted;
    f.InsertedColour = (ov & 4) ? Asi6Red : Asi6InsertedColour;
    // Widened to 64 bits because the margin could push a value near INT32_MAX over the limit. An
    // inserted rate of 3000 is compared as 3100 and sets the axis to 3300.
    Grow(st.InsertedAxisMax, static_cast<int64_t>(inserted) + inserted / 30, inserted);
    f.InsertedLabel = "Inserted Data Rate: " + Sp(inserted) + " kbit/s";
    if (inserted > st.MaxInserted)
        st.MaxInserted = inserted;
    f.MaxInsertedLabel = "Max: " + Sp(st.MaxInserted) + " kbit/s";

    f.PacketFormatLabel = (s.OutputFlags & 0x80) ? "Output Packet Format: 188" : "Output Packet Format: 204";
    const int source = s.OutputFlags & 0x0F;
    if (source <= 8) {
        f.SetClockSourceLabel = true;
        f.ClockSourceLabel = AnsiString("The Source of TS Clock: ") + kClockSources[source];
    }
    // Source numbers above 8 show the note too, although their label text is left alone.
    f.ClockNoteVisible = source > 1;

    // Only the PLL has its own frequency calculation; for every other source, external ones
    // included, the rate rests on the NCO word.
    const int64_t clock = source == 1 ? ClockFrequency27(s.PllDivider, s.PllWord) : static_cast<int64_t>(s.Nco);
    // The clock counts bytes, so times 8 gives bit/s; 204-byte output is scaled down to its
    // 188-byte part. The division comes first and drops its remainder: 27,000,000 Hz gives
    // 216,000,000, then 1,058,823 * 188 = 199,058,724, shown as 199,058 kbit/s.
    int64_t out = clock * 8;
    if ((s.OutputFlags & 0x80) == 0)
        out = out / 204 * 188;
    out /= 1000;
    f.X = st.Seconds;
    f.OutputRate = Clamp32(out);
    Grow(st.RateAxisMax, out + out / 30, out);
    // Null packets are taken off and inserted data added: 40000 - 5000 + 300 = 35300 kbit/s.
    const int64_t useful = out - nullRate + inserted;
    f.UsefulRate = Clamp32(useful);
    Grow(st.RateAxisMax, useful + useful / 30, useful);
    // The window spans 70 seconds but moves by 60, so the latest points stay visible: at second 71
    // it goes from 0..70 to 60..130. One call moves it by one step at most.
    if (st.Seconds > st.TimeMax) {
        st.TimeMax += 60;
        st.TimeMin += 60;
    }
    f.UsefulBarColour = (ov & 7) ? Asi6Red : Asi6UsefulColour;
    Grow(st.UsefulAxisMax, useful + useful / 30, useful);
    f.OutputRateLabel = "Output Data Rate: " + Sp(f.UsefulRate) + " kbit/s";
    if (f.UsefulRate > st.MaxUseful)
        st.MaxUseful = f.UsefulRate;
    f.MaxUsefulLabel = "Max: " + Sp(st.MaxUseful) + " kbit/s";
    return true;
}

AnsiString Asi6ModuleText(uint8_t code)
{
    // Codes 6 and 7 have an empty name, while 0 and everything above 7 get the name of the device
    // as a whole.
    switch (code) {
    case 1: return "Data Rate and Packet Format";
    case 2: return "PCR Corrector";
    case 3: return "General Filter";
    case 4: return "PID Filter";
    case 5: return "PSI Inserter";
    case 6:
    case 7: return "";
    default: return "ASI+IP TS Remultiplexer";
    }
}

std::vector<AnsiString> Asi6DiagnosticsReport(const TMemoryStream& a, int32_t size, const TDiagnosticsContext& ctx,
                                              TAsi6ReportEffects& fx)
{
    // Cleared first, so that a refused answer cannot hand on the settings of an earlier one;
    // Decoded then stays false.
    fx = TAsi6ReportEffects {};
    std::vector<AnsiString> L = {" Diagnostics Report ", " ", " Project name: \t\t" + ctx.ProjectName,
                                 " Date \t\t\t" + ctx.NowText, " ", " IP Address \t\t" + ctx.DeviceIp};
    TAsi6StatusAnswer s;
    // The reported size and the stream's own size are both checked because raw bytes are read
    // below. The last of them belongs to inserter 12: its record starts at 168 + 5 * 11 = 223 and
    // its fifth byte is 227, hence 228 bytes.
    if (size < Asi6ReportAnswerMinSize || a.Size() < Asi6ReportAnswerMinSize || !DecodeAsi6StatusAnswer(a, size, s)) {
        L.push_back(" ");
        L.push_back(" Answer too short: " + Dec(size < 0 ? 0 : size) + " bytes");
        return L;
    }
    fx.Decoded = true;
    const AnsiString t2 = "\t\t";
    L.push_back(" User Text  " + t2 + s.UserText);
    L.push_back(" Type         " + t2 + Dec(s.DeviceType));
    fx.DeviceType = static_cast<int32_t>(s.DeviceType);
    fx.TypeCaption = "Type: QZ-" + Dec(s.DeviceType);
    std::string name;
    GetDeviceName(fx.DeviceType, ctx.SettingsFile, name);
    L.push_back(" Device Name " + t2 + name);
    L.push_back(" Device Type " + t2 + "QZ - " + Dec(s.DeviceType));
    L.push_back(" Serial Number " + t2 + Dec(static_cast<int32_t>(s.SerialNumber)));
    L.push_back(" SDI Address " + t2 + "h" + Hex2(s.SdiAddress));
    L.push_back(" Instruction Counter " + t2 + "h" + Hex2(s.InstructionCounter));
    L.push_back(" Version Number " + t2 + "V " + VersionText(s.VersionMajor, s.VersionMinor));
    L.push_back(" ");
    L.push_back(" Input Enabled " + t2 + "h" + Hex2(a.At(42)));
    L.push_back(" Data Valid " + t2 + "h" + Hex2(a.At(43)));
    L.push_back(" Null Packet Filter " + t2 + "h" + Hex2(a.At(44)));
    L.push_back(" TSP Error Filter " + t2 + "h" + Hex2(a.At(45)));
    const uint8_t format = s.OutputFlags;
    L.push_back((format & 0x80) ? " Packet Format \t\t188" : " Packet Format \t\t204");
    fx.PacketFormatItem = (format & 0x80) ? 0 : 1;
    const int source = format & 0x0F;
    fx.ClockSourceItem = source <= 8 ? source : -1;
    static const char* const clk[] = {"NCO",     "PLL",     "Input 1", "Input 2",     "Input 3",
                                      "Input 4", "Input 5", "Input 6", "External Clk"};
    if (source <= 8)
        L.push_back(AnsiString(" Clk Source \t\t") + clk[source]);
    L.push_back(" IIC Error     " + t2 + "h" + Hex2(a.At(47)));
    const int32_t nco = static_cast<int32_t>(s.Nco);
    const int32_t pll = ClockFrequency27(s.PllDivider, s.PllWord);
    L.push_back(" NCO Frequency " + t2 + IntToStrSpaced(nco) + " Hz");
    fx.NcoEditText = "  " + Dec(nco) + " Hz";
    L.push_back(" PLL Frequency " + t2 + IntToStrSpaced(pll) + " Hz");
    fx.PllEditText = "  " + Dec(pll) + " Hz";
    L.push_back(" PID Filter State " + t2 + "h" + Hex2(a.At(58)));
    L.push_back(" Overflow " + t2 + "h" + Hex2(a.At(61)));
    L.push_back(" PSI Inserter State " + t2 + "h" + Hex2(a.At(62)));
    L.push_back(" PCR State     " + t2 + "h" + Hex2(a.At(63)));
    // Only bit 0 selects the item; the report line above prints the whole byte.
    fx.PcrCorrectorItem = a.At(63) & 1;
    L.push_back(" PCR Test PID " + t2 + Sp(BeAt(a, 64, 2)));
    L.push_back(" Xilinxs Version " + t2 + "V " + Dec(a.At(66)) + "\tV " + Dec(a.At(67)));
    L.push_back(" ");
    for (int k = 1; k <= 6; ++k) {
        const TAsi6Input& in = s.Inputs[k];
        const AnsiString d = Dec(k);
        if (k > 1)
            L.push_back(" ");
        L.push_back(" Syncron Error-" + d + t2 + Dec(in.SyncErrors));
        L.push_back(" Input-" + d + " Data Rate " + t2 + Dec(in.PacketRate) + " packet/s");
        L.push_back(" Input-" + d + " P Format " + t2 + (in.Packets188 ? "188" : "204"));
        L.push_back(" Input-" + d + " Overflow " + t2 + (in.Overflow ? "1" : "0"));
    }
    L.push_back(" ");
    L.push_back(" SDRAM Input Packets \t" + Sp(s.SdramInputPackets));
    L.push_back(" SDRAM State     " + t2 + "h" + Hex2(s.SdramState));
    L.push_back(" SDRAM Usage " + t2 + Sp(s.SdramUsage));
    L.push_back(" SDRAM Output Null \t" + Sp(s.SdramNullPackets));
    L.push_back(" Inserted  Packets " + t2 + Sp(s.InsertedPackets));
    L.push_back(" PCR Discontinuity C \th" + Hex2(a.At(140)));
    L.push_back(" Number of PCR PIDs   \t" + Sp(s.PcrPidCount));
    L.push_back(" PCR Base Error " + t2 + Sp(BeAt(a, 143, 2)));
    L.push_back(" ");
    L.push_back(" ----------------- PSI Inserter -------------------------");
    for (int k = 1; k <= 12; ++k) {
        // Five bytes per inserter: flags, then start and stop as big-endian 16-bit words. The
        // addresses have 17 bits, so flag bit 0 becomes bit 16 of the start and flag bit 1,
        // shifted by 15, bit 16 of the stop. Flags 0x83 with a start word of 0x1234 give an
        // enabled inserter starting at 0x11234, or 70,196.
        const int64_t at = 168 + 5 * (k - 1);
        const uint8_t flags = a.At(at);
        const uint32_t start = BeAt(a, at + 1, 2) | ((flags & 1u) << 16);
        const uint32_t stop = BeAt(a, at + 3, 2) | ((flags & 2u) << 15);
        const AnsiString head = " Inserter-" + Dec(k);
        const AnsiString gap = k == 4 ? " " : "  ";
        L.push_back(head + "       \t\t" + ((flags & 0x80) ? "Enabled" : "Disabled"));
        L.push_back(head + gap + "Start Address \t" + Sp(start));
        L.push_back(head + gap + "Stop Address \t" + Sp(stop));
    }
    L.push_back(" ");
    L.push_back(" Date of last programming \t" + DeviceDateText(ReadDayCountAt(72, a), ctx));
    L.push_back(" Programmed module \t" + Asi6ModuleText(a.At(80)));
    L.push_back(" Programmed by \t\tSW-" + Dec(BeAt(a, 102, 2)) + " Software");
    L.push_back(" Programmer Id: \t\t" + Dec(a.At(101)));
    return L;
}
