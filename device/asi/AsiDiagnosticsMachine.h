#pragma once
// The step machine of the ASI remultiplexer's diagnostics: what one tick of
// ASI_Diag_Timer does with the step number in the timer's Tag. Steps 2 to 6
// (to 8 for the 7208 with its internal multiplexer) each ask one module of the
// device; the running cycle loops, the one-time report runs them once and
// stops at step 1. Toolkit-free; the Diagnostics page runs the tick.
#include <cstdint>
#include <string>

// The step numbers (ASI_Diag_Timer.Tag).
enum TAsiDiagnosticsStep : int32_t {
    adStopped = 0,
    adReportEnded = 1,
    adIdentity = 2,       // "Send ACK 1": identity and network settings
    adNco = 3,            // "Send ACK 2": NCO dividers
    adSender = 4,         // "Send ACK 3": TS sender module
    adPcrCorrector = 5,   // "Read $0F  ": PCR corrector module
    adOutputMux = 6,      // "Read $0E  ": output multiplexer, inputs 1 to 4
    adInternalMux = 7,    // "Read $0C  ": internal multiplexer, inputs 5 to 8 (7208)
    adInternalFifo = 8,   // "Read $0D  ": internal multiplexer FIFO (7208)
};

// Bits of the step word (Memo7.Tag) beside the step number.
constexpr int32_t AsiStepWord7208 = 256;
constexpr int32_t AsiStepWordReport = 512;
constexpr int32_t AsiDeviceTypeWithInternalMux = 7208;

struct TAsiDiagnosticsTick {
    int32_t Step = 0;         // the new step number
    int32_t StepWord = 0;     // the step word of this tick (before the wrap-around)
    bool Send = false;        // steps 2..8 send a frame
    uint8_t Command = 0, Unit = 0;
    std::string Tag;          // the marker frame's 10-character tag
    int32_t RequestState = 0; // 28 in report mode, else 26
    bool ReportEnded = false; // step 1: the one-time report has ended
};

// One tick from the previous step number: the step advances by one and wraps
// at the end of the cycle (2) or of the report (1).
TAsiDiagnosticsTick AsiDiagnosticsTick(int32_t PreviousStep, int32_t DeviceType, bool ReportMode);

// The marker frame of a sending tick.
std::string AsiDiagnosticsFrame(const TAsiDiagnosticsTick& Tick);
