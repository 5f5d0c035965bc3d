// The read-back machine (ReadTimer): the dispatcher moves the PSI inserter
// read-back on by its request state; ReadTimer's next tick takes the step.
// The machine's step routine joins this file with the read-back issue.
#include "device/forms/AnswerHandlers.h"

#include "device/QZnet.h"
#include "device/RequestStates.h"

namespace DeviceAnswer {

void ReadbackHandOff(int32_t state)
{
    TQZnet& q = QZnet;
    if (state == rsPsiReadbackStatus)
        q.RequestState = rsPsiReadbackSectors;
    else if (state == rsPsiReadbackSectors)
        q.RequestState = rsPsiReadbackBlock;
}

} // namespace DeviceAnswer
