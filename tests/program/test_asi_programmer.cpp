// The ASI Remultiplexer Programmer page (QZ-720x) as a user drives it, against
// the device emulator over real UDP on the loopback: programs loaded from
// files through the page's file commands, loaded into the device and read
// back; the general settings programmed and read back; and the faults that
// must never end as a success (silence mid-run, a late answer after an abort).
#include "ProgramFixture.h"

#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "common/MemoryStream.h"
#include "construction/AsiPrograms.h"
#include "construction/forms/ConstructorDialogs.h"
#include "construction/forms/EditorWidgets.h"
#include "construction/forms/GridModel.h"
#include "construction/OutputFixtures.h"
#include "device/asi/AsiProgrammingMachine.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsPage.h"
#include "DeviceEmulator.h"
#include "LinkTaken.h"
#include "shell/forms/FormR.h"
#include "state/forms/Confirm.h"
#include "state/LinkGate.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QBrush>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtCharts/QChartView>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>

namespace {

constexpr int AsiTab = 5;
constexpr uint32_t SettingsGreen = 0x00D040;

// A radio button's caption as it draws itself: the colour most of the
// caption's part shows (its fill), and how many pixels are near white and
// near black.
struct TCaption {
    QRgb fill = 0;
    int white = 0, black = 0;
};

TCaption CaptionOf(QRadioButton* r)
{
    const QImage shot = r->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int from = r->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, r) +
                     r->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, r);
    TCaption c;
    std::map<QRgb, int> count;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = from; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            ++count[p];
            c.white += qRed(p) >= 240 && qGreen(p) >= 240 && qBlue(p) >= 240;
            c.black += qRed(p) <= 30 && qGreen(p) <= 30 && qBlue(p) <= 30;
        }
    c.fill = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    return c;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const TMemoryStream& s)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.Memory()), static_cast<std::streamsize>(s.Size()));
}

std::string Text(const QPlainTextEdit* m) { return ToAnsi(m->toPlainText()); }

// The colour ($BBGGRR) a grid's model gives a cell, -1 for none.
int64_t CellColour(const QTableView* grid, int col, int row)
{
    const QAbstractItemModel* m = grid->model();
    const QVariant v = m->data(m->index(row, col), Qt::BackgroundRole);
    if (!v.isValid() || v.value<QBrush>().style() == Qt::NoBrush)
        return -1;
    return BgrFromColor(v.value<QBrush>().color());
}

// A PID filter program with a different list on every input (input 5 passes
// all PIDs), its counters filled as the builder fills them.
void FillPidProgram(TMemoryStream& img)
{
    namespace P = TAsiPidFilterProgram;
    img.Bytes().assign(static_cast<size_t>(P::Size), 0);
    uint8_t* b = img.Memory();
    for (int n = 1; n <= 8; ++n) {
        uint8_t* blk = b + P::Block(n);
        blk[0] = n == 5 ? P::OperationAll : P::OperationNormal;
        const int count = 3 + n;
        for (int i = 0; i < P::PidWordCount; ++i) {
            const int pid = 32 + 100 * n + std::min(i, count - 1);
            blk[4 + 2 * i] = static_cast<uint8_t>(pid >> 8);
            blk[5 + 2 * i] = static_cast<uint8_t>(pid);
        }
        for (int i = 0; i < P::RemapperCount; ++i) {
            const int in = 32 + 100 * n + std::min(i, 1), out = 4000 + n + std::min(i, 1);
            blk[512 + 4 * i] = static_cast<uint8_t>(in >> 8);
            blk[513 + 4 * i] = static_cast<uint8_t>(in);
            blk[514 + 4 * i] = static_cast<uint8_t>(out >> 8);
            blk[515 + 4 * i] = static_cast<uint8_t>(out);
        }
        b[P::PidCount(n)] = static_cast<uint8_t>(count);
        b[P::RemapperTotal(n)] = 2;
    }
}

// A PSIinfo.dat with a PAT and one PMT inserted.
void FillPsiInfo(TMemoryStream& info)
{
    namespace I = TPsiInfoImage;
    InitPsiInfoImage(info);
    auto packet = [&](int record, uint16_t pid, uint8_t wait) {
        uint8_t* r = info.Memory() + I::Record(record);
        std::fill(r, r + 188, 0xFF);
        r[0] = 0x47;
        r[1] = static_cast<uint8_t>(0x40 | (pid >> 8));
        r[2] = static_cast<uint8_t>(pid);
        r[3] = 0x10;
        r[4] = 0x00;
        for (int i = 5; i < 40; ++i)
            r[i] = static_cast<uint8_t>(pid + i);
        r[I::Inserted] = 1;
        r[I::Wait] = wait;
    };
    packet(I::FirstPat, 0, 50);
    packet(I::PmtRecord(1, 0), 0x100, 0);
    info.Memory()[I::Record(I::PmtGateRecord) + I::Gate] = 1;
    info.Memory()[I::PatRepetition] = 50;
    StampPsiInfoHead(info, 46000.25);
}

class AsiProgrammerPage : public TProgramFixture {
protected:
    // The device: the ASI controller view chosen from the View menu, its
    // address typed into IPCombo on the device panel, then the page.
    void Use(emu::DeviceEmulator& e, uint16_t type = 7208)
    {
        emu::AsiState s = e.Asi();
        s.Type = type;
        e.SetAsi(s);
        QZnet.CommandPort = e.Port();
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
        ASSERT_TRUE(SelectPage(0));
        ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
        ASSERT_EQ(QZnet.DeviceIp, "127.0.0.1");
        ASSERT_TRUE(SelectPage(AsiTab));
        ASSERT_TRUE(Page()->Panel9->isVisible());
    }
    TAsiProgrammerPage* Page() const { return Window()->AsiProgrammerPage; }
    TTimer* Timer() const { return Window()->ASI_pgm_Timer; }
    std::string Memo() const { return Text(Page()->Memo5); }
    uint32_t GaugeColour() const { return Page()->Gauge7->property("Color").toUInt(); }
    bool Ended() const { return !Timer()->Enabled(); }
    // Runs until the dialogue has ended and the link is quiet.
    bool RunDialogue(std::chrono::seconds limit)
    {
        return RunUntil([this] { return Ended() && LinkGate.Free() && !FormRd->Busy(); }, limit);
    }
    std::vector<std::string> Tags(emu::DeviceEmulator& e) const { return e.AsiProgram().Tags; }
    // A PSIinfo.dat (FillPsiInfo) loaded through the Load from menu.
    void LoadPsiInfoFile()
    {
        TMemoryStream info;
        FillPsiInfo(info);
        const std::string dat = PathOf("ASI_PGM/PSIinfo.dat");
        WriteFile(dat, info);
        ChooseFile(dat);
        ASSERT_TRUE(ChooseMenu("Load_from", "LoadASIPSIPGMPSIinfodatfromASIversion1"));
    }
};

} // namespace

// The main road: both programs loaded from files, loaded into the device and
// read back; the files written before each load equal what comes back.
TEST_F(AsiProgrammerPage, ProgramsLoadedIntoTheDeviceAndReadBack)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);

    // The PID filter program, written as a .dpf by the program builder's saver.
    TMemoryStream pid;
    FillPidProgram(pid);
    const std::string dpf = PathOf("ASI_PGM/Headend.dpf");
    ASSERT_TRUE(SaveAsiPidFilterFile(dpf, pid, "Headend", 46000.5));
    ChooseFile(dpf);
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadASIPIDFilterPGM"));
    EXPECT_EQ(StatusLine(), dpf + " file loaded");
    // Input 5 passes all PIDs: its grid is green.
    ASSERT_TRUE(Click("RadioGroup3_4"));
    EXPECT_EQ(CellText(Page()->AsiPdfGrid, 1, 1), "   96");
    EXPECT_EQ(CellText(Page()->AsiPdfGrid, 0, 0), "  ASI Input-1");
    EXPECT_EQ(CellColour(Page()->AsiPdfGrid, 1, 1), 0x20C040);
    EXPECT_EQ(CellColour(Page()->AsiPdfGrid, 3, 300), 0x20C040);
    EXPECT_EQ(CellColour(Page()->AsiPdfGrid, 0, 300), 0x817E4E); // fixed cells
    EXPECT_EQ(CellColour(Page()->AsiPdfGrid, 2, 0), 0x817E4E);
    ASSERT_TRUE(Click("RadioGroup3_0"));
    EXPECT_EQ(CellText(Page()->AsiPdfGrid, 1, 3), "   132");
    EXPECT_EQ(CellText(Page()->AsiPdfGrid, 3, 3), " Ena");
    EXPECT_EQ(CellColour(Page()->AsiPdfGrid, 1, 3), 0x20F040);

    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadASI_PID_Filterpgm_Button"));
    ASSERT_TRUE(RunDialogue(std::chrono::seconds(40))) << StatusLine();
    EXPECT_EQ(StatusLine(), "PID Filter programming successfully completed.");
    EXPECT_NE(Memo().find(" Device Type: \tQZ-7208"), std::string::npos) << Memo();
    EXPECT_NE(Memo().find(" PID Filter - 8 programming completed."), std::string::npos);
    EXPECT_EQ(GaugeColour(), AsiGaugeDone);
    EXPECT_EQ(TagOf(Window()->DevicePanel->Label2), 7208);
    const std::string written = FileBytes(PathOf("ASI_PGM/PIDfilt.dpf"));
    ASSERT_EQ(written.size(), 10000u);

    // Read back into a page that shows something else meanwhile.
    AnswerQuestion(true);
    ASSERT_TRUE(Click("Enable_All_ASI_PIDsButton"));
    EXPECT_EQ(CellText(Page()->AsiPdfGrid, 1, 1), "   96");
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"));
    ASSERT_TRUE(RunDialogue(std::chrono::seconds(20))) << StatusLine();
    EXPECT_EQ(StatusLine(), "PID Filter read back process successfully completed.");
    EXPECT_EQ(CellText(Page()->AsiPdfGrid, 1, 3), "   132");
    const std::string readBack = PathOf("ASI_PGM/readback.dpf");
    ChooseFile(readBack);
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SavePIDFilterpgmasQZ720x1"));
    EXPECT_EQ(StatusLine(), "ASI PID Filter Program saved as  " + readBack);
    const std::string back = FileBytes(readBack);
    ASSERT_EQ(back.size(), 10000u);
    EXPECT_EQ(back.substr(0, 8192), written.substr(0, 8192));

    // The PSI program: a PSIinfo.dat converted on load.
    ASSERT_NO_FATAL_FAILURE(LoadPsiInfoFile());
    EXPECT_NE(StatusLine().find("   File Type: PSIinfo file.   File Size: 65280 Byte."), std::string::npos)
        << StatusLine();
    EXPECT_EQ(CellText(Page()->AsiPsiGrid, 7, 1), " 0");
    EXPECT_EQ(CellText(Page()->AsiPsiGrid, 1, 1), " 100 ms");
    EXPECT_EQ(CellColour(Page()->AsiPsiGrid, 6, 1), 0x52F38A); // the PAT's record
    EXPECT_EQ(CellColour(Page()->AsiPsiGrid, 0, 1), 0x817E4E);

    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadASI_PSI_Button"));
    ASSERT_TRUE(RunDialogue(std::chrono::seconds(40))) << StatusLine();
    EXPECT_EQ(StatusLine(), "PSI Inserter programming process successfully completed.");
    EXPECT_NE(Memo().find(" PSI Inserter programming completed."), std::string::npos) << Memo();
    const std::string psiWritten = FileBytes(PathOf("ASI_PGM/PSIpgm.da"));
    ASSERT_EQ(psiWritten.size(), 1050000u);

    AnswerQuestion(true);
    ASSERT_TRUE(Click("ClearASI_PSI_Button"));
    EXPECT_EQ(CellText(Page()->AsiPsiGrid, 1, 1), " Return");
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPSIprogram1"));
    ASSERT_TRUE(RunDialogue(std::chrono::seconds(40))) << StatusLine();
    EXPECT_EQ(StatusLine().rfind("PSI Inserter program read back process successfully completed.   Size of Read back Data ", 0),
              0u)
        << StatusLine();
    EXPECT_EQ(CellText(Page()->AsiPsiGrid, 1, 1), " 100 ms");
    const std::string psiBack = PathOf("ASI_PGM/readback.da");
    ChooseFile(psiBack);
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SavePSIpgmasQZ720x1"));
    EXPECT_EQ(StatusLine(), "PSI Inserter program saved as  " + psiBack);
    EXPECT_TRUE(FileBytes(psiBack) == psiWritten);
}

// Output clock, packet format and PCR corrector: programmed from the General
// Settings panel, then read back with "Read back Settings".
TEST_F(AsiProgrammerPage, GeneralSettingsProgrammedAndReadBack)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev, 7204);
    TAsiProgrammerPage* p = Page();
    ASSERT_TRUE(TypeText("Edit6", "48000000", false));
    EXPECT_EQ(PanelColor(p->Panel81), 0xA0B0B0u); // changed, not sent
    ASSERT_TRUE(Click("RadioButton24"));
    // A choice not yet sent: the three captions white, on a backing dark
    // enough to read them; once sent, black on the panel again.
    QRadioButton* const captions[] = {p->RadioButton22, p->RadioButton23, p->RadioButton24};
    for (QRadioButton* r : captions) {
        const TCaption c = CaptionOf(r);
        EXPECT_LT(qGray(c.fill), 100) << r->objectName().toStdString();
        EXPECT_GT(c.white, 20) << r->objectName().toStdString();
    }
    ASSERT_TRUE(Click("Button4"));
    EXPECT_EQ(p->Edit6->text().toStdString(), "  48000000");
    ASSERT_TRUE(RunUntil([&] { return PanelColor(p->Panel81) == SettingsGreen; })) << StatusLine();
    for (QRadioButton* r : captions) {
        const TCaption c = CaptionOf(r);
        EXPECT_GT(qGray(c.fill), 180) << r->objectName().toStdString();
        EXPECT_GT(c.black, 20) << r->objectName().toStdString();
    }
    EXPECT_NE(Memo().find(" NCO Frequency \t6 000 000 Hz"), std::string::npos) << Memo();
    EXPECT_NE(Memo().find(" process successfully completed."), std::string::npos) << Memo();
    EXPECT_EQ(OutputSettings[1].Flags, 0u);
    EXPECT_EQ(dev.Asi().SettingsByte, 0xC0); // 0xE0 with the format bits of NCO and 204-byte packets

    ASSERT_TRUE(Click("SpeedButton46"));
    ASSERT_TRUE(RunUntil([&] { return Memo().find(" PCR Corrector Switched Off") != std::string::npos; })) << Memo();
    EXPECT_EQ(PanelColor(p->Panel81), SettingsGreen);
    EXPECT_EQ(dev.Asi().SettingsByte, 0x40);
    // 100 MHz / 6 MHz = 16.67: dividers 17 and 16 (fields 16 and 15), two periods of 17 to one of 16.
    const auto dividers = dev.Asi().Dividers;
    EXPECT_EQ(dividers[0], 16u);
    EXPECT_EQ(dividers[1], 15u);
    EXPECT_EQ(dividers[2], 2u);
    EXPECT_EQ(dividers[3], 1u);

    // What the device reports: the panel shows it again.
    SetCaption(p->Edit6, "  800");
    ASSERT_TRUE(Click("RadioButton22"));
    ASSERT_TRUE(Click("SpeedButton45"));
    ASSERT_TRUE(RunUntil([&] { return PanelColor(p->Panel81) == SettingsGreen; })) << StatusLine();
    dev.SetAsi([&] {
        emu::AsiState s = dev.Asi();
        s.SettingsByte = 0x40;
        return s;
    }());
    ASSERT_TRUE(Click("Button3"));
    TDiagnosticsPage* d = Window()->DiagnosticsPage;
    ASSERT_TRUE(RunUntil([&] { return TagOf(d->SpeedButton44) == 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(p->Edit6->text().toStdString(), "  48000000");
    EXPECT_EQ(TagOf(p->Edit6), 6000000);
    EXPECT_EQ(TagOf(p->Label121), 0x40);
    EXPECT_TRUE(p->RadioButton24->isChecked());
    EXPECT_TRUE(p->SpeedButton46->isChecked());
    EXPECT_FALSE(p->SpeedButton45->isChecked());
}

// A device that falls silent in the middle of a run: the dialogue ends with
// the abort texts, never with success, and sends nothing more.
TEST_F(AsiProgrammerPage, SilenceMidRunEndsWithTheAbortTexts)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);
    emu::AsiMemory mem = dev.AsiProgram();
    mem.SilentFromTag = "Readback_A";
    mem.Psi.assign(1024 * 1024, 0x11);
    dev.SetAsiProgram(mem);

    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPSIprogram1"));
    ASSERT_TRUE(RunDialogue(std::chrono::seconds(20))) << StatusLine();
    const std::string memo = Memo();
    EXPECT_NE(memo.find(" Device answer not received !\n PSI Inserter read back process aborted !"), std::string::npos)
        << memo;
    EXPECT_EQ(memo.find("successfully"), std::string::npos) << memo;
    EXPECT_EQ(GaugeColour(), AsiGaugeAborted);
    EXPECT_EQ(Page()->Gauge7->value(), Page()->Gauge7->maximum());
    EXPECT_EQ(StatusLine().find("successfully"), std::string::npos) << StatusLine();
    const std::vector<std::string> tags = Tags(dev);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.back(), "Readback_A");
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "Readback_A"), 1);

    // Silent from the second PID filter pair on: the load stops there.
    mem = dev.AsiProgram();
    mem.SilentFromTag = "Enable_On2";
    mem.Silenced = false;
    mem.Tags.clear();
    dev.SetAsiProgram(mem);
    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadASI_PID_Filterpgm_Button"));
    ASSERT_TRUE(RunDialogue(std::chrono::seconds(30))) << StatusLine();
    EXPECT_NE(Memo().find(" Device answer not received !\n PID Filter programming process aborted !"),
              std::string::npos)
        << Memo();
    EXPECT_EQ(Memo().find("successfully"), std::string::npos) << Memo();
    EXPECT_EQ(GaugeColour(), AsiGaugeAborted);
    const std::vector<std::string> loadTags = Tags(dev);
    ASSERT_FALSE(loadTags.empty());
    EXPECT_EQ(loadTags.back(), "Enable_On2");
}

// An answer that comes after the time-out step has run, while the link still
// waits for it: the link takes it, the dialogue stays ended and nothing more
// is sent.
TEST_F(AsiProgrammerPage, LateAnswerAfterAnAbortNeverResumes)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);
    emu::AsiMemory mem = dev.AsiProgram();
    mem.HeldTag = "Enable_On1";
    dev.SetAsiProgram(mem);

    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadASI_PID_Filterpgm_Button"));
    ASSERT_TRUE(RunUntil([this] { return Ended(); }, std::chrono::seconds(30))) << StatusLine();
    ASSERT_TRUE(FormRd->Busy()); // the exchange still waits for its answer
    dev.ReleaseHeld();
    ASSERT_TRUE(RunDialogue(std::chrono::seconds(30))) << StatusLine();
    EXPECT_TRUE(Ended());
    // The answer did come within the exchange's wait: the link took it.
    EXPECT_GT(QZnet.AnswerStatus, 0);
    EXPECT_NE(Memo().find(" PID Filter programming process aborted !"), std::string::npos) << Memo();
    EXPECT_EQ(Memo().find("successfully"), std::string::npos) << Memo();
    const std::vector<std::string> tags = Tags(dev);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.back(), "Enable_On1");
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "Load Data1"), 0);
    EXPECT_EQ(Timer()->Tag, AsiPairBase(1) + psEnableTimeout);
}

// Questions answered No, and file dialogs cancelled: nothing is sent.
TEST_F(AsiProgrammerPage, NoAndCancelSendNothing)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);
    AnswerQuestion(false);
    ASSERT_TRUE(Click("LoadASI_PID_Filterpgm_Button"));
    EXPECT_EQ(StatusLine(), "Load PID Filter program to Device ...    Cancel.");
    AnswerQuestion(false);
    ASSERT_TRUE(Click("LoadASI_PSI_Button"));
    EXPECT_EQ(StatusLine(), "Load PSI Inserter program to Device ...    Cancel.");
    AnswerQuestion(false);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"));
    EXPECT_EQ(StatusLine(), "Read back PID Filter program ...    - Cancel");
    AnswerQuestion(false);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPSIprogram1"));
    EXPECT_EQ(StatusLine(), "Read back PSI Inserter program ...    - Cancel");
    CancelFileDialog();
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadASIPIDFilterPGM"));
    EXPECT_EQ(StatusLine(), "Load ASI PID Filter Program File from ...     Cancel.");
    CancelFileDialog();
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SavePSIpgmasQZ720x1"));
    EXPECT_EQ(StatusLine(), "Save PSI Inserter program as ...   - Cancel.");
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(dev.LogCount(), 0u);
    EXPECT_FALSE(Timer()->Enabled());
}

// The programs of the creation run in the ASI controller view go into the
// device from the page, and come back as they went.
TEST_F(AsiProgrammerPage, CreationRunProgramsLoadedIntoTheDevice)
{
    if (!outfix::HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the two-program stream needs it";
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);

    // A two-program stream analysed, both services put into output 1.
    const std::string ts = PathOf("Sources/TS_Files/two.ts");
    const std::string cmd = outfix::TwoProgramCommand(ts);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(LoadTsFile(ts, "Service Id: 12"));
    ASSERT_TRUE(AddServicesToOutputOne({"Service Id: 11", "Service Id: 12"}));

    // The creation run of the PAT - PMT page: the page shows the images.
    ASSERT_TRUE(SelectPage(2));
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    ASSERT_TRUE(SelectPage(AsiTab));
    EXPECT_NE(Memo().find("Size of PSIpgm"), std::string::npos) << Memo();
    EXPECT_EQ(CellText(Page()->AsiPsiGrid, 7, 1), " 0"); // the PAT first

    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadASI_PSI_Button"));
    ASSERT_TRUE(RunDialogue(std::chrono::seconds(60))) << StatusLine();
    EXPECT_EQ(StatusLine(), "PSI Inserter programming process successfully completed.");
    const std::string written = FileBytes(PathOf("ASI_PGM/PSIpgm.da"));
    ASSERT_EQ(written.size(), 1050000u);

    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPSIprogram1"));
    ASSERT_TRUE(RunDialogue(std::chrono::seconds(120))) << StatusLine();
    EXPECT_EQ(StatusLine().rfind("PSI Inserter program read back process successfully completed.", 0), 0u)
        << StatusLine();
    const std::string back = PathOf("ASI_PGM/back.da");
    ChooseFile(back);
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SavePSIpgmasQZ720x1"));
    EXPECT_TRUE(FileBytes(back) == written);
}

// An ASI diagnostics cycle started while the PSI inserter load runs keeps out
// of the load's exchanges: the load ends as it would alone, the cycle runs
// after it.
TEST_F(AsiProgrammerPage, TheDiagnosticsCycleWaitsForARunningLoad)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);
    ASSERT_NO_FATAL_FAILURE(LoadPsiInfoFile());
    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadASI_PSI_Button"));
    ASSERT_TRUE(Page()->DialogueRunning());
    constexpr int DiagnosticsTab = 7;
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    TDiagnosticsPage* d = Window()->DiagnosticsPage;
    const int32_t cycles = TagOf(d->Chart6);
    ASSERT_TRUE(Click("SpeedButton41")); // Run
    int32_t stepsWhileLoading = 0;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!Page()->DialogueRunning())
                return true;
            stepsWhileLoading = TagOf(d->Chart6) - cycles;
            return false;
        },
        std::chrono::seconds(60)))
        << StatusLine();
    ASSERT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500))
        << "the load ended before a step was due";
    EXPECT_EQ(stepsWhileLoading, 0);
    EXPECT_EQ(StatusLine(), "PSI Inserter programming process successfully completed.");
    EXPECT_NE(Memo().find(" PSI Inserter programming completed."), std::string::npos) << Memo();
    // The cycle goes on after the load.
    ASSERT_TRUE(RunUntil([&] { return TagOf(d->Chart6) > cycles; }, std::chrono::seconds(10)));
    ASSERT_TRUE(Click("SpeedButton43")); // Stop
}

// The page's dialogues confirmed while another exchange took the link during
// their question (a device query, as a timer of another page starts one):
// refused with the reason, and the other exchange keeps its request state.
TEST_F(AsiProgrammerPage, DialoguesConfirmedWhileTheLinkWasTakenAreRefused)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    Use(dev);
    const auto fixtureConfirm = ConfirmYesNo;
    ConfirmYesNo = TakingTheLinkInTheQuestion(fixtureConfirm);
    const struct {
        const char* menu; // null: a button of the page
        const char* item;
    } roads[] = {{nullptr, "LoadASI_PID_Filterpgm_Button"},
                 {nullptr, "LoadASI_PSI_Button"},
                 {"ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"},
                 {"ReadbackprogramfromDevice1", "ReadbackASIPSIprogram1"}};
    const auto quiet = [this] { return !FormRd->Busy() && !Window()->DevicePanel->AnswerTimer->Enabled(); };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.item);
        ASSERT_TRUE(RunUntil(quiet));
        AnswerQuestion(true);
        ASSERT_TRUE(r.menu ? ChooseMenu(r.menu, r.item) : Click(r.item));
        EXPECT_EQ(StatusLine(), "The device link is busy with a device command !     The command was not sent: wait "
                                "for its end, then repeat the command.");
        EXPECT_EQ(QZnet.RequestState, rsDeviceQuery);
        EXPECT_FALSE(Timer()->Enabled());
    }
    ASSERT_TRUE(RunUntil(quiet));
    ConfirmYesNo = fixtureConfirm;
}
