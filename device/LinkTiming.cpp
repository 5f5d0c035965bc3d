#include "device/LinkTiming.h"

TLinkTiming LinkTiming;

TLinkTiming ScaledLinkTiming(const TLinkTiming& nominal, int divisor)
{
    if (divisor < 1)
        divisor = 1;
    auto s = [divisor](int32_t v) { return v / divisor > 0 ? v / divisor : 1; };
    TLinkTiming t = nominal;
    t.QueryWaitMs = s(nominal.QueryWaitMs);
    t.SendToWaitMs = s(nominal.SendToWaitMs);
    t.FastSendToWaitMs = s(nominal.FastSendToWaitMs);
    t.ResetWaitMs = s(nominal.ResetWaitMs);
    t.ResetPauseMs = s(nominal.ResetPauseMs);
    t.FastReadTimerMs = s(nominal.FastReadTimerMs);
    t.AnswerDelayMs = s(nominal.AnswerDelayMs);
    t.SecondQueryDelayMs = s(nominal.SecondQueryDelayMs);
    return t;
}
