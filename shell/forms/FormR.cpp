#include "shell/forms/FormR.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

TFormR* FormR = nullptr;

TFormR::TFormR(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("FormR");
    setWindowTitle("SW-7602 Corvantis 1.05");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setTabPosition(QTabWidget::South);
    layout->addWidget(PageControl1);
    CommentLabel1 = new QLabel(central);
    CommentLabel1->setObjectName("CommentLabel1");
    layout->addWidget(CommentLabel1);
    setCentralWidget(central);

    struct PageDef { const char* sheet; const char* caption; void (TFormR::*build)(QWidget*); };
    const PageDef pages[] = {
        {"TabSheet1", "Source Analyzer", &TFormR::BuildSourceAnalyzerPage},
        {"TabSheet2", "TS Constructor", &TFormR::BuildTsConstructorPage},
        {"TabSheet3", "PAT - PMT  Editor", &TFormR::BuildPatPmtEditorPage},
        {"TabSheet4", "SDT - NIT - ... Editor", &TFormR::BuildSdtNitEditorPage},
        {"TabSheet5", "IP Remultiplexer Programmer", &TFormR::BuildIpProgrammerPage},
        {"TabSheet6", "ASI Remultiplexer Programmer", &TFormR::BuildAsiProgrammerPage},
        {"TabSheet9", "Data Rate   (PSI+)", &TFormR::BuildDataRatePage},
        {"TabSheet8", "Diagnostics", &TFormR::BuildDiagnosticsPage},
        {"TabSheet7", "SW-7602", &TFormR::BuildTitlePage},
    };
    for (const PageDef& p : pages) {
        auto* sheet = new QWidget(PageControl1);
        sheet->setObjectName(p.sheet);
        (this->*p.build)(sheet);
        if (p.build == &TFormR::BuildSourceAnalyzerPage)
            BuildDevicePanel(sheet);
        PageControl1->addTab(sheet, p.caption);
    }
    PageControl1->setCurrentIndex(8);
    resize(992, 676);
}

TFormR::~TFormR() = default;

void TFormR::BuildTitlePage(QWidget*) {}
