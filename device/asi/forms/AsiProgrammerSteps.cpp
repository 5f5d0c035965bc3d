// The ASI remultiplexer's programming dialogue (ASI_pgm_Timer): every ended
// exchange of request state 29 goes to the ASI Remultiplexer Programmer page,
// whose dialogue takes an answer (the timer off, its Tag + 1, the next step at
// once) or lets its own time-out decide. Without the page the timer's Tag is
// advanced.
#include "device/forms/AnswerHandlers.h"

#include "common/forms/Timer.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/forms/DeviceControls.h"
#include "state/forms/Frame.h"
#include "state/QZnet.h"

namespace DeviceAnswer {

void AsiProgrammerHandOff(TFrame& Form)
{
    if (TAsiProgrammerPage* page = Form.AsiProgrammerPage.IfBuilt()) {
        page->ExchangeEnded(QZnet.AnswerStatus);
        return;
    }
    if (QZnet.AnswerStatus <= 0)
        return;
    if (TTimer* t = Form.ASI_pgm_Timer) {
        t->SetEnabled(false);
        t->Tag += 1;
    }
}

} // namespace DeviceAnswer
