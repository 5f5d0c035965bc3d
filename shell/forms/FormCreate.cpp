// Creation of the main window's run-time parts: start values of the state,
// placement, the start page and the pictures drawn by code.
#include "common/forms/Ansi.h"
#include "shell/forms/FormR.h"
#include "shell/forms/TitlePage.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMenuBar>
#include <QVBoxLayout>

void TFormR::FormCreate()
{
    // Developing mode off: the title picture instead of the service panel, the
    // QZ-720x panel (shown by its page when built) instead of the QZ-7206 panel.
    DevelopingMode = false;
    TitlePage->ShowDevelopingMode(false);

    MultiformatSelected = true;
    ViewQZ7206TSRemultiplexerController->setVisible(true);

    // Top-left of the screen, client area 992 x 676.
    move(0, 0);
    resize(992, 676 + MainMenu1->sizeHint().height());

    // The file dialogs were set up with the program folder when the window was
    // built (the pages connect to them while they are built).

    PageControl1->setCurrentIndex(8);
    BuildSheet(8);
    QZnet.UserBreak = false;
    ViewOutputInserter1121->setEnabled(false);
    SelectedInputItem = 0;
    SelectedOutputItem = 0;
}
