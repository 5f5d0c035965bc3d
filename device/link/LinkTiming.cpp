/*
 * Holds the shared timing record and scales nominal intervals: at 10 percent, 500 ms becomes 50.
 */
#include "device/link/LinkTiming.h"

#include <algorithm>

TLinkTiming LinkTiming;

int32_t StepIntervalMs(int32_t nominalMs)
{
    const int64_t percent = std::clamp(LinkTiming.StepIntervalPercent, 1, 100);
    return static_cast<int32_t>(std::max<int64_t>(1, int64_t(nominalMs) * percent / 100));
}
