#pragma once
// The answer dispatcher (DeviceAnswer.cpp) and the handlers it routes each
// request state to, one file per machine (folders below device/):
//
//   forms/DeviceAnswer.cpp                 AnswerTimer's handler, the routing, failure and no-answer displays
//   forms/CommandAnswers.cpp               device query and identity (10, 11), data rate (19), ARP/IGMP and TS ports (30, 31)
//   asi/forms/AsiSettingsSteps.cpp         ASI remultiplexer clock source, format and PCR corrector dialogue (14 .. 18)
//   forms/DiagnosticsSteps.cpp             IP and ASI diagnostics (22, 24, 26, 28)
//   asi/forms/AsiProgrammerSteps.cpp       ASI remultiplexer programming dialogue (29)
//   ip/forms/IpProgrammerSteps.cpp         IP remultiplexer programming machine hand-offs (35 .. 101)
//   ip/forms/ReadbackSteps.cpp             read-back machine (1001, 1002)
//   multiformat/forms/MultiformatSteps.cpp multiformat remultiplexer status and programming (10000 .. 10100)
//   forms/AnalyzerSampleStep.cpp           end of an analyzer sample (bit 31 set)
//
// A machine's step routine (ProgrammerStep, Asi6ProgrammerStep, ...) joins its
// hand-offs in that machine's file. Every handler runs on the main thread with
// an answer taken (AnswerStatus > 0) or, for analyzer samples, a capture ended.
#include <cstdint>
#include <string>

class TFrame;

namespace DeviceAnswer {

// One run of the dispatcher (ProcessDeviceAnswer).
void Dispatch(TFrame& Form);

// Colours ($BBGGRR) the handlers share.
constexpr uint32_t ColorGreen = 0x20B040;
constexpr uint32_t ColorLoadGreen = 0x00B040;
constexpr uint32_t ColorRed = 0x2040FF;
constexpr uint32_t ColorStateRed = 0x0040FF;
constexpr uint32_t ColorYellow = 0x00FFFF;
constexpr uint32_t ColorBlue = 0xF47E7B;
constexpr uint32_t ColorGrey = 0xD0E0E0;
constexpr uint32_t ColorSettingsGreen = 0x00D040;
constexpr uint32_t ColorAsi6Grey = 0xB0D0D0;

extern const char* const NoNetworkText;
extern const char* const NoAnswerText;

// Shared displays.
void SetComment(TFrame& Form, const std::string& ansiText);
// The analyzer's controls after a failed or unanswered exchange: Start and
// Get Sample enabled, Stop down, AutoManPanel red with "Error".
void ReleaseAnalyzerControls();
// A device answer too short for the fields that its request reads.
std::string IncompleteAnswerText(int32_t size);
// StartSendTo for the holder of the exchange being evaluated (a step that
// its answer starts).
void StartSendTo();

// CommandAnswers.cpp
void ShowIpStatusAnswer(TFrame& Form);   // rsDeviceQuery
void ShowAsiIdentity(TFrame& Form);      // rsSecondQuery
void DataRateLoaded(TFrame& Form);       // rsDataRateLoad
void DeviceTimesProgrammed(TFrame& Form, int32_t state); // rsArpIgmpTime, rsTsPortInterval

// AsiSettingsSteps.cpp: rsAsiNcoSet .. rsAsiPcrSecond.
void AsiSettingsStep(TFrame& Form, int32_t state);

// DiagnosticsSteps.cpp: rsIpDiagnosticsCharts .. rsAsiDiagnosticsReport.
void DiagnosticsStep(TFrame& Form, int32_t state);

// AsiProgrammerSteps.cpp: rsAsiProgrammingStep.
void AsiProgrammerHandOff(TFrame& Form);

// IpProgrammerSteps.cpp: rsConnectionListFrame .. rsProgrammerSameStep.
void IpProgrammerHandOff(TFrame& Form, int32_t state);

// ReadbackSteps.cpp: rsPsiReadbackStatus, rsPsiReadbackSectors.
void ReadbackHandOff(TFrame& Form, int32_t state);

// MultiformatSteps.cpp: rsAsi6StatusQuery .. rsAsi6PsiReadback.
void MultiformatStep(TFrame& Form, int32_t state);
void ShowAsi6StatusAnswer(TFrame& Form);
// An exchange of the multiformat programming machine failed or got no answer.
void MultiformatExchangeLost(TFrame& Form, int32_t state);

// AnalyzerSampleStep.cpp: an analyzer sample has ended.
void EndOfAnalyzerSample(TFrame& Form, bool ipInput);

} // namespace DeviceAnswer
