// Creation of the main window's run-time parts: start values of the state,
// placement, the start page and the pictures drawn by code.
#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/forms/Ansi.h"
#include "device/QZnet.h"
#include "shell/MainState.h"
#include "shell/WindowArt.h"
#include "shell/forms/FormR.h"
#include "shell/forms/TitlePage.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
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

// Draws a page background row by row in the colour the given rule names.
void PaintRows(QLabel* image, int width, int height, uint32_t (*color)(int))
{
    if (!image || width <= 0 || height <= 0)
        return;
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    for (int y = 0; y <= height; ++y) {
        p.setPen(QPen(ColorFromBgr(color(y)), 1));
        p.drawLine(0, y, width, y);
    }
    p.end();
    image->setFixedSize(width, height);
    image->setPixmap(pixmap);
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
    if (auto* panel = PageToCome<QWidget>(this, "Panel5"))
        PaintRows(PageToCome<QLabel>(this, "Image8"), panel->width() - 4, panel->height() - 4, PatPmtBackgroundColor);
    if (auto* panel = PageToCome<QWidget>(this, "Panel19"))
        PaintRows(PageToCome<QLabel>(this, "Image9"), panel->width() - 4, panel->height() - 4, SdtNitBackgroundColor);
    for (const char* name : {"Button9", "ClearPSI_Button"})
        if (auto* b = PageToCome<QAbstractButton>(this, name))
            b->setText("Clear PSI Editor and\nset Full Auto Mode");
}
