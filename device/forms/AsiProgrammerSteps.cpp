// The ASI remultiplexer's programming dialogue (ASI_pgm_Timer): each answered
// request advances the timer's Tag and runs the dialogue's next step at once.
// The step routine itself (AsiProgrammerStep) joins this file with the ASI
// programmer's issue; until then it is reached through its hook.
#include "device/forms/AnswerHandlers.h"

#include "common/forms/Timer.h"
#include "device/forms/DeviceControls.h"
#include "shell/forms/FormR.h"

namespace DeviceAnswer {

void AsiProgrammerHandOff(TFormR& Form)
{
    if (TTimer* t = Form.ASI_pgm_Timer) {
        t->SetEnabled(false);
        t->Tag += 1;
    }
    if (DeviceAnswerHooks.AsiProgrammerStep)
        DeviceAnswerHooks.AsiProgrammerStep();
}

} // namespace DeviceAnswer
