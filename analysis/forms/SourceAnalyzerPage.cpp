#include "shell/forms/FormR.h"

void TFormR::BuildSourceAnalyzerPage(QWidget*) {}
