#pragma once
// The window's controller views and page refresh as data. Each function says,
// by the object names of the window's controls and menu items, what the window
// shows, enables, ticks and captions for a controller type, output and page;
// the window applies the result to its controls. A name absent from a map is
// left as it is.
#include "common/Text.h"
#include "state/MainState.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

// What the controller view depends on.
struct TViewInput {
    int32_t ControllerType = 1;
    bool MultiformatSelected = false;
    int ActiveTab = 8;                        // index of the page shown (PageControl1)
    std::array<bool, OutputCount + 1> OutputTicks{}; // [1..4]: ticks of the output items of the View menu
    int32_t SelectedOutput = 1;
};

// Settings for the controls, keyed by object name.
struct TControlSettings {
    std::map<std::string, bool> Checked;      // menu item ticks, check boxes, speed buttons down
    std::map<std::string, bool> Enabled;
    std::map<std::string, bool> Visible;
    std::map<std::string, AnsiString> Captions; // labels, check boxes, menu items, edits (text)
    std::map<std::string, uint32_t> Colors;     // $BBGGRR; Gauge1: its foreground
    std::map<std::string, int32_t> Values;      // "Gauge1.Maximum", "Gauge1.Progress", "Panel9.Height",
                                                // radio group item indexes, edit Tags ("Edit14.Tag")

    // Merges other into this one; other wins where both name a control.
    void Merge(const TControlSettings& other);
};

struct TControllerView {
    int32_t SelectedOutput = 1;   // the selected output after the view (1 for the ASI devices)
    TControlSettings Controls;
};

// The controller view of the input (ApplyControllerView).
TControllerView ComputeControllerView(const TViewInput& in);

// What a controller item of the View menu sets before the view is applied.
struct TControllerChoice {
    int32_t ControllerType = 0;
    bool MultiformatSelected = false;
    bool DevicePanelButtonsEnabled = false; // TimeProgrammerButton, TSportIntervalButton
    AnsiString PsiProgramFolder;            // OpenDialog7's initial folder below the program folder ("" unchanged)
};
// itemName: ViewMulticastNetworkAnalyzer1, ViewQZ760xIPRemultiplexerandStreamerController1,
// ViewQZ720xTSRemultiplexerController1 or ViewQZ7206TSRemultiplexerController.
// False for any other name.
bool ControllerChoiceOf(const std::string& itemName, TControllerChoice& choice);

// The output items of the View menu ("ViewIPRemultiplexerModul<n>Controller1").
std::string OutputItemName(int n);

// What the page refresh needs of the program's state besides the view.
struct TPageRefreshInput {
    TViewInput View;
    int32_t ProgrammerTag = 0;   // ProgrammerTimer.Tag
    int32_t Asi6GeneralFilter = 0;
    const std::array<std::array<TInserterEntry, InserterCount + 1>, OutputCount + 1>* Inserters = nullptr;
    const std::array<TOutputRecord, OutputCount + 1>* Settings = nullptr;
    const std::array<TOutputRecord, OutputCount + 1>* Readback = nullptr;
};

// The page work that stays with the pages (they draw from streams and grids).
struct TPageWork {
    bool RedrawOutputTree = false;         // tab 1
    bool ShowTables = false;               // tabs 2, 3: ShowTableModes, ShowPATGrid, ShowStreamParameters
    bool ShowIpPrograms = false;           // tab 4: ShowConnectionList, ArrangePidFilterProgram, ShowPidFilterProgram
    bool FillAsiPsiProgram = false;        // tab 5: enlarge PsiPgmStream to 1,050,000 bytes of $FF when shorter
    bool ShowAsiPrograms = false;          // tab 5: ShowAsiPidFilterProgram, ShowAsiPsiProgram
    bool ShowAsi6PidFilter = false;        // tab 5: ShowAsi6PidFilterProgram on PidFilterStream[1]
    bool ShowOutputClockSettings = false;  // tab 6
    bool InserterBoxesGuarded = false;     // set CheckBox32.Tag to 1 while the inserter boxes are set
};

struct TPageRefresh {
    TControllerView View;            // the view applied on the way (step 3)
    TControlSettings Controls;       // everything to apply, the view's settings included
    bool StopDiagnostics = true;     // SpeedButton31/ASI6_Stop_SpeedButton/SpeedButton43 down, timers off
    bool ResetProgrammerTag = false; // ProgrammerTimer.Tag := 0
    AnsiString Status;               // CommentLabel1
    uint32_t StatusColor = 0xA5CACF; // CommentPanel1
    TPageWork Work;
    int PageTag = 0;                 // PageControl1.Tag
};

constexpr uint32_t StatusPanelColor = 0xA5CACF;
constexpr uint32_t StatusAlarmColor = 0x2060FF;

// The refresh of the active page (RefreshActivePage).
TPageRefresh ComputePageRefresh(const TPageRefreshInput& in);

// The input from the program's state (the tables of state/MainState.h).
TPageRefreshInput CurrentRefreshInput(int activeTab, const std::array<bool, OutputCount + 1>& outputTicks,
                                      int32_t programmerTag);

// Shown or hidden controls of PSI inserters 4..12 on both programmer pages.
TControlSettings OutputInserterVisibility(bool visible);
