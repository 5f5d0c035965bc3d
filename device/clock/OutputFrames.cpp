/*
 * Builds the command frames for an output's clock, packet format and PCR corrector. Each Append
 * function assembles one payload and hands it to AppendBlock, and the two frame functions string
 * those blocks together between StartCommandFrame and the closing 0x03 block. The stamp is added
 * as it stands, so the caller must pass a finished block.
 */
#include "device/clock/OutputFrames.h"

#include "device/link/Frames.h"

uint8_t OutputFormatFlags(uint32_t f)
{
    uint8_t b = 0;
    if (f & (1u << 23))
        b |= FormatFlag188;
    if (f & (1u << 22))
        b |= FormatFlagPllClock;
    if (f & (1u << 21))
        b |= FormatFlagHighPsi;
    return b;
}

uint8_t OutputMask(int32_t n)
{
    // The range check keeps the shift count within 0..3; output 3 gives 0x04, and anything outside
    // 1..4 selects no output.
    if (n < 1 || n > 4)
        return 0;
    return static_cast<uint8_t>(1u << (n - 1));
}

void AppendOutputClockBlock(std::string& frame, uint8_t output, uint32_t hz)
{
    std::string p(1, static_cast<char>(output));
    AppendBe32(p, hz);
    AppendBlock(frame, 0x40, p);
}

void AppendOutputFormatBlock(std::string& frame, uint8_t mask, uint8_t flags)
{
    std::string p;
    p.push_back('\x27');
    p.push_back(static_cast<char>(mask));
    p.push_back(static_cast<char>(flags));
    AppendBlock(frame, 0xE0, p);
}

void AppendPllRegistersBlock(std::string& frame, uint8_t output, uint32_t divider, uint32_t word)
{
    std::string p;
    p.push_back('\x28');
    p.push_back(static_cast<char>(output));
    p.push_back('\x00');
    // Seven bits hold the largest output divider of the 25 MHz search, 127.
    p.push_back(static_cast<char>(divider & 0x7F));
    AppendBe32(p, word);
    AppendBlock(frame, 0xE0, p);
}

void AppendPcrCorrectorBlock(std::string& frame, uint8_t bits)
{
    std::string p;
    p.push_back('\x30');
    p.push_back(static_cast<char>(bits));
    AppendBlock(frame, 0xE0, p);
}

std::string DataRateProgramFrame(int32_t n, uint32_t flags, uint32_t nco, const TClockSettings* pll,
                                 const std::string& stamp)
{
    std::string f = StartCommandFrame();
    // The format block addresses the output by mask, the clock and PLL blocks by plain number.
    AppendOutputFormatBlock(f, OutputMask(n), OutputFormatFlags(flags));
    AppendOutputClockBlock(f, static_cast<uint8_t>(n), nco);
    if (pll != nullptr)
        AppendPllRegistersBlock(f, static_cast<uint8_t>(n), static_cast<uint32_t>(pll->OutputDivider),
                                PllRegisterWord(*pll));
    f += stamp;
    AppendBlock(f, 0x03, std::string(1, '\x01'));
    return f;
}

std::string PcrCorrectorFrame(uint8_t bits, const std::string& stamp)
{
    std::string f = StartCommandFrame();
    AppendPcrCorrectorBlock(f, bits);
    f += stamp;
    AppendBlock(f, 0x03, std::string(1, '\x01'));
    return f;
}
