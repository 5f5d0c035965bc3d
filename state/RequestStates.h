#pragma once
// The names of the device link's request states (QZnet.RequestState: what the
// answer dispatcher is to do with the result of the outstanding exchange) and
// of the step numbers (Tag) of the IP remultiplexer's programming machine.
#include <cstdint>

enum TRequestState : int32_t {
    rsIdle = 0,

    // Device panel and single commands.
    rsDeviceQuery = 10,          // IP remultiplexer status query (also the list clear and the ASI analyzer's query)
    rsSecondQuery = 11,          // the query in the ASI device family's protocol
    rsDataRateLoad = 19,         // data-rate program load
    rsDeviceReset = 20,
    rsArpIgmpTime = 30,
    rsTsPortInterval = 31,

    // ASI remultiplexer: clock source, packet format and PCR corrector dialogue.
    rsAsiNcoSet = 14,            // NCO command answered: clock source OR step next
    rsAsiClockOr = 15,           // OR step answered: AND step next
    rsAsiClockAnd = 16,          // AND step answered: done
    rsAsiPcrFirst = 17,          // first PCR corrector command answered: second next
    rsAsiPcrSecond = 18,         // second PCR corrector command answered: done

    // Diagnostics.
    rsIpDiagnosticsCharts = 22,
    rsIpDiagnosticsReport = 24,
    rsAsiDiagnosticsPanel = 26,  // continuous mode
    rsAsiDiagnosticsReport = 28, // report mode

    // ASI remultiplexer programming dialogue.
    rsAsiProgrammingStep = 29,

    // IP remultiplexer programming machine (ProgrammerTimer).
    rsConnectionListFrame = 35,     // a list load frame answered, more follow
    rsConnectionListLastFrame = 36, // the last list load frame answered
    rsConnectionListRead = 38,      // one page of the list read back
    rsPidFilterErasePoll = 40,      // PID filter erase command or poll answered
    rsPidFilterFrame = 41,          // PID filter offset or entry frame answered, more follow
    rsPidFilterLastFrame = 42,      // the last PID filter entry frame answered
    rsEraseAllPoll = 50,            // erase-all command or poll answered
    rsProgrammerNextStep = 100,     // the machine goes on with its next step
    rsProgrammerSameStep = 101,     // the machine runs its step again (block writes)

    // Read-back machine (ReadTimer).
    rsPidReadbackPage = 51,         // fast PID filter program read
    rsPsiReadbackStart = 1000,
    rsPsiReadbackStatus = 1001,     // status query answered: the sector table next
    rsPsiReadbackSectors = 1002,    // sector table, then the first block
    rsPsiReadbackBlock = 1003,      // one program block

    // Multiformat remultiplexer (ASI6PgmTimer and its settings panel).
    rsAsi6StatusQuery = 10000,      // status answer: the settings decoding
    rsAsi6GeneralSettings = 10001,  // general settings sent (also the status cycle): status query next
    rsAsi6PcrCorrector = 10002,     // PCR corrector sent: status query next
    rsAsi6GeneralFilter = 10003,    // general filter sent: status query next
    rsAsi6Diagnostics = 10020,      // diagnostics report
    rsAsi6PidReadbackPage = 10030,  // PID filter read back, page select
    rsAsi6PidLoad = 10040,          // PID filter load start, erase polls, entry frames
    rsAsi6PsiStep = 10050,          // PSI area, sector erase, erase polls, switch
    rsAsi6PsiBlockWrite = 10051,    // PSI block writes
    rsAsi6PsiReadback = 10100,      // PSI read back
    rsAsi6First = rsAsi6StatusQuery, // the multiformat states run from here ...
    rsAsi6Last = rsAsi6PsiReadback,  // ... to here

    // Analysis of a TS file (no exchange).
    rsTsFileAnalysis = 0x10000001,
};

// Analyzer sample codes have bit 31 set: 0x80000000 + input row shl 16 +
// counter (IP inputs) and 0xC0000000 + ASI input shl 16 + counter. Compare
// them unsigned.
constexpr uint32_t AnalyzerStateBit = 0x80000000u;
constexpr uint32_t IpAnalyzerStateFirst = 0x80000000u;
constexpr uint32_t IpAnalyzerStateLast = 0x84FF0000u;
constexpr uint32_t AsiAnalyzerStateFirst = 0xC0000000u;
constexpr uint32_t AsiAnalyzerStateLast = 0xC00F0000u;

inline bool IsAnalyzerState(int32_t state) { return (static_cast<uint32_t>(state) & AnalyzerStateBit) != 0; }
inline bool IsIpAnalyzerState(int32_t state)
{
    const uint32_t u = static_cast<uint32_t>(state);
    return u >= IpAnalyzerStateFirst && u <= IpAnalyzerStateLast;
}
inline bool IsAsiAnalyzerState(int32_t state)
{
    const uint32_t u = static_cast<uint32_t>(state);
    return u >= AsiAnalyzerStateFirst && u <= AsiAnalyzerStateLast;
}
inline bool IsMultiformatState(int32_t state) { return state >= rsAsi6First && state <= rsAsi6Last; }

// Step numbers of the IP remultiplexer's programming machine: the Tag of
// ProgrammerTimer. Any other Tag makes the step do nothing.
enum TProgrammerStep : int32_t {
    psStop = 0,
    // PID filter of the selected output: erase wait (one tick a second), load.
    psPidFilterEraseWait = 1,       // 1 .. 511: seconds of the erase wait
    psPidFilterEraseWaitLast = 511,
    psPidFilterEraseTimeout = 512,
    psPidFilterLoadStart = 1000,    // the offset frame
    psPidFilterLoadNext = 1001,     // the next entry frame
    psPidFilterLoadDone = 1002,
    psPidFilterLoadFailed = 1009,   // no answer to an offset or entry frame
    // IP connection list load.
    psConnectionListLoadStart = 1500, // after the list clear
    psConnectionListLoadNext = 1501,
    psConnectionListLoadDone = 1502,
    psConnectionListLoadFailed = 1503,
    // IP connection list read-back.
    psConnectionListReadNext = 1510,
    psConnectionListReadDone = 1511,
    psConnectionListReadFailed = 1513,
    // PSI inserters of the selected output.
    psPsiInserterStart = 2000,      // build or load the program of the inserter in progress
    psPsiInserterArea = 2001,       // the area command
    psPsiInserterAreaFailed = 2002, // no answer to it
    psPsiInserterEraseSector = 2003,
    psPsiInserterEraseFailed = 2004, // no answer to a sector erase or its poll
    psPsiInserterErasePoll = 2005,
    psPsiInserterWriteBlock = 2010,
    psPsiInserterSwitch = 2100,
    psPsiInserterSwitchFailed = 2101,
    psPsiInserterDone = 2102,
    // Waits after the erase-all commands (one tick a second).
    psPidEraseAllWait = 3000,       // 3000 .. 3511
    psPidEraseAllWaitLast = 3511,
    psPidEraseAllTimeout = 3512,
    psPidEraseAllDone = 3513,
    psPsiEraseAllWait = 4000,       // 4000 .. 4511
    psPsiEraseAllWaitLast = 4511,
    psPsiEraseAllTimeout = 4512,
    psPsiEraseAllDone = 4513,
};

// An erase-all wait that the dispatcher may end: a wait step after the first.
inline bool IsPidEraseAllWaiting(int32_t tag) { return tag > psPidEraseAllWait && tag < psPidEraseAllTimeout; }
inline bool IsPsiEraseAllWaiting(int32_t tag) { return tag > psPsiEraseAllWait && tag < psPsiEraseAllTimeout; }
