/*
 * Writes a plain text report about a device program for one of two controller types. For type 1 it
 * takes the elementary stream count from the table report. For type 2 it walks the input blocks of
 * the ASI program image, reads the operation byte of each and compares the counts of a normal
 * filter with the limits. Both streams are only read, so the programs must have been built before
 * the call.
 */
#include "construction/DeviceProgramAnalysis.h"

#include "common/StreamHelpers.h"
#include "construction/AsiPrograms.h"
#include "construction/EsTable.h"

#include <string>

AnsiString DeviceTypeText(int32_t deviceType)
{
    if ((deviceType >= 7201 && deviceType <= 7209) || deviceType == 7601 || deviceType == 7602)
        return "QZ-" + std::to_string(deviceType) + "   ";
    return {};
}

void PidFilterProgramTest(const TMemoryStream& Report, std::vector<AnsiString>& Lines)
{
    const uint32_t count = DwordAt(Report, TEsTable::Count);
    // The escape ends after E9 because s is not a hex digit; a letter from a to f in that place
    // would be taken into it.
    Lines.push_back(" PID Filter PGM test fejleszt\xE9s");
    Lines.push_back(" Number of ESs in the table Report \t" + std::to_string(count));
    // No rule marks a pair of stream records as faulty yet.
    Lines.push_back(" Number of Errors \t0");
}

std::vector<AnsiString> AnalyzeDevicePrograms(int32_t controllerType, int32_t deviceType, const TMemoryStream& Report,
                                              const TMemoryStream& AsiProgram)
{
    namespace A = TAsiPidFilterProgram;
    // A controller type other than 1 or 2 gets just this one line back.
    std::vector<AnsiString> lines{" "};
    if (controllerType == 1) {
        lines.push_back("\t\t\tIP Remultiplexer Program Analyzer");
        lines.push_back("");
        lines.push_back(" Device Type: \t\t\t" + DeviceTypeText(deviceType) + "IP Remultiplexer and Streamer");
        lines.insert(lines.end(), 7, AnsiString());
        PidFilterProgramTest(Report, lines);
        lines.insert(lines.end(), 3, AnsiString());
        lines.push_back(" Under development !");
    } else if (controllerType == 2) {
        lines.push_back("\t\t\tASI Remultiplexer Program Analyzer");
        lines.push_back("");
        lines.push_back(" Device Type: \t\t\t" + DeviceTypeText(deviceType) + "TS Remultiplexer");
        lines.push_back("");
        lines.push_back(" PID Filter Program Analyzer");
        lines.push_back("");
        for (int i = 1; i <= A::InputCount; ++i) {
            // This byte alone decides what is printed for the input. A value other than the three
            // tested adds no line, so the input is then absent from the text.
            const uint8_t op = AsiProgram.At(A::Block(i) + A::Operation);
            const AnsiString head = " PID Filter - " + std::to_string(i) + " Mode \t\t\t";
            if (op == A::OperationOff) {
                lines.push_back(head + "0 - Switched Off");
            } else if (op == A::OperationNormal) {
                lines.push_back(head + "88 - Normal (PID Enabling)");
                const uint32_t pids = DwordAt(AsiProgram, A::PidCount(i));
                const uint32_t remaps = DwordAt(AsiProgram, A::RemapperTotal(i));
                // A count equal to the limit still passes. The maximum in the message is fixed
                // text, so it has to be changed together with the constant.
                lines.push_back("\t\t\t\tNumber of programmed PID Filters:  " + std::to_string(pids) +
                                (pids <= uint32_t(A::PidWordCount) ? "   OK" : "   Error !  (max 254)"));
                lines.push_back("\t\t\t\tNumber of programmed PID Remappers:   " + std::to_string(remaps) +
                                (remaps <= uint32_t(A::RemapperCount) ? "   OK" : "   Error !  (max 128)"));
            } else if (op == A::OperationAll) {
                lines.push_back(head + "96 - All PIDs Enabled");
            }
        }
        lines.push_back("");
        lines.push_back(" PSI Program Analyzer");
        lines.push_back("");
        lines.push_back("");
        lines.push_back(" Under development !");
    }
    return lines;
}
