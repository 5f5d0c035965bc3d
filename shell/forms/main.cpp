#include "device/forms/FormRd.h"
#include "shell/forms/FormR.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FormR = new TFormR();
    FormRd = new TFormRd();
    FormR->show();
    int rc = app.exec();
    delete FormRd;
    delete FormR;
    return rc;
}
