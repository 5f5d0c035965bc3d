/*
 * Defines the global state and the checks that bring values into range. None of the checks writes
 * to a global: SafeSelectedOutput and SafeSelectedIp leave a bad selection stored and only return
 * a usable index. A caller must assign the result to keep it.
 */
#include "state/MainState.h"

int32_t ControllerType = 0;
bool MultiformatSelected = false;
int32_t Asi6GeneralFilter = 0;
int32_t SelectedAsi = 0;
int32_t SelectedOutput = 0;
int32_t SelectedIp = 0;
bool DevelopingMode = false;
uint32_t SelectedInputItem = 0;
uint32_t SelectedOutputItem = 0;

// The extra element lets 1-based selections index directly, so InGrid[256] is valid.
std::array<TInGrid, InputListSize + 1> InGrid;
std::array<std::array<TInserterEntry, InserterCount + 1>, OutputCount + 1> PsiInserters;
std::array<TOutputRecord, OutputCount + 1> OutputSettings;
std::array<TOutputRecord, OutputCount + 1> OutputReadback;

AnsiString ProjectName;

std::array<AnsiString, LanguageTextCount> LanguageTexts;

int SafeSelectedOutput()
{
    return (SelectedOutput >= 1 && SelectedOutput <= OutputCount) ? SelectedOutput : 1;
}

int SafeSelectedIp()
{
    return ClampSelectedIp(SelectedIp);
}

int32_t ClampSelectedOutput(int32_t value)
{
    return (value >= 1 && value <= OutputCount) ? value : 1;
}

int32_t ClampSelectedIp(int32_t value)
{
    return (value >= 1 && value <= InputListSize) ? value : 1;
}

int32_t ClampControllerType(int32_t value)
{
    // A 3 also becomes 1, not the nearer limit 2.
    return (value >= 0 && value <= 2) ? value : 1;
}

int32_t ClampPort(int32_t value)
{
    return value < 0 ? 0 : (value > 65535 ? 65535 : value);
}

int32_t ClampNcoFrequency(int32_t hz)
{
    return hz < 120 ? 120 : (hz > 25000000 ? 25000000 : hz);
}

int32_t ClampPllFrequency(int32_t hz)
{
    return hz < 400000 ? 400000 : (hz > 25000000 ? 25000000 : hz);
}
