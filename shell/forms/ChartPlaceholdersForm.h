#pragma once
class TFormR;
// Puts the placeholder values into the diagnostics charts the window has.
void ApplyChartPlaceholders(TFormR* form);
