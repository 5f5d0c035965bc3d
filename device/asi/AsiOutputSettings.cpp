/*
 * Turns an output rate into the NCO value, its fractional dividers and the frame that carries
 * them, and builds the frames that set or clear control bits.
 */
#include "device/asi/AsiOutputSettings.h"

#include "device/link/Frames.h"

#include <algorithm>
#include <numeric>

int32_t AsiNcoFromRate(int32_t FirstNumber)
{
    const int32_t n = FirstNumber < 0 ? 0 : FirstNumber / 8;
    return std::clamp(n, AsiNcoMin, AsiNcoMax);
}

AnsiString AsiRateEditText(int32_t Nco) { return "  " + std::to_string(int64_t(Nco) * 8); }

TAsiNcoDividers AsiNcoDividers(int32_t Nco)
{
    TAsiNcoDividers d;
    const int64_t N = std::clamp(Nco, AsiNcoMin, AsiNcoMax);
    const int64_t R = AsiNcoReference;
    // An exact divider leaves D at 0, so D2 is given no periods.
    if (R % N == 0) {
        d.D1 = static_cast<uint32_t>(R / N);
        return d;
    }
    const int64_t q = R / N;
    const int64_t e1 = R - q * N, e2 = (q + 1) * N - R;
    int64_t A, B;
    // For N = 7 000 000, q is 14 with e1 = 2 000 000 and e2 = 5 000 000. D1 becomes 14, D2 15, C
    // 5, D 2 and E 3; (14 x 5 + 15 x 2) / 7 is 100 / 7.
    if (e2 <= e1) {
        d.D1 = static_cast<uint32_t>(q + 1);
        d.D2 = static_cast<uint32_t>(q);
        A = e1;
        B = e2;
    } else {
        d.D1 = static_cast<uint32_t>(q);
        d.D2 = static_cast<uint32_t>(q + 1);
        A = e2;
        B = e1;
    }
    const int64_t g = std::gcd(A, B); // both > 0: R is no multiple of N
    d.C = static_cast<uint32_t>(A / g);
    d.D = static_cast<uint32_t>(B / g);
    d.E = (d.C + d.D / 2) / d.D;
    return d;
}

namespace {
// Writes the low bytes of v, highest first.
void Put(std::string& f, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        f.push_back(static_cast<char>(v >> (8 * i)));
}
} // namespace

std::string AsiNcoFrame(const TAsiNcoDividers& d)
{
    std::string f = MarkerFrame(0x12, 0x00, std::string(3, '\0'));
    Put(f, d.D1 - 1, 3);
    Put(f, d.D2 - 1, 3);
    Put(f, d.C, 4);
    Put(f, d.D, 4);
    Put(f, d.E, 3);
    return f;
}

std::string AsiSetBitsFrame(uint8_t orByte)
{
    std::string t(3, '\0');
    t[1] = static_cast<char>(orByte);
    return MarkerFrame(0x11, 0x02, t + "SetO_OR");
}

std::string AsiClearBitsFrame(uint8_t andByte)
{
    // 0xFF leaves the neighbouring bytes unchanged in an AND, as zeros do in the OR frame.
    std::string t(3, '\xFF');
    t[1] = static_cast<char>(andByte);
    return MarkerFrame(0x11, 0x81, t + "Set_And");
}
