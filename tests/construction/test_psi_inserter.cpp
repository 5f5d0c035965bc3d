// PSI inserter programs: builders from compiled tables, the empty program,
// program and TS files, and the hexadecimal editor's conversion.
#include "fixtures/TableFixture.h"

#include "common/DateCodec.h"
#include "construction/PsiInserter.h"
#include "construction/TableCompilers.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

using namespace tabfix;
namespace TP = TTableProgram;

namespace {

// Fills n slots of 256 bytes with seed + 7i, cut to eight bits, then puts the transport sync byte
// 0x47 at the start of the slots. Since 7 * 256 wraps to 0, the pattern starts over in each slot:
// Slots(3, 1) holds 47 08 0F ... three times. The seed is therefore what tells two programs apart,
// not the slot's place.
TMemoryStream Slots(int n, uint8_t seed)
{
    TMemoryStream p;
    p.SetSize(256 * n);
    for (int64_t i = 0; i < p.Size(); ++i)
        p.Memory()[i] = static_cast<uint8_t>(seed + i * 7);
    for (int k = 0; k < n; ++k)
        p.Memory()[256 * k] = 0x47;
    return p;
}

// Start of a null packet: sync byte, PID 0x1FFF, then 0x10 for payload without adaptation field
// and continuity counter 0.
Bytes NullSlotHead() { return {0x47, 0x1F, 0xFF, 0x10}; }

} // namespace

// Saving writes a .doi file and a companion .ts file and returns the size of the .doi: a 256-byte
// head, 3 program slots and 32 null slots make 256 + 768 + 8192 = 9216. The test compares both
// files byte by byte and then loads the .doi back.
TEST(PsiInserter, SaveThreeSlotsAsInserterFourAndLoadThemBack)
{
    TempDir dir;
    const TMemoryStream program = Slots(3, 1);
    const double when = EncodeDayCount({2026, 5, 4, 10, 20, 30});
    // 0xE9 is a single byte above the ASCII range. It has to reach the file as that one byte,
    // which gives the comment a length of 9; a conversion to UTF-8 would make it 10.
    const AnsiString project = "Project \xE9";
    EXPECT_EQ(SavePsiProgramFile(dir / "Oins_", 4, program, project, when), 9216);

    const Bytes doi = ReadFile(dir / "Oins_4.doi");
    ASSERT_EQ(doi.size(), 9216u);
    // The expected head starts as zeros, so the gaps between its fields are compared too. The
    // ident stands at 0, the comment's length at 32, its text from 33 and the day count at 192.
    Bytes head(256, 0);
    const std::string ident = "TOVERNALIS LTD. PSI Program-4";
    std::copy(ident.begin(), ident.end(), head.begin());
    head[32] = static_cast<uint8_t>(project.size());
    std::copy(project.begin(), project.end(), head.begin() + 33);
    TMemoryStream dateBytes;
    WriteDayCountAt(0, when, dateBytes);
    std::copy(dateBytes.Bytes().begin(), dateBytes.Bytes().end(), head.begin() + 192);
    EXPECT_EQ(Bytes(doi.begin(), doi.begin() + 256), head);
    EXPECT_EQ(Bytes(doi.begin() + 256, doi.begin() + 256 + 768), program.Bytes());
    // The trailer of 32 null slots begins right behind the program, at 256 + 768 = 1024. Apart
    // from the four head bytes these slots are zero, the control bytes included.
    for (int k = 0; k < 32; ++k) {
        Bytes slot(256, 0);
        std::copy_n(NullSlotHead().begin(), 4, slot.begin());
        const size_t at = 256 + 768 + 256 * static_cast<size_t>(k);
        ASSERT_EQ(Bytes(doi.begin() + at, doi.begin() + at + 256), slot) << k;
    }

    const Bytes ts = ReadFile(dir / "Oins_4.ts");
    // 3 program packets and 32 null packets of 188 bytes make 6580; the .ts file has no head of
    // its own.
    ASSERT_EQ(ts.size(), 6580u);
    // A slot gives its first 188 bytes to the .ts file. The other 68 are dropped, among them the
    // control bytes at 204 to 207, which is why a load from a .ts file has to fill those in again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Bytes(ts.begin() + 188 * i, ts.begin() + 188 * (i + 1)),
                  Bytes(program.Bytes().begin() + 256 * i, program.Bytes().begin() + 256 * i + 188));
    Bytes nullPacket(188, 0);
    std::copy_n(NullSlotHead().begin(), 4, nullPacket.begin());
    EXPECT_EQ(Bytes(ts.end() - 188, ts.end()), nullPacket);

    // The target starts with another size and another pattern, so a load that appended, or left
    // old bytes standing, would show.
    TMemoryStream loaded = Slots(1, 9);
    EXPECT_EQ(LoadPsiProgramFile(dir / "Oins_4.doi", 1, loaded), 1);
    EXPECT_EQ(loaded.Bytes(), program.Bytes());

    // The comment is cut to 144 characters; number 0 keeps the name as given.
    EXPECT_EQ(SavePsiProgramFile(dir / "editor.doi", 0, program, std::string(200, 'p'), when), 9216);
    const Bytes e = ReadFile(dir / "editor.doi");
    EXPECT_EQ(std::string(e.begin(), e.begin() + 29), "TOVERNALIS LTD. PSI Program-0");
    // The length byte holds the cut length, not 200. The text then ends at byte 176, which keeps
    // it clear of the day count at 192.
    EXPECT_EQ(e[32], 144);
    EXPECT_EQ(e[33 + 143], 'p');
    EXPECT_EQ(e[33 + 144], 0);
    EXPECT_EQ(ReadFile(dir / "editor.ts").size(), 6580u);
}

TEST(PsiInserter, FileNames)
{
    // A number above 0 is appended to the name together with the .doi ending; 0 and negative
    // numbers return the name unchanged.
    EXPECT_EQ(PsiProgramFileName("/p/IP_PGM/PSI_PGM/Oins_", 203), "/p/IP_PGM/PSI_PGM/Oins_203.doi");
    EXPECT_EQ(PsiProgramFileName("/p/mine.doi", 0), "/p/mine.doi");
    EXPECT_EQ(PsiProgramFileName("/p/x", -3), "/p/x");
    EXPECT_EQ(CompanionTsFileName("/p/Oins_203.doi"), "/p/Oins_203.ts");
    // The .doi ending is found whatever its case, and the new ending is written in lower case.
    EXPECT_EQ(CompanionTsFileName("/p/MINE.DOI"), "/p/MINE.ts");
    // A name without the .doi ending keeps its whole name.
    EXPECT_EQ(CompanionTsFileName("/d/prog"), "/d/prog.ts");
    // The name is shorter than the four characters of the ending, so the comparison must not reach
    // back before its start.
    EXPECT_EQ(CompanionTsFileName("ab"), "ab.ts");
}

// The two files are written independently of each other: a failure of one does not stop the other,
// and the result tells which failed, -1 for the .doi and -2 for the .ts. A folder with the file's
// name serves as the obstacle, since a folder cannot be opened for writing.
TEST(PsiInserter, SaveFailuresAreReported)
{
    TempDir dir;
    const TMemoryStream program = Slots(1, 3);
    // Both files fail: the TS result wins, as the TS file is written last.
    EXPECT_EQ(SavePsiProgramFile(dir / "missing/Oins_", 1, program, "", 0), -2);
    // Only the TS file fails: a folder stands where it would go.
    std::filesystem::create_directory(dir / "blocked.ts");
    EXPECT_EQ(SavePsiProgramFile(dir / "blocked.doi", 0, program, "", 0), -2);
    // The .doi is complete in spite of the -2: the head of 256 bytes, then 33 slots of 256 (one of
    // program, 32 of trailer), which make 8448.
    EXPECT_EQ(ReadFile(dir / "blocked.doi").size(), 256u + 8448u);
    // Only the .doi file fails.
    std::filesystem::create_directory(dir / "only.doi");
    EXPECT_EQ(SavePsiProgramFile(dir / "only.doi", 0, program, "", 0), -1);
    EXPECT_EQ(ReadFile(dir / "only.ts").size(), 33u * 188);
}

// The result names the kind of file found: 1 for a .doi known by its ident, 2 for transport
// packets, -1 for a file that cannot be read and -2 for content that is neither. The kind comes
// from the content, and a refused file must leave the program as it was.
TEST(PsiInserter, LoadResults)
{
    TempDir dir;
    const std::string ident = "TOVERNALIS LTD. PSI Program-1";
    Bytes shortDoi(ident.begin(), ident.end());
    // 8000 bytes are less than the 8448 that head and trailer take together, so no room is left
    // for program slots. The file still counts as a .doi because of its ident.
    shortDoi.resize(8000, 0x55);
    WriteFile(dir / "short.doi", shortDoi);

    // 1000 bytes hold five packets (940 bytes) and a rest of 60, which the load drops.
    Bytes ts(1000, 0);
    for (int i = 0; i < 5; ++i) {
        ts[188 * static_cast<size_t>(i)] = 0x47;
        ts[188 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(i);
    }
    WriteFile(dir / "plain.ts", ts);

    // A first byte of 'C' stands for a 256-byte head in front of the packets, so the first sync
    // byte is looked for at 256.
    Bytes headed(256 + 2 * 188, 0x11);
    headed[0] = 'C';
    headed[256] = 0x47;
    headed[256 + 188] = 0x47;
    WriteFile(dir / "headed.ts", headed);

    Bytes other(500, 0);
    other[0] = 0x48;
    WriteFile(dir / "other.bin", other);
    WriteFile(dir / "empty.ts", {});
    // Starts like a headed file but ends at 200, before the head is over; the check for the sync
    // byte at 256 must not read past the end.
    Bytes shortC(200, 0);
    shortC[0] = 'C';
    WriteFile(dir / "shortc.ts", shortC);
    // A correct sync byte, but fewer than the 188 bytes of one packet.
    Bytes partial(100, 0);
    partial[0] = 0x47;
    WriteFile(dir / "partial.ts", partial);
    Bytes headedNoSync(256 + 188, 0);
    headedNoSync[0] = 'C';
    WriteFile(dir / "headed-nosync.ts", headedNoSync);

    WriteFile(dir / "identonly.doi", Bytes(ident.begin(), ident.end()));
    Bytes odd(ident.begin(), ident.end());
    // Takes 8448 bytes for head and trailer, 512 for two slots and 100 for a part slot. The slots
    // hold 0x66 throughout, so a .doi program is accepted without sync bytes.
    odd.resize(8448 + 2 * 256 + 100, 0x66);
    WriteFile(dir / "odd.doi", odd);

    TMemoryStream p = Slots(2, 5);
    const Bytes untouched = p.Bytes();
    EXPECT_EQ(LoadPsiProgramFile(dir / "short.doi", 1, p), 1);
    EXPECT_EQ(p.Size(), 0);
    // Filled again, because the load before left the program empty and the next one has to be seen
    // emptying it.
    p = Slots(2, 5);
    EXPECT_EQ(LoadPsiProgramFile(dir / "identonly.doi", 1, p), 1); // shorter than its head
    EXPECT_EQ(p.Size(), 0);
    EXPECT_EQ(LoadPsiProgramFile(dir / "odd.doi", 1, p), 1); // whole slots only
    EXPECT_EQ(p.Bytes(), Bytes(512, 0x66));

    EXPECT_EQ(LoadPsiProgramFile(dir / "plain.ts", 1, p), 2);
    ASSERT_EQ(p.Size(), 5 * 256);
    for (int i = 0; i < 5; ++i) {
        const uint8_t* s = p.Memory() + 256 * i;
        EXPECT_EQ(s[0], 0x47);
        EXPECT_EQ(s[1], i);
        // Bytes 204 to 207 do not come from the file: the wait passed to the load goes into 205
        // and 206, high byte first, with 0 on both sides. A wait of 1 gives 00 00 01 00, and
        // 0x1234 below gives 00 12 34 00.
        EXPECT_EQ(Bytes(s + 204, s + 208), (Bytes{0x00, 0x00, 0x01, 0x00}));
    }
    EXPECT_EQ(LoadPsiProgramFile(dir / "headed.ts", 0x1234, p), 2);
    ASSERT_EQ(p.Size(), 2 * 256);
    EXPECT_EQ(p.Memory()[1], 0x11);
    EXPECT_EQ(Bytes(p.Memory() + 204, p.Memory() + 208), (Bytes{0x00, 0x12, 0x34, 0x00}));

    // Back to the content held in untouched, so that the refused loads below have something to
    // spoil.
    p = Slots(2, 5);
    const std::map<std::string, int> refused = {
        {"other.bin", -2}, {"empty.ts", -2},        {"shortc.ts", -2}, {"partial.ts", -2},
        {"headed-nosync.ts", -2}, {"does-not-exist.doi", -1},
    };
    for (const auto& [name, result] : refused) {
        EXPECT_EQ(LoadPsiProgramFile(dir / name, 1, p), result) << name;
        EXPECT_EQ(p.Bytes(), untouched) << name;
    }
    EXPECT_EQ(LoadPsiProgramFile(dir.path.string(), 1, p), -1); // a folder cannot be read
}

// Grid rows and columns count from 1, with row 0 and column 0 as headings, so cell (r, c) is byte
// c - 1 of slot r - 1. The automatic rules then write over the control bytes at 204 to 207,
// whatever the cells hold.
TEST(PsiInserter, EditorGridConversion)
{
    TMemoryStream p;
    TPsiEditorGrid empty{.RowCount = 12, .Cell = [](int32_t, int32_t) { return AnsiString(); }};
    CompilePsiEditor(empty, {.AutoWaitTime = true, .WaitTime = 300, .AutoContinuity = true}, p);
    // A grid without text still compiles to one slot, filled with FF.
    ASSERT_EQ(p.Size(), 256);
    for (int i = 0; i < 256; ++i)
        if (i < 204 || i > 207) {
            ASSERT_EQ(p.Memory()[i], 0xFF) << i;
        }
    // The wait of 300 is 0x012C, stored high byte first; the last 01 comes from the automatic
    // continuity.
    EXPECT_EQ(Bytes(p.Memory() + 204, p.Memory() + 208), (Bytes{0x00, 0x01, 0x2C, 0x01}));
    auto rows = PsiEditorRows(p);
    // The rows come without the heading row: one for the slot and ten empty ones to type in.
    EXPECT_EQ(rows.size() + 1, 1u + 11u); // row count = slots + 11 with the heading row
    EXPECT_EQ(rows[0][0], "FF");
    EXPECT_EQ(rows[0][205], "01");
    EXPECT_TRUE(rows[1].empty());

    // Typed cells: "A" reads as AF, "xy" as FF, lower case as hex; the program
    // ends at the last row whose first cell holds text.
    std::map<std::pair<int, int>, AnsiString> cells = {
        {{1, 1}, "47"}, {{1, 2}, "a"}, {{1, 3}, "xy"}, {{1, 4}, "1g"}, {{1, 5}, "0c3"},
        {{3, 1}, "47"}, {{3, 2}, " 1"}, {{4, 2}, "12"}, // row 4 has no first cell: not counted
    };
    TPsiEditorGrid typed{.RowCount = 20, .Cell = [&](int32_t r, int32_t c) {
                             auto it = cells.find({r, c});
                             return it == cells.end() ? AnsiString() : it->second;
                         }};
    CompilePsiEditor(typed, {.AutoWaitTime = false, .WaitTime = 1, .AutoContinuity = false}, p);
    ASSERT_EQ(p.Size(), 3 * 256);
    // Columns 1 to 5 in turn: "47" as it stands, "a" filled up to AF, "xy" and "1g" refused as FF,
    // and "0c3" cut to its first two characters. The sixth cell is empty and also gives FF.
    EXPECT_EQ(Bytes(p.Memory(), p.Memory() + 6), (Bytes{0x47, 0xAF, 0xFF, 0xFF, 0x0C, 0xFF}));
    // With both automatic rules off, the control bytes are plain cells, so an empty one stays FF.
    EXPECT_EQ(p.Memory()[207], 0xFF);
    EXPECT_EQ(p.Memory()[256], 0xFF); // an empty row 2 is all FF
    EXPECT_EQ(p.Memory()[513], 0xFF); // " 1" is not hexadecimal
    rows = PsiEditorRows(p);
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0][1], "AF");
    // The wait position is kept within 1..10000.
    CompilePsiEditor(empty, {.AutoWaitTime = true, .WaitTime = 20000, .AutoContinuity = false}, p);
    // 20000 is cut to 10000, which is 0x2710. Byte 207 stays FF because the automatic continuity
    // is off.
    EXPECT_EQ(Bytes(p.Memory() + 204, p.Memory() + 208), (Bytes{0x00, 0x27, 0x10, 0xFF}));
}

// The load in slices of any size makes the program the whole load makes; the
// program changes only when the loaded one is taken.
TEST(PsiInserter, SlicedLoadsMakeTheSameProgram)
{
    TempDir dir;
    Bytes ts(1000 * 188);
    // Puts a sync byte at the start of each packet and lets the other bytes depend on the packet's
    // number too, so a packet copied to the wrong slot shows.
    for (size_t i = 0; i < ts.size(); ++i)
        ts[i] = i % 188 == 0 ? 0x47 : static_cast<uint8_t>(i * 13 + i / 188);
    WriteFile(dir / "plain.ts", ts);
    Bytes headed(256, 0x22);
    headed[0] = 'C';
    headed.insert(headed.end(), ts.begin(), ts.begin() + 20 * 188 + 100); // a part packet at the end
    WriteFile(dir / "headed.ts", headed);
    const std::string ident = "TOVERNALIS LTD. PSI Program-3";
    Bytes doi(ident.begin(), ident.end());
    doi.resize(256, 0);
    const TMemoryStream body = Slots(40, 9);
    doi.insert(doi.end(), body.Bytes().begin(), body.Bytes().end());
    // The program's size is worked out from the file's: 256 for the head and 8192 for the trailer
    // come off, and 10240 + 77 are left, which is 40 whole slots.
    doi.resize(doi.size() + 8192 + 77, 0); // the trailer and a part slot
    WriteFile(dir / "program.doi", doi);

    // The TS file's program as its packets say.
    Bytes want(1000 * 256, 0);
    for (size_t k = 0; k < 1000; ++k) {
        std::copy_n(ts.begin() + static_cast<std::ptrdiff_t>(k * 188), 188, want.begin() + static_cast<std::ptrdiff_t>(k * 256));
        // The wait 0x0102 passed to Start below, high byte first. It applies to the two .ts files;
        // the .doi brings its own control bytes.
        want[k * 256 + 205] = 0x01;
        want[k * 256 + 206] = 0x02;
    }
    struct Case {
        std::string File;
        int32_t Result;
        Bytes Program;
    };
    const std::vector<Case> cases = {
        {"plain.ts", 2, want},
        {"headed.ts", 2, Bytes(want.begin(), want.begin() + 20 * 256)},
        {"program.doi", 1, body.Bytes()},
    };
    for (const Case& c : cases)
        for (int64_t slice : {int64_t{1}, int64_t{188 * 7 + 5}, int64_t{256 * 3}, int64_t{1} << 30}) {
            SCOPED_TRACE(c.File + " slice " + std::to_string(slice));
            TMemoryStream p = Slots(2, 5);
            const Bytes before = p.Bytes();
            TPsiProgramFileLoader loader;
            ASSERT_TRUE(loader.Start(dir / c.File, 0x0102));
            int64_t read = loader.BytesRead();
            while (!loader.Step(slice)) {
                // A step that does not end the load must have read something, or a loop such as
                // this one would not come to an end.
                EXPECT_GT(loader.BytesRead(), read);
                read = loader.BytesRead();
            }
            EXPECT_EQ(loader.BytesRead(), loader.BytesTotal());
            EXPECT_EQ(loader.Result(), c.Result);
            // The load has ended, yet the program is still the old one; Take is what replaces it.
            EXPECT_EQ(p.Bytes(), before);
            loader.Take(p);
            ASSERT_EQ(p.Size(), static_cast<int64_t>(c.Program.size()));
            EXPECT_TRUE(p.Bytes() == c.Program);
        }
}

// A file that becomes shorter during its load, a file longer than 32 MB (read
// as far as 32 MB), a load taken before its end.
TEST(PsiInserter, SlicedLoadEdges)
{
    TempDir dir;
    Bytes ts(3000 * 188, 0);
    for (size_t i = 0; i < ts.size(); i += 188)
        ts[i] = 0x47;
    WriteFile(dir / "shrinks.ts", ts);
    TMemoryStream p = Slots(2, 5);
    const Bytes before = p.Bytes();
    {
        TPsiProgramFileLoader loader;
        ASSERT_TRUE(loader.Start(dir / "shrinks.ts", 1));
        EXPECT_FALSE(loader.Step(188 * 100));
        loader.Take(p); // not ended yet: nothing changes
        EXPECT_EQ(p.Bytes(), before);
        // Cuts the file to 94000 bytes after the first 18800 were asked for. The loader still
        // counts on the 564000 bytes it had at Start, so it runs out of data early and has to
        // report -1, not a shorter program.
        ASSERT_EQ(::truncate((dir / "shrinks.ts").c_str(), 188 * 500), 0);
        while (!loader.Step(188 * 100)) {
        }
        EXPECT_EQ(loader.Result(), -1);
        loader.Take(p);
        EXPECT_EQ(p.Bytes(), before);
    }

    Bytes big(TPsiProgramFile::MaxFileBytes + 3 * 188, 0);
    for (size_t i = 0; i < big.size(); i += 188)
        big[i] = 0x47;
    WriteFile(dir / "big.ts", big);
    EXPECT_EQ(LoadPsiProgramFile(dir / "big.ts", 1, p), 2);
    // The division comes first, so a packet that the limit cuts in two is not counted.
    EXPECT_EQ(p.Size(), TPsiProgramFile::MaxFileBytes / 188 * 256);
}

// The editor's grid compiled in place from the program it shows and the cells
// typed over it gives the program the compile of the grid's texts gives.
TEST(PsiInserter, TypedCellsCompileAsTheGridTheyShow)
{
    struct Case {
        const char* Name;
        int ShownSlots;  // when the grid showed the program
        int StreamSlots; // the program's slots now
        TPsiEditorEdits Edits;
    };
    // The cases bear mostly on the slot count, which follows the last row with text in its first
    // cell. Emptying cells (4, 1) and (3, 1) of four slots leaves two, and the "55" typed in row 3
    // goes with them; typing (4, 1) after two slots makes four, with row 3 in between.
    const std::vector<Case> cases = {
        {"nothing typed", 4, 4, {}},
        {"bytes typed", 4, 4, {{{1, 1}, "12"}, {{2, 7}, "a"}, {{3, 200}, "zz"}, {{4, 256}, "1234"}, {{4, 205}, ""}}},
        {"the last rows' first cells emptied", 4, 4, {{{4, 1}, ""}, {{3, 1}, ""}, {{3, 2}, "55"}}},
        {"every first cell emptied", 3, 3, {{{1, 1}, ""}, {{2, 1}, ""}, {{3, 1}, ""}}},
        {"a new slot after an empty row", 2, 2, {{{4, 1}, "47"}, {{4, 9}, "9"}, {{3, 5}, "01"}}},
        {"a row typed past the program without a first cell", 2, 2, {{{5, 3}, "47"}}},
        {"the program grew since it was shown", 2, 5, {{{2, 3}, "AA"}}},
        {"the program shrank since it was shown", 5, 2, {{{1, 3}, "AA"}}},
        {"a typed first cell in the heading row or column is no byte", 2, 2, {{{0, 1}, "47"}, {{1, 0}, "47"}}},
    };
    for (const Case& c : cases)
        for (const TPsiEditorOptions& o : {TPsiEditorOptions{.AutoWaitTime = true, .WaitTime = 1500, .AutoContinuity = true},
                                           TPsiEditorOptions{.AutoWaitTime = false, .WaitTime = 1, .AutoContinuity = false}}) {
            SCOPED_TRACE(std::string(c.Name) + (o.AutoWaitTime ? ", automatic rules" : ", manual rules"));
            const TMemoryStream program = Slots(c.StreamSlots, 3);
            // The row count belongs to the grid as it was shown, so it follows ShownSlots even
            // where the stream has grown or shrunk since.
            const int32_t rowCount = c.ShownSlots + 11;
            TPsiEditorGrid grid{.RowCount = rowCount, .Cell = [&](int32_t r, int32_t col) {
                                    return PsiEditorCellText(program, c.ShownSlots, c.Edits, r, col);
                                }};
            TMemoryStream want;
            CompilePsiEditor(grid, o, want);
            // The in-place compile reads its source from the stream it writes to, so it gets a
            // copy, and program stays as the source of the grid's texts.
            TMemoryStream got = program;
            CompilePsiEditor(got, c.ShownSlots, rowCount, c.Edits, o);
            ASSERT_EQ(got.Size(), want.Size());
            EXPECT_TRUE(got.Bytes() == want.Bytes());
        }
    // What the grid shows.
    const TMemoryStream program = Slots(2, 3);
    const TPsiEditorEdits edits = {{{2, 3}, "xyz"}};
    EXPECT_EQ(PsiEditorCellText(program, 2, edits, 0, 0), " No");
    EXPECT_EQ(PsiEditorCellText(program, 2, edits, 0, 256), "256");
    EXPECT_EQ(PsiEditorCellText(program, 2, edits, 12, 0), " 12");
    // A typed text is shown as typed; cutting and reading it as hexadecimal is left to the
    // compile.
    EXPECT_EQ(PsiEditorCellText(program, 2, edits, 2, 3), "xyz");
    EXPECT_EQ(PsiEditorCellText(program, 2, edits, 1, 1), "47");
    EXPECT_EQ(PsiEditorCellText(program, 2, edits, 3, 1), "");
    EXPECT_EQ(PsiEditorCellText(program, 5, edits, 3, 1), ""); // past the program's end
    EXPECT_EQ(PsiEditorCellText(program, 2, edits, 1, 257), "");
}

// The builders collect the compiled packets into one program of 256-byte slots and leave out
// tables whose mode or source says that they are not inserted. They replace what the target held,
// down to size 0.
TEST(PsiInserter, BuildersFollowModes)
{
    TMemoryStream r;
    InitTableReport(r, 1, "", 0);
    SetPatEntries(r, 2, {{1000, 103}, {1500, 153}});
    ResizePmtArea(r, 2);
    for (int i = 1; i <= 2; ++i) {
        const int64_t c = PmtCell(r, i);
        SetDwordAt(r, c + TTableReport::HeaderMode, 0x80000000u);
        SetDwordAt(r, c + TTableReport::HeaderTableId, 2);
        SetDwordAt(r, c + TTableReport::HeaderPid, 103 + 50 * (i - 1));
        // Length 13 fits one packet; 400 lies between 365 and 548 and takes three.
        SetDwordAt(r, c + TTableReport::HeaderSectionLength, i == 1 ? 13 : 400); // one and three packets
        SetDwordAt(r, c + TTableReport::HeaderPmtSource, i == 1 ? 0 : 0x80000000u);
    }
    SetDwordAt(r, Area(r, TTableReport::SdtPointer) + TTableReport::HeaderMode, 0x80000004u);
    SetDwordAt(r, Area(r, TTableReport::NitPointer) + TTableReport::HeaderMode, 0x80000001u);
    CompilePATProgram(r);
    CompilePMTPrograms(r);
    CompileSDTProgram(r);
    CompileNITProgram(r);

    TMemoryStream p;
    BuildPatPmtInserterProgram(r, p); // PAT from an input port: only the PMTs
    ASSERT_EQ(p.Size(), 4 * 256);
    EXPECT_EQ(p.Memory()[2], 103);
    EXPECT_EQ(p.Memory()[256 + 2], 153);
    // Bit 0x40 marks the packet where a section starts: set in the first packet of the second PMT,
    // clear in the one that continues it.
    EXPECT_EQ(p.Memory()[256 + 1] & 0x40, 0x40);
    EXPECT_EQ(p.Memory()[512 + 1] & 0x40, 0);

    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderMode, 0x80000004u);
    SetDwordAt(r, PmtCell(r, 2) + TTableReport::HeaderPmtSource, 0x80000003u);
    // The compilers carry the mode and the PMT source into the program area, which is what the
    // builders go by, so new header values take effect after another compile.
    CompilePATProgram(r);
    CompilePMTPrograms(r);
    BuildPatPmtInserterProgram(r, p); // PAT "do not modify" is inserted, a switched-off PMT is not
    ASSERT_EQ(p.Size(), 2 * 256);
    EXPECT_EQ(p.Memory()[2], 0);
    EXPECT_EQ(p.Memory()[256 + 2], 103);

    BuildSdtInserterProgram(r, p); // SDT "do not modify": nothing
    EXPECT_EQ(p.Size(), 0);
    BuildNitInserterProgram(r, p);
    ASSERT_EQ(p.Size(), 256);
    EXPECT_EQ(p.Memory()[2], 0x10); // PID from the header (the fresh report's empty NIT)

    // A garbled program area builds nothing and reads nothing out of range.
    SetDwordAt(r, TTableReport::PatPmtProgramPointer, 0x7FFFFFF0u);
    BuildPatPmtInserterProgram(r, p);
    EXPECT_EQ(p.Size(), 0);
    // Area pointers count from 0x1000, so this one puts the program 0x100 bytes before the image's
    // end. Its mode word and packet count can be read there, but the slots would begin 0x400
    // further on, past the end.
    SetDwordAt(r, TTableReport::NitProgramPointer, static_cast<uint32_t>(r.Size() - 0x1000 - 0x100));
    SetDwordAt(r, r.Size() - 0x100 + TP::ModeWord, 0x80000000u);
    SetDwordAt(r, r.Size() - 0x100 + TP::PacketCount, 6);
    BuildNitInserterProgram(r, p);
    EXPECT_EQ(p.Size(), 0);
}

// Works on the global state, so the test sets the output, the inserter table and the stream
// itself. The entries start enabled to let the one that is switched off stand out.
TEST(PsiInserter, EmptyProgramDisablesTheInserter)
{
    SelectedOutput = 3;
    PsiInserters = {};
    for (auto& row : PsiInserters)
        for (auto& e : row)
            e.Enabled = true;
    // Leaves 4096 bytes of older content that the single empty slot has to replace.
    QZnet.InserterProgramStream.SetSize(4096);
    EXPECT_TRUE(MakeEmptyInserterProgram(2, 1));
    Bytes slot(256, 0);
    std::copy_n(NullSlotHead().begin(), 4, slot.begin());
    // The wait is 0x1000, stored high byte first in bytes 205 and 206.
    slot[205] = 0x10;
    EXPECT_EQ(QZnet.InserterProgramStream.Bytes(), slot);
    EXPECT_FALSE(PsiInserters[3][2].Enabled);
    EXPECT_TRUE(PsiInserters[2][2].Enabled);
    EXPECT_EQ(PsiInserters[2][2].Work, 1);

    // No such inserter: only the program changes.
    PsiInserters[3][2].Enabled = true;
    EXPECT_FALSE(MakeEmptyInserterProgram(13, 2));
    EXPECT_FALSE(MakeEmptyInserterProgram(0, 2));
    EXPECT_EQ(QZnet.InserterProgramStream.Bytes(), slot);
    EXPECT_TRUE(PsiInserters[3][2].Enabled);
    EXPECT_EQ(PsiInserters[2][2].Work, 1);
}
