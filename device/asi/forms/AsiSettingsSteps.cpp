// The ASI remultiplexer's clock source, packet format and PCR corrector
// dialogue. The ASI general settings panel sends the NCO command (state
// rsAsiNcoSet) and the first PCR corrector command (rsAsiPcrFirst); each
// answered step sends the next command from here until the dialogue is done.
#include "device/forms/AnswerHandlers.h"

#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/link/Frames.h"
#include "device/link/LinkTiming.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

namespace DeviceAnswer {

namespace {

// "QZ-Net", 0x11, 0x81, FF B FF "Set_And": the AND step of a settings byte.
std::string AndFrame(int32_t b)
{
    return MarkerFrame(0x11, 0x81, std::string("\xFF") + static_cast<char>(b) + "\xFF" + "Set_And");
}

void SendNext(TFrame& Form, int32_t state, const std::string& frame)
{
    TQZnet& q = QZnet;
    q.RequestState = state;
    q.CommandFrame = frame;
    Form.DevicePanel->AnswerTimer->SetInterval(LinkTiming.AnswerDelayMs);
    StartSendTo();
}

} // namespace

void AsiSettingsStep(TFrame& Form, int32_t state)
{
    TAsiProgrammerPage* asi = Form.AsiProgrammerPage;
    QPlainTextEdit* memo = asi ? asi->Memo5 : nullptr;
    switch (state) {
    case rsAsiNcoSet: {
        AddMemoLine(memo, " Set NCO freqoency successfully completed.");
        AddMemoLine(memo, " ");
        SetComment(Form, ToAnsi(Form.CommentLabel1->text()) + "    Set TS Clock Source and Packet Format ");
        OutputSettings[1].Flags = IsChecked(asi ? asi->RadioButton24 : nullptr) ? 0 : 0x800000;
        int32_t b = IsChecked(asi ? asi->RadioButton23 : nullptr) ? 0x60 : 0x40;
        if (IsChecked(asi ? asi->RadioButton22 : nullptr))
            b = 0;
        if (asi)
            SetTag(asi->RadioButton22, b);
        // The format byte is sent also without the page (its radio buttons read unchecked).
        SendNext(Form, rsAsiClockOr, MarkerFrame(0x11, 0x02, std::string("\x00", 1) + static_cast<char>(b) + '\0' + "SetO_OR"));
        return;
    }
    case rsAsiClockOr:
        SendNext(Form, rsAsiClockAnd, AndFrame((TagOf(asi ? asi->RadioButton22 : nullptr) & 0xF0) | 0x9F));
        return;
    case rsAsiClockAnd:
        if (asi) {
            SetPanelColor(asi->Panel81, ColorSettingsGreen);
            AddMemoLine(memo, " Set Clock Source and Packet Format");
            AddMemoLine(memo, " process successfully completed.");
            asi->MarkFormatPending(false);
        }
        SetComment(Form, "");
        return;
    case rsAsiPcrFirst:
        SendNext(Form, rsAsiPcrSecond, AndFrame((TagOf(asi ? asi->SpeedButton45 : nullptr) & 0xF0) | 0x7F));
        return;
    case rsAsiPcrSecond:
        if (asi) {
            SetPanelColor(asi->Panel81, ColorSettingsGreen);
            AddMemoLine(memo, TagOf(asi->SpeedButton45) == 0 ? " PCR Corrector Switched Off" : " PCR Corrector Switched On");
        }
        return;
    default:
        return;
    }
}

} // namespace DeviceAnswer
