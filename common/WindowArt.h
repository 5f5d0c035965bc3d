#pragma once
// Colours the main window draws at creation ($BBGGRR values).
#include <cstdint>

// Background of the PAT - PMT editor page, pixel row y: darkening downwards.
inline uint32_t PatPmtBackgroundColor(int y)
{
    return static_cast<uint32_t>(0x97A0A0 - (y / 7) - (y / 6) * 0x100 - (y / 6) * 0x10000);
}
// Background of the SDT - NIT editor page, pixel row y: lightening downwards.
inline uint32_t SdtNitBackgroundColor(int y)
{
    return static_cast<uint32_t>(0xA09473 + (y / 6) + (y / 9) * 0x100 + (y / 9) * 0x10000);
}

constexpr uint32_t StatusPanelColor = 0xA5CACF;
