// The IP remultiplexer's program files: the IP connection list (Connect.ini)
// and the PID filter program (.dpi), loaded and added.
//
// Properties: a file that is refused leaves the program in memory exactly as
// it was and says why; a list taken holds at most its 256 entries in its fixed
// size and saves and loads back unchanged; a PID filter program taken has its
// head and the count of the entries present, and saves and loads back unchanged.
//
// Input: one option byte (bit 0: the file is also offered as a connection
// list; bit 1: as a PID filter program), then the file.
#include "FuzzSupport.h"

#include "common/StreamHelpers.h"
#include "construction/DevicePrograms.h"
#include "device/ip/IpProgramFiles.h"
#include "device/ip/IpProgramTables.h"
#include "device/multiformat/MultiformatPrograms.h"

namespace {

// The list the program holds: two entries.
const TMemoryStream& HeldList()
{
    static const TMemoryStream list = [] {
        TMemoryStream l;
        for (uint32_t k = 1; k <= 2; ++k) {
            TMemoryStream e(20);
            SetDwordAt(e, TIpConnectionList::Address, 0xEF010100u + k);
            SetDwordAt(e, TIpConnectionList::PortWord, 57000 + k);
            AddIPConnection(e, l);
        }
        return l;
    }();
    return list;
}

// The PID filter program the program holds: two entries.
const TMemoryStream& HeldProgram()
{
    static const TMemoryStream program = [] {
        TMemoryStream p(TPidFilterProgram::FirstEntry);
        AddPIDFilterEntry(0x100, 0x100, 57001, p);
        AddPIDFilterEntry(0x101, 0x201, 57002, p);
        return p;
    }();
    return program;
}

void ConnectionList(const std::string& path)
{
    TMemoryStream list = HeldList();
    AnsiString comment;
    const TFileResult load = LoadIPConnectionList(path, list, comment);
    FUZZ_CHECK(!comment.empty(), "a connection list load says what it did");
    if (load != TFileResult::Done) {
        FUZZ_CHECK(list.Bytes() == HeldList().Bytes(), "a refused connection list keeps the list");
        TMemoryStream added = HeldList();
        FUZZ_CHECK(AddIPConnectionListFile(path, added, comment) == TFileResult::CannotOpen,
                   "a file refused for the load is refused for the add");
        FUZZ_CHECK(added.Bytes() == HeldList().Bytes(), "a refused add keeps the list");
        return;
    }
    FUZZ_CHECK(list.Size() == TIpConnectionList::Size, "a loaded list has its size");
    const std::string again = fuzzing::TempFile("again.ini");
    std::remove(again.c_str());
    FUZZ_CHECK(SaveIPConnectionList(again, list, 45000.5, comment) == TFileResult::Done, "a loaded list saves");
    TMemoryStream back;
    FUZZ_CHECK(LoadIPConnectionList(again, back, comment) == TFileResult::Done, "a saved list loads");
    // Entries whose port is 0 are not saved, and a saved name is cut at a
    // zero byte: compare the entries a save keeps.
    for (int k = 1, b = 1; k <= TIpConnectionList::EntryCount; ++k) {
        const int64_t o = TIpConnectionList::EntryOffset(k);
        if ((DwordAt(list, o + TIpConnectionList::PortWord) & 0xFFFF) == 0)
            continue;
        const int64_t p = TIpConnectionList::EntryOffset(b++);
        FUZZ_CHECK(DwordAt(back, p) == DwordAt(list, o) &&
                       DwordAt(back, p + TIpConnectionList::PortWord) == DwordAt(list, o + TIpConnectionList::PortWord),
                   "a saved entry loads back");
    }
    TMemoryStream added = HeldList();
    FUZZ_CHECK(AddIPConnectionListFile(path, added, comment) == TFileResult::Done, "a loaded file adds");
    FUZZ_CHECK(added.Size() == TIpConnectionList::Size, "adding keeps the list's size");
}

void PidFilterProgram(const std::string& path, size_t size)
{
    TMemoryStream program = HeldProgram();
    AnsiString comment;
    double saved = 0;
    if (!LoadPidFilterProgramFile(path, program, comment, saved)) {
        FUZZ_CHECK(program.Bytes() == HeldProgram().Bytes(), "a refused PID filter program keeps the program");
        FUZZ_CHECK(!comment.empty(), "a refused PID filter program says why");
        TMemoryStream added = HeldProgram();
        FUZZ_CHECK(!AddPidFilterProgramFile(path, added, comment), "a file refused for the load is refused for the add");
        FUZZ_CHECK(added.Bytes() == HeldProgram().Bytes(), "a refused add keeps the program");
        return;
    }
    const int64_t n = program.Size();
    FUZZ_CHECK(n >= TPidFilterFile::HeadSize && n <= TPidFilterFile::MaxFileBytes && n <= static_cast<int64_t>(size),
               "a loaded program is the file's first bytes");
    FUZZ_CHECK(DwordAt(program, TPidFilterProgram::Count) == static_cast<uint32_t>((n - 256) / 6),
               "a loaded program counts the entries present");
    const std::string again = fuzzing::TempFile("again.dpi");
    FUZZ_CHECK(SavePidFilterProgramFile(program, again, 2, "Project", 45000.5, comment), "a loaded program saves");
    TMemoryStream back;
    FUZZ_CHECK(LoadPidFilterProgramFile(again, back, comment, saved), "a saved program loads");
    FUZZ_CHECK(back.Bytes() == program.Bytes(), "a saved program loads back byte for byte");

    TMemoryStream added = HeldProgram();
    FUZZ_CHECK(AddPidFilterProgramFile(path, added, comment), "a loaded file adds");
    const uint32_t count = DwordAt(added, TPidFilterProgram::Count);
    FUZZ_CHECK(count >= 2 && added.Size() == TPidFilterProgram::FirstEntry + 6 * static_cast<int64_t>(count),
               "adding keeps the entries there and the count of the entries present");
}

// The multiformat device's .dpi: loaded, arranged and shown as the panel does.
void Asi6PidFilterProgram(const std::string& path, size_t size)
{
    TMemoryStream program = HeldProgram();
    AnsiString comment;
    if (!LoadAsi6PidFilterFile(path, program, comment)) {
        FUZZ_CHECK(program.Bytes() == HeldProgram().Bytes(), "a refused multiformat program keeps the program");
        FUZZ_CHECK(!comment.empty(), "a refused multiformat program says why");
        return;
    }
    const int64_t n = program.Size();
    FUZZ_CHECK(n >= 256 && n <= Asi6PidFileLimit && n <= static_cast<int64_t>(size),
               "a loaded multiformat program is the file's first bytes");
    for (int32_t key = 0; key < 3; ++key) {
        ArrangePidFilterProgram(program, key, 0, true);
        const TGrid grid = Asi6PidFilterGrid(program);
        FUZZ_CHECK(grid.RowCount() == (program.Size() - 256) / 6 + 17, "every entry shown, 16 rows after them");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const uint8_t options = in.Byte();
    const std::string path = fuzzing::TempFile("input.file");
    fuzzing::WriteFile(path, in.Rest(), in.RestSize());
    if (options & 1)
        ConnectionList(path);
    if (options & 2)
        PidFilterProgram(path, in.RestSize());
    if (options & 4)
        Asi6PidFilterProgram(path, in.RestSize());
    return 0;
}
