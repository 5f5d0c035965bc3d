#pragma once
// The decisions of the answer dispatcher that need no window: which road an
// exchange's result takes, and what the no-answer display is for a request.
#include <cstdint>

enum class TAnswerRoute {
    SendFailed,   // AnswerStatus < 0: "Cannot connect to Network !"
    ResetDone,    // rsDeviceReset, answered or not
    SecondQuery,  // no answer to the IP device query: ask the ASI family
    NoAnswer,     // no answer to a device command
    Evaluate,     // an answer was taken (or an analyzer sample ended)
};

// The first test that applies decides.
TAnswerRoute RouteAnswer(int32_t AnswerStatus, int32_t RequestState);

// The no-answer display that precedes the common lines.
enum class TNoAnswerDisplay {
    None,
    QueryLeds,        // rsSecondQuery: the three query LEDs red, Label9 "Device answer not received !"
    DataRateLoad,     // rsDataRateLoad: Panel84 red, Memo4 time-out lines
    IpDiagnostics,    // rsIpDiagnosticsReport: Memo6 lines
    AsiDiagnostics,   // rsAsiDiagnosticsPanel, rsAsiDiagnosticsReport: Panel81 red
    ArpIgmp,          // rsArpIgmpTime, rsTsPortInterval: ARP_IGMP_Panel red, ARP_IGMP_Label text
    Multiformat,      // rsAsi6First .. rsAsi6Last: Panel87, 89, 90, 104 red
};
TNoAnswerDisplay NoAnswerDisplay(int32_t RequestState);
