// The Help, TS Analyzer, Streamer Programmer and About menus, the about box's
// developing-mode switch and the service page, as a user reaches them. What the
// menus would open is recorded by a launcher put in the desktop's place.
#include "ProgramFixture.h"

#include "analysis/forms/ReportMemoryView.h"
#include "common/IniFile.h"
#include "device/link/Frames.h"
#include "fixtures/TsFixtures.h"
#include "shell/forms/AboutBox.h"
#include "shell/forms/FormR.h"
#include "shell/forms/HelpMenu.h"
#include "shell/forms/TitlePage.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace {

// One record for each call the replaced launcher receives. What holds the path or address exactly
// as it was handed over; Folder is filled for programs and stays empty for documents and web
// pages.
struct TOpened {
    std::string Kind;     // "document", "web", "program"
    std::string What;
    std::string Folder;
};

// The outside programs of the menus: menu, item, settings key, file name.
struct TProgramItem {
    const char* Menu;
    const char* Item;
    // Name of the value in the settings file's "External Programs" section; the value itself is
    // the full path that ToolPath builds from File.
    const char* Key;
    const char* File;
    const char* Success;
    const char* Failure;
};
// BeforeStart writes a settings entry for each row and ExternalProgramsPresentAndMissing walks the
// same rows, so a row added here is both configured and tested.
const TProgramItem ProgramItems[] = {
    {"SAnalyzer1", "SW7160B1", "SW-7160B", "sarvik2", "SW-7160B Quaventor software is running.",
     "SW-7160B Quaventor software not found !"},
    {"SAnalyzer1", "VLCMediaPlayer1", "VLC Media Player", "vlc", "VLC Media Player software is running.",
     "VLC Media Player (vlc.exe) software not found !"},
    {"SAnalyzer1", "TSReaderLite1", "TS Reader Lite", "tsreaderlite", "TS Reader Lite software is running.",
     "TS Reader Lite (TSReaderLite.exe) software not found !"},
    {"SAnalyzer1", "Wireshark1", "Wireshark", "wireshark", "Wireshark software is running.",
     "Wireshark (Wireshark.exe) software not found !"},
    {"StreamerProgrammer", "RunSW7510", "SW-7510", "drestal5",
     "SW-7510 Gigabit Ethernet Controller software is running.",
     "SW-7510 Gigabit Ethernet Controller software not found !"},
    {"StreamerProgrammer", "RunSW7190", "SW-7190", "drestal4",
     "SW-7190 ASI to IP and IP to ASI Converter Controller software is running.",
     "SW-7190 ASI to IP and IP to ASI Converter Controller software not found !"},
};

class HelpAndPrograms : public TProgramFixture {
protected:
    // The launcher is saved and replaced before the base set-up runs, so whatever the base starts
    // already meets the recorder and not the real desktop.
    void SetUp() override
    {
        savedLauncher_ = Launcher;
        Launcher.OpenDocument = [this](const QString& p) {
            opened_.push_back({"document", p.toStdString(), ""});
            return startOk_;
        };
        Launcher.OpenWebPage = [this](const QString& a) {
            opened_.push_back({"web", a.toStdString(), ""});
            return startOk_;
        };
        Launcher.StartProgram = [this](const QString& p, const QString& f) {
            opened_.push_back({"program", p.toStdString(), f.toStdString()});
            return startOk_;
        };
        TProgramFixture::SetUp();
    }
    void TearDown() override
    {
        TProgramFixture::TearDown();
        Launcher = savedLauncher_;
    }

    // The programs lie in Tools/ of the working folder, named in the settings file.
    void BeforeStart() override
    {
        // The paths are written although no tool exists yet. Each program is therefore configured
        // but missing until MakeTool creates its file, which is the state the failure texts are
        // tested in.
        TIniFile ini(PathOf("Settings/DO7602d.ini"));
        for (const TProgramItem& p : ProgramItems)
            ini.WriteString("External Programs", p.Key, ToolPath(p.File));
        ASSERT_TRUE(ini.UpdateFile());
    }
    std::string ToolPath(const std::string& file) const { return PathOf("Tools/" + file); }
    // Creates an executable file that holds just a shebang line. It is never run, because the
    // launcher in use merely records the path; mode 0755 gives it the execute permission of a real
    // program.
    void MakeTool(const std::string& file)
    {
        fs::create_directories(PathOf("Tools"));
        std::ofstream(ToolPath(file)) << "#!/bin/sh\n";
        ::chmod(ToolPath(file).c_str(), 0755);
    }
    // Help files are looked for under the program's own folder, not under PathOf as the tools are.
    // The Help folder has to exist already, since opening an ofstream creates a file but no
    // folder.
    std::string HelpFile(const std::string& name) const { return QZnet.ProgramDir + "/Help/" + name; }

    // Refuses a widget the user could not hit: hidden, disabled, or with no visible part left
    // because it is covered or clipped. The double click lands in the middle of the visible part,
    // and pending events are processed before returning so the caller sees the result.
    AssertionResult DoubleClick(const std::string& name)
    {
        QWidget* w = Find(name);
        if (!w)
            return AssertionFailure() << name << " not found";
        if (!w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty())
            return AssertionFailure() << name << " cannot be reached";
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, w->visibleRegion().boundingRect().center());
        QCoreApplication::processEvents();
        return AssertionSuccess();
    }
    // Opens the about box, double-clicks the version, closes the box with OK.
    void SwitchDevelopingMode()
    {
        // This toggles the mode and does not set it: called once in a freshly started program it
        // turns the mode on, a second call would turn it off again.
        ASSERT_TRUE(ChooseMenu("men5", "About_1a"));
        ASSERT_TRUE(DoubleClick("Version"));
        ASSERT_TRUE(Click("OKButton"));
    }
    // Takes the column first and counts both from 1, while the model takes the row first and
    // counts from 0: ViewerCell(6, 5) reads index(4, 5).
    std::string ViewerCell(int col, int row)
    {
        auto* grid = FindAs<QTableView>("TSreportStringGrid");
        return grid->model()->index(row - 1, col - 1).data().toString().toStdString();
    }
    std::string LabelText(const std::string& name) { return FindAs<QLabel>(name)->text().toStdString(); }

    // Calls in the order they came. Tests clear it before a step, so a size of 1 afterwards proves
    // that the step opened exactly one thing.
    std::vector<TOpened> opened_;
    bool startOk_ = true;

private:
    TLauncher savedLauncher_;
};

} // namespace

TEST_F(HelpAndPrograms, HelpDocumentsPresentAndMissing)
{
    // Failure serves both languages: the text has a blank where the file name carries its a or m.
    const struct {
        const char* Item;
        const char* English;
        const char* Other;
        const char* Failure;
    } docs[] = {
        {"Help_1a", "7602Help_a.pdf", "7602Help_m.pdf", "Cannot open: 7602Help_ .pdf !"},
        {"IP_Streamer_Help", "7510Help_a.pdf", "7510Help_m.pdf", "Cannot open: 7510Help_ .pdf !"},
        {"Help_2a", "Flumox-a.pdf", "Flumox-m.pdf", "Cannot open: Flumox- .pdf !"},
    };
    for (const auto& d : docs) {
        SCOPED_TRACE(d.Item);
        // Missing: the failure text, nothing opened.
        opened_.clear();
        // No language has been chosen yet, so this pass also checks that the program starts with
        // the English documents.
        ASSERT_TRUE(ChooseMenu("Helpmenu", d.Item));
        EXPECT_EQ(StatusLine(), d.Failure);
        EXPECT_TRUE(opened_.empty());
        // Present: the viewer gets it, the status line is emptied.
        std::ofstream(HelpFile(d.English)) << "%PDF-1.4\n";
        ASSERT_TRUE(ChooseMenu("Helpmenu", d.Item));
        // The failure text of the previous choice was still standing here, so an empty line shows
        // that success clears it.
        EXPECT_EQ(StatusLine(), "");
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].Kind, "document");
        EXPECT_EQ(opened_[0].What, HelpFile(d.English));
    }
    // Magyar: the "_m" / "-m" variants, missing and then present.
    ASSERT_TRUE(ChooseMenu("Helpmenu", "Hungarian1"));
    EXPECT_TRUE(Window()->Hungarian1->isChecked());
    EXPECT_FALSE(Window()->English1->isChecked());
    // The English files from the first pass are still on disk. The failure expected here therefore
    // also proves that a missing Hungarian document is not replaced by the English one.
    for (const auto& d : docs) {
        SCOPED_TRACE(d.Item);
        opened_.clear();
        ASSERT_TRUE(ChooseMenu("Helpmenu", d.Item));
        EXPECT_EQ(StatusLine(), d.Failure);
        EXPECT_TRUE(opened_.empty());
        std::ofstream(HelpFile(d.Other)) << "%PDF-1.4\n";
        ASSERT_TRUE(ChooseMenu("Helpmenu", d.Item));
        EXPECT_EQ(StatusLine(), "");
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].What, HelpFile(d.Other));
    }
    ASSERT_TRUE(ChooseMenu("Helpmenu", "English1"));
    EXPECT_TRUE(Window()->English1->isChecked());
    EXPECT_FALSE(Window()->Hungarian1->isChecked());
}

TEST_F(HelpAndPrograms, DocumentTheViewerCannotOpenIsReported)
{
    std::ofstream(HelpFile("7602Help_a.pdf")) << "%PDF-1.4\n";
    // The file exists, so the refusal by the launcher is the one cause left for the failure text,
    // which is the same as for a missing file.
    startOk_ = false;
    ASSERT_TRUE(ChooseMenu("Helpmenu", "Help_1a"));
    EXPECT_EQ(StatusLine(), "Cannot open: 7602Help_ .pdf !");
}

TEST_F(HelpAndPrograms, ExternalProgramsPresentAndMissing)
{
    for (const TProgramItem& p : ProgramItems) {
        SCOPED_TRACE(p.Item);
        opened_.clear();
        ASSERT_TRUE(ChooseMenu(p.Menu, p.Item));
        EXPECT_EQ(StatusLine(), p.Failure);
        EXPECT_TRUE(opened_.empty());

        // The tool appears while the program is running and the next choice finds it, so the file
        // must be looked up at each choice and not once at start.
        MakeTool(p.File);
        ASSERT_TRUE(ChooseMenu(p.Menu, p.Item));
        EXPECT_EQ(StatusLine(), p.Success);
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].Kind, "program");
        EXPECT_EQ(opened_[0].What, ToolPath(p.File));
        // The program is started in the folder that holds it, not in the working folder of the
        // test.
        EXPECT_EQ(opened_[0].Folder, PathOf("Tools"));
    }
    // A program that is there but does not start is reported as not found.
    startOk_ = false;
    // The loop has left this tool on disk, so the text can come only from the failed start.
    ASSERT_TRUE(ChooseMenu("SAnalyzer1", "VLCMediaPlayer1"));
    EXPECT_EQ(StatusLine(), "VLC Media Player (vlc.exe) software not found !");
}

TEST_F(HelpAndPrograms, MakersWebPageIsASetting)
{
    // BeforeStart does not write the "Maker Web Page" key, so the address expected here is one
    // this test has not set.
    ASSERT_TRUE(ChooseMenu("men5", "About_2a"));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].Kind, "web");
    EXPECT_EQ(opened_[0].What, "https://www.tovernalis.com/");

    // Another address from the settings file; an address that is no web page
    // is not handed to the desktop.
    {
        TIniFile ini(PathOf("Settings/DO7602d.ini"));
        ini.WriteString("External Programs", "Maker Web Page", "http://example.org/maker");
        ASSERT_TRUE(ini.UpdateFile());
    }
    // The running program is started anew so that the changed settings file takes effect.
    RestartProgram();
    opened_.clear();
    ASSERT_TRUE(ChooseMenu("men5", "About_2a"));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].What, "http://example.org/maker");
    {
        TIniFile ini(PathOf("Settings/DO7602d.ini"));
        // A path to a program in place of a web address. The launcher records documents and
        // programs as well as web pages, so the empty list below shows that the path was not
        // opened in some other way either.
        ini.WriteString("External Programs", "Maker Web Page", "/bin/sh");
        ASSERT_TRUE(ini.UpdateFile());
    }
    RestartProgram();
    opened_.clear();
    ASSERT_TRUE(ChooseMenu("men5", "About_2a"));
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(StatusLine(), "Cannot open: /bin/sh !");
}

TEST_F(HelpAndPrograms, VersionDoubleClickSwitchesTheDevelopingMode)
{
    QAction* multiformat = Window()->ViewQZ7206TSRemultiplexerController;
    // The action is visible before the mode was ever switched, and stays so when it is switched
    // on. It disappears when the mode is switched off again, so visible does not by itself mean
    // developing mode.
    EXPECT_TRUE(multiformat->isVisible());
    ASSERT_TRUE(ChooseMenu("men5", "About_1a"));
    // The main window is disabled for as long as the about box is open; both ways of closing the
    // box, checked below, must enable it again.
    EXPECT_FALSE(Window()->isEnabled());
    ASSERT_TRUE(DoubleClick("Version"));
    EXPECT_TRUE(DevelopingMode);
    EXPECT_EQ(LabelText("Version"), "Version Number :    V 1.05 - Developing Mode");
    ASSERT_TRUE(Click("OKButton"));
    EXPECT_TRUE(Window()->isEnabled());
    EXPECT_FALSE(AboutBox->isVisible());

    ASSERT_TRUE(SelectPage(8));
    // On this page Panel15 and Image7 take turns: the panel shows in developing mode, the image
    // outside it.
    EXPECT_TRUE(Find("Panel15")->isVisible());
    EXPECT_FALSE(Find("Image7")->isVisible());
    EXPECT_TRUE(multiformat->isVisible());

    // Closed by its title bar, the box gives the main window back too.
    ASSERT_TRUE(ChooseMenu("men5", "About_1a"));
    ASSERT_TRUE(DoubleClick("Version"));
    EXPECT_FALSE(DevelopingMode);
    EXPECT_EQ(LabelText("Version"), "Version Number :    V 1.05");
    AboutBox->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Window()->isEnabled());
    // Page 8 is still selected from before, so the switch must change the page already on show,
    // without the page being chosen again.
    EXPECT_FALSE(Find("Panel15")->isVisible());
    EXPECT_TRUE(Find("Image7")->isVisible());
    EXPECT_FALSE(multiformat->isVisible());
}

TEST_F(HelpAndPrograms, MemoryViewerShowsTheSourceReportAfterLoadTsFile)
{
    const std::string ts = PathOf("Sources/TS_Files/benign.ts");
    fs::create_directories(fs::path(ts).parent_path());
    {
        const tsfix::Bytes sample = tsfix::BenignSample(200000);
        std::ofstream(ts, std::ios::binary).write(reinterpret_cast<const char*>(sample.data()),
                                                  static_cast<std::streamsize>(sample.size()));
    }
    // Outside the developing mode the viewer is not even built, and a load
    // shows nothing in it once it is.
    ChooseFile(ts);
    ASSERT_TRUE(ChooseMenu("Men1", "Load_TSFile"));
    // The load did fill the report, so the bare "Source:" heading seen later is not due to a lack
    // of data. More than 4096 bytes also means that row 5 of the viewer, which begins at byte
    // 4096, has content.
    ASSERT_GT(QZnet.SourceReportStream.Size(), 4096);
    EXPECT_EQ(Find("Label18"), nullptr);

    SwitchDevelopingMode();
    ASSERT_TRUE(SelectPage(8));
    EXPECT_EQ(LabelText("Label18"), "Source:");
    ASSERT_TRUE(Click("CheckBox11"));   // View Comments
    ChooseFile(ts);
    ASSERT_TRUE(ChooseMenu("Men1", "Load_TSFile"));
    ASSERT_TRUE(SelectPage(8));
    EXPECT_EQ(LabelText("Label18"), "Analised TS - Only one Report !");
    const TMemoryStream& report = QZnet.SourceReportStream;
    // Puts four bytes together with the lowest first, whatever the byte order of the machine: 34
    // 12 00 00 gives 0x00001234.
    auto dword = [&](int64_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(report.At(at + i)) << (8 * i);
        return v;
    };
    // The first four bytes of the report hold its full length, which is shown beside the size of
    // the stream and also sets the number of rows.
    const uint32_t end = dword(0);
    EXPECT_EQ(LabelText("Label155"), "Size of Memory Stream: " + std::to_string(report.Size()) +
                                         " Byte     Size of the Full TS Report: " + std::to_string(end) + " Byte");
    // Works out a cell's text from the report itself. A row covers 1024 bytes, 256 columns of 4
    // bytes, so column 6 of row 5 lies at 4 * 1024 + 4 * 5 = 4116. Past the end of the stream the
    // cell shows a dash, for zero a short 0, otherwise eight hex digits.
    auto expected = [&](int col, int row) {
        const int64_t at = (row - 1) * 1024 + 4 * (col - 1);
        if (at >= report.Size())
            return std::string("  -");
        const uint32_t v = dword(at);
        char text[9];
        std::snprintf(text, sizeof text, "%08X", v);
        return v == 0 ? std::string("    0 ") : std::string(text);
    };
    EXPECT_EQ(ViewerCell(6, 5), expected(6, 5));   // the PAT pointer of the report
    EXPECT_NE(ViewerCell(6, 5), "    0 ");
    // Column 1 is left out because with comments switched on it carries texts such as the two
    // checked below. Column 256 is the last one and covers bytes 1020 to 1023 of its row.
    for (int row : {2, 5, 6, 9, 12})
        for (int col : {2, 3, 4, 7, 64, 200, 256})
            EXPECT_EQ(ViewerCell(col, row), expected(col, row)) << col << "," << row;
    EXPECT_EQ(ViewerCell(1, 4), "Full Header");
    EXPECT_EQ(ViewerCell(1, 8), "PID Report");
    auto* grid = FindAs<QTableView>("TSreportStringGrid");
    // Ten rows more than the full kilobytes of the report, but at least 32. A length of 10000
    // gives 9 + 10 = 19 and so 32 rows; 40960 gives 50; from 0x100000 bytes on the count stays at
    // 1034.
    EXPECT_EQ(grid->model()->rowCount(), std::max<int>(32, static_cast<int>(std::min<uint32_t>(end, 0x100000) / 1024 + 10)));
    EXPECT_EQ(grid->model()->columnCount(), 256);
}

TEST_F(HelpAndPrograms, ServicePageButtonsAndProgrammerIdentifier)
{
    SwitchDevelopingMode();
    ASSERT_TRUE(SelectPage(8));
    // No output selected: the buttons do nothing.
    SelectedOutput = 0;
    ASSERT_TRUE(Click("ProbaButtonDrawNewTS"));
    ASSERT_TRUE(Click("Proba13"));
    // The heading is still the one the viewer starts with, so neither button has drawn anything.
    EXPECT_EQ(LabelText("Label18"), "Source:");
    // Output 2 selected (as the output tree leaves it).
    SelectedOutput = 2;
    // Only bytes 0 and 1 are written below, so the expected 00001234 also rests on bytes 2 and 3
    // of the resized stream being zero.
    QZnet.OutputTsStream[2].SetSize(0);
    QZnet.OutputTsStream[2].SetSize(8192);
    QZnet.OutputTsStream[2].Memory()[0] = 0x34;
    QZnet.OutputTsStream[2].Memory()[1] = 0x12;
    ASSERT_TRUE(Click("ProbaButtonDrawNewTS"));
    EXPECT_EQ(LabelText("Label18"), "Constructed TS-2 Data Base");
    EXPECT_EQ(ViewerCell(1, 1), "00001234");
    // Row 9 begins at 8 * 1024 = 8192, which is exactly the size of the stream, so this is the
    // first cell past its end.
    EXPECT_EQ(ViewerCell(1, 9), "  -");
    ASSERT_TRUE(Click("Proba13"));
    EXPECT_EQ(LabelText("Label18"), "Table Report - 2  Data Base");
    // rfind with position 0 compares just the beginning of the label; what follows the size is
    // left unchecked.
    EXPECT_EQ(LabelText("Label155").rfind("Size of Memory Stream: " + std::to_string(QZnet.TableReportStream[2].Size()) + " Byte", 0), 0u);

    auto* edit = FindAs<QLineEdit>("Edit13");
    EXPECT_EQ(edit->text().toStdString(), "  0");
    EXPECT_EQ(ProgrammerIdentifier, 0);
    // The identifier is kept within 0 to 255: 300 becomes 300 - 256 = 44 and 256 becomes 0.
    // Letters around a number are ignored, and a text without digits gives 255.
    const std::pair<const char*, int> cases[] = {{"300", 44}, {"id 7", 7}, {"none", 255}, {"256", 0}};
    for (const auto& [text, value] : cases) {
        ASSERT_TRUE(TypeText("Edit13", text, false));
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 255, 0)) << text;   // unconfirmed
        // Return confirms the entry: the field is rewritten as two blanks and the number, its
        // colour goes from yellow to white, and the Tag property and ProgrammerIdentifier must
        // both hold the same value.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text().toStdString(), "  " + std::to_string(value)) << text;
        EXPECT_EQ(edit->property("Tag").toInt(), value);
        EXPECT_EQ(ProgrammerIdentifier, value);
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 255, 255));
    }
}
