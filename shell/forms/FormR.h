#pragma once
// The main window: the frame (menus, PageControl1, the status line, the timers
// and the file dialogs) and one pointer per page. Each page is a class of its
// own in the forms folder of the subsystem that owns it; a page that is not
// built yet is a null pointer.
#include "common/Text.h"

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
class TDevicePanel;          // device/link/forms/DevicePanel.h (on the Source Analyzer page)
class TIpProgrammerPage;     // device/ip/forms/IpProgrammerPage.h
class TAsiProgrammerPage;    // device/asi/forms/AsiProgrammerPage.h
class TMultiformatPage;      // device/forms (not built yet)
class TDataRatePage;         // device/clock/forms/DataRatePage.h
class TDiagnosticsPage;      // device/forms/DiagnosticsPage.h
class TTitlePage;            // shell/forms/TitlePage.h

class TFormR : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormR(QWidget* parent = nullptr);
    ~TFormR() override;

    // One pointer per page, in the order of PageControl1's tabs; each page
    // owns its controls, its handlers and its builder.
    TSourceAnalyzerPage* SourceAnalyzerPage = nullptr;
    TTsConstructorPage* TsConstructorPage = nullptr;
    TPatPmtEditorPage* PatPmtEditorPage = nullptr;
    TSdtNitEditorPage* SdtNitEditorPage = nullptr;
    TDevicePanel* DevicePanel = nullptr;   // its controls, Timer1 and the dispatcher's AnswerTimer
    TIpProgrammerPage* IpProgrammerPage = nullptr;
    TAsiProgrammerPage* AsiProgrammerPage = nullptr;
    TMultiformatPage* MultiformatPage = nullptr;
    TDataRatePage* DataRatePage = nullptr;
    TDiagnosticsPage* DiagnosticsPage = nullptr;
    TTitlePage* TitlePage = nullptr;

    // Builders of the device side's controls, called once while the window is
    // created: the device panel on the Source Analyzer page and the device pages.
    void BuildDevicePanel(QWidget* page);          // device/forms (on the Source Analyzer page)
    void BuildIpProgrammerPage(QWidget* page);     // device/forms
    void BuildAsiProgrammerPage(QWidget* page);    // device/forms
    void BuildDataRatePage(QWidget* page);         // device/forms
    void BuildDiagnosticsPage(QWidget* page);      // device/forms

#include "shell/forms/FormR_shell.inc"
#include "device/forms/FormR_device.inc"
};

extern TFormR* FormR;
