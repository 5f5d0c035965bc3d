/*
 * Moves the diagnostics on by one step per tick and describes the request to send. Nothing is
 * stored here: the caller passes the returned Step back as the next PreviousStep and hands a tick
 * with Send set to AsiDiagnosticsFrame.
 */
#include "device/asi/AsiDiagnosticsMachine.h"

#include "device/link/Frames.h"
#include "state/RequestStates.h"

namespace {

struct TStepFrame {
    uint8_t Command, Unit;
    const char* Tag;
};

// Steps 2..8.
constexpr TStepFrame StepFrames[] = {
    {0x00, 0x00, "Send ACK 1"}, {0x00, 0x01, "Send ACK 2"}, {0x00, 0x02, "Send ACK 3"}, {0x09, 0x0F, "Read $0F  "},
    {0x09, 0x0E, "Read $0E  "}, {0x09, 0x0C, "Read $0C  "}, {0x09, 0x0D, "Read $0D  "},
};

} // namespace

TAsiDiagnosticsTick AsiDiagnosticsTick(int32_t PreviousStep, int32_t DeviceType, bool ReportMode)
{
    TAsiDiagnosticsTick t;
    int32_t step = PreviousStep + 1;
    t.StepWord = step + (DeviceType == AsiDeviceTypeWithInternalMux ? AsiStepWord7208 : 0) +
                 (ReportMode ? AsiStepWordReport : 0);
    // Step, device type and mode are joined in one number, so a single switch finds each end. A
    // 7208 cycle after step 8 gives 9 + 256 = 265 and restarts at 2; in report mode 777 ends at 1.
    switch (t.StepWord) {
    case adInternalMux:                                      // cycle: steps 2 to 6 done
    case AsiStepWord7208 + adInternalFifo + 1:               // cycle, 7208: steps 2 to 8 done
        step = adIdentity;
        break;
    case AsiStepWordReport + adInternalMux:                  // report: done
    case AsiStepWordReport + AsiStepWord7208 + adInternalFifo + 1: // report, 7208: done
        step = adReportEnded;
        break;
    default:
        break;
    }
    t.Step = step;
    t.ReportEnded = step == adReportEnded;
    if (step >= adIdentity && step <= adInternalFifo) {
        // The table starts at step 2, so its order must follow the step numbers.
        const TStepFrame& f = StepFrames[step - adIdentity];
        t.Send = true;
        t.Command = f.Command;
        t.Unit = f.Unit;
        t.Tag = f.Tag;
        t.RequestState = ReportMode ? rsAsiDiagnosticsReport : rsAsiDiagnosticsPanel;
    }
    return t;
}

std::string AsiDiagnosticsFrame(const TAsiDiagnosticsTick& Tick)
{
    return MarkerFrame(Tick.Command, Tick.Unit, Tick.Tag);
}
