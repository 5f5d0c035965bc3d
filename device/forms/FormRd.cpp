/*
 * Fills the shared QZnet record while the form is being constructed: streams first, then the
 * program directory, the settings path derived from it, and a zeroed request state.
 */
#include "device/forms/FormRd.h"

#include "common/Text.h"
#include "device/QZnet.h"

#include <unistd.h>

TFormRd* FormRd = nullptr;

TFormRd::TFormRd(QObject* parent) : QObject(parent)
{
    setObjectName("FormRd");
    FormCreate();
}

TFormRd::~TFormRd() = default;

void TFormRd::FormCreate()
{
    CreateQZnetStreams(QZnet);
    char cwd[4096];
    // getcwd returns null when the path does not fit the buffer; "." then stands in.
    QZnet.ProgramDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    QZnet.SettingsFile = JoinPath(QZnet.ProgramDir, "\\Settings\\DO7602d.ini");
    QZnet.RequestState = 0;
    QZnet.AnalyzerPending = false;
}
