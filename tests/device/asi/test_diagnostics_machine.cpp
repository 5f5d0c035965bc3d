// The ASI remultiplexer's diagnostics step machine: the steps each tick sends,
// the loop of the running cycle and the end of the one-time report.
#include "device/asi/AsiDiagnosticsMachine.h"
#include "state/RequestStates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TRun {
    const char* Name;
    int32_t DeviceType;
    bool Report;
    int Ticks;
    std::vector<std::string> Sent; // tags in order, "" for a tick that sends nothing
    int32_t LastStep;
};

} // namespace

TEST(AsiDiagnosticsMachine, StepSequences)
{
    const std::vector<TRun> runs = {
        {"cycle 7204", 7204, false, 7,
         {"Send ACK 1", "Send ACK 2", "Send ACK 3", "Read $0F  ", "Read $0E  ", "Send ACK 1", "Send ACK 2"}, 3},
        {"cycle 7208", 7208, false, 9,
         {"Send ACK 1", "Send ACK 2", "Send ACK 3", "Read $0F  ", "Read $0E  ", "Read $0C  ", "Read $0D  ",
          "Send ACK 1", "Send ACK 2"},
         3},
        {"report 7202", 7202, true, 6, {"Send ACK 1", "Send ACK 2", "Send ACK 3", "Read $0F  ", "Read $0E  ", ""}, 1},
        {"report 7208", 7208, true, 8,
         {"Send ACK 1", "Send ACK 2", "Send ACK 3", "Read $0F  ", "Read $0E  ", "Read $0C  ", "Read $0D  ", ""}, 1},
    };
    for (const TRun& r : runs) {
        SCOPED_TRACE(r.Name);
        int32_t step = 1; // Run and the report start with Tag 1
        for (int i = 0; i < r.Ticks; ++i) {
            const TAsiDiagnosticsTick t = AsiDiagnosticsTick(step, r.DeviceType, r.Report);
            step = t.Step;
            EXPECT_EQ(t.Send ? t.Tag : std::string(), r.Sent[static_cast<size_t>(i)]) << "tick " << i;
            if (t.Send) {
                EXPECT_EQ(t.RequestState, r.Report ? rsAsiDiagnosticsReport : rsAsiDiagnosticsPanel);
                const std::string frame = AsiDiagnosticsFrame(t);
                ASSERT_EQ(frame.size(), 18u);
                EXPECT_EQ(frame.substr(0, 6), "QZ-Net");
                EXPECT_EQ(frame.substr(8), t.Tag);
            }
        }
        EXPECT_EQ(step, r.LastStep);
    }
}

TEST(AsiDiagnosticsMachine, StepWordAndTheEndOfTheReport)
{
    // Step word: the step number, + 256 for a 7208, + 512 in report mode.
    EXPECT_EQ(AsiDiagnosticsTick(2, 7204, false).StepWord, 3);
    EXPECT_EQ(AsiDiagnosticsTick(2, 7208, false).StepWord, 259);
    EXPECT_EQ(AsiDiagnosticsTick(2, 7208, true).StepWord, 771);
    // The wrap keeps the word it was computed from.
    const TAsiDiagnosticsTick end = AsiDiagnosticsTick(6, 7204, true);
    EXPECT_EQ(end.StepWord, 519);
    EXPECT_EQ(end.Step, adReportEnded);
    EXPECT_TRUE(end.ReportEnded);
    EXPECT_FALSE(end.Send);
    // A stopped machine's tick (Tag 0) sends nothing.
    const TAsiDiagnosticsTick idle = AsiDiagnosticsTick(-1, 7204, false);
    EXPECT_FALSE(idle.Send);
    // Steps beyond the table send nothing.
    EXPECT_FALSE(AsiDiagnosticsTick(9, 7204, false).Send);
}
