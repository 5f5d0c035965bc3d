#pragma once
// The main window's frame as every page sees it: the page control, the status
// line, the menus, the timers, the file dialogs, one pointer per page and the
// project name; and what a page asks of the window or of a page of a higher
// layer, as the window's own routines (virtual here, served by the window) or
// as signals. The window (TFormR, shell/forms/FormR.h) builds all of it, makes
// the pages and connects every signal when it is made, so no request can go
// unheard.
//
// A page reaches a page of its own layer or of a lower one through its pointer
// (including that page's header); a page of a higher layer only through the
// frame.
#include "common/MemoryStream.h"
#include "common/Text.h"
#include "state/forms/PageRef.h"

#include <QMainWindow>

#include <cstdint>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QTabWidget;
class QTreeWidget;
class QWidget;
class TFileDialog;
class TTimer;

// The pages (each in the forms folder of the subsystem that owns it).
class TSourceAnalyzerPage;   // analysis/forms/SourceAnalyzerPage.h
class TTsConstructorPage;    // construction/forms/TsConstructorPage.h
class TPatPmtEditorPage;     // construction/forms/PatPmtEditorPage.h
class TSdtNitEditorPage;     // construction/forms/SdtNitEditorPage.h
class TDevicePanel;          // device/forms/DevicePanel.h (on the Source Analyzer page)
class TIpProgrammerPage;     // device/ip/forms/IpProgrammerPage.h
class TAsiProgrammerPage;    // device/asi/forms/AsiProgrammerPage.h
class TMultiformatPage;      // device/multiformat/forms/MultiformatPage.h
class TDataRatePage;         // device/clock/forms/DataRatePage.h
class TDiagnosticsPage;      // device/forms/DiagnosticsPage.h
class TTitlePage;            // shell/forms/TitlePage.h

class TFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrame(QWidget* parent = nullptr);
    ~TFrame() override;

    // One pointer per page, in the order of PageControl1's tabs; each page
    // owns its controls, its handlers and its builder. A page is built when
    // its sheet is first shown or the page is first asked for (TPageRef).
    TPageRef<TSourceAnalyzerPage> SourceAnalyzerPage;
    TPageRef<TTsConstructorPage> TsConstructorPage;
    TPageRef<TPatPmtEditorPage> PatPmtEditorPage;
    TPageRef<TSdtNitEditorPage> SdtNitEditorPage;
    TPageRef<TDevicePanel> DevicePanel;   // its controls and Timer1
    TPageRef<TIpProgrammerPage> IpProgrammerPage;
    TPageRef<TAsiProgrammerPage> AsiProgrammerPage;
    TPageRef<TMultiformatPage> MultiformatPage;
    TPageRef<TDataRatePage> DataRatePage;
    TPageRef<TDiagnosticsPage> DiagnosticsPage;
    TPageRef<TTitlePage> TitlePage;

    QTabWidget* PageControl1 = nullptr;
    QFrame* CommentPanel1 = nullptr;   // the status line's panel
    QLabel* CommentLabel1 = nullptr;   // the status line
    QMenuBar* MainMenu1 = nullptr;
    // The sheet (TabSheet1 ...) shown on tab index, and the tab of a sheet (-1: none).
    QWidget* PageSheet(int index) const;
    int PageIndexOf(const QWidget* sheet) const;

    // Timers, all off at start; a step machine keeps its step in Tag. Each
    // switch-on of AnswerTimer leads to one run of the answer dispatcher;
    // Timer1 belongs to the device panel, which makes it.
    TTimer* AnswerTimer = nullptr;
    TTimer* ReadTimer = nullptr;
    TTimer* ProgrammerTimer = nullptr;
    TTimer* ASI_pgm_Timer = nullptr;
    TTimer* ASI6PgmTimer = nullptr;
    TTimer* DiagnosticsTimer = nullptr;
    TTimer* ASI_Diag_Timer = nullptr;
    TTimer* ASI6Timer = nullptr;
    TTimer* GaugeTimer = nullptr;

    // File dialogs
    TFileDialog* SaveDialog1 = nullptr;
    TFileDialog* SaveDialog2 = nullptr;
    TFileDialog* SaveDialog3 = nullptr;
    TFileDialog* SaveDialog4 = nullptr;
    TFileDialog* SaveDialog5 = nullptr;
    TFileDialog* SaveDialog6 = nullptr;
    TFileDialog* SaveDialog7 = nullptr;
    TFileDialog* SaveDialog8 = nullptr;
    TFileDialog* SaveDialog9 = nullptr;
    TFileDialog* OpenDialog1 = nullptr;
    TFileDialog* OpenDialog2 = nullptr;
    TFileDialog* OpenDialog3 = nullptr;
    TFileDialog* OpenDialog4 = nullptr;
    TFileDialog* OpenDialog5 = nullptr;
    TFileDialog* OpenDialog6 = nullptr;
    TFileDialog* OpenDialog7 = nullptr;
    TFileDialog* OpenDialog8 = nullptr;
    TFileDialog* OpenDialog9 = nullptr;
    TFileDialog* OpenDialog10 = nullptr;

    // Main menu: each menu, then its items (separators have no member).
    QMenu* Men1 = nullptr;
    QAction* File_NewSource = nullptr;
    QAction* File_AddReportFile = nullptr;
    QAction* Load_TSFile = nullptr;
    QAction* File_Load1 = nullptr;
    QAction* SaveSettings1 = nullptr;
    QAction* File_SaveAndExit = nullptr;
    QAction* File_Exit = nullptr;
    QMenu* View1 = nullptr;
    QAction* ViewMulticastNetworkAnalyzer1 = nullptr;
    QAction* ViewQZ720xTSRemultiplexerController1 = nullptr;
    QAction* ViewQZ7206TSRemultiplexerController = nullptr;
    QAction* ViewQZ760xIPRemultiplexerandStreamerController1 = nullptr;
    QAction* ViewIPRemultiplexerModul1Controller1 = nullptr;
    QAction* ViewIPRemultiplexerModul2Controller1 = nullptr;
    QAction* ViewIPRemultiplexerModul3Controller1 = nullptr;
    QAction* ViewIPRemultiplexerModul4Controller1 = nullptr;
    QAction* ViewOutputInserter1121 = nullptr;
    QMenu* Load_from = nullptr;
    QAction* Load_Settings = nullptr;
    QAction* Load_InputIPAddressList = nullptr;
    QAction* Load_SourceReport = nullptr;
    QAction* Load_ConstructedTS = nullptr;
    QAction* LoadIPConnectionListinifrom1 = nullptr;
    QAction* LoadPIDFilterPGM = nullptr;
    QAction* LoadTableReport = nullptr;
    QAction* LoadPSIInserterProgramToEditor = nullptr;
    QAction* LoadASIPIDFilterPGM = nullptr;
    QAction* LoadASIPSIPGMPSIinfodatfromASIversion1 = nullptr;
    QMenu* Saveasmenu1 = nullptr;
    QAction* Save_Settings = nullptr;
    QAction* Save_InputAddressList = nullptr;
    QAction* Save_SourceReport = nullptr;
    QAction* Save_ConstructedTS = nullptr;
    QAction* SaveIPConnectionListas1 = nullptr;
    QAction* Save_PIDFilterPGM = nullptr;
    QAction* SaveTableReport = nullptr;
    QAction* SavePSIEditorProgramas1 = nullptr;
    QAction* SavePIDFilterpgmasQZ720x1 = nullptr;
    QAction* SavePSIpgmasQZ720x1 = nullptr;
    QAction* SaveDiagnosticstextfileas1 = nullptr;
    QMenu* ReadbackprogramfromDevice1 = nullptr;
    QAction* ReadIPConnectionList1 = nullptr;
    QAction* ReadbackPIDFilterprogram1 = nullptr;
    QAction* Readback_IP_PSI_1 = nullptr;
    QAction* Readback_IP_PSI_2 = nullptr;
    QAction* Readback_IP_PSI_3 = nullptr;
    QAction* Readback_IP_PSI_4 = nullptr;
    QAction* Readback_IP_PSI_5 = nullptr;
    QAction* Readback_IP_PSI_6 = nullptr;
    QAction* Readback_IP_PSI_7 = nullptr;
    QAction* Readback_IP_PSI_8 = nullptr;
    QAction* Readback_IP_PSI_9 = nullptr;
    QAction* Readback_IP_PSI_10 = nullptr;
    QAction* Readback_IP_PSI_11 = nullptr;
    QAction* Readback_IP_PSI_12 = nullptr;
    QAction* ReadbackASIPIDFilterprogram1 = nullptr;
    QAction* ReadbackASIPSIprogram1 = nullptr;
    QAction* StopReadback1 = nullptr;
    QMenu* StreamerProgrammer = nullptr;
    QAction* RunSW7510 = nullptr;
    QAction* RunSW7190 = nullptr;
    QMenu* SAnalyzer1 = nullptr;
    QAction* SW7160B1 = nullptr;
    QAction* VLCMediaPlayer1 = nullptr;
    QAction* TSReaderLite1 = nullptr;
    QAction* Wireshark1 = nullptr;
    QMenu* SpecialFunctionsMenu = nullptr;
    QAction* AddToIPconnectionList = nullptr;
    QAction* AddPIDfilterPGMfile = nullptr;
    QMenu* Helpmenu = nullptr;
    QAction* English1 = nullptr;
    QAction* Hungarian1 = nullptr;
    QAction* Help_1a = nullptr;
    QAction* IP_Streamer_Help = nullptr;
    QAction* Help_2a = nullptr;
    QMenu* men5 = nullptr;
    QAction* About_1a = nullptr;
    QAction* About_2a = nullptr;

    // The program folder as it was at creation; every dialog folder is below it.
    AnsiString FormFolder;
    // Status line.
    void SetStatus(const AnsiString& text);
    AnsiString StatusText() const;
    // The project name (Edit1 of the Source Analyzer page keeps it current):
    // the name that reports, program files and diagnostics carry.
    AnsiString ProjectName() const;
    // Values kept for controls of pages to come (the date of saving shown in
    // Label15, the data-rate chart box of the Diagnostics page), so a save
    // writes back what the load read.
    double DateOfSaving = 0;
    int32_t DrawTsOutput = 1;

    // ---- the window's routines that pages call ----
    // The page refresh of the page on top (after a decoded status answer).
    virtual void RefreshActivePage() = 0;
    // The visibility of the inserters 4 .. 12 on every page that shows them.
    virtual void ShowOutputInserters(bool Visible) = 0;
    // The inserter boxes of an output (1..4) as PsiInserters holds them, set
    // without running their click handlers.
    virtual void ShowInserterBoxes(int32_t Output) = 0;
    // The device type number of the last device query (0: none yet).
    virtual int32_t DeviceTypeNumber() = 0;
    // The ASI remultiplexer's settings as its diagnostics read them back: the
    // general settings byte and the NCO frequency in Hz.
    virtual void AsiReadbackSettings(int32_t& GeneralSettings, int32_t& NcoFrequency) = 0;

    // ---- the device link, for the analyzer (which holds the link's gate,
    // state/LinkGate.h, for its run) ----
    // True while a sample capture runs or its result waits for the dispatcher.
    virtual bool CaptureOutstanding() const = 0;
    // Starts the device query of an ASI analyzer run (the dispatcher reads
    // the answer); false when the link refused it (the analyzer must hold it).
    virtual bool StartAnalyzerQuery() = 0;
    // Starts a sample capture: of the selected IP input, or (Asi) of the ASI
    // input in bits 16..19 of RequestState. False when refused (the analyzer
    // must hold the link).
    virtual bool StartSampleCapture(bool Asi) = 0;

signals:
    // A page or the window asks the pages to show what changed. Each is
    // connected by the window when it is made, or by the page that shows it
    // when that page is built; a page not built yet shows the same when it is
    // built.
    void IpProgramsChanged();        // the connection list and PID filter programs
    void AsiProgramsChanged();       // the QZ-720x PID filter and PSI programs
    void Asi6PidFilterChanged();     // the QZ-7206 PID filter program
    // The QZ-720x PSI converter's report of a creation run.
    void PsiConversionReported(const std::vector<AnsiString>& Lines);
    // The source report changed (analysed, loaded, added to) or was cleared:
    // the input tree shows it.
    void SourceReportChanged();
    void SourceReportCleared();
    // An input address list was loaded into InGrid: the input list's grid
    // shows it (connected by the Source Analyzer page's analyzer panel).
    void InputListChanged();
    // The report memory viewer of the service page shows an image (in the
    // developing mode).
    void ReportMemoryShown(const TMemoryStream& Stream, const AnsiString& Caption);
};

// The newest main window that still exists (null when there is none): for the
// parts made without a window of their own, such as the device-link form and
// the message boxes.
TFrame* MainFrame();
