// The viewer's PSI scanner: a stream fed in pieces of any size, with restarts
// in between. Whatever it reads, its map stays a map of PIDs to programs: every
// PID it knows names the program ProgramOf gives.
//
// Input: piece size choices, then the stream.
#include "FuzzSupport.h"

#include "viewer/PsiScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const uint8_t piece = in.Byte();
    const uint8_t flags = in.Byte();
    const uint8_t* s = in.Rest();
    const size_t n = in.RestSize();
    TPsiScanner scanner;
    size_t at = 0;
    int round = 0;
    while (at < n) {
        const size_t step = std::min<size_t>(n - at, 1 + (piece * (round % 7 + 1)) % 1500);
        scanner.Feed(s + at, step);
        at += step;
        ++round;
        if ((flags & 1) && round % 5 == 0)
            scanner.Restart();
        if ((flags & 2) && round == 13)
            scanner.Clear();
    }
    FUZZ_CHECK(scanner.Programs().size() <= 8192, "at most one program per PID");
    for (const auto& [pid, program] : scanner.Programs()) {
        FUZZ_CHECK(pid <= 0x1FFF, "a PID has 13 bits");
        FUZZ_CHECK(scanner.ProgramOf(pid) == program, "every PID names its program");
    }
    return 0;
}
