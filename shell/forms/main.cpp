/*
 * Creates the program, runs its event loop, then destroys it.
 */
#include "shell/forms/Startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CreateProgram();
    int rc = app.exec();
    DestroyProgram();
    return rc;
}
