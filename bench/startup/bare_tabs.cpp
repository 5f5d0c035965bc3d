// The yardstick of bench/startup.sh: a bare Qt window with nine tabs.
#include <QApplication>
#include <QLabel>
#include <QTabWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTabWidget window;
    for (int i = 1; i <= 9; ++i)
        window.addTab(new QLabel(QString("Page %1").arg(i)), QString("Tab %1").arg(i));
    window.resize(1024, 720);
    window.show();
    return app.exec();
}
