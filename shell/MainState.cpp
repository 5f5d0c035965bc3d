/*
 * Defines the selection and table variables that the program shares.
 */
#include "shell/MainState.h"

int32_t ControllerType = 0;
bool MultiformatSelected = false;
int32_t Asi6GeneralFilter = 0;
int32_t SelectedAsi = 0;
int32_t SelectedOutput = 0;
int32_t SelectedIp = 0;
bool DevelopingMode = false;
uint32_t SelectedInputItem = 0;
uint32_t SelectedOutputItem = 0;

std::array<TInGrid, InputListSize + 1> InGrid;
std::array<std::array<TInserterEntry, InserterCount + 1>, OutputCount + 1> PsiInserters;
std::array<TOutputRecord, OutputCount + 1> OutputSettings;
std::array<TOutputRecord, OutputCount + 1> OutputReadback;

std::array<AnsiString, LanguageTextCount> LanguageTexts;

// SelectedOutput starts at 0, so callers that need an index within 1..OutputCount use this; it
// falls back to 1 and leaves SelectedOutput unchanged.
int SafeSelectedOutput()
{
    return (SelectedOutput >= 1 && SelectedOutput <= OutputCount) ? SelectedOutput : 1;
}
