// PSI inserter program files: a program file (.doi) or a plain TS file, as the
// load command reads them. A refused file leaves the program; a taken one is a
// whole number of slots that saves and loads back byte for byte.
//
// Input: the waiting time (two bytes), then the file.
#include "fixtures/ProgramFileFixtures.h"
#include "FuzzSupport.h"

#include "construction/PsiInserter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const int32_t wait = (in.Byte() << 8) | in.Byte();
    const std::string path = fuzzing::TempFile("input.doi");
    fuzzing::WriteFile(path, in.Rest(), in.RestSize());
    const fuzzing::Bytes file = in.RestBytes();

    static const TMemoryStream untouched = progfix::PsiProgramSlots();
    TMemoryStream p = untouched;
    const int32_t result = LoadPsiProgramFile(path, wait, p);
    FUZZ_CHECK(result == 1 || result == 2 || result == -2, "a readable file is a program, a TS file or refused");
    {
        // The same load in small slices, as the editor reads a file.
        TMemoryStream sliced = untouched;
        TPsiProgramFileLoader loader;
        if (loader.Start(path, wait))
            while (!loader.Step(1 + wait % 700)) {
            }
        loader.Take(sliced);
        FUZZ_CHECK(loader.Result() == result, "a sliced load ends as the whole load");
        FUZZ_CHECK(sliced.Bytes() == p.Bytes(), "a sliced load makes the same program");
    }
    if (result == -2) {
        FUZZ_CHECK(p.Bytes() == untouched.Bytes(), "a refused file leaves the program");
        return 0;
    }
    FUZZ_CHECK(p.Size() % 256 == 0, "a program is a whole number of slots");
    if (result == 1)
        FUZZ_CHECK(p.Size() <= static_cast<int64_t>(file.size()), "a program comes from inside its file");
    else
        FUZZ_CHECK(p.Size() == (static_cast<int64_t>(file.size()) - (file[0] == 'C' ? 256 : 0)) / 188 * 256,
                   "a TS file gives one slot per whole packet");

    const std::string base = fuzzing::TempFile("again");
    FUZZ_CHECK(SavePsiProgramFile(base, 1, p, "P", 45000.0) >= 0, "a loaded program saves");
    TMemoryStream back;
    FUZZ_CHECK(LoadPsiProgramFile(base + "1.doi", 1, back) == 1, "a saved program loads");
    FUZZ_CHECK(back.Bytes() == p.Bytes(), "a saved program loads back byte for byte");
    return 0;
}
