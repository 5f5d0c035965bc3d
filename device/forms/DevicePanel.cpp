// The device panel of the Source Analyzer page and its handlers: the device
// address, query, reset, the ARP and IGMP times and the TS port interval.
#include "device/forms/DevicePanel.h"

#include "analysis/forms/AnalyzerPanel.h"
#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/AnswerHandlers.h"
#include "device/forms/DeviceControls.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/Capture.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "device/link/LinkTiming.h"
#include "device/link/StatusAnswers.h"
#include "state/forms/Frame.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Colours are written 0xBBGGRR, red in the low byte: 0x0000FF is pure red, and 0x80F0F0 (blue 80,
// green F0, red F0) is a yellow.
constexpr uint32_t ColorComboRest = 0xE0F0F0;
constexpr uint32_t ColorComboTyping = 0x80F0F0;
constexpr uint32_t ColorComboQzNet = 0x40F8F8;
constexpr uint32_t ColorComboOther = 0x40F080;
constexpr uint32_t ColorUnderWay = 0x60F8A0;
constexpr uint32_t ColorGrey = 0xD0E0E0;
constexpr uint32_t ColorLampGrey = 0xA0B0B0;
constexpr uint32_t ColorRed = 0x0000FF;
// Ends with its dot because the handlers append the last octet directly.
const char* const QzNetNetwork = "10.123.13.";

// Question and prompt texts break their lines with "\r"; the dialogs break on "\n".
QString DialogText(const std::string& text)
{
    QString s = FromAnsi(text);
    // The pairs go first: were each "\r" replaced before them, one "\r\n" would become two line
    // breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}


// The text of the combo box: three blanks and the address.
QString ComboText(const std::string& ip) { return FromAnsi("   " + ip); }

std::string LastOctetText(int v) { return std::to_string(v); }

// Cuts the last octet off an address so that the caller can append another. The text comes from
// IPCombo and may begin with ComboText's three blanks.
std::string PrefixOf(const QString& text)
{
    uint32_t address = 0;
    std::string prefix;
    ParseIpAddress(ToAnsi(text), address, prefix);
    return prefix;
}

// The analyzer panel's state field.
void SetAutoManPanel(uint32_t bgr)
{
    if (TAnalyzerPanel* a = AnalyzerPanel()) {
        SetPanelColor(a->AutoManPanel, bgr);
        SetCaption(a->AutoManPanel, "");
    }
}
} // namespace

// form is both the QObject parent, which deletes this panel along with itself, and the window
// whose pages, status line and timer the handlers reach.
TDevicePanel::TDevicePanel(TFrame* form) : QObject(form), form_(form)
{
    setObjectName("DevicePanelControls");
}

// The signals are connected last, so the setRange and setValue calls in here run no handler. The
// window's AnswerTimer must exist before this is called, because its pointer is copied once.
void TDevicePanel::Build(QWidget* page)
{
    auto* box = new QGroupBox(page);
    box->setObjectName("DevicePanel");
    auto* grid = new QGridLayout(box);

    QueryButton = new QPushButton("Query", box);
    QueryButton->setObjectName("QueryButton");
    QueryLED = MakePanel(box, "QueryLED");
    CheckBox1 = new QCheckBox("Use QZ-Net", box);
    CheckBox1->setObjectName("CheckBox1");
    UpDown1 = new QSpinBox(box);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setRange(0, 255);
    IPCombo = new QComboBox(box);
    IPCombo->setObjectName("IPCombo");
    IPCombo->setEditable(true);
    IPCombo->setInsertPolicy(QComboBox::NoInsert);
    SetPanelColor(IPCombo, ColorComboRest);
    ResetButton = new QPushButton("Device Reset", box);
    ResetButton->setObjectName("ResetButton");
    Label1 = MakeLabel(box, "Label1", "Name:");
    Label2 = MakeLabel(box, "Label2", "Type:");
    Label3 = MakeLabel(box, "Label3", "Serial Number:");
    Label4 = MakeLabel(box, "Label4", "Ethernet Controller:");
    Label9 = MakeLabel(box, "Label9", "Report");
    Label5 = MakeLabel(box, "Label5", "Communication Port:");
    Label6 = MakeLabel(box, "Label6", "Transport Stream Port:");
    Label11 = MakeLabel(box, "Label11", "");
    Label12 = MakeLabel(box, "Label12", "");
    TSport_minLabel = MakeLabel(box, "TSport_minLabel", "TS Port Lower Limit: ");
    TSport_maxLabel = MakeLabel(box, "TSport_maxLabel", "TS Port Upper Limit: ");
    ARPTimeUD = new QSpinBox(box);
    ARPTimeUD->setObjectName("ARPTimeUD");
    // The limit matters beyond the screen: TimeProgrammerButtonClick casts both times to uint8_t,
    // where 256 would wrap to 0.
    ARPTimeUD->setRange(0, 255);
    ARPTimeUD->setValue(20);
    IGMPTimeUD = new QSpinBox(box);
    IGMPTimeUD->setObjectName("IGMPTimeUD");
    IGMPTimeUD->setRange(0, 255);
    IGMPTimeUD->setValue(20);
    TimeProgrammerButton = new QPushButton("Load the new ARP and IGMP Time ", box);
    TimeProgrammerButton->setObjectName("TimeProgrammerButton");
    TSportIntervalButton = new QPushButton("Load new TS Port Interval", box);
    TSportIntervalButton->setObjectName("TSportIntervalButton");
    ARP_IGMP_Panel = MakePanel(box, "ARP_IGMP_Panel");
    ARP_IGMP_Label = MakeLabel(box, "ARP_IGMP_Label", "");

    // Two halves side by side: the address, the query and the device's
    // identity on the left; its network times and the TS port interval on
    // the right.
    grid->setVerticalSpacing(2);
    grid->addWidget(CheckBox1, 0, 0);
    grid->addWidget(IPCombo, 0, 1);
    grid->addWidget(UpDown1, 0, 2);
    grid->addWidget(QueryButton, 1, 0);
    grid->addWidget(QueryLED, 1, 1);
    grid->addWidget(ResetButton, 1, 2);
    // r is raised before each use, so the seven labels fill rows 2 to 8, below the query controls
    // in row 1.
    int r = 1;
    for (QLabel* l : {Label9, Label1, Label2, Label3, Label4, Label5, Label6})
        grid->addWidget(l, ++r, 0, 1, 3);
    // The right half starts again at row 0: four labels in rows 0 to 3, both spin boxes in row 4,
    // the buttons in rows 5 and 6, the panel and its label in row 7.
    r = -1;
    for (QLabel* l : {Label11, Label12, TSport_minLabel, TSport_maxLabel})
        grid->addWidget(l, ++r, 3, 1, 3);
    grid->addWidget(ARPTimeUD, ++r, 3);
    grid->addWidget(IGMPTimeUD, r, 4);
    grid->addWidget(TimeProgrammerButton, ++r, 3, 1, 3);
    grid->addWidget(TSportIntervalButton, ++r, 3, 1, 3);
    grid->addWidget(ARP_IGMP_Panel, ++r, 3);
    grid->addWidget(ARP_IGMP_Label, r, 4, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(5, 1);
    // A widget can hold only one layout, so an existing one is extended.
    if (page->layout())
        page->layout()->addWidget(box);
    else
        (new QVBoxLayout(page))->addWidget(box);

    Timer1 = new TTimer(this, 1000);
    Timer1->setObjectName("Timer1");
    Timer1->OnTimer = [this] { Timer1Timer(); };
    // The dispatcher's timer is the window's; the window runs AnswerTimerTimer.
    AnswerTimer = form_->AnswerTimer;

    connect(QueryButton, &QPushButton::clicked, this, [this] { QueryButtonClick(); });
    connect(ResetButton, &QPushButton::clicked, this, [this] { ResetButtonClick(); });
    connect(UpDown1, &QSpinBox::valueChanged, this, [this] { UpDown1Click(); });
    // activated reports the user's choices only; setting the index in code does not change
    // DeviceIp.
    connect(IPCombo, &QComboBox::activated, this, [this](int i) { IPComboClick(i); });
    connect(IPCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { IPComboKeyPress(true); });
    // textEdited, unlike textChanged, stays silent when code sets the text, so the handlers' own
    // setEditText calls do not tint the box as if someone were typing.
    connect(IPCombo->lineEdit(), &QLineEdit::textEdited, this, [this] { IPComboKeyPress(false); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(ARPTimeUD, &QSpinBox::valueChanged, this, [this] { ARPTimeUDClick(); });
    connect(IGMPTimeUD, &QSpinBox::valueChanged, this, [this] { IGMPTimeUDClick(); });
    connect(TimeProgrammerButton, &QPushButton::clicked, this, [this] { TimeProgrammerButtonClick(); });
    connect(TSportIntervalButton, &QPushButton::clicked, this, [this] { TSportIntervalButtonClick(); });
}

void TDevicePanel::SetQueryLeds(uint32_t bgr)
{
    SetPanelColor(QueryLED, bgr);
    if (TIpProgrammerPage* ip = form_->IpProgrammerPage)
        ip->SetQueryLed(bgr);
    if (TDataRatePage* d = form_->DataRatePage)
        d->SetQueryLed(bgr);
}

// ---- the dispatcher's timer ---------------------------------------------------------

void TDevicePanel::AnswerTimerTimer()
{
    // Off before the dispatch: if a handler starts another exchange, a switch-on made meanwhile
    // must not be cancelled afterwards.
    AnswerTimer->SetEnabled(false);
    // The result is taken: the holder's handler may start its next exchange.
    if (FormRd)
        FormRd->ReleaseLink();
    if (SampleCapture.ResultPending()) {
        SampleCapture.ReleaseResult(); // the dispatcher takes a capture's result now
        LinkGate.Ended();
    }
    DeviceAnswer::Dispatch(*form_);
    // Settling after the dispatch keeps the link with its holder while the answer is handled, so a
    // click made meanwhile is refused and cannot overwrite RequestState or CommandFrame.
    LinkGate.Settle();
}

// ---- query and reset --------------------------------------------------------

void TDevicePanel::QueryButtonClick()
{
    // Asked before anything is cleared, so a refused click does not cost the user the answer still
    // on screen.
    if (!LinkFreeForCommand())
        return;
    if (TIpProgrammerPage* ip = form_->IpProgrammerPage)
        for (QLabel* l : ip->StatusLamps())
            SetPanelColor(l, ColorLampGrey);
    if (TDataRatePage* d = form_->DataRatePage) {
        SetPanelColor(d->Panel84, ColorLampGrey);
        SetPanelColor(d->Panel14, ColorLampGrey);
    }
    SetQueryLeds(ColorUnderWay);
    if (TIpProgrammerPage* ip = form_->IpProgrammerPage.Get())
        ip->ResetStatusCaptions();
    SetPanelColor(ARP_IGMP_Panel, ColorGrey);
    SetAutoManPanel(ColorGrey);
    SetCaption(form_->CommentLabel1, "");
    SetCaption(Label1, "Name:");
    SetCaption(Label2, "Type:");
    SetCaption(Label3, "Serial Number:");
    SetCaption(Label4, "Ethernet Controller:");
    SetCaption(TSport_maxLabel, "TS Port Upper Limit: ");
    SetCaption(TSport_minLabel, "TS Port Lower Limit: ");
    SetCaption(Label9, "");
    SetCaption(ARP_IGMP_Label, "");
    AnswerTimer->SetInterval(LinkTiming.AnswerDelayMs);
    // A query hands over no frame, so CommandFrame stays as it is; the target address is read from
    // QZnet.DeviceIp inside StartLinkCommand.
    StartLinkCommand(TLinkHolder::Command, rsDeviceQuery, nullptr, &TFormRd::StartQuery);
}

void TDevicePanel::ResetButtonClick()
{
    if (!LinkFreeForCommand())
        return;
    SetQueryLeds(ColorRed);
    SetCaption(Label9, "Device Reset time: 5 sec");
    // Written before the start, because a refusal goes to the same label and has to be the text
    // that remains.
    SetCaption(form_->CommentLabel1, "Device reset !");
    StartLinkCommand(TLinkHolder::Command, rsDeviceReset, nullptr, &TFormRd::StartReset);
}

// ---- device address ---------------------------------------------------------------

void TDevicePanel::UpDown1Click()
{
    SetPanelColor(IPCombo, ColorComboRest);
    // A new octet keeps the network: the fixed one while CheckBox1 is ticked, otherwise the one
    // the box shows now. The box is then rewritten from DeviceIp so that both agree.
    const std::string octet = LastOctetText(UpDown1->value());
    if (CheckBox1->isChecked())
        QZnet.DeviceIp = QzNetNetwork + octet;
    else
        QZnet.DeviceIp = PrefixOf(IPCombo->currentText()) + octet;
    IPCombo->setEditText(ComboText(QZnet.DeviceIp));
}

// Takes an address from the list. With CheckBox1 ticked only the entry's last octet counts: an
// entry ending in .45 gives QzNetNetwork followed by 45. The two colours show which rule applied,
// until Timer1 restores the resting colour.
void TDevicePanel::IPComboClick(int index)
{
    SetPanelColor(IPCombo, ColorComboRest);
    uint32_t address = 0;
    std::string prefix;
    ParseIpAddress(ToAnsi(IPCombo->itemText(index)), address, prefix);
    const int last = static_cast<int>(address & 0xFF);
    {
        // Without the blocker, setValue would run UpDown1Click in the middle of this choice and
        // write DeviceIp before the rule below has decided on it.
        const QSignalBlocker block(UpDown1);
        UpDown1->setValue(last);
    }
    if (CheckBox1->isChecked()) {
        QZnet.DeviceIp = QzNetNetwork + LastOctetText(last);
        SetPanelColor(IPCombo, ColorComboQzNet);
    } else {
        QZnet.DeviceIp = prefix + LastOctetText(last);
        SetPanelColor(IPCombo, ColorComboOther);
    }
    Timer1->SetEnabled(true);
    IPCombo->setEditText(ComboText(QZnet.DeviceIp));
}

// Ends the display of a list choice. Switching itself off makes the timer a single shot; DeviceIp
// was settled by the choice and is only shown again here.
void TDevicePanel::Timer1Timer()
{
    Timer1->SetEnabled(false);
    IPCombo->setEditText(ComboText(QZnet.DeviceIp));
    SetPanelColor(IPCombo, ColorComboRest);
}

// Typing tints the box and changes nothing else: commands still go to the old DeviceIp until
// Enter. Enter takes both network and octet from the text, whatever the state of CheckBox1.
void TDevicePanel::IPComboKeyPress(bool enter)
{
    if (!enter) {
        SetPanelColor(IPCombo, ColorComboTyping);
        return;
    }
    SetPanelColor(IPCombo, ColorComboRest);
    uint32_t address = 0;
    std::string prefix;
    ParseIpAddress(ToAnsi(IPCombo->currentText()), address, prefix);
    const int last = static_cast<int>(address & 0xFF);
    QZnet.DeviceIp = prefix + LastOctetText(last);
    {
        // Blocked because UpDown1Click would recompute DeviceIp and, with CheckBox1 ticked,
        // replace the typed network with QzNetNetwork.
        const QSignalBlocker block(UpDown1);
        UpDown1->setValue(last);
    }
    IPCombo->setEditText(ComboText(QZnet.DeviceIp));
}

// Moves the current octet to the other network. On unticking, the network comes from the first
// list entry, because the box itself still shows the address built while CheckBox1 was ticked.
void TDevicePanel::CheckBox1Click()
{
    SetPanelColor(IPCombo, ColorComboRest);
    const std::string octet = LastOctetText(UpDown1->value());
    if (CheckBox1->isChecked())
        QZnet.DeviceIp = QzNetNetwork + octet;
    else
        QZnet.DeviceIp = PrefixOf(IPCombo->count() > 0 ? IPCombo->itemText(0) : QString()) + octet;
    IPCombo->setEditText(ComboText(QZnet.DeviceIp));
}

// ---- ARP and IGMP times, TS port interval -------------------------------------

void TDevicePanel::ARPTimeUDClick()
{
    SetCaption(Label11, ArpTimeText(ARPTimeUD->value()));
}

// Only the caption follows the spin box; the device gets the value when TimeProgrammerButtonClick
// sends it.
void TDevicePanel::IGMPTimeUDClick()
{
    SetCaption(Label12, IgmpTimeText(IGMPTimeUD->value()));
}

void TDevicePanel::TimeProgrammerButtonClick()
{
    if (!LinkFreeForCommand())
        return;
    // Read once, before the question, so that the frame carries the very values the user
    // confirmed.
    const int a = ARPTimeUD->value();
    const int g = IGMPTimeUD->value();
    // One step is 0.4 s, counted in tenths to stay with integers: 20 gives 80, shown as 8.0 s, and
    // 3 gives 12, shown as 1.2 s. Zero switches the report off.
    const int v = g * 4;
    std::string arpLine = "     " + ArpTimeText(a);
    std::string igmpLine = v == 0 ? "     IGMP Report Switched Off !"
                                  : "    IGMP Report Time: " + std::to_string(v / 10) + "." + std::to_string(v % 10) + " s";
    const std::string question =
        "Do you want to load the new time values into the device?\r" + arpLine + "\r" + igmpLine;
    if (!ConfirmYesNo(DialogText(question), QPoint(412, 124)))
        return;
    // The link may have been taken while the question was open.
    if (!LinkFreeForCommand())
        return;
    SetQueryLeds(ColorGrey);
    SetPanelColor(ARP_IGMP_Panel, ColorUnderWay);
    SetAutoManPanel(ColorGrey);
    SetCaption(ARP_IGMP_Label, "");
    SetCaption(form_->CommentLabel1, "");
    SetCaption(Label9, "");
    AnswerTimer->SetInterval(LinkTiming.AnswerDelayMs);
    const std::string frame = ArpIgmpTimeFrame(static_cast<uint8_t>(a), static_cast<uint8_t>(g));
    // After a refusal no answer will come to end the "under way" colour, so it is taken back here.
    if (!StartLinkCommand(TLinkHolder::Command, rsArpIgmpTime, &frame, &TFormRd::StartSendTo))
        SetPanelColor(ARP_IGMP_Panel, ColorGrey);
}

// Asks for the lower limit, the upper limit and a confirmation; cancelling at any step sends
// nothing. The link is not held while the dialogs are open, so it is tested at the start, to spare
// useless typing, and again before sending.
void TDevicePanel::TSportIntervalButtonClick()
{
    if (!LinkFreeForCommand())
        return;
    QString answer;
    if (!InputQuery("New TS Port Lower Limit", "Type the Lower Limit of TS Port Interval !", " 57000", answer))
        return;
    int32_t lower = FirstNumberInText(ToAnsi(answer));
    // A number out of range falls back to the proposed value, not to the nearest limit: 70000
    // becomes 57000, not 65535.
    if (lower < 0 || lower > 65535)
        lower = 57000;
    const std::string lowerText = IntToStrSpaced(lower);
    answer.clear();
    if (!InputQuery("New TS Port Upper Limit",
                    DialogText("Type the Upper Limit of TS Port Interval !\r(The new Lower Limit: " + lowerText + ")"),
                    " 59000", answer))
        return;
    int32_t upper = FirstNumberInText(ToAnsi(answer));
    if (upper < 0 || upper > 65535)
        upper = 59000;
    // Keeps the interval from running backwards: a lower limit of 60000 with an upper of 59000
    // becomes 60000 - 60000. Done before the question, so the user confirms the values that are
    // sent.
    if (upper < lower)
        upper = lower;
    const std::string question = "Are you sure you would like to change the TS Port Interval ?\r(The new Interval: " +
                                 lowerText + " - " + IntToStrSpaced(upper) + ")";
    if (!ConfirmYesNo(DialogText(question), QPoint(407, 343)))
        return;
    if (!LinkFreeForCommand())
        return;
    SetCaption(form_->CommentLabel1, "");
    SetQueryLeds(ColorGrey);
    SetCaption(ARP_IGMP_Label, "");
    SetCaption(Label9, "");
    AnswerTimer->SetInterval(LinkTiming.AnswerDelayMs);
    SetPanelColor(ARP_IGMP_Panel, ColorUnderWay);
    SetAutoManPanel(ColorGrey);
    // Both limits lie within 0 to 65535 by now, so the casts cannot turn a negative number into a
    // huge one.
    const std::string frame = TsPortIntervalFrame(static_cast<uint32_t>(lower), static_cast<uint32_t>(upper));
    if (!StartLinkCommand(TLinkHolder::Command, rsTsPortInterval, &frame, &TFormRd::StartSendTo))
        SetPanelColor(ARP_IGMP_Panel, ColorGrey);
}
