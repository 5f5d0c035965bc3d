#pragma once
// The values the diagnostics charts show from the window's creation until the
// first diagnostics arrive.
#include <cstdint>
#include <vector>

struct TPlaceholderValue {
    double Position;   // bar position (1-based), or the slice's order
    double Value;
    uint32_t Color;    // $BBGGRR
    const char* Label; // shown on the bar; null for none
};

struct TChartPlaceholder {
    const char* Chart;
    const char* Series;
    std::vector<TPlaceholderValue> Values; // empty: the series is only cleared
    const char* BottomTitle;               // null: unchanged
    double LeftMaximum;                    // 0: unchanged
    bool ResetTag;                         // the series' Tag becomes 0
};

const std::vector<TChartPlaceholder>& DiagnosticsChartPlaceholders();
