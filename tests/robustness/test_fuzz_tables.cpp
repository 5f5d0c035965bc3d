// The table compilers and the inserter program builders over damaged table
// reports: pointers, entry counts, section lengths and modes overwritten, the
// image cut short.
#include "fixtures/ProgramFileFixtures.h"
#include "fixtures/TableFixture.h"
#include "fixtures/TsFixtures.h"
#include "Mutator.h"

#include "construction/EsTable.h"
#include "construction/PsiInserter.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"

using namespace tabfix;
using fuzz::Bytes;
namespace SP = TStreamParameters;

namespace {

TMemoryStream EditedReport() { return progfix::EditedTableReport(); }

// Offsets of the fields the mutator is told about, taken from the undamaged report. The area
// pointers are followed once here, so the offsets fit the valid image and stay the same for all
// cases.
std::vector<int64_t> TableFields(const TMemoryStream& r)
{
    std::vector<int64_t> f = {TTableReport::EndOfData, TTableReport::PmtModeWord, TTableReport::BlockSize,
                              SP::TransportStreamId, SP::PatPmtRepetition};
    // The pointers lie four bytes apart, and the last one is included.
    for (int64_t p = TTableReport::FirstPointer; p <= TTableReport::NextProgramPointer; p += 4)
        f.push_back(p);
    std::vector<int64_t> headers = {Area(r, TTableReport::PatPointer), Area(r, TTableReport::SdtPointer),
                                    Area(r, TTableReport::NitPointer)};
    for (int i = 1; i <= 3; ++i)
        headers.push_back(PmtCell(r, i));
    for (int64_t h : headers)
        for (int64_t field = TTableReport::HeaderMode; field <= TTableReport::HeaderPmtSource; field += 4)
            f.push_back(h + field);
    // Four program cells from index 0, one for each of the four slots the undamaged report builds
    // below.
    const int64_t q = Area(r, TTableReport::PatPmtProgramPointer);
    for (int i = 0; i <= 3; ++i)
        for (int64_t field : {TTableProgram::PacketCount, TTableProgram::ModeWord, TTableProgram::PmtCount,
                              TTableProgram::PmtSource})
            f.push_back(q + i * TTableProgram::CellSize + field);
    return f;
}

} // namespace

TEST(FuzzTables, CompilersAndBuildersOnGarbledReports)
{
    const TMemoryStream valid = EditedReport();
    const Bytes base = valid.Bytes();
    const std::vector<int64_t> fields = TableFields(valid);
    {
        TMemoryStream r = valid;
        // A braced list is evaluated left to right, so the PAT is compiled first and the NIT last,
        // all on the same report. This baseline shows that the undamaged image works before any
        // damage is judged.
        for (const TCompileResult& c : {CompilePATProgram(r), CompilePMTPrograms(r), CompileSDTProgram(r),
                                        CompileNITProgram(r)})
            ASSERT_TRUE(c.Ok && c.Sections > 0);
        TMemoryStream p;
        BuildPatPmtInserterProgram(r, p);
        ASSERT_EQ(p.Size(), 4 * TProgramSlot::Size);
    }
    int compiled = 0;
    fuzz::Mutator m(0x5EED0201);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    for (int i = 0; i < fuzz::Cases; ++i) {
        dog.Case("table compilers", i);
        SCOPED_TRACE("case " + std::to_string(i));
        TMemoryStream r;
        // Each case starts again from the untouched base, so damage does not pile up from one case
        // to the next.
        r.Bytes() = m.Mutate(base, fields);
        const int64_t before = r.Size();
        // The results of these two readers are dropped: they only have to come back from a damaged
        // report.
        ReadTableModes(r);
        StreamParameterRows(r);
        // Section counts are summed without a check per case, because a damaged table may well
        // give none. The total is judged after the loop.
        compiled += CompilePATProgram(r).Sections + CompilePMTPrograms(r).Sections + CompileSDTProgram(r).Sections +
                    CompileNITProgram(r).Sections;
        // The PAT-PMT program area grows to at most 273 cells.
        ASSERT_LE(r.Size(), before + 273 * TTableProgram::CellSize);
        TMemoryStream p;
        BuildPatPmtInserterProgram(r, p);
        ASSERT_EQ(p.Size() % TProgramSlot::Size, 0);
        ASSERT_LE(p.Size(), (MaxPatEntries + 1) * TTableProgram::MaxSlots * TProgramSlot::Size);
        // The same program stream is used again. The limit is now that of a single table, and it
        // covers the whole stream, including anything the builder left in it from before.
        BuildSdtInserterProgram(r, p);
        ASSERT_LE(p.Size(), TTableProgram::MaxSlots * TProgramSlot::Size);
        BuildNitInserterProgram(r, p);
        ASSERT_LE(p.Size(), TTableProgram::MaxSlots * TProgramSlot::Size);

        // The ES table stored in front of the PAT area: refused with the
        // report unchanged, or stored with every area behind it.
        const Bytes compiledReport = r.Bytes();
        TMemoryStream records(static_cast<int64_t>(1 + m.Below(3)) * TEsTable::RecordSize);
        if (StoreEsTable(r, records)) {
            // The count field holds the number of records minus one: three records are stored as
            // 2.
            ASSERT_EQ(DwordAt(r, TEsTable::Count) + 1, records.Size() / TEsTable::RecordSize);
            ASSERT_EQ(static_cast<int64_t>(DwordAt(r, TTableReport::EndOfData)), r.Size());
        } else {
            ASSERT_EQ(r.Bytes(), compiledReport);
        }
    }
    // More than three sections per case on average: 1000 cases would need at least 3001.
    EXPECT_GT(compiled, fuzz::Cases * 3); // most damage still compiles
}
