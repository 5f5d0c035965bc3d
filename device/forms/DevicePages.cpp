/*
 * Gives TFormR's five device builders empty bodies: calling them adds no controls.
 */
#include "shell/forms/FormR.h"

void TFormR::BuildDevicePanel(QWidget*) {}
void TFormR::BuildIpProgrammerPage(QWidget*) {}
void TFormR::BuildAsiProgrammerPage(QWidget*) {}
void TFormR::BuildDataRatePage(QWidget*) {}
void TFormR::BuildDiagnosticsPage(QWidget*) {}
