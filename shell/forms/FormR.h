#pragma once
// The main window. One class, as the program has one main window; its members
// are declared here grouped by the subsystem that owns the page or handler, and
// each group's code lives in that subsystem's forms folder.
#include "common/Text.h"

#include <QMainWindow>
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

class TFormR : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormR(QWidget* parent = nullptr);
    ~TFormR() override;

    // Page builders, called once while the window is created. Each fills the
    // page widget it is given with that page's controls.
    void BuildSourceAnalyzerPage(QWidget* page);   // analysis/forms
    void BuildDevicePanel(QWidget* page);          // device/forms (on the Source Analyzer page)
    void BuildTsConstructorPage(QWidget* page);    // construction/forms
    void BuildPatPmtEditorPage(QWidget* page);     // construction/forms
    void BuildSdtNitEditorPage(QWidget* page);     // construction/forms
    void BuildIpProgrammerPage(QWidget* page);     // device/forms
    void BuildAsiProgrammerPage(QWidget* page);    // device/forms
    void BuildDataRatePage(QWidget* page);         // device/forms
    void BuildDiagnosticsPage(QWidget* page);      // device/forms
    void BuildTitlePage(QWidget* page);            // shell/forms

#include "shell/forms/FormR_shell.inc"
#include "analysis/forms/FormR_analysis.inc"
#include "analysis/forms/FormR_analyzer.inc"
#include "construction/forms/FormR_construction.inc"
#include "device/forms/FormR_device.inc"
};

extern TFormR* FormR;
