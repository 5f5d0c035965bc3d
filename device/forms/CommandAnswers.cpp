// Answers to the single commands of the device pages: the IP remultiplexer's
// status answer, the ASI device family's identity, the data-rate program load
// and the ARP/IGMP time and TS port interval commands.
#include "device/forms/AnswerHandlers.h"

#include "analysis/forms/AnalyzerPanel.h"

#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/clock/ClockFrequency.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/StatusAnswers.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace DeviceAnswer {

namespace {
// Turns the answers held in QZnet into captions, lamps and shared settings, one handler for each
// kind of command. Both query handlers first pass through TakeQueryAnswer and stop if it returns
// false, so a short answer changes no settings. The IP handler fills OutputReadback, then copies
// it into OutputSettings before the active page is refreshed. The ASI handler narrows SelectedAsi
// to the inputs the device has and then starts an analyzer run that was waiting for the identity.
// The query and time handlers use Form.DevicePanel unchecked, relying on Dispatch, which returns
// early without one.
std::string Grouped(uint32_t v) { return IntToStrSpaced(static_cast<int32_t>(v)); }

// Decodes the answer to a device query into s. A short answer turns the query
// LEDs red and says so (false); a whole one turns them green, says that it
// came (receivedText) and shows the device's name and type.
template <class TAnswer>
bool TakeQueryAnswer(TDevicePanel& p, bool (*decode)(const TMemoryStream&, int32_t, TAnswer&), TAnswer& s,
                     const char* receivedText)
{
    TQZnet& q = QZnet;
    // The decoder is passed in so that both answer types share this path. When it fails, the name,
    // the type and Label2's Tag keep their earlier values.
    if (!decode(q.AnswerStream, q.AnswerStatus, s)) {
        p.SetQueryLeds(ColorRed);
        SetCaption(p.Label9, IncompleteAnswerText(q.AnswerStatus));
        return false;
    }
    p.SetQueryLeds(ColorGreen);
    SetCaption(p.Label9, receivedText);
    std::string name;
    GetDeviceName(static_cast<int32_t>(s.DeviceType), q.SettingsFile, name);
    SetCaption(p.Label1, "Name: \t" + name);
    SetCaption(p.Label2, "Type: \t\t\tQZ-" + std::to_string(s.DeviceType));
    SetTag(p.Label2, static_cast<int32_t>(s.DeviceType));
    return true;
}
} // namespace

// ---- IP remultiplexer status answer --------------------------------------------

void ShowIpStatusAnswer(TFrame& Form)
{
    TQZnet& q = QZnet;
    TDevicePanel& p = *Form.DevicePanel;
    TIpStatusAnswer s;
    if (!TakeQueryAnswer(p, DecodeIpStatusAnswer, s, "Gigabit Answer received"))
        return;
    SetCaption(p.Label3, "Serial Number: \t\t" + Grouped(s.SerialNumber));
    // The caption holds formatted text, so the Tag keeps the plain number.
    SetTag(p.Label3, static_cast<int32_t>(s.SerialNumber));
    SetCaption(p.Label4, "Ethernet Controller: \t" + VersionText(s.VersionMajor, s.VersionMinor));
    SetCaption(p.Label11, ArpTimeText(s.ArpTime));
    {
        // setValue would otherwise emit valueChanged, as if the operator had edited the boxes. The
        // blockers end with this scope.
        const QSignalBlocker b1(p.ARPTimeUD), b2(p.IGMPTimeUD);
        p.ARPTimeUD->setValue(s.ArpTime);
        p.IGMPTimeUD->setValue(s.IgmpTime);
    }
    SetCaption(p.Label12, IgmpTimeText(s.IgmpTime));
    SetCaption(p.TSport_maxLabel, "TS Port Upper Limit: \t" + Grouped(s.PortUpperLimit));
    SetCaption(p.TSport_minLabel, "TS Port Lower Limit: \t" + Grouped(s.PortLowerLimit));
    p.TimeProgrammerButton->setEnabled(true);
    p.TSportIntervalButton->setEnabled(true);
    q.TsPortOffset = static_cast<int32_t>(s.TsPortOffset);
    if (TIpProgrammerPage* ip = Form.IpProgrammerPage) {
        // Two separate bits: 0x06 ticks both boxes, 0x02 only CheckBox30.
        SetChecked(ip->CheckBox30, (s.InputFilter & 0x02) != 0);
        SetChecked(ip->CheckBox31, (s.InputFilter & 0x04) != 0);
        SetPanelColor(ip->Panel50, ColorGreen);
        ip->ShowPidFilterStates(s.PidFilterStates);
        SetCaption(ip->Label51, "TS Port Offset:  " + Grouped(s.TsPortOffset));
        SetCaption(ip->Edit4, "  " + std::to_string(s.TsPortOffset));
        SetPanelColor(ip->Panel49, ColorGreen);
        SetCaption(ip->Label62, "Number of Input IGMP Streams: \t" + Grouped(s.IgmpStreams));
        SetCaption(ip->Label63, "Number of Input Streams (all): \t" + Grouped(s.AllStreams));
        SetPanelColor(ip->Panel53, ColorGreen);
        // Packs the low bit of each state into one byte, output n in bit n - 1: outputs 1 and 3 on
        // give 0x01 | 0x04 = 0x05.
        uint8_t psi = 0;
        for (int n = 1; n <= 4; ++n)
            psi |= static_cast<uint8_t>((s.PsiStates[n] & 1) << (n - 1));
        ip->ShowPsiInserterStates(psi);
        SetPanelColor(ip->Panel70, ColorGreen);
    }
    // The arrays are indexed by output number, 1 to 4, but PcrBits starts at bit 0: 0x05 sets the
    // corrector of outputs 1 and 3 and clears 2 and 4. The flags are kept 16 bits up, so 0x03 is
    // stored as 0x30000.
    for (int n = 1; n <= 4; ++n) {
        OutputReadback[n].Flags = static_cast<uint32_t>(s.OutputFlags[n]) << 16;
        OutputReadback[n].PllFrequency = ClockFrequency25(s.PllDivider[n], s.PllWord[n]);
        OutputReadback[n].PcrCorrector = (s.PcrBits >> (n - 1)) & 1;
        OutputSettings[n].PcrCorrector = OutputReadback[n].PcrCorrector;
    }
    if (TDataRatePage* d = Form.DataRatePage.Get())
        SetPanelColor(d->Panel14, ColorLoadGreen);
    // Must come before ShowOutputClockSettings, which lists the values read back; otherwise it
    // would show the NCO frequencies of the previous answer.
    for (int n = 1; n <= 4; ++n)
        OutputReadback[n].NcoFrequency = static_cast<int32_t>(s.Nco[n]);
    if (TDataRatePage* d = Form.DataRatePage.IfBuilt())
        d->ShowOutputClockSettings();
    // The device's values replace whatever OutputSettings held, edits not yet loaded included.
    // This precedes the refresh, which puts OutputSettings into the controls.
    for (int n = 1; n <= 4; ++n) {
        OutputSettings[n].NcoFrequency = OutputReadback[n].NcoFrequency;
        OutputSettings[n].PllFrequency = OutputReadback[n].PllFrequency;
        OutputSettings[n].Flags = OutputReadback[n].Flags;
    }
    // The answer to a list clear: the list load is under way, the page stays.
    const bool listLoad = Form.ProgrammerTimer && Form.ProgrammerTimer->Tag == psConnectionListLoadStart;
    if (!listLoad)
        Form.RefreshActivePage();
}

// ---- ASI remultiplexer family: identity -------------------------------------------

void ShowAsiIdentity(TFrame& Form)
{
    TQZnet& q = QZnet;
    TDevicePanel& p = *Form.DevicePanel;
    TAsiIdentity s;
    if (!TakeQueryAnswer(p, DecodeAsiIdentity, s, "QZ-Net Answer received"))
        return;

    // The PID filter pairs the device has, and the ASI inputs it lacks.
    TAsiProgrammerPage* asi = Form.AsiProgrammerPage;
    auto pairs = [asi](int count) {
        if (asi)
            asi->ShowPidFilterPairs(count);
    };
    // Clears the boxes from first up to input 8, so 3 leaves only inputs 1 and 2 as they were.
    auto untickInputs = [](int first) {
        if (TAnalyzerPanel* a = AnalyzerPanel())
            for (int input = first; input <= 8; ++input)
                if (QCheckBox* box = a->AsiInputBox(input))
                    box->setChecked(false);
    };
    switch (s.DeviceType) {
    case 7201:
    case 7202:
        pairs(1);
        untickInputs(3);
        // Masked directly as well, because without an analyzer panel there are no boxes to untick:
        // 0xFF becomes 0x03, two inputs.
        SelectedAsi &= 0x03;
        break;
    case 7204:
        pairs(2);
        untickInputs(5);
        SelectedAsi &= 0x0F;
        break;
    case 7208:
        // With four pairs and all eight inputs there is nothing to untick or mask.
        pairs(4);
        break;
    default:
        break;
    }
    SetCaption(p.Label3, "Serial Number: \t\t" + Grouped(s.SerialNumber));
    // These labels are shared with the IP status answer, so each is rewritten here, or text from
    // an IP device queried earlier would remain.
    SetCaption(p.Label12, "IGMP Report Switched Off !");
    SetCaption(p.Label11, "ARP Repetition Time:  " + std::to_string(s.ArpSeconds()) + " s");
    SetCaption(p.TSport_minLabel, std::string("IP TV Option \t\t") + (s.IpTvOption ? "Yes" : "None"));
    SetCaption(p.TSport_maxLabel, "Ethernet Controller \t100 Mbit/s");
    SetCaption(p.Label4, "Ethernet Controller: \t" + VersionText(s.VersionMajor, s.VersionMinor));
    // Disabled for this family; the next whole IP status answer enables both again.
    p.TimeProgrammerButton->setEnabled(false);
    p.TSportIntervalButton->setEnabled(false);
    // Left until last, when SelectedAsi and the input boxes already match the device.
    if (q.AnalyzerPending)
        if (TAnalyzerPanel* a = AnalyzerPanel())
            a->StartAsiRun();
}

// ---- data rate, ARP/IGMP times, TS port interval -----------------------------------

void DataRateLoaded(TFrame& Form)
{
    // A page not yet built is skipped, but the status line still reports the load.
    if (TDataRatePage* d = Form.DataRatePage.IfBuilt())
        SetPanelColor(d->Panel84, ColorLoadGreen);
    SetComment(Form, "Load Data Rate program successfully completed.");
}

void DeviceTimesProgrammed(TFrame& Form, int32_t state)
{
    TDevicePanel& p = *Form.DevicePanel;
    SetPanelColor(p.ARP_IGMP_Panel, ColorGreen);
    // Any state but rsArpIgmpTime gets the TS port text, so the caller must pass only the two
    // states Dispatch routes here.
    SetCaption(p.ARP_IGMP_Label, state == rsArpIgmpTime ? "ARP and IGMP Time programmed" : "TS Port Interval programmed");
}

} // namespace DeviceAnswer
