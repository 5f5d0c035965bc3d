#pragma once
// The main window: the frame (menus, PageControl1, the status line, the timers
// and the file dialogs) and one pointer per page. Each page is a class of its
// own in the forms folder of the subsystem that owns it, built when it is
// first shown or asked for.
#include "common/Text.h"
#include "state/forms/PageRef.h"

#include <memory>

#include <QMainWindow>
#include <cstdint>
#include <functional>

class QTabWidget;
class QWidget;
class QLabel;
class QFrame;
class QMenu;
class QMenuBar;
class QAction;
class TTimer;
class TFileDialog;

// The pages.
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
struct TLanguageFile;        // shell/LanguageTexts.h

class TFormR : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormR(QWidget* parent = nullptr);
    ~TFormR() override;

    // One pointer per page, in the order of PageControl1's tabs; each page
    // owns its controls, its handlers and its builder. A page is built when
    // its sheet is first shown or the page is first asked for (TPageRef).
    TPageRef<TSourceAnalyzerPage> SourceAnalyzerPage;
    TPageRef<TTsConstructorPage> TsConstructorPage;
    TPageRef<TPatPmtEditorPage> PatPmtEditorPage;
    TPageRef<TSdtNitEditorPage> SdtNitEditorPage;
    TPageRef<TDevicePanel> DevicePanel;   // its controls, Timer1 and the dispatcher's AnswerTimer
    TPageRef<TIpProgrammerPage> IpProgrammerPage;
    TPageRef<TAsiProgrammerPage> AsiProgrammerPage;
    TPageRef<TMultiformatPage> MultiformatPage;
    TPageRef<TDataRatePage> DataRatePage;
    TPageRef<TDiagnosticsPage> DiagnosticsPage;
    TPageRef<TTitlePage> TitlePage;

    // Builds the sheet on tab index now (nothing when it is built already),
    // and every sheet not built yet (for the menus, whose items the pages serve).
    void BuildSheet(int index);
    void BuildAllSheets();
    bool SheetBuilt(int index) const;

    // Builders of the device side's controls, called once while the window is
    // created: the device panel on the Source Analyzer page and the device pages.
    void BuildDevicePanel(QWidget* page);          // device/forms (on the Source Analyzer page)
    void BuildIpProgrammerPage(QWidget* page);     // device/forms
    void BuildAsiProgrammerPage(QWidget* page);    // device/forms
    void BuildDataRatePage(QWidget* page);         // device/forms
    void BuildDiagnosticsPage(QWidget* page);      // device/forms

#include "shell/forms/FormR_shell.inc"
#include "shell/forms/FormR_device.inc"

private:
    TSheetBuilder Sheets[9];   // in tab order
    bool Created = false;      // the constructor has ended
    bool LanguageApplied = false;
    // The language file the window took its texts from (none when it was not
    // accepted): a sheet built later takes its captions from it.
    std::shared_ptr<const TLanguageFile> LanguageFile;
    void SheetBuiltLate(int index);
};

extern TFormR* FormR;
