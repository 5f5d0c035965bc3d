#pragma once
// The Source Analyzer page's file commands choose their files through the main
// window's dialogs; tests answer them here instead.
#include <QString>

#include <functional>

// When set, replaces the file dialogs of Load TS File and the source report
// commands: gets the dialog's name ("OpenDialog4", "OpenDialog3",
// "SaveDialog3") and returns the chosen file, or an empty text for Cancel.
extern std::function<QString(const QString& DialogName)> AnalysisFileChooser;
