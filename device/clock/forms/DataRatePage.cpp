// The Data Rate page.
#include "device/clock/forms/DataRatePage.h"

#include "common/forms/Ansi.h"
#include "common/forms/RadioGroupBox.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "device/clock/OutputClock.h"
#include "device/clock/OutputFrames.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "device/link/LinkTiming.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Colours are written 0xBBGGRR, with red in the lowest byte: 0x00FFFF is yellow here, not cyan.
constexpr uint32_t ColorIdle = 0xD0E0E0;      // value taken over
constexpr uint32_t ColorTyping = 0x00F0F0;    // being typed into
constexpr uint32_t ColorLampGrey = 0xA0B0B0;  // changed or idle
constexpr uint32_t ColorLampYellow = 0x00FFFF; // loading
constexpr uint32_t ColorLampRed = 0x2040FF;
constexpr uint32_t ColorPllRed = 0x2040F0;
constexpr int32_t DataRateLoadWaitMs = 5000;
constexpr int32_t PcrAnswerIntervalMs = 300;

// Bits of TOutputRecord::Flags. OutputFormatFlags and OutputClockSettingsLines test the same
// positions with literals of their own, so a change here has to be made there too.
constexpr uint32_t Flag188 = 1u << 23;
constexpr uint32_t FlagPll = 1u << 22;
constexpr uint32_t FlagHighPsi = 1u << 21;

QComboBox* MakeCombo(QWidget* parent, const char* name, bool editable = false)
{
    auto* c = Named(new QComboBox(parent), name);
    c->setEditable(editable);
    c->setMinimumContentsLength(18);
    return c;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text)
{
    return Named(new QLineEdit(QString::fromLatin1(text), parent), name);
}

// Replaces the whole list and then selects. An index outside the new list becomes -1, no
// selection, and that is what ComputeDataRate will then read. The page listens to activated, which
// Qt raises only for a user's choice, so refilling neither recomputes nor overwrites Remembered.
void Fill(QComboBox* c, const std::vector<AnsiString>& items, int32_t index)
{
    c->clear();
    for (const AnsiString& s : items)
        c->addItem(FromAnsi(s));
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

// A language text, or the built-in one while the language table has none.
AnsiString TextOf(int index, const char* builtIn)
{
    const AnsiString& t = LanguageTexts[static_cast<size_t>(index)];
    return t.empty() ? AnsiString(builtIn) : t;
}

} // namespace

// The number is 1-based and used directly as the index into OutputSettings and OutputReadback. A
// selection outside 1..OutputCount falls back to output 1, so callers can index without a check of
// their own.
int32_t DataRateOutput()
{
    return SelectedOutput >= 1 && SelectedOutput <= OutputCount ? SelectedOutput : 1;
}

TDataRatePage::TDataRatePage(TFrame* form) : QObject(form), form_(form)
{
    setObjectName("DataRatePage");
}

// Creates the widgets, places them and connects them, in that order. The other methods use these
// pointers without a null check, so this has to run before them. Every widget sits under page or
// Panel54, and Qt's parent ownership deletes them with it.
void TDataRatePage::Build(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(2, 2, 2, 2);
    Panel54 = new QGroupBox(page);
    Panel54->setObjectName("Panel54");
    outer->addWidget(Panel54);
    auto* grid = new QGridLayout(Panel54);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    Label135 = new QLabel("Output - 1 Data Rate and Format Programmer", Panel54);
    Label135->setObjectName("Label135");
    QFont captionFont = Label135->font();
    captionFont.setBold(true);
    Label135->setFont(captionFont);

    DRStandardComboBox = MakeCombo(Panel54, "DRStandardComboBox");
    for (const AnsiString& s : DataRateStandardItems())
        DRStandardComboBox->addItem(FromAnsi(s));
    ComboBox3 = MakeCombo(Panel54, "ComboBox3");
    ComboBox4 = MakeCombo(Panel54, "ComboBox4", true);
    // Without this, Enter in the editable box would append the typed text as a new item.
    // SymbolRate_KeyPress instead writes the value into the fixed item at index 2.
    ComboBox4->setInsertPolicy(QComboBox::NoInsert);
    ComboBox5 = MakeCombo(Panel54, "ComboBox5");
    for (const AnsiString& s : PacketFormatItems())
        ComboBox5->addItem(FromAnsi(s));
    ComboBox6 = MakeCombo(Panel54, "ComboBox6");
    ComboBox7 = MakeCombo(Panel54, "ComboBox7");
    Label44 = new QLabel("Symbol Rate", Panel54);
    Label44->setObjectName("Label44");
    Edit5 = MakeEdit(Panel54, "Edit5", "");
    Edit7 = MakeEdit(Panel54, "Edit7", " 38014706 bit/s");
    ApplyCompButton = MakeButton(Panel54, "ApplyCompButton", "Apply");
    ApplyUserButton = MakeButton(Panel54, "ApplyUserButton", "Apply");
    // Same layout as FrequencyEditText. This is only text so far; OutputSettings takes the values
    // when CheckNcoPllEdits runs with enter set.
    NCOEdit = MakeEdit(Panel54, "NCOEdit", "   5000000 Hz");
    PLLEdit = MakeEdit(Panel54, "PLLEdit", "   5000000 Hz");
    NCOPLLRadioGroup = new TRadioGroupBox("  TS Clock Source  ", {"NCO", "PLL"}, "NCOPLLRadioGroup", Panel54);
    PFRadioGroup = new TRadioGroupBox("  Packet Format  ", {"188", "204"}, "PFRadioGroup", Panel54);
    NCOPLLRadioGroup->SetItemIndex(0);
    PFRadioGroup->SetItemIndex(0);
    PSIpriorityIPCheckBox9 = new QCheckBox("High PSI Priority", Panel54);
    PSIpriorityIPCheckBox9->setObjectName("PSIpriorityIPCheckBox9");
    LoadDataRatePgmButton = MakeButton(Panel54, "LoadDataRatePgmButton", "Load Data Rate Pgm");
    RadioGroup4 = new TRadioGroupBox("  PCR Corrector  ", {"Off", "On"}, "RadioGroup4", Panel54);
    RadioGroup4->SetItemIndex(0);
    PCRcorrButton = MakeButton(Panel54, "PCRcorrButton", "Set PCR Corrector");
    Button6 = MakeButton(Panel54, "Button6", "Query");
    Panel83 = MakePanel(Panel54, "Panel83");
    Panel84 = MakePanel(Panel54, "Panel84");
    Panel14 = MakePanel(Panel54, "Panel14");
    Memo4 = new QPlainTextEdit(Panel54);
    Memo4->setObjectName("Memo4");

    // r is the current grid row; the last widget placed in a row advances it with r++, so
    // inserting a widget means moving the increment along.
    int r = 0;
    grid->addWidget(Label135, r++, 0, 1, 3);
    grid->addWidget(DRStandardComboBox, r++, 0, 1, 3);
    grid->addWidget(ComboBox3, r, 0);
    grid->addWidget(Label44, r, 1);
    grid->addWidget(ComboBox4, r++, 2);
    grid->addWidget(ComboBox5, r, 0);
    grid->addWidget(ComboBox6, r, 1);
    grid->addWidget(ComboBox7, r++, 2);
    grid->addWidget(Edit5, r, 0, 1, 2);
    grid->addWidget(ApplyCompButton, r++, 2);
    grid->addWidget(Edit7, r, 0, 1, 2);
    grid->addWidget(ApplyUserButton, r++, 2);
    grid->addWidget(NCOEdit, r, 0);
    grid->addWidget(PLLEdit, r, 1);
    grid->addWidget(PSIpriorityIPCheckBox9, r++, 2);
    grid->addWidget(NCOPLLRadioGroup, r, 0);
    grid->addWidget(PFRadioGroup, r, 1);
    grid->addWidget(RadioGroup4, r++, 2);
    grid->addWidget(LoadDataRatePgmButton, r, 0);
    grid->addWidget(Panel84, r, 1);
    grid->addWidget(PCRcorrButton, r++, 2);
    grid->addWidget(Button6, r, 0);
    grid->addWidget(Panel83, r, 1);
    grid->addWidget(Panel14, r++, 2);
    grid->addWidget(Memo4, r, 0, 1, 3);

    // activated fires on a user's choice only, also when the same item is picked again, and stays
    // quiet when code sets the index.
    connect(DRStandardComboBox, &QComboBox::activated, this, [this](int) { DRStandardComboBoxClick(); });
    for (QComboBox* c : {ComboBox3, ComboBox4, ComboBox5, ComboBox6, ComboBox7})
        connect(c, &QComboBox::activated, this, [this](int) { ComputeDR_Click(); });
    ConnectSymbolRateEdit();
    connect(ApplyCompButton, &QPushButton::clicked, this, [this] { ApplyCompButtonClick(); });
    connect(ApplyUserButton, &QPushButton::clicked, this, [this] { ApplyUserButtonClick(); });
    // Enter commits both frequencies, while typing only recolours the edits. textEdited is not
    // raised by setText, so text written by the program does not count as typing.
    for (QLineEdit* e : {NCOEdit, PLLEdit}) {
        connect(e, &QLineEdit::returnPressed, this, [this] { CheckNcoPllEdits(true, DataRateOutput()); });
        connect(e, &QLineEdit::textEdited, this, [this] { CheckNcoPllEdits(false, DataRateOutput()); });
    }
    connect(LoadDataRatePgmButton, &QPushButton::clicked, this, [this] { LoadDataRatePgmButtonClick(); });
    connect(RadioGroup4, &TRadioGroupBox::clicked, this, [this] { RadioGroup4Click(); });
    connect(PCRcorrButton, &QPushButton::clicked, this, [this] { PCRcorrButtonClick(); });
    connect(Button6, &QPushButton::clicked, this, [this] { form_->DevicePanel->QueryButtonClick(); });

    ComboBox5->setCurrentIndex(0);
}

// ComboBox4 gets a new line edit each time it becomes editable again.
void TDataRatePage::ConnectSymbolRateEdit()
{
    QLineEdit* e = ComboBox4->lineEdit();
    // lineEdit() is null while the box is not editable. The comparison keeps an edit that is
    // already connected from getting a second pair of handlers, which would run every Enter twice.
    if (!e || e == symbolRateEdit_)
        return;
    symbolRateEdit_ = e;
    ComboBox4->setInsertPolicy(QComboBox::NoInsert);
    connect(e, &QLineEdit::returnPressed, this, [this] { SymbolRate_KeyPress(true); });
    connect(e, &QLineEdit::textEdited, this, [this] { SymbolRate_KeyPress(false); });
}

void TDataRatePage::SetMemo(const std::vector<AnsiString>& lines)
{
    Memo4->clear();
    for (const AnsiString& l : lines)
        AddMemoLine(Memo4, l);
}

// ---- data-rate computer ----------------------------------------------------------

void TDataRatePage::DRStandardComboBoxClick()
{
    const int32_t standard = DRStandardComboBox->currentIndex();
    // shownStandard_ still holds the standard shown before this choice, so it may be updated only
    // after the call.
    const TDataRateChoices c = FillDataRateChoices(standard, shownStandard_, UserSymbolRate, Remembered);
    shownStandard_ = standard;
    // For an index outside this range, including -1 for no selection, the boxes keep their
    // previous contents and only the computation runs.
    if (standard >= drDvbS && standard <= drDvbT8K) {
        Fill(ComboBox3, c.Constellations, c.Constellation);
        Fill(ComboBox4, c.SymbolRates, c.SymbolRate);
        Fill(ComboBox6, c.CodeRates, c.CodeRate);
        Fill(ComboBox7, c.GuardIntervals, c.GuardInterval);
        // Turning editing off deletes the line edit and turning it on creates a new one, so the
        // handlers must be connected again right after.
        ComboBox4->setEditable(c.SymbolRateEditable);
        ConnectSymbolRateEdit();
        SetCaption(Label44, c.SymbolRateCaption);
        // A negative packet format means the standard does not prescribe one, and the current
        // choice stays.
        if (c.PacketFormat >= 0)
            ComboBox5->setCurrentIndex(c.PacketFormat);
    }
    ComputeDataRate();
}

// Stores the positions chosen by the operator, which DRStandardComboBoxClick passes to
// FillDataRateChoices at the next change of standard, and then recomputes.
void TDataRatePage::ComputeDR_Click()
{
    Remembered.Constellation = ComboBox3->currentIndex();
    Remembered.SymbolRate = ComboBox4->currentIndex();
    Remembered.PacketFormat = ComboBox5->currentIndex();
    Remembered.CodeRate = ComboBox6->currentIndex();
    Remembered.GuardInterval = ComboBox7->currentIndex();
    ComputeDataRate();
}

// Typing only marks the box as not yet taken over. Enter parses the text, rewrites it in the
// normal item form and keeps the number in UserSymbolRate, which later refills of the lists
// receive.
void TDataRatePage::SymbolRate_KeyPress(bool enter)
{
    if (!enter) {
        SetPanelColor(ComboBox4, ColorTyping);
        return;
    }
    SetPanelColor(ComboBox4, ColorIdle);
    const int32_t value = TypedSymbolRate(ToAnsi(ComboBox4->currentText()));
    const QString item = FromAnsi(SymbolRateItem(value));
    // Index 2 is the row for the operator's own rate; a shorter list has no such row, and then
    // only the edit text changes.
    if (ComboBox4->count() > 2)
        ComboBox4->setItemText(2, item);
    ComboBox4->setEditText(item);
    UserSymbolRate = value;
    ComputeDataRate();
}

// Collects the state of all boxes, lets the free function do the arithmetic, and leaves the rate
// in ComputedRate for ApplyCompButtonClick. Indices may be -1 when a box has no selection. The
// symbol rate goes over both as an index and as text, since the box can hold a typed value.
void TDataRatePage::ComputeDataRate()
{
    TDataRateSelection s;
    s.Constellation = ComboBox3->currentIndex();
    s.SymbolRateItem = ComboBox4->currentIndex();
    s.SymbolRateText = ToAnsi(ComboBox4->currentText());
    s.PacketFormat = ComboBox5->currentIndex();
    s.CodeRate = ComboBox6->currentIndex();
    s.GuardInterval = ComboBox7->currentIndex();
    // The leading :: is required: inside the class the plain name finds this member, which takes
    // no arguments.
    const TDataRateResult r = ::ComputeDataRate(DRStandardComboBox->currentIndex(), s);
    ComputedRate = r.Rate;
    SetCaption(Edit5, r.Text);
}

// ---- output clock ----------------------------------------------------------------

void TDataRatePage::ApplyCompButtonClick()
{
    const int32_t rate = ClampAppliedRate(ComputedRate);
    ComputedRate = rate;
    SetCaption(Edit5, " " + IntToStrSpaced(rate) + " bit/s");
    // The index is passed straight across, so the items of ComboBox5 and the buttons of
    // PFRadioGroup must keep the same order.
    PFRadioGroup->SetItemIndex(ComboBox5->currentIndex());
    NCOPLLRadioGroup->SetItemIndex(0);
    // Eight bits per clock, fraction dropped: 38014706 bit/s becomes 4751838 Hz. A rate of 0 is
    // raised by the check below to the lowest frequencies, 120 Hz for the NCO and 787402 Hz for
    // the PLL.
    SetCaption(NCOEdit, FrequencyEditText(rate / 8));
    SetCaption(PLLEdit, FrequencyEditText(rate / 8));
    CheckNcoPllEdits(true, DataRateOutput());
    SetMemo({" ", " Computed Data Rate applied.", " ", " Click Load Data Rate program button !"});
}

// Like the computed variant, but the rate comes from Edit7, and clock source and packet format
// stay as the operator set them, which the memo text asks him to do. Text without digits reads as
// -1 and is clamped to 0. ComputedRate is not touched.
void TDataRatePage::ApplyUserButtonClick()
{
    const int32_t rate = ClampAppliedRate(FirstNumberInText(ToAnsi(Edit7->text())));
    SetCaption(Edit7, " " + std::to_string(rate) + " bit/s");
    SetCaption(NCOEdit, FrequencyEditText(rate / 8));
    SetCaption(PLLEdit, FrequencyEditText(rate / 8));
    CheckNcoPllEdits(true, DataRateOutput());
    SetMemo({" ", " User Defined Data Rate applied.", " ", " Set TS Clock Source and Packet Format !", " ",
             " Click Load Data Rate program button !"});
}

// With enter false it only colours both edits as being typed into. With enter true it reads both,
// corrects them, writes them to the output's record and shows the corrected values, so the text
// may change under the operator: a PLL entry turns into the frequency the synthesiser really
// makes.
void TDataRatePage::CheckNcoPllEdits(bool enter, int32_t output)
{
    if (!enter) {
        SetPanelColor(NCOEdit, ColorTyping);
        SetPanelColor(PLLEdit, ColorTyping);
        return;
    }
    // Guards the index into OutputSettings; an invalid output leaves edits and record unchanged.
    if (output < 1 || output > OutputCount)
        return;
    const TNcoPllCheck c =
        CheckNcoPllFrequencies(FirstNumberInText(ToAnsi(NCOEdit->text())), FirstNumberInText(ToAnsi(PLLEdit->text())));
    TOutputRecord& r = OutputSettings[static_cast<size_t>(output)];
    r.NcoFrequency = c.Nco;
    r.PllFrequency = c.Pll;
    SetCaption(NCOEdit, FrequencyEditText(c.Nco));
    SetPanelColor(NCOEdit, ColorIdle);
    SetPanelColor(PLLEdit, c.PllFound ? ColorIdle : ColorPllRed);
    // Clears the comment line when the PLL value is fine, so a caller with a message of its own
    // has to set it after this call.
    SetCaption(form_->CommentLabel1, c.PllFound ? "" : "The PLL cannot create this frequency value !");
    SetCaption(PLLEdit, FrequencyEditText(c.Pll));
}

bool TDataRatePage::RefuseOnBusyLink()
{
    // One exchange at a time; a command that cannot go out says so.
    return !LinkFreeForCommand();
}

// Brings the page's choices into the output's record, shows them, asks, and only then builds and
// sends the frame. Since the record is filled before the question, a Cancel sends nothing but
// leaves the new values in OutputSettings.
void TDataRatePage::LoadDataRatePgmButtonClick()
{
    if (RefuseOnBusyLink())
        return;
    const int32_t n = DataRateOutput();
    for (QLabel* l : {Panel83, Panel84, Panel14})
        SetPanelColor(l, ColorLampGrey);
    TOutputRecord& r = OutputSettings[static_cast<size_t>(n)];
    // Sets or clears one bit and leaves the rest of Flags alone, since the record may carry other
    // bits.
    auto setFlag = [&r](uint32_t bit, bool on) { r.Flags = on ? (r.Flags | bit) : (r.Flags & ~bit); };
    setFlag(FlagPll, NCOPLLRadioGroup->ItemIndex() != 0);
    // 188 is the first button, so index 0 sets the bit; for the clock source index 0 is the NCO
    // and leaves its bit clear.
    setFlag(Flag188, PFRadioGroup->ItemIndex() == 0);
    setFlag(FlagHighPsi, PSIpriorityIPCheckBox9->isChecked());
    // Must come before the view is filled: it puts the corrected frequencies into r, which listing
    // and frame both use.
    CheckNcoPllEdits(true, n);

    TDataRateProgramView v;
    v.Output = n;
    v.Nco = r.NcoFrequency;
    v.Pll = r.PllFrequency;
    v.PllSource = NCOPLLRadioGroup->ItemIndex() != 0;
    v.Packets188 = PFRadioGroup->ItemIndex() == 0;
    v.HighPsiPriority = PSIpriorityIPCheckBox9->isChecked();
    SetMemo(DataRateProgramListing(v));
    const AnsiString comment = "Load Data Rate program to Device ...";
    SetCaption(form_->CommentLabel1, comment + "      Selected: Remultiplexer - " + std::to_string(n));
    const AnsiString question =
        TextOf(94, "Are you sure you would like to reprogram the Data Rate and Packet Format settings ?");
    if (!ConfirmYesNo(FromAnsi(question), QPoint(210, 270))) {
        SetPanelColor(Panel84, ColorLampGrey);
        SetCaption(form_->CommentLabel1, comment + "       Cancel.");
        return;
    }
    // The record keeps only the PLL frequency, so the dividers are searched again from it. The
    // fallback of 5000000 Hz, for one, gives output divider 17, multiplier 17 and reference
    // divider 5.
    TClockSettings pll;
    const bool found = FindClockSettings25(r.PllFrequency, pll);
    // Without a setting the frame goes out with no PLL block; packet format and NCO clock are
    // still programmed.
    if (!found)
        SetCaption(form_->CommentLabel1, "PLL Programming Error !");
    std::string stamp;
    BuildProgrammingStamp(DataRateModuleCode(n), stamp);
    SendCommand(rsDataRateLoad,
                DataRateProgramFrame(n, r.Flags, static_cast<uint32_t>(r.NcoFrequency), found ? &pll : nullptr, stamp),
                true, Panel84, ColorLampYellow);
}

// Common last step of both commands. The lamp takes LampColor only once the command has started; a
// busy link or a failed start turns it grey.
void TDataRatePage::SendCommand(int32_t State, const std::string& Frame, bool Load, QLabel* Lamp, uint32_t LampColor)
{
    // After the question: the link may have been taken while it was open.
    if (RefuseOnBusyLink()) {
        SetPanelColor(Lamp, ColorLampGrey);
        return;
    }
    // Interval and wait time are set before the start, so that they are in place for this
    // exchange. LoadWaitTime is changed for loads only.
    form_->AnswerTimer->SetInterval(Load ? LinkTiming.AnswerDelayMs : PcrAnswerIntervalMs);
    if (Load)
        QZnet.LoadWaitTime = DataRateLoadWaitMs;
    if (!StartLinkCommand(TLinkHolder::Command, State, &Frame, Load ? &TFormRd::StartLoad : &TFormRd::StartSendTo)) {
        SetPanelColor(Lamp, ColorLampGrey);
        return;
    }
    SetPanelColor(Lamp, LampColor);
}

// ---- PCR corrector -----------------------------------------------------------------

void TDataRatePage::RadioGroup4Click()
{
    // A new choice has not been sent yet, so the lamp drops the colour of the previous command.
    SetPanelColor(Panel14, ColorLampGrey);
}

// Switches the corrector of the selected output, although the command always carries the state of
// all four. The memo lists what the device last reported, while the bits sent are taken from
// OutputSettings, where the new choice has just been stored.
void TDataRatePage::PCRcorrButtonClick()
{
    if (RefuseOnBusyLink())
        return;
    const int32_t n = DataRateOutput();
    for (QLabel* l : {Panel83, Panel84, Panel14})
        SetPanelColor(l, ColorLampGrey);
    // Anything but the second button, also no selection, counts as off.
    const int32_t setting = RadioGroup4->ItemIndex() == 1 ? 1 : 0;
    OutputSettings[static_cast<size_t>(n)].PcrCorrector = setting;
    int32_t states[4];
    // The records are 1-based and the array 0-based, hence k - 1.
    for (int k = 1; k <= 4; ++k)
        states[k - 1] = OutputReadback[static_cast<size_t>(k)].PcrCorrector;
    SetMemo(PcrCorrectorListing(states));
    SetCaption(form_->CommentLabel1, "PCR Corrector - " + std::to_string(n) +
                                         (setting == 1 ? "  switch on " : "  switch off "));
    const AnsiString question =
        TextOf(96, "Are you sure you would like to switch on (or to switch off) the PCR Corrector ?");
    if (!ConfirmYesNo(FromAnsi(question), QPoint(10, 390)))
        return;
    // One bit per output: with outputs 1 and 3 on, the masks 0x01 and 0x04 make 0x05. Outputs left
    // out here would be sent as off.
    uint8_t bits = 0;
    for (int k = 1; k <= 4; ++k)
        if (OutputSettings[static_cast<size_t>(k)].PcrCorrector == 1)
            bits = static_cast<uint8_t>(bits | OutputMask(k));
    std::string stamp;
    BuildProgrammingStamp(PcrCorrectorModuleCode(n), stamp);
    // Red until the dispatcher has decoded the answer.
    SendCommand(rsDeviceQuery, PcrCorrectorFrame(bits, stamp), false, Panel14, ColorLampRed);
}

// ---- what the device reported --------------------------------------------------------

void TDataRatePage::ShowOutputClockSettings()
{
    const int32_t n = DataRateOutput();
    SetMemo(OutputClockSettingsLines(n, OutputReadback[static_cast<size_t>(n)]));
}

// Refills the page for the selected output. It only reads the records and does not run
// CheckNcoPllEdits, so displaying an output never alters its stored frequencies.
void TDataRatePage::ShowOutputSettings()
{
    const int32_t n = DataRateOutput();
    // The operator's settings: a status answer has copied the device's into
    // them, so they differ only by what was set after the last query, and that
    // must stay. Only the PCR corrector shows the device's state.
    const TOutputRecord& r = OutputSettings[static_cast<size_t>(n)];
    SetCaption(Label135, "Output - " + std::to_string(n) + "   " + TextOf(97, "Data Rate and Format Programmer"));
    SetCaption(NCOEdit, FrequencyEditText(r.NcoFrequency));
    SetCaption(PLLEdit, FrequencyEditText(r.PllFrequency));
    // Both edits now show stored values, so a typing or red mark left from before is removed.
    SetPanelColor(NCOEdit, ColorIdle);
    SetPanelColor(PLLEdit, ColorIdle);
    NCOPLLRadioGroup->SetItemIndex((r.Flags & FlagPll) ? 1 : 0);
    PFRadioGroup->SetItemIndex((r.Flags & Flag188) ? 0 : 1);
    PSIpriorityIPCheckBox9->setChecked((r.Flags & FlagHighPsi) != 0);
    RadioGroup4->SetItemIndex(OutputReadback[static_cast<size_t>(n)].PcrCorrector == 1 ? 1 : 0);
    ShowOutputClockSettings();
}

// The page's own handlers only reset this lamp to grey; other colours arrive through here, in the
// 0xBBGGRR order of the constants above.
void TDataRatePage::SetQueryLed(uint32_t bgr) { SetPanelColor(Panel83, bgr); }
