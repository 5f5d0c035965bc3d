// The sample analysis on sections whose CRCs are right: the input is a list
// of sections, each resealed with a correct CRC over the length it declares
// (or its own size), cut into packets of the PIDs the analysis reads, so that
// mutated tables get past the CRC check and reach the table walkers.
//
// Input: records of [PID choice, flags, size high, size low, section bytes].
#include "AnalysisChecks.h"

#include <stdexcept>

namespace {

constexpr uint16_t Pids[] = {0x0000, 0x0001, 0x0010, 0x0011, 0x0012, 0x0014, 0x0100, 0x0200};

tsfix::Bytes Reseal(tsfix::Bytes sec, bool ownSize)
{
    if (sec.size() < 3)
        sec.resize(3, 0);
    if (ownSize && sec.size() >= 8 && sec.size() - 3 <= 0xFFF) {
        const size_t l = sec.size() - 3;
        sec[1] = static_cast<uint8_t>((sec[1] & 0xF0) | (l >> 8));
        sec[2] = static_cast<uint8_t>(l);
    }
    const size_t length = ((sec[1] & 0x0Fu) << 8) | sec[2];
    if (length < 5)
        return sec;
    sec.resize(length + 3, 0xFF);
    const uint32_t crc = tsfix::Crc32Mpeg2(sec.data(), length - 1);
    for (int i = 0; i < 4; ++i)
        sec[length - 1 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return sec;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    tsfix::TsWriter w(188);
    bool saveAndReload = false;
    for (int n = 0; n < 64 && in.RestSize() >= 4; ++n) {
        const uint8_t pid = in.Byte();
        const uint8_t flags = in.Byte();
        size_t length = in.Byte();
        length = (length << 8 | in.Byte()) % 1500;
        length = std::min(length, in.RestSize());
        const tsfix::Bytes raw(in.Rest(), in.Rest() + length);
        for (size_t i = 0; i < length; ++i)
            in.Byte();
        saveAndReload = saveAndReload || (flags & 0x80);
        const tsfix::Bytes sec = (flags & 1) ? raw : Reseal(raw, (flags & 2) != 0);
        try {
            if (flags & 4)
                w.Sections(Pids[pid % 8], {sec, sec});
            else
                w.Section(Pids[pid % 8], sec);
        } catch (const std::invalid_argument&) {
            // A section the writer cannot cut into packets is left out.
        }
        if (flags & 8)
            w.Null(1 + (flags >> 4));
    }
    // The analysis reads a sample of more than 2000 bytes.
    while (w.PacketCount() < 12)
        w.Null();
    atest::ResetRecord();
    atest::PutSample(w.Take());
    fuzzing::AnalyseAndCheck(saveAndReload);
    return 0;
}
