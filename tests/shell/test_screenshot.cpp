// The main window on a real X server: it maps at its size and the title page
// is drawn (the grabbed window is not blank).
#include "shell/forms/FormR.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
void WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

TEST(MainWindowScreenshot, TitlePageRendersAtItsSize)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
    TFormR form;
    form.show();
    WaitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }, 30000);
    ASSERT_TRUE(form.windowHandle()->isExposed());
    // Let the first paint reach the server: on a loaded machine it may take a
    // while, so grab until the title picture shows (or give up and check).
    QWidget* title = form.findChild<QWidget*>("Image7");
    ASSERT_TRUE(title);
    const QPoint corner = title->mapTo(&form, QPoint(12, 12));
    WaitFor([] { return false; }, 300);
    WaitFor(
        [&] {
            QImage probe = form.screen()->grabWindow(form.winId()).toImage();
            if (probe.isNull() || !probe.rect().contains(corner))
                return false;
            const QRgb p = probe.pixel(corner);
            return qBlue(p) + qGreen(p) + qRed(p) < 3 * 200;
        },
        20000);

    EXPECT_EQ(form.PageControl1->currentIndex(), 8);
    EXPECT_EQ(form.centralWidget()->size(), QSize(992, 676));
    EXPECT_EQ(form.width(), 992);

    QScreen* screen = form.screen();
    ASSERT_TRUE(screen);
    QImage shot = screen->grabWindow(form.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), form.width());
    EXPECT_EQ(shot.height(), form.height());

    // Not blank: many colours overall, and the title picture's area is drawn.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 50);
    // Near its top-left corner the picture is its dark blue sky.
    QRgb pixel = shot.pixel(corner.x(), corner.y());
    EXPECT_LT(qBlue(pixel) + qGreen(pixel) + qRed(pixel), 3 * 200) << "title picture not drawn";
    if (const char* out = std::getenv("VARENHOLT_SCREENSHOT"))
        shot.save(out);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
