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

// The rows the editor pages' pictures are drawn for: about the height of a
// page at the window's opening size. Down to there the colours above run
// evenly; further down a channel would run past its end (below row 845 on
// either page) and the picture turn into bands of other colours. A taller
// picture spreads the same colours over its height: pixel row y of a picture
// of height rows shows the colour of row BackgroundRow(y, height).
constexpr int BackgroundRows = 640;
inline int BackgroundRow(int y, int height)
{
    return height <= BackgroundRows ? y : static_cast<int>(static_cast<long long>(y) * BackgroundRows / height);
}

constexpr uint32_t StatusPanelColor = 0xA5CACF;
