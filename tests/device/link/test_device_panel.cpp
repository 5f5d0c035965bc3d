// The device panel end to end: the real handlers of the main window, the
// device link and the answer dispatcher against the device emulator over UDP.
#include "DeviceEmulator.h"
#include "DeviceTestSupport.h"

#include "analysis/forms/AnalyzerPanel.h"
#include "common/forms/Timer.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "shell/forms/FormR.h"
#include "state/LinkGate.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <utility>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace devtest;

// The system's font configuration library keeps a cache for the process'
// life, which the leak checker of the sanitizer build reports at exit.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker calls this function by its fixed name at start-up. Each line of the string
    // is one rule, and a leak is dropped when a frame of its stack matches the library named.
    // Leaks of the program itself are still reported.
    return "leak:libfontconfig.so\n";
}

namespace {

// Prints the bytes from index from onward as two-digit hex with single blanks between them, so
// {0x01, 0xA0} gives "01 A0". A start at or past the end gives an empty string. Tests pass 22 to
// skip the signature that opens the frames.
std::string Hex(const std::vector<uint8_t>& bytes, size_t from = 0)
{
    std::string out;
    // Two digits, the blank and the closing zero fill the four bytes exactly.
    char b[4];
    for (size_t i = from; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X ", bytes[i]);
        out += b;
    }
    // Drops the blank after the last byte. The check is needed because pop_back on an empty string
    // is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

std::string Text(QLabel* l) { return l->text().toStdString(); }

// Builds a fresh main window and device link for each test and puts the replaced globals back
// afterwards. A test creates its own emulator, points the link at it with Use, and then either
// clicks a button or hands an answer straight to ProcessDeviceAnswer.
class DevicePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        // Short waits let the dialogues end quickly. The nominal values come back in TearDown, and
        // the nominal timing test sets them itself.
        LinkTiming = FastTiming();
        FormR = new TFormR();
        FormRd = new TFormRd();
        // The link and the panel must share one timer object. ClickAndSettle watches the panel's
        // timer to learn whether the dispatcher still has work, and would see the wrong one if the
        // link switched on another.
        ASSERT_EQ(FormRd->AnswerTimer, FormR->DevicePanel->AnswerTimer);
        // The process id keeps test processes that run side by side out of each other's settings.
        settingsDir = std::filesystem::temp_directory_path() / ("devpanel_" + std::to_string(getpid()));
        std::filesystem::create_directories(settingsDir);
        QZnet.SettingsFile = settingsDir + "/DO7602d.ini";
        // Maps a device type to the name shown for it. QZ-7206 has no entry here, and the
        // multiformat test relies on that to get "Unknown Device".
        std::ofstream(QZnet.SettingsFile) << "[Device Name]\r\nQZ-7602=Gigabit IP Remultiplexer\r\n"
                                             "QZ-7204=ASI Remultiplexer 4\r\n";
        // Tests replace both dialogue hooks with lambdas that capture their local variables by
        // reference. The originals must come back in TearDown, or a later call would reach
        // variables that no longer exist.
        savedConfirm = ConfirmYesNo;
        savedInput = InputQuery;
    }
    void TearDown() override
    {
        // The link goes first, in reverse order of creation, because it uses timers that belong to
        // the window. The null pointers keep a deleted form from being taken for a live one.
        delete FormRd;
        FormRd = nullptr;
        delete FormR;
        FormR = nullptr;
        ConfirmYesNo = savedConfirm;
        InputQuery = savedInput;
        LinkTiming = TLinkTiming {};
        std::filesystem::remove_all(settingsDir);
    }

    // Directs the link to the emulator's own port on the loopback address. Call it before the
    // first click; a test that needs another address overwrites DeviceIp afterwards.
    void Use(emu::DeviceEmulator& e)
    {
        QZnet.CommandPort = e.Port();
        QZnet.DeviceIp = "127.0.0.1";
    }
    // Clicks a button and waits until the dialogue it started has ended: the
    // link is free and the dispatcher's timer is off.
    bool ClickAndSettle(QPushButton* b, int timeoutMs = 30000)
    {
        b->click();
        // Lets the dialogue get under way before the first look at the idle condition, which would
        // also hold if nothing had started yet.
        RunFor(1);
        // Both conditions are needed. Between two exchanges the link is free while the
        // dispatcher's timer still waits to run, and that run may send the next query. The result
        // is false if the dialogue has not ended within the timeout.
        return RunUntil([] { return !FormRd->Busy() && !FormR->DevicePanel->AnswerTimer->Enabled(); }, timeoutMs);
    }

    std::string settingsDir;
    decltype(ConfirmYesNo) savedConfirm;
    decltype(InputQuery) savedInput;
};

} // namespace

TEST_F(DevicePanel, QueryOfAnIpRemultiplexerFillsThePanel)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    emu::IpState s = dev.Ip();
    // Differs from the 57000 that QZnet is given below, so the 57344 checked later can only have
    // come out of the device's answer.
    s.TsPortOffset = 57344;
    dev.SetIp(s);
    Use(dev);
    QZnet.TsPortOffset = 57000;
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));

    const auto log = dev.Log();
    ASSERT_EQ(log.size(), 1u); // no second query
    // The 26 bytes are the 21 characters "HBLink_Tovernalis-Net", the byte 01 and a four-byte
    // query. Other checks cut this 22-byte opening off.
    EXPECT_EQ(Hex(log[0].Bytes), "48 42 4C 69 6E 6B 5F 54 6F 76 65 72 6E 61 6C 69 73 2D 4E 65 74 01 03 00 01 01");
    EXPECT_EQ(Text(FormR->DevicePanel->Label9), "Gigabit Answer received");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->QueryLED), 0x20B040u);
    // The IP page has a lamp of its own that follows the panel's, here for an answer and in the
    // send failure test for an error.
    EXPECT_EQ(PanelColor(FormR->IpProgrammerPage->Panel44), 0x20B040u);
    EXPECT_EQ(Text(FormR->DevicePanel->Label1), "Name: \tGigabit IP Remultiplexer");
    EXPECT_EQ(Text(FormR->DevicePanel->Label2), "Type: \t\t\tQZ-7602");
    EXPECT_EQ(FormR->DevicePanel->Label2->property("Tag").toInt(), 7602);
    // Labels group the digits in threes with a blank, so 1234567 reads "1 234 567". The same
    // grouping shows in the port labels.
    EXPECT_EQ(Text(FormR->DevicePanel->Label3), "Serial Number: \t\t1 234 567");
    EXPECT_EQ(Text(FormR->DevicePanel->Label4), "Ethernet Controller: \t1.05");
    EXPECT_EQ(Text(FormR->DevicePanel->Label11), "ARP Repetition Time:  20 s");
    EXPECT_EQ(Text(FormR->DevicePanel->Label12), "IGMP Report Time:  10.0 s");
    // The control counts steps of 0.4 s: 25 steps are the 10.0 s of the label above, and the 37
    // steps set in a later test are 14.8 s.
    EXPECT_EQ(FormR->DevicePanel->IGMPTimeUD->value(), 25);
    EXPECT_EQ(Text(FormR->DevicePanel->TSport_maxLabel), "TS Port Upper Limit: \t59 047");
    EXPECT_EQ(Text(FormR->DevicePanel->TSport_minLabel), "TS Port Lower Limit: \t57 000");
    EXPECT_EQ(QZnet.TsPortOffset, 57344);
    EXPECT_EQ(FormR->IpProgrammerPage->Label51->text().toStdString(), "TS Port Offset:  57 344");
    // The edit field pads the number with leading blanks and leaves its digits ungrouped, unlike
    // the label.
    EXPECT_EQ(FormR->IpProgrammerPage->Edit4->text().toStdString(), "  57344");
    EXPECT_TRUE(FormR->IpProgrammerPage->CheckBox30->isChecked());
    EXPECT_FALSE(FormR->IpProgrammerPage->CheckBox31->isChecked());
    EXPECT_EQ(FormR->IpProgrammerPage->Label58->text().toStdString(), "PID Filter - 1: \tWorking");
    // The output arrays are used from index 1. Outputs 1 and 3 have different frequencies, so a
    // decoder that mixed up the outputs would be noticed.
    EXPECT_EQ(OutputReadback[1].PllFrequency, 5000000);
    EXPECT_EQ(OutputReadback[3].PllFrequency, 25000000);
    EXPECT_EQ(OutputSettings[2].Flags, 0xE00000u);
    EXPECT_EQ(OutputSettings[2].NcoFrequency, 6000000);
    // The pattern 1, 0, 1 over the three outputs shows that each one gets its own flag from the
    // answer.
    EXPECT_EQ(OutputSettings[1].PcrCorrector, 1);
    EXPECT_EQ(OutputSettings[2].PcrCorrector, 0);
    EXPECT_EQ(OutputSettings[3].PcrCorrector, 1);
    // The button depends on the type that answered: it is enabled here and stays disabled after
    // the query of the ASI remultiplexer.
    EXPECT_TRUE(FormR->DevicePanel->TimeProgrammerButton->isEnabled());
}

TEST_F(DevicePanel, QueryOfAnAsiRemultiplexerFallsBackToTheSecondQuery)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);
    // A start value unlike the expected 0x0F, so the check below proves that the query wrote it.
    SelectedAsi = 0xFF;
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));
    const auto log = dev.Log();
    // The first query runs into its wait without an answer, and the dispatcher then sends the
    // second one, which this device knows.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Bytes.size(), 26u); // unanswered
    // The length 18 must be given, because the text holds two zero bytes and would otherwise end
    // after "QZ-Net".
    EXPECT_EQ(std::string(log[1].Bytes.begin(), log[1].Bytes.end()), std::string("QZ-Net\0\0 Send ACK ", 18));
    EXPECT_EQ(Text(FormR->DevicePanel->Label9), "QZ-Net Answer received");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->QueryLED), 0x20B040u);
    EXPECT_EQ(Text(FormR->DevicePanel->Label1), "Name: \tASI Remultiplexer 4");
    EXPECT_EQ(Text(FormR->DevicePanel->Label2), "Type: \t\t\tQZ-7204");
    EXPECT_EQ(Text(FormR->DevicePanel->Label3), "Serial Number: \t\t4 321");
    EXPECT_EQ(Text(FormR->DevicePanel->Label4), "Ethernet Controller: \t2.07");
    EXPECT_EQ(Text(FormR->DevicePanel->Label11), "ARP Repetition Time:  48 s");
    EXPECT_EQ(Text(FormR->DevicePanel->Label12), "IGMP Report Switched Off !");
    // This label shows the lower port limit for an IP remultiplexer and is used for the IP TV
    // option here.
    EXPECT_EQ(Text(FormR->DevicePanel->TSport_minLabel), "IP TV Option \t\tYes");
    EXPECT_EQ(SelectedAsi, 0x0F);
    EXPECT_FALSE(FormR->DevicePanel->TimeProgrammerButton->isEnabled());
    EXPECT_FALSE(FormR->DevicePanel->TSportIntervalButton->isEnabled());
}

TEST_F(DevicePanel, MultiformatRemultiplexerQueryAndStatus)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));
    EXPECT_EQ(Text(FormR->DevicePanel->Label2), "Type: \t\t\tQZ-7206");
    EXPECT_EQ(Text(FormR->DevicePanel->Label1), "Name: \tUnknown Device");

    // A multiformat command answered: the status query follows, for the
    // command that holds the link, and is decoded; then the link is free.
    ASSERT_TRUE(LinkGate.TryAcquire(TLinkHolder::Command));
    // State and status together pretend that a command has just been answered with 18 bytes.
    QZnet.RequestState = 10001;
    QZnet.AnswerStatus = 18;
    // Cleared together with the filter below, so that the values checked at the end must come from
    // the decoded status answer and not from the query before.
    OutputSettings[1] = {};
    Asi6GeneralFilter = 0;
    FormR->ProcessDeviceAnswer();
    ASSERT_TRUE(RunUntil([] { return !FormRd->Busy() && !FormR->DevicePanel->AnswerTimer->Enabled(); }));
    EXPECT_TRUE(LinkGate.Free());
    EXPECT_EQ(dev.Log().back().Bytes.size(), 18u);
    // The dispatcher went from 10001 to 10000 when it sent the status query, and the state stays
    // there once the answer is decoded.
    EXPECT_EQ(QZnet.RequestState, 10000);
    EXPECT_EQ(Asi6GeneralFilter, 0x2001003F);
    EXPECT_EQ(OutputSettings[1].NcoFrequency, 5000000);
    EXPECT_EQ(OutputSettings[1].PllFrequency, 5000000);
    EXPECT_EQ(OutputReadback[1].PllFrequency, 5000000);
    EXPECT_EQ(FormR->CommentLabel1->text().toStdString(), "");
}

TEST_F(DevicePanel, QueryOfNothingReportsTheMissingAnswer)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    // The emulator still logs what it receives but sends nothing back, so both queries can be
    // counted.
    dev.SetFaults({.Silent = true});
    Use(dev);
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));
    dev.WaitForDatagrams(2, 20000); // unanswered: may be logged only now
    // Silence takes the same path as an ASI remultiplexer: the first query, then the second one,
    // and only then the error.
    EXPECT_EQ(dev.LogCount(), 2u);
    EXPECT_EQ(QZnet.RequestState, 11);
    EXPECT_EQ(Text(FormR->DevicePanel->Label9), "Device answer not received !");
    // The window's comment line carries the longer text with the advice, while the panel's label
    // shows only the first part.
    EXPECT_EQ(FormR->CommentLabel1->text().toStdString(), "Device answer not received !    Check IP address and cable !");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->QueryLED), 0x2040FFu);
    EXPECT_EQ(PanelColor(FormR->DataRatePage->Panel83), 0x2040FFu);
}

TEST_F(DevicePanel, AnswersFromAnotherAddressCountAsNoAnswer)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    // The answer does arrive, but from a sender other than DeviceIp. The link must treat that as
    // silence, so the label reads as if nothing had come.
    dev.SetFaults({.FromOtherAddress = true});
    Use(dev);
    QZnet.TsPortOffset = 57000;
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));
    EXPECT_EQ(Text(FormR->DevicePanel->Label9), "Device answer not received !");
    EXPECT_EQ(QZnet.TsPortOffset, 57000);
}

TEST_F(DevicePanel, TruncatedStatusAnswerIsReportedNotDecoded)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    // Leaves a complete answer in the buffer. A decoder that ignored the length of the next,
    // shorter answer would read on into these old bytes.
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton)); // a full answer first
    emu::IpState s = dev.Ip();
    // The new port offset and type differ from those of the first answer, so it would show if
    // either were taken from the short one.
    s.TsPortOffset = 60000;
    s.Type = 7603;
    dev.SetIp(s);
    dev.SetFaults({.TruncateTo = 400});
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));
    // AnswerStatus holds the number of bytes received. Zero stands for no answer and a negative
    // value for a failed send, as other tests here show.
    EXPECT_EQ(QZnet.AnswerStatus, 400);
    EXPECT_EQ(Text(FormR->DevicePanel->Label9), "Incomplete device answer (400 bytes) !");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->QueryLED), 0x2040FFu);
    EXPECT_EQ(QZnet.TsPortOffset, 57000); // not taken from the stale bytes
    // The type from the first answer is wiped down to the bare caption, so no old device data
    // stays beside the error.
    EXPECT_EQ(Text(FormR->DevicePanel->Label2), "Type:");
}

TEST_F(DevicePanel, SendFailureShowsCannotConnect)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    // Must follow Use, which sets the loopback address. Sending to this address fails at once, so
    // the error comes from the send and not from a wait.
    QZnet.DeviceIp = "0.0.0.0";
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));
    EXPECT_EQ(QZnet.AnswerStatus, -1);
    EXPECT_EQ(Text(FormR->DevicePanel->Label9), "Cannot connect to Network !");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->QueryLED), 0x00FFFFu);
    EXPECT_EQ(PanelColor(FormR->IpProgrammerPage->Panel44), 0x00FFFFu);
    // No datagram left, and no second query followed either: a failed send ends the dialogue,
    // unlike silence.
    EXPECT_EQ(dev.LogCount(), 0u);
}

TEST_F(DevicePanel, ResetEndsWithResetFinished)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    // A plain click, because the texts shown during the reset have to be read before the event
    // loop runs on and replaces them.
    FormR->DevicePanel->ResetButton->click();
    EXPECT_EQ(Text(FormR->DevicePanel->Label9), "Device Reset time: 5 sec");
    EXPECT_EQ(FormR->CommentLabel1->text().toStdString(), "Device reset !");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->QueryLED), 0x0000FFu);
    ASSERT_TRUE(RunUntil([] { return !FormRd->Busy() && !FormR->DevicePanel->AnswerTimer->Enabled(); }));
    EXPECT_EQ(Text(FormR->DevicePanel->Label9), "Reset Process finished");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->QueryLED), 0xD0E0E0u);
    // The device does not answer a reset: its thread may still be taking them.
    dev.WaitForDatagrams(2, 20000);
    // The result is not checked here, since the comparison below reports the wrong count if the
    // wait runs out.
    RunUntil([&] { return dev.ResetCount() >= 2; });
    // One click sends the reset command twice.
    EXPECT_EQ(dev.ResetCount(), 2);
    const auto log = dev.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(Hex(log[0].Bytes, 22), "01 00 02 01 A0");
}

TEST_F(DevicePanel, ArpAndIgmpTimesRoundTrip)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    FormR->DevicePanel->ARPTimeUD->setValue(30);
    FormR->DevicePanel->IGMPTimeUD->setValue(37);
    // The label follows the control without any exchange: 37 * 0.4 s = 14.8 s.
    EXPECT_EQ(Text(FormR->DevicePanel->Label12), "IGMP Report Time:  14.8 s");
    QString asked;
    QPoint where;
    // Stands in for the question box. It records the text and the position, then answers "No".
    ConfirmYesNo = [&](const QString& text, QPoint offset) {
        asked = text;
        where = offset;
        return false;
    };
    FormR->DevicePanel->TimeProgrammerButton->click();
    // "No" starts no dialogue that could be waited for, so a short run gives an unwanted datagram
    // the time to arrive before the log is counted.
    RunFor(20);
    EXPECT_EQ(dev.LogCount(), 0u); // "No" sends nothing
    EXPECT_EQ(asked.toStdString(), "Do you want to load the new time values into the device?\n"
                                   "     ARP Repetition Time:  30 s\n    IGMP Report Time: 14.8 s");
    EXPECT_EQ(where, QPoint(412, 124));

    ConfirmYesNo = [](const QString&, QPoint) { return true; };
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->TimeProgrammerButton));
    ASSERT_EQ(dev.LogCount(), 1u);
    const auto frame = dev.Log()[0].Bytes;
    ASSERT_EQ(frame.size(), 70u);
    // In these twelve bytes 1E is the ARP time 30, and the 25 after 44 00 01 is the IGMP time 37.
    // The 25 at the front belongs to the command. The stamp is headed by 07 00 21, where 0x21 = 33
    // counts the bytes from the 80 on.
    EXPECT_EQ(Hex(std::vector<uint8_t>(frame.begin() + 22, frame.begin() + 34)), "25 00 01 1E 44 00 01 25 07 00 21 80");
    // The 80 stands at index 33 and the module code nine bytes further on, at 42.
    EXPECT_EQ(frame[42], 40); // module code of the stamp
    EXPECT_EQ(dev.Ip().ArpTime, 30);
    EXPECT_EQ(dev.Ip().IgmpTime, 37);
    EXPECT_EQ(Text(FormR->DevicePanel->ARP_IGMP_Label), "ARP and IGMP Time programmed");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->ARP_IGMP_Panel), 0x20B040u);

    // The next query shows the device's new times.
    FormR->DevicePanel->ARPTimeUD->setValue(0);
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));
    EXPECT_EQ(FormR->DevicePanel->ARPTimeUD->value(), 30);
    EXPECT_EQ(Text(FormR->DevicePanel->Label12), "IGMP Report Time:  14.8 s");
}

// The window's ReadTimer takes over after a fast exchange of the device link.
TEST_F(DevicePanel, AFastExchangeSwitchesOnTheWindowsReadTimer)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    ASSERT_EQ(FormRd->ReadTimer, FormR->ReadTimer);
    int reads = 0;
    // Replaces the window's own handler. It switches the timer off first, so that one exchange is
    // counted once.
    FormR->ReadTimer->OnTimer = [&] {
        FormR->ReadTimer->SetEnabled(false);
        ++reads;
    };
    // The frame has to be in CommandFrame before the start, because the start call is given only
    // the address and the holder.
    QZnet.CommandFrame = QueryFrame();
    // The link is taken first, under the same holder that is then named to the start call.
    ASSERT_TRUE(LinkGate.TryAcquire(TLinkHolder::IpReadBack));
    ASSERT_TRUE(FormRd->StartFastSendTo(QZnet.DeviceIp, TLinkHolder::IpReadBack));
    ASSERT_TRUE(RunUntil([&] { return reads > 0; }));
    EXPECT_EQ(FormR->ReadTimer->Interval(), LinkTiming.FastReadTimerMs);
    // Busy and the gate are separate: the exchange is over, yet the holder keeps the gate for its
    // next frame until it releases it.
    EXPECT_FALSE(FormRd->Busy());
    EXPECT_TRUE(LinkGate.HeldBy(TLinkHolder::IpReadBack)); // the read back keeps the link
    LinkGate.Release(TLinkHolder::IpReadBack);
    // The handler refers to the local counter, so it must be gone before the test returns.
    FormR->ReadTimer->OnTimer = nullptr;
}

TEST_F(DevicePanel, TsPortIntervalRoundTrip)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    std::vector<std::string> prompts;
    // The upper limit is deliberately below the lower one. It is raised to the lower limit, which
    // gives the interval 60 000 - 60 000 in the question below.
    std::vector<QString> answers = {"60000", "50000"};
    InputQuery = [&](const QString& title, const QString& prompt, const QString&, QString& answer) {
        prompts.push_back(title.toStdString() + "|" + prompt.toStdString());
        // The prompt is stored before this line, so the first call finds size 1 and takes
        // answers[0], and the second takes answers[1].
        answer = answers[prompts.size() - 1];
        return true;
    };
    QString asked;
    ConfirmYesNo = [&](const QString& text, QPoint) {
        asked = text;
        return true;
    };
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->TSportIntervalButton));
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1], "New TS Port Upper Limit|Type the Upper Limit of TS Port Interval !\n(The new Lower Limit: 60 000)");
    EXPECT_EQ(asked.toStdString(),
              "Are you sure you would like to change the TS Port Interval ?\n(The new Interval: 60 000 - 60 000)");
    ASSERT_EQ(dev.LogCount(), 1u);
    // 60000 is 0xEA60, sent high byte first, once for each limit. The 00 04 before them counts
    // these four bytes.
    EXPECT_EQ(Hex(dev.Log()[0].Bytes, 22), "43 00 04 EA 60 EA 60 03 00 01 00");
    EXPECT_EQ(Text(FormR->DevicePanel->ARP_IGMP_Label), "TS Port Interval programmed");
    EXPECT_EQ(dev.Ip().PortLower, 60000);
    EXPECT_EQ(dev.Ip().PortUpper, 60000);
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));
    EXPECT_EQ(Text(FormR->DevicePanel->TSport_maxLabel), "TS Port Upper Limit: \t60 000");

    // No digits in the lower limit: 57000; cancelling the upper limit ends it.
    prompts.clear();
    answers = {"none", ""};
    InputQuery = [&](const QString&, const QString& prompt, const QString&, QString& answer) {
        prompts.push_back(prompt.toStdString());
        answer = answers[0];
        // Accepts the first prompt and cancels the second.
        return prompts.size() == 1;
    };
    FormR->DevicePanel->TSportIntervalButton->click();
    RunFor(20);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_NE(prompts[1].find("(The new Lower Limit: 57 000)"), std::string::npos);
    // The two datagrams are the interval command and the query from the first half of the test.
    EXPECT_EQ(dev.LogCount(), 2u); // nothing more sent
}

TEST_F(DevicePanel, UnansweredSettingCommandTurnsTheLampRed)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    dev.SetFaults({.Silent = true});
    Use(dev);
    ConfirmYesNo = [](const QString&, QPoint) { return true; };
    // A setting command gets no second try with another query: its silence goes straight to the
    // lamp, the label and the comment line.
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->TimeProgrammerButton));
    EXPECT_EQ(PanelColor(FormR->DevicePanel->ARP_IGMP_Panel), 0x2040FFu);
    EXPECT_EQ(Text(FormR->DevicePanel->ARP_IGMP_Label), "Device answer not received !");
    EXPECT_EQ(FormR->CommentLabel1->text().toStdString(), "Device answer not received !    Check IP address and cable !");
}

TEST_F(DevicePanel, DeviceAddressChoice)
{
    FormR->DevicePanel->CheckBox1->setChecked(true);
    // While the box is checked, the control supplies only the last number of the address and the
    // network part stays 10.123.13.
    FormR->DevicePanel->UpDown1->setValue(101);
    EXPECT_EQ(QZnet.DeviceIp, "10.123.13.101");
    EXPECT_EQ(FormR->DevicePanel->IPCombo->currentText().toStdString(), "   10.123.13.101");

    FormR->DevicePanel->IPCombo->addItem("192.168.1.20");
    FormR->DevicePanel->IPComboClick(0);
    EXPECT_EQ(FormR->DevicePanel->UpDown1->value(), 20);
    EXPECT_EQ(QZnet.DeviceIp, "10.123.13.20");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->IPCombo), 0x40F8F8u);
    EXPECT_TRUE(FormR->DevicePanel->Timer1->Enabled());

    FormR->DevicePanel->CheckBox1->setChecked(false);
    // The same entry with the box unchecked is taken whole, and the field's colour tells the two
    // cases apart.
    FormR->DevicePanel->IPComboClick(0);
    EXPECT_EQ(QZnet.DeviceIp, "192.168.1.20");
    EXPECT_EQ(PanelColor(FormR->DevicePanel->IPCombo), 0x40F080u);

    // Typed and taken with Enter: the typed network, whatever "Use QZ-Net" says.
    FormR->DevicePanel->CheckBox1->setChecked(true);
    FormR->DevicePanel->IPCombo->setEditText("172.16.5.9");
    FormR->DevicePanel->IPComboKeyPress(true);
    EXPECT_EQ(QZnet.DeviceIp, "172.16.5.9");
    EXPECT_EQ(FormR->DevicePanel->UpDown1->value(), 9);

    // click rather than setChecked, because Qt emits clicked only for a click. The last number 9
    // stays from the typed address and gets the network of the list entry.
    FormR->DevicePanel->CheckBox1->click(); // unchecked: the first list address's network
    EXPECT_EQ(QZnet.DeviceIp, "192.168.1.9");
}

// The nominal timing, once: the first query waits 500 ms for an answer that
// an ASI remultiplexer never gives, the dispatcher runs 100 ms later and sends
// the second query, whose answer the dispatcher takes 300 ms after it came.
// Only lower bounds are checked: a starved machine may take longer anywhere,
// and the second query must have been answered within its nominal wait.
TEST_F(DevicePanel, NominalTimingQueryOfAnAsiRemultiplexer)
{
    LinkTiming = TLinkTiming {};
    // The one departure from the nominal values: port 0 lets the system pick a free local port.
    LinkTiming.LocalPort = 0;
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(ClickAndSettle(FormR->DevicePanel->QueryButton));
    const auto end = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - t0).count();
    // First wait, dispatcher delay and the taking of the second answer add up to at least 900 ms.
    EXPECT_GE(ms, 500 + 100 + 300);
    const auto log = dev.Log();
    ASSERT_EQ(log.size(), 2u);
    // Measured between the arrivals at the emulator, so it covers just the first wait and the
    // dispatcher's delay, 600 ms.
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(log[1].At - log[0].At).count();
    EXPECT_GE(gap, 500 + 100);
    // The second query's answer is taken after the dispatcher's 300 ms.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(end - log[1].At).count(), 300);
    EXPECT_EQ(Text(FormR->DevicePanel->Label9), "QZ-Net Answer received");
}

// Clock source and packet format of the ASI remultiplexer: after the NCO
// command the dispatcher sends the OR step, then the AND step, each answered.
TEST_F(DevicePanel, AsiClockSourceAndFormatSteps)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);
    // The ASI Remultiplexer Programmer page's format choice and status panel.
    TAsiProgrammerPage* asiPage = FormR->AsiProgrammerPage;
    ASSERT_NE(asiPage, nullptr);
    QLabel* panel81 = asiPage->Panel81;
    asiPage->RadioButton23->setChecked(true);

    // The NCO command that got this answer holds the link; its steps follow.
    ASSERT_TRUE(LinkGate.TryAcquire(TLinkHolder::Command));
    // Pretends that the NCO command was answered with 18 bytes, so the dispatcher goes on with the
    // OR step.
    QZnet.RequestState = 14;
    QZnet.AnswerStatus = 18;
    FormR->ProcessDeviceAnswer();
    ASSERT_TRUE(RunUntil([] { return !FormRd->Busy() && !FormR->DevicePanel->AnswerTimer->Enabled(); }));
    EXPECT_TRUE(LinkGate.Free());
    const auto log = dev.Log();
    ASSERT_EQ(log.size(), 2u);
    // The explicit length keeps the zero bytes inside the command. The three bytes before the text
    // are the OR value 00 60 00; in the next command they are the AND mask FF FF FF, which clears
    // no bit.
    EXPECT_EQ(std::string(log[0].Bytes.begin(), log[0].Bytes.end()), std::string("QZ-Net\x11\x02\x00\x60\x00SetO_OR", 18));
    EXPECT_EQ(std::string(log[1].Bytes.begin(), log[1].Bytes.end()), std::string("QZ-Net\x11\x81\xFF\xFF\xFFSet_And", 18));
    EXPECT_EQ(OutputSettings[1].Flags, 0x800000u);
    EXPECT_EQ(QZnet.RequestState, 16);
    EXPECT_EQ(PanelColor(panel81), 0x00D040u);
}

namespace {
// Places an answer where the link would have put it, without any exchange. Writing starts at
// position 0, and AnswerStatus tells the dispatcher how many bytes are valid.
void SetAnswer(const std::vector<uint8_t>& a)
{
    QZnet.AnswerStream.SetPosition(0);
    QZnet.AnswerStream.Write(a.data(), static_cast<int64_t>(a.size()));
    QZnet.AnswerStatus = static_cast<int32_t>(a.size());
}

// Builds a connection list answer with a 41-byte head and 32 bytes per entry. The total stands in
// bytes 28 and 29, high byte first: a total of 20 with 8 entries gives 297 bytes with 00 14 there.
std::vector<uint8_t> ListAnswer(uint32_t total, int count)
{
    std::vector<uint8_t> a(41 + 32 * count, 0);
    std::memcpy(a.data(), "HBLink_Tovernalis-Net\x01", 22);
    a[22] = 0xFE;
    a[25] = 0x04;
    a[28] = static_cast<uint8_t>(total >> 8);
    a[29] = static_cast<uint8_t>(total);
    return a;
}
} // namespace

// The IP programming machine continues in one place, the machine: an answer
// with one of its request states that no dialogue of it asked for (only the
// holder of the link writes RequestState, so none comes) moves nothing.
TEST_F(DevicePanel, TheProgrammingMachinesStatesMoveNothingTheMachineDidNotAsk)
{
    TTimer* programmer = FormR->ProgrammerTimer;
    ASSERT_NE(programmer, nullptr);
    // The test makes sense only while the machine is idle, since a running dialogue would be
    // entitled to move the timer.
    ASSERT_FALSE(FormR->IpProgrammerPage->DialogueRunning());
    std::vector<uint8_t> status(730, 0);
    std::memcpy(status.data(), "HBLink_Tovernalis-Net\x01", 22);
    for (const int32_t state : {rsConnectionListFrame, rsConnectionListLastFrame, rsConnectionListRead,
                                rsPidFilterErasePoll, rsPidFilterFrame, rsPidFilterLastFrame, rsEraseAllPoll,
                                rsProgrammerNextStep, rsProgrammerSameStep}) {
        SCOPED_TRACE(state);
        // Tag, interval and the off state are markers: whatever continued the machine would have
        // to change at least one of them.
        programmer->Tag = 3200;
        programmer->SetInterval(2000);
        programmer->SetEnabled(false);
        FormR->CommentLabel1->clear();
        // The list state gets a list with 8 of 20 entries, so there would be a reason to go on
        // reading. The other states get a status answer.
        SetAnswer(state == rsConnectionListRead ? ListAnswer(20, 8) : status);
        QZnet.RequestState = state;
        FormR->ProcessDeviceAnswer();
        EXPECT_EQ(programmer->Tag, 3200);
        EXPECT_EQ(programmer->Interval(), 2000);
        EXPECT_FALSE(programmer->Enabled());
        EXPECT_EQ(FormR->CommentLabel1->text().toStdString(), "");
        EXPECT_EQ(QZnet.RequestState, state);
    }
    programmer->Tag = 0;
}

TEST_F(DevicePanel, AnalyzerSamplesAndFailedCaptures)
{
    TAnalyzerPanel* analyzer = AnalyzerPanel();
    ASSERT_NE(analyzer, nullptr);
    QLabel* autoMan = analyzer->AutoManPanel;
    ASSERT_NE(autoMan, nullptr);
    // Every analysis of a sample ends with the source report shown again.
    int analysed = 0;
    // Counts analyses through the signal, with the window as the context object.
    const QMetaObject::Connection counting =
        QObject::connect(FormR, &TFrame::SourceReportChanged, FormR, [&] { ++analysed; });
    QZnet.AnalyzerMode = 0;
    QZnet.AnalyzerPending = true;
    // The sample starts non-empty, so that the size of 0 checked below shows it was consumed.
    QZnet.SampleStream.SetSize(1316);
    // The state has its top bit set and does not fit a signed 32-bit value as written, so it is
    // converted explicitly and becomes negative.
    QZnet.RequestState = static_cast<int32_t>(0x80010003u);
    QZnet.AnswerStatus = 0; // an empty capture is analysed too
    FormR->ProcessDeviceAnswer();
    EXPECT_EQ(analysed, 1);
    EXPECT_FALSE(QZnet.AnalyzerPending);
    EXPECT_EQ(QZnet.SampleStream.Size(), 0);
    EXPECT_EQ(FormR->CommentLabel1->text().toStdString(), "End of Manual Analyzer process");

    // A negative status is a failed capture. It must not be analysed, so the counter stays at 1
    // and the panel shows the error.
    QZnet.AnswerStatus = -3;
    FormR->ProcessDeviceAnswer();
    EXPECT_EQ(analysed, 1);
    EXPECT_EQ(autoMan->text().toStdString(), "Error");
    EXPECT_EQ(PanelColor(autoMan), 0x2040FFu);
    EXPECT_EQ(FormR->DevicePanel->Label9->text().toStdString(), "Cannot connect to Network !");
    // The window lives on until TearDown, while the counter captured by the lambda ends with this
    // test.
    QObject::disconnect(counting);
}

// The pages not built yet are null pointers: every request state that ends
// without a new exchange runs through the dispatcher, answered or not, and
// shows what belongs to the frame and the pages that exist. The multiformat
// machine's states, with no dialogue of it running, start nothing either.
TEST_F(DevicePanel, StatesOfPagesNotBuiltYetAreSkipped)
{
    // The ASI programmer page is built: it is taken away for this test.
    TAsiProgrammerPage* const asiPage = FormR->AsiProgrammerPage;
    // Only the pointer is cleared. The page itself lives on, and the saved pointer is put back at
    // the end.
    FormR->AsiProgrammerPage = nullptr;
    ASSERT_NE(FormR->MultiformatPage, nullptr);
    ASSERT_TRUE(FormR->MultiformatPage->Machine.Stopped());
    const int32_t quiet[] = {
        rsAsiClockAnd, rsAsiPcrSecond, rsDataRateLoad, rsIpDiagnosticsCharts, rsIpDiagnosticsReport,
        rsAsiDiagnosticsPanel, rsAsiDiagnosticsReport, rsAsiProgrammingStep, rsArpIgmpTime, rsTsPortInterval,
        rsConnectionListFrame, rsConnectionListLastFrame, rsConnectionListRead, rsPidFilterErasePoll,
        rsPidFilterFrame, rsPidFilterLastFrame, rsEraseAllPoll, rsProgrammerNextStep, rsProgrammerSameStep,
        rsPidReadbackPage, rsPsiReadbackStart, rsPsiReadbackStatus, rsPsiReadbackSectors, rsPsiReadbackBlock,
        rsAsi6StatusQuery, rsAsi6Diagnostics, rsAsi6PidReadbackPage, rsAsi6PidLoad, rsAsi6PsiStep,
        rsAsi6PsiBlockWrite, rsAsi6PsiReadback, rsTsFileAnalysis,
    };
    std::vector<uint8_t> answer(800, 0);
    std::memcpy(answer.data(), "HBLink_Tovernalis-Net\x01", 22);
    for (const int32_t state : quiet) {
        SCOPED_TRACE(state);
        // No answer: the common lines in the comment line, nothing sent.
        QZnet.RequestState = state;
        // Status 0 is the unanswered case. For each state in the list it must end in the common
        // line and not in a resend.
        QZnet.AnswerStatus = 0;
        FormR->CommentLabel1->clear();
        FormR->ProcessDeviceAnswer();
        EXPECT_EQ(FormR->CommentLabel1->text().toStdString(),
                  "Device answer not received !    Check IP address and cable !");
        // Answered: the frame's and the built pages' part only.
        QZnet.RequestState = state;
        SetAnswer(answer);
        FormR->ProcessDeviceAnswer();
        EXPECT_FALSE(FormRd->Busy());
    }
    // Some states may have switched on a machine timer. They are stopped before the page pointer
    // returns, so that none of them fires into a dialogue nobody started.
    for (TTimer* t : {FormR->ProgrammerTimer, FormR->ASI6PgmTimer, FormR->ASI_pgm_Timer, FormR->ASI_Diag_Timer,
                      FormR->DiagnosticsTimer})
        t->SetEnabled(false);
    FormR->AsiProgrammerPage = asiPage;
}
