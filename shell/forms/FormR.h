#pragma once
// The main window: builds the frame (menus, PageControl1, the status line, the
// timers and the file dialogs), makes each page when its sheet is first shown
// or the page is first asked for, and serves what the pages ask of the window
// (TFrame, state/forms/Frame.h). Each page is a class of its own in the forms
// folder of the subsystem that owns it.
#include "common/Text.h"
#include "state/forms/Frame.h"

#include <memory>

#include <cstdint>
#include <functional>

class QAction;
class QWidget;
struct TLanguageFile;        // shell/LanguageTexts.h

class TFormR : public TFrame {
    Q_OBJECT
public:
    explicit TFormR(QWidget* parent = nullptr);
    ~TFormR() override;

    // Builds the sheet on tab index now (nothing when it is built already),
    // and every sheet not built yet (for the menus, whose items the pages serve).
    void BuildSheet(int index);
    void BuildAllSheets();
    bool SheetBuilt(int index) const;

    // Builders of the device side's controls, called once while the window is
    // created: the device panel on the Source Analyzer page and the device pages
    // (shell/forms/DevicePages.cpp).
    void BuildDevicePanel(QWidget* page);
    void BuildIpProgrammerPage(QWidget* page);
    void BuildAsiProgrammerPage(QWidget* page);
    void BuildDataRatePage(QWidget* page);
    void BuildDiagnosticsPage(QWidget* page);

    // Handlers of the Help, TS Analyzer, Streamer Programmer and web page items.
    class THelpMenu* HelpMenu = nullptr;

    // Creation of the window's run-time parts and start values (after the
    // page builders have run).
    void FormCreate();
    // Language texts: built-in English, then the language file of the program
    // folder when it names this software.
    void ApplyLanguage();
    void ShowTsPortOffsetSetting();   // on the IP page, once the settings are loaded
    // The language texts on the controls of a sheet built after ApplyLanguage.
    void ApplyLanguageToSheet(QWidget* sheet);

    // Input address list files. These and the settings' save and load take a
    // cell of the list still being typed first (CommitInputListEdit).
    void CommitInputListEdit();
    void SaveInputAddressList(const AnsiString& FileName);
    // False (status line set, list unchanged) when the file cannot be read.
    bool LoadInputAddressList(const AnsiString& FileName);
    void Save_InputAddressListClick();
    void Load_InputIPAddressListClick();
    // Ends the program's workers before the window goes: the sample capture
    // and the device link are shut down (every wait woken, every worker
    // joined, later starts refused) and the timers stop. Closing the window
    // runs it; the program's end runs it again (no effect then).
    void ShutDownWorkers();

    // The settings file and the report files (shell/forms/SettingsHook.cpp).
    // LoadSettings restores everything at start-up and on Load Settings;
    // SaveSettings writes the settings keys and saves the report files (false,
    // with the status line saying why, when the settings file could not be
    // written: then no report file is written either).
    void LoadSettings(const AnsiString& FileName);
    bool SaveSettings(const AnsiString& FileName);
    bool SettingsLoaded = false;
    void SaveSettings1Click();
    void File_SaveAndExitClick();
    void File_ExitClick();
    void Save_SettingsClick();
    void Load_SettingsClick();
    // Ends the program at once: no close question, nothing saved.
    void EndProgramNow();
    bool EndingProgram = false;

    // Controller view and page refresh (shell/forms/PageRefresh.cpp).
    void ApplyControllerView();
    // The controller view and the visibility of inserters 4 .. 12 on the
    // controls of one sheet (a sheet built after the window took them).
    void ApplyControllerViewToSheet(QWidget* sheet);
    void RefreshActivePage() override;
    void ShowOutputInserters(bool Visible) override;
    void ShowInserterBoxes(int32_t Output) override;
    void ControllerItemClick(QAction* Item);
    void OutputItemClick(int Output);
    void ViewOutputInserter1121Click();
    // A View choice closes the table editors' panels.
    void HideEditorPanels();
    void About_1aClick();

    // The device query (the query buttons of the device panel, the IP
    // Remultiplexer Programmer and Data Rate pages).
    void QueryButtonClick();
    // AnswerTimer's handler: the timer off, then one run of the dispatcher
    // (device/forms/DeviceAnswer.cpp).
    void AnswerTimerTimer();
    void ProcessDeviceAnswer();

    // What the pages ask of the window (TFrame).
    int32_t DeviceTypeNumber() override;
    void AsiReadbackSettings(int32_t& GeneralSettings, int32_t& NcoFrequency) override;
    bool CaptureOutstanding() const override;
    bool StartAnalyzerQuery() override;
    bool StartSampleCapture(bool Asi) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TSheetBuilder Sheets[9];   // in tab order
    bool Created = false;      // the constructor has ended
    bool LanguageApplied = false;
    // The language file the window took its texts from (none when it was not
    // accepted): a sheet built later takes its captions from it.
    std::shared_ptr<const TLanguageFile> LanguageFile;
    void BuildOutOfSight(QWidget* sheet, int index, const std::function<void(QWidget*)>& build);
    void SheetBuiltLate(int index);
    // The frame's signals to the pages that show what they ask for.
    void ConnectPageRequests();
};

extern TFormR* FormR;
