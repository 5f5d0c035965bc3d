#include "shell/forms/FormR.h"

void TFormR::BuildTsConstructorPage(QWidget*) {}
void TFormR::BuildPatPmtEditorPage(QWidget*) {}
void TFormR::BuildSdtNitEditorPage(QWidget*) {}
