// The settings file and the report files as the window uses them: the load at
// start-up and on Load Settings, the save from the File and Save as menus and
// at the close question, and the end of the program from the File menu.
#include "analysis/forms/AnalyzerPanel.h"
#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/DateCodec.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/MemoText.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/Capture.h"
#include "device/link/StatusAnswers.h"
#include "shell/forms/FormR.h"
#include "shell/ReportFiles.h"
#include "shell/Settings.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QThread>
#include <QToolButton>
#include <QVariant>

namespace {

// LoadSettings writes these lines into the report memo on each load it carries through, and puts
// corrections and notes beneath them.
const char* const QuickStartLines[] = {
    "       Quick Start for the SW-7602 Software",
    " ",
    " 1.   Select the type of the Controller:",
    "    \t\t- View Multicast Network Analyzer",
    "    \t\t- QZ-720x TS Remultiplexer Controller",
    "    \t\t- QZ-760x IP Remultiplexer Controller",
    " 2.   Analyze the input transport streams and make Source Report.",
    " 3.   Select the requested Output (1 to 4) at QZ-760x.",
    " 4.   Create an empty TS and the requested number of empty",
    "       services. Drag the requested Services from the Source",
    "        Report into your TS.",
    " 5.   Clear PSI Editor and set full auto mode.",
    " 6.   Use the Automatic Table Editor for creating the ",
    "       PAT-PMT-SDT-NIT tables and the Device Programs.",
    " 7.   Load the programs into the Device. Programs:",
    "    \t\t- IP Connection List (IP version only)",
    "    \t\t- PID Filter program",
    "    \t\t- PSI Inserter Program",
    " 8.   Set Data Rate and Packet Format",
    " 9.   The working mode is shown on the Diagnostics Platform.",
    " 10. Set the Streamer Mode at the IP Output with the SW-7510.",
    " 11. The Output TS can be analyzed with the TS Analyzer software.",
};

void SetLabel(QLabel* label, const AnsiString& text)
{
    // Some labels may not exist yet when settings are applied; a null one is skipped.
    if (label)
        label->setText(FromAnsi(text));
}

// What the window's controls hold of the settings.
TSettingsControls CurrentControls(const TFormR& f)
{
    // A field whose page or panel does not exist keeps the value that the fresh record starts
    // with. SaveSettings stores the result, and LoadSettings hands it to the file reader as the
    // present state.
    TSettingsControls c;
    c.ProjectName = f.ProjectName();
    if (TSourceAnalyzerPage* page = f.SourceAnalyzerPage) {
        c.TsReportId = page->SourceReportIdent();
        if (TAnalyzerPanel* p = page->AnalyzerPanel) {
            if (p->SampleSizeUD)
                c.SampleSize = p->SampleSizeUD->value();
            // A combo box without a selection has the index -1, which is kept as 0.
            if (p->ComboBox1)
                c.ManAsi = p->ComboBox1->currentIndex() < 0 ? 0 : p->ComboBox1->currentIndex();
        }
    }
    c.Date = f.DateOfSaving;
    c.HelpHungarian = f.Hungarian1->isChecked();
    // The Diagnostics page's boxes once it is built; the kept number before.
    c.DrawTsOutput = f.DrawTsOutput;
    // With a result of 0 or less from the page, the number kept in the form stays in the record.
    if (TDiagnosticsPage* d = f.DiagnosticsPage.IfBuilt(); d && d->LowestDrawnOutput() > 0)
        c.DrawTsOutput = d->LowestDrawnOutput();
    if (TDevicePanel* d = f.DevicePanel) {
        c.UseQzNet = d->CheckBox1->isChecked();
        c.UpDownIp4 = d->UpDown1->value();
        c.IpComboItems.clear();
        for (int i = 0; i < d->IPCombo->count(); ++i)
            c.IpComboItems.push_back(ToAnsi(d->IPCombo->itemText(i)));
        c.IpComboText = ToAnsi(d->IPCombo->currentText());
        // The limits are read as numbers from the "Tag" property, because the labels' texts are
        // made for display. ApplyControls writes the same property. An unset property gives 0.
        c.TsPortLowerLimit = d->TSport_minLabel->property("Tag").toInt();
        c.TsPortUpperLimit = d->TSport_maxLabel->property("Tag").toInt();
        c.ArpTime = d->ARPTimeUD->value();
        c.IgmpTime = d->IGMPTimeUD->value();
    }
    c.ViewPsi = f.ViewOutputInserter1121->isChecked();
    return c;
}

// Puts the loaded values into the window's controls (the program-wide state
// has been taken over already).
void ApplyControls(TFormR& f, const TSettingsControls& c)
{
    // The form keeps the date and the drawn output itself, so CurrentControls can give them back
    // even while the Diagnostics page is not built.
    f.DateOfSaving = c.Date;
    f.DrawTsOutput = c.DrawTsOutput;
    if (TDiagnosticsPage* d = f.DiagnosticsPage.IfBuilt())
        d->TickDrawnOutput(c.DrawTsOutput);
    f.Hungarian1->setChecked(c.HelpHungarian);
    f.English1->setChecked(!c.HelpHungarian);

    ::ProjectName = c.ProjectName;
    if (TSourceAnalyzerPage* page = f.SourceAnalyzerPage) {
        if (page->Edit1)
            page->Edit1->setText(FromAnsi(c.ProjectName));
        if (page->Edit3)
            page->Edit3->setText(FromAnsi(TsReportIdText(c.TsReportId)));
        page->SetSourceReportIdent(c.TsReportId);
        // Bit i of SelectedAsi belongs to box i: the value 5 (binary 101) ticks boxes 0 and 2 and
        // clears the others. The unsigned cast keeps a set top bit from spreading during the
        // shift.
        for (size_t i = 0; i < page->AsiInputBoxes.size(); ++i)
            if (QCheckBox* box = page->AsiInputBoxes[i])
                box->setChecked(((static_cast<uint32_t>(SelectedAsi) >> i) & 1u) != 0);
        if (TAnalyzerPanel* p = page->AnalyzerPanel) {
            // The position in this array is the AnalyzerMode, so the order matters: mode 0 is
            // SpeedButton14 and mode 1 is SpeedButton11.
            QToolButton* modes[] = {p->SpeedButton14, p->SpeedButton11, p->SpeedButton12, p->SpeedButton13};
            const int mode = QZnet.AnalyzerMode;
            // A mode outside 0 to 3 leaves the buttons as they are instead of reading past the
            // array.
            if (mode >= 0 && mode <= 3 && modes[mode]) {
                modes[mode]->setChecked(true);
                // Taking a sample by hand belongs to mode 0. The same mode switches the automatic
                // start off below; the other modes do not touch that button here.
                if (p->GetSampleButton)
                    p->GetSampleButton->setEnabled(mode == 0);
                if (mode == 0 && p->StartAutoSpeedButton)
                    p->StartAutoSpeedButton->setEnabled(false);
            }
            if (p->SampleSizeUD) {
                // setValue would otherwise signal a change as if the user had made it. The label
                // beside the box is therefore written by hand below.
                const QSignalBlocker block(p->SampleSizeUD);
                p->SampleSizeUD->setValue(c.SampleSize);
            }
            SetLabel(p->SampleSizeLabel, SampleSizeText(c.SampleSize));
            // An index beyond the present list leaves the current choice alone.
            if (p->ComboBox1 && c.ManAsi < p->ComboBox1->count())
                p->ComboBox1->setCurrentIndex(c.ManAsi);
        }
    }

    f.ShowTsPortOffsetSetting();

    if (TDevicePanel* d = f.DevicePanel) {
        {
            // The signals of this panel's input controls are blocked while loaded values go in, so
            // that whatever is connected to them does not run in the middle of a load. Each
            // blocker ends with its own braces.
            const QSignalBlocker block(d->CheckBox1);
            d->CheckBox1->setChecked(c.UseQzNet);
        }
        {
            const QSignalBlocker block(d->UpDown1);
            d->UpDown1->setValue(c.UpDownIp4);
        }
        {
            const QSignalBlocker block(d->IPCombo);
            d->IPCombo->clear();
            for (const AnsiString& item : c.IpComboItems)
                d->IPCombo->addItem(FromAnsi(item));
            // This comes after the items, because clearing and filling the box changes its edit
            // text: the first item added to an empty box becomes the current one.
            d->IPCombo->setEditText(FromAnsi(c.IpComboText));
        }
        SetLabel(d->Label5, CommandPortText(QZnet.CommandPort));
        SetLabel(d->Label6, TsPortText(QZnet.TsPort));
        // The number goes into "Tag" and its readable form into the text. Setting just the text
        // would make the next save store the old limit.
        d->TSport_minLabel->setProperty("Tag", c.TsPortLowerLimit);
        SetLabel(d->TSport_minLabel, TsPortLowerLimitText(c.TsPortLowerLimit));
        d->TSport_maxLabel->setProperty("Tag", c.TsPortUpperLimit);
        SetLabel(d->TSport_maxLabel, TsPortUpperLimitText(c.TsPortUpperLimit));
        {
            const QSignalBlocker block(d->ARPTimeUD);
            d->ARPTimeUD->setValue(c.ArpTime);
        }
        SetLabel(d->Label11, ArpTimeText(c.ArpTime));
        {
            const QSignalBlocker block(d->IGMPTimeUD);
            d->IGMPTimeUD->setValue(c.IgmpTime);
        }
        SetLabel(d->Label12, IgmpTimeText(c.IgmpTime));
    }
    f.ViewOutputInserter1121->setChecked(c.ViewPsi);
}

} // namespace

// The IP page's TS port offset as the settings give it (a page built later
// shows it when it is built).
void TFormR::ShowTsPortOffsetSetting()
{
    if (TIpProgrammerPage* ip = IpProgrammerPage.IfBuilt()) {
        SetLabel(ip->Label51, TsPortOffsetLabelText(QZnet.TsPortOffset));
        if (ip->Edit4)
            ip->Edit4->setText(FromAnsi(TsPortOffsetEditText(QZnet.TsPortOffset)));
    }
}

// Reads the settings first, then fills the program-wide state, then the controls, then the report
// files, and shows the outcome in the status line and the memo. It returns early in one case, a
// too large file after an earlier load. The start-up load and Load Settings both come through
// here.
void TFormR::LoadSettings(const AnsiString& FileName)
{
    CommitInputListEdit();
    ApplyLanguage();

    // The keys: read whole into a record of their own, then taken over.
    TSettingsLoad load = LoadSettingsFile(FileName, CaptureSettings(CurrentControls(*this)));
    // SettingsLoaded tells the two cases apart: before the first completed load there is nothing
    // in use worth keeping, so defaults are put in place and the load goes on.
    if (load.State == TSettingsFileState::TooLarge) {
        if (SettingsLoaded) {
            // Load Settings: the settings, the input list and the reports in use stay.
            SetStatus(load.Status + "   Not loaded: the settings are unchanged.");
            return;
        }
        // At start-up the program's own defaults stand, as for any unusable file.
        load.Settings = DefaultSettings();
        load.Status += "   Default settings used.";
    } else {
        // The input address list comes from the same file, so it is not read when that file was
        // too large.
        LoadInputAddressList(FileName);
    }
    // This must come before ApplyControls, which takes the ASI selection, the analyzer mode and
    // the ports from the program-wide state and not from the record passed to it.
    ApplySettingsState(load.Settings);
    emit InputListChanged();
    QAction* outputs[] = {ViewIPRemultiplexerModul1Controller1, ViewIPRemultiplexerModul2Controller1,
                          ViewIPRemultiplexerModul3Controller1, ViewIPRemultiplexerModul4Controller1};
    // Outputs count from 1 and the array from 0: with SelectedOutput 3, outputs[2] is checked and
    // the others are cleared. OutputCount must not exceed the entries above.
    for (int n = 1; n <= OutputCount; ++n)
        outputs[n - 1]->setChecked(n == SelectedOutput);
    ApplyControls(*this, load.Settings.Controls);
    ApplyControllerView();
    if (ControllerType == 2 && MultiformatSelected)
        OpenDialog7->InitialDir = JoinPath(QZnet.ProgramDir, "\\ASI_PGM");
    ShowOutputInserters(load.Settings.Controls.ViewPsi);
    // The status text is collected in pieces and shown at the end, so the steps in between cannot
    // overwrite it.
    AnsiString status = load.Status;
    if (!load.Corrections.empty())
        status += "  " + std::to_string(load.Corrections.size()) + " value(s) out of range corrected (see the report).";

    // The receiver library: bound on every load, kept until the program ends.
    QZnet.ReceiverErrors = load.IniErrors + BindReceiverLibrary();
    QZnet.DescriptorFile = JoinPath(QZnet.ProgramDir, "\\RemuxDoc\\Descriptors\\Descript.ini");

    // The report files at their fixed places; a damaged group is refused whole.
    TReportFilesResult reports = LoadReportFiles(QZnet.ProgramDir, QZnet);
    // Without a loaded source report, the views that listen for a change are not told of one.
    if (reports.SourceReportLoaded)
        emit SourceReportChanged();
    std::vector<AnsiString> notes = reports.Messages;
    // This runs after LoadReportFiles, since it works on the table reports now in QZnet. Its
    // messages follow those of the files.
    for (const AnsiString& m : TakeProgramsFromTableReports(QZnet))
        notes.push_back(m);
    if (TIpProgrammerPage* ip = IpProgrammerPage.IfBuilt())
        ip->ShowConnectionList(); // a page built later shows it when it is built
    // The status line has room for the first note; the memo below lists them all.
    if (!notes.empty())
        status += "  " + notes.front();

    // The report memo: the quick-start text, then what the load had to mend.
    std::vector<AnsiString> lines(std::begin(QuickStartLines), std::end(QuickStartLines));
    // After a load with nothing to mend, the memo holds the quick-start text alone.
    if (!load.Corrections.empty() || !notes.empty()) {
        lines.push_back(" ");
        lines.push_back(" " + FileName + ":");
        for (const AnsiString& c : load.Corrections)
            lines.push_back("    " + c);
        for (const AnsiString& n : notes)
            lines.push_back("    " + n);
    }
    SetMemoLines(SourceAnalyzerPage->Memo1, lines);
    SetStatus(status);
    // The language is applied again because ApplyControls has set the Hungarian and English
    // choices since the first call.
    ApplyLanguage();
    // From here on a too large file is refused instead of replaced by defaults, and CreateProgram
    // sees that it need not load the settings itself.
    SettingsLoaded = true;
}

// Returns whether the settings file was written. If it was not, the report files are left
// untouched and the reason is in the status line. Trouble with the report files is shown there
// too, but does not change the result.
bool TFormR::SaveSettings(const AnsiString& FileName)
{
    CommitInputListEdit();
    const TSettings s = CaptureSettings(CurrentControls(*this));
    std::string error;
    if (!SaveSettingsFile(FileName, s, NowDayCount(), &error)) {
        SetStatus(FileName + "  cannot be written (" + error + ") !   Settings and reports not saved.");
        return false;
    }
    const TReportFilesResult reports = SaveReportFiles(QZnet.ProgramDir, QZnet);
    if (!reports.Messages.empty())
        SetStatus(reports.Messages.front());
    return true;
}

void TFormR::SaveSettings1Click()
{
    SaveSettings(QZnet.SettingsFile);
}

void TFormR::File_SaveAndExitClick()
{
    // When the settings cannot be written the program stays open, with the reason in the status
    // line.
    if (SaveSettings(QZnet.SettingsFile))
        EndProgramNow();
}

void TFormR::File_ExitClick()
{
    // Nothing is saved on this way out.
    EndProgramNow();
}

void TFormR::Save_SettingsClick()
{
    if (!SaveDialog1->Execute()) {
        SetStatus("Settings Save as ...     - Cancel.");
        return;
    }
    // The success text is written just for a true result, so the reason for a failure stays
    // readable.
    if (SaveSettings(SaveDialog1->FileName))
        SetStatus("Settings saved into   " + SaveDialog1->FileName + "   file.");
}

void TFormR::Load_SettingsClick()
{
    if (!OpenDialog1->Execute()) {
        SetStatus("Load Settings from ...     - Cancel.");
        return;
    }
    LoadSettings(OpenDialog1->FileName);
    // The refresh clears the status line; what the load said stays in view.
    const AnsiString said = StatusText();
    RefreshActivePage();
    // A text that the refresh wrote itself has precedence over the load's.
    if (StatusText().empty())
        SetStatus(said);
}

// Closes the window and, when an event loop is running, ends that loop. At loop level 0, as when a
// test calls this directly, there is no loop to quit.
void TFormR::EndProgramNow()
{
    // Set first, because close() runs the window's close handling before it returns.
    EndingProgram = true;
    close();
    // Under the program's message loop the loop ends; the window is gone
    // either way.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}
