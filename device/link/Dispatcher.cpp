/*
 * Sorts a finished exchange by its answer status and request state, and picks the display for a
 * request that got no answer.
 */
#include "device/link/Dispatcher.h"

#include "state/RequestStates.h"

TAnswerRoute RouteAnswer(int32_t AnswerStatus, int32_t RequestState)
{
    if (AnswerStatus < 0)
        return TAnswerRoute::SendFailed;
    // This test comes before those for status 0, so an unanswered reset gives ResetDone, not
    // NoAnswer. A reset with status -1 has already left as SendFailed.
    if (RequestState == rsDeviceReset)
        return TAnswerRoute::ResetDone;
    if (AnswerStatus == 0 && RequestState == rsDeviceQuery)
        return TAnswerRoute::SecondQuery;
    if (AnswerStatus == 0 && !IsAnalyzerState(RequestState))
        return TAnswerRoute::NoAnswer;
    return TAnswerRoute::Evaluate;
}

TNoAnswerDisplay NoAnswerDisplay(int32_t s)
{
    switch (s) {
    case rsSecondQuery: return TNoAnswerDisplay::QueryLeds;
    case rsDataRateLoad: return TNoAnswerDisplay::DataRateLoad;
    case rsIpDiagnosticsReport: return TNoAnswerDisplay::IpDiagnostics;
    case rsAsiDiagnosticsPanel:
    case rsAsiDiagnosticsReport: return TNoAnswerDisplay::AsiDiagnostics;
    case rsArpIgmpTime:
    case rsTsPortInterval: return TNoAnswerDisplay::ArpIgmp;
    default: break;
    }
    if (IsMultiformatState(s))
        return TNoAnswerDisplay::Multiformat;
    return TNoAnswerDisplay::None;
}
