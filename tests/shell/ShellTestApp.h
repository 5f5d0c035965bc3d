#pragma once
// The one application object of a form test program.
#include <QApplication>

inline QApplication* ShellTestApp()
{
    static int argc = 1;
    static char name[] = "shell_forms_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}
