// The sample analysis on raw samples, as every controller type takes them: a
// capture of the IP remultiplexers (direct and remux), of an ASI input, or a
// TS file. The sample may be plain 188/204-byte packets or device capture
// frames; the analysis finds out which.
//
// Input: controller type, analyzer mode and multicast flag, request state row
// and input, tick count, position offset, then the sample.
#include "AnalysisChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const uint8_t controller = in.Byte();
    const uint8_t mode = in.Byte();
    const uint8_t row = in.Byte();
    const uint8_t input = in.Byte();
    const uint8_t tick = in.Byte();
    const uint8_t position = in.Byte();

    atest::ResetRecord();
    ControllerType = controller % 4;
    QZnet.AnalyzerMode = mode & 1;
    QZnet.InputMulticast = (mode & 2) != 0;
    // The row of the input list (bit 31: named from the list) and the ASI input.
    QZnet.RequestState = static_cast<int32_t>(((mode & 4) ? 0x80000000u : 0x10000000u) |
                                              (static_cast<uint32_t>(row) << 16) | ((input & 0x0Fu) << 16) | 1u);
    SelectedIp = 1 + row;
    InGrid[1 + row].Name = "Input";
    InGrid[1 + row].Address = (mode & 8) ? "239.1.2.3" : "10.0.0.300";
    InGrid[1 + row].Port = 1234 + input;
    QZnet.TickCount = (tick & 0x80) ? tick * 1000u : 0;
    atest::PutSample(in.RestBytes());
    // A capture may leave the position short of or past the bytes it holds.
    if (position & 0x80)
        QZnet.SampleStream.SetPosition(static_cast<int64_t>(in.RestSize()) - (position & 0x7F) * 50);
    fuzzing::AnalyseAndCheck((mode & 0x30) == 0x30);
    ControllerType = 3;
    return 0;
}
