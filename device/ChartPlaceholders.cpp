/*
 * Supplies the fixed table of start values for the diagnostics charts, one row per series. The
 * function only hands out data: the caller finds the charts and series by their names and applies
 * the values, titles and maxima.
 */
#include "device/ChartPlaceholders.h"

const std::vector<TChartPlaceholder>& DiagnosticsChartPlaceholders()
{
    // The table is built on the first call and lives until the program ends, so callers may keep
    // the reference. The fields of a row are chart, series, values, bottom title, left maximum and
    // tag reset. The Chart5 rows have no values and just clear their series, with a tag reset for
    // Series3, 5, 7 and 9. Colours have blue first: 0x2060E0 is red E0, green 60, blue 20.
    static const std::vector<TChartPlaceholder> p = {
        {"Chart5", "Series2", {}, nullptr, 0, false},
        {"Chart5", "Series3", {}, nullptr, 0, true},
        {"Chart5", "Series4", {}, nullptr, 0, false},
        {"Chart5", "Series5", {}, nullptr, 0, true},
        {"Chart5", "Series6", {}, nullptr, 0, false},
        {"Chart5", "Series7", {}, nullptr, 0, true},
        {"Chart5", "Series8", {}, nullptr, 0, false},
        {"Chart5", "Series9", {}, nullptr, 0, true},
        {"Chart1", "Series1", {{1, 120, 0xD08080, "12 %"}}, "Data Rate: 120 000 kbit/s", 0, false},
        {"Chart2", "BarSeries1",
         {{1, 2, 0x2060E0, nullptr}, {2, 6, 0x2060E0, nullptr}, {3, 0, 0x2060E0, nullptr}, {4, 5, 0x2060E0, nullptr}},
         "PID Filter Input DR: 2 kbit/s", 10, false},
        {"Chart3", "BarSeries2",
         {{1, 2, 0xD0D020, nullptr}, {2, 0, 0xD0D020, nullptr}, {3, 8, 0xD0D020, nullptr}, {4, 2, 0xD0D020, nullptr}},
         "PSI Data Rate: 2 kbit/s", 10, false},
        {"Chart4", "BarSeries3",
         {{1, 36478, 0x01C956, nullptr}, {2, 10000, 0x01C956, nullptr}, {3, 42000, 0x01C956, nullptr},
          {4, 7000, 0x01C956, nullptr}},
         "Free Space: 1522 kbit/s", 50000, false},
        {"Chart6", "Series10",
         {{1, 15000, 0xE0E050, nullptr}, {2, 8600, 0xE0E050, nullptr}, {3, 0, 0xE0E050, nullptr},
          {4, 7200, 0xE0E050, nullptr}, {5, 2000, 0xE0E050, nullptr}, {6, 5100, 0xE0E050, nullptr},
          {7, 10, 0xE0E050, nullptr}, {8, 2000, 0x2040F0, nullptr}},
         nullptr, 0, false},
        {"Chart7", "Series11",
         {{1, 0, 0x000000, nullptr}, {2, 51, 0x40A080, nullptr}, {3, 61, 0x4080D0, nullptr},
          {4, 32, 0xE080A0, nullptr}, {5, 31, 0x708090, nullptr}, {6, 21, 0xB08080, nullptr},
          {7, 40, 0x40A0B0, nullptr}},
         nullptr, 0, false},
        {"Chart8", "Series12", {{1, 34, 0x2060E0, nullptr}}, nullptr, 0, false},
        {"Chart11", "BarSeries4", {{1, 56, 0xA0B002, nullptr}}, nullptr, 0, false},
        {"Chart9", "BarSeries5", {{1, 76, 0x01E060, nullptr}}, nullptr, 0, false},
    };
    return p;
}
