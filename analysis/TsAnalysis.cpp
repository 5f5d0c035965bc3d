#include "analysis/TsAnalysis.h"

TAnalysisView* AnalysisView = nullptr;

const char* TableLedName(TTableLed Led)
{
    static const char* const Names[TableLedCount] = {"PATLED", "PMTLED", "SDTLED", "NITLED", "EITLED",
                                                     "CATLED", "TDTLED", "TOTLED", "BATLED"};
    return Names[static_cast<int>(Led)];
}

uint32_t TableLedColor(TTableLed Led)
{
    static const uint32_t Colors[TableLedCount] = {0x20E040, 0x2080E0, 0xD0B020, 0xE04040, 0x20E0F0,
                                                   0xD040D0, 0x10A080, 0x408080, 0xA06090};
    return Colors[static_cast<int>(Led)];
}

void AnalyzeSampleFormat() {}
void UnwrapDeviceFrames() {}
void NormalizeTo188() {}
void CountPIDs(uint32_t) {}
void CollectPIDPackets(int32_t) {}
void FindFirstSection(int32_t, int32_t, int32_t, int32_t) {}
void CollectTable(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void CollectNextSection(int32_t, int32_t, int32_t) {}
void AnalyzeTsSample(TAnalysisView&) {}
void AnalyzeTsSample()
{
    TAnalysisView none;
    AnalyzeTsSample(AnalysisView ? *AnalysisView : none);
}
bool LoadTsFileSample(const std::string&, TAnalysisView&) { return false; }
