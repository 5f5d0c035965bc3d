// Creation of the main window's run-time parts: start values of the state,
// placement, the start page and the pictures drawn by code.
#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/forms/Ansi.h"
#include "device/QZnet.h"
#include "shell/MainState.h"
#include "shell/forms/FormR.h"
#include "shell/forms/TitlePage.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

// A control of a page that is not built yet, where a test or a later page has
// put it on the window. These start values move into their pages' builders
// as the pages land; until then they are found by name here, in one place.
template <typename T>
T* PageToCome(QObject* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

void TFormR::FormCreate()
{
    // Developing mode off: the title picture instead of the service panel, the
    // QZ-720x panel instead of the QZ-7206 panel.
    DevelopingMode = false;
    if (TitlePage)
        TitlePage->ShowDevelopingMode(false);
    if (auto* w = PageToCome<QWidget>(this, "Panel39"))
        w->hide();
    if (auto* w = PageToCome<QWidget>(this, "Panel9"))
        w->show();

    MultiformatSelected = true;
    ViewQZ7206TSRemultiplexerController->setVisible(true);

    // Top-left of the screen, client area 992 x 676.
    move(0, 0);
    resize(992, 676 + MainMenu1->sizeHint().height());

    // The file dialogs were set up with the program folder when the window was
    // built (the pages connect to them while they are built).

    PageControl1->setCurrentIndex(8);
    QZnet.UserBreak = false;
    ViewOutputInserter1121->setEnabled(false);
    SelectedInputItem = 0;
    SelectedOutputItem = 0;

    // Start values of controls that the pages own, where the pages have them.
    if (SourceAnalyzerPage)
        for (QLabel* w : {SourceAnalyzerPage->Image2, SourceAnalyzerPage->Image3, SourceAnalyzerPage->Image4})
            if (w)
                w->setFixedWidth(357);
}
