/*
 * Gives two editor page builders empty bodies, so calling them adds nothing.
 */
#include "shell/forms/FormR.h"

void TFormR::BuildPatPmtEditorPage(QWidget*) {}
void TFormR::BuildSdtNitEditorPage(QWidget*) {}
