/*
 * Drives the edits of an output report image and reads the result back as raw dwords. An image has
 * a head of 0x1000 bytes, then a block with pointer slots, PID records of 0x400 bytes sorted by
 * output PID, and table areas whose pointers count from 0x1000. An insertion or removal shifts
 * what lies behind it, so counts, pointers, block size and the total size in the first dword have
 * to change together. Refused edits are checked against a copy of the bytes taken beforehand.
 */
#include "construction/OutputEdits.h"
#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <deque>

using namespace repfix;
namespace O = OutputReport;

namespace {

uint32_t D(const TMemoryStream& s, int64_t off) { return DwordAt(s, off); }

// Lists the output PIDs in record order, so callers can check the sorting too. The mask drops the
// 0x4000 flag stored with the PID: 0x412C & 0x1FFF = 300.
std::vector<uint32_t> OutputPids(const TMemoryStream& r)
{
    std::vector<uint32_t> v;
    for (uint32_t k = 1; k <= D(r, O::PidCount); ++k)
        v.push_back(D(r, O::FirstRecord + (k - 1) * 0x400 + 0x10) & 0x1FFF);
    return v;
}

// A scripted operator for the input dialogs.
struct Script {
    // Answers are taken from the front, one per query. Calling front() on an empty deque is
    // undefined, so a test must queue at least as many answers as the edit asks for.
    std::deque<std::pair<bool, std::string>> answers;
    std::vector<std::string> defaults;
    std::vector<std::string> comments;
    int resets = 0;
    // The callbacks capture this, so the Script must stay in place and outlive the TConstructorUi
    // it returns.
    TConstructorUi Ui()
    {
        TConstructorUi ui;
        ui.SelectedOutput = 2;
        ui.InputQuery = [this](const AnsiString&, const AnsiString&, AnsiString& text) {
            // The incoming text is the default offered to the operator; it has to be recorded
            // before the typed answer replaces it.
            defaults.push_back(text);
            auto [ok, typed] = answers.front();
            answers.pop_front();
            text = typed;
            return ok;
        };
        ui.Comment = [this](const AnsiString& t) { comments.push_back(t); };
        ui.ResetSelection = [this] { ++resets; };
        return ui;
    }
};

// An output holding one user-defined record per PID (other source than the tests insert).
TMemoryStream OutputWith(std::initializer_list<int32_t> pids)
{
    TMemoryStream out = FreshOutput();
    for (int32_t p : pids) {
        int32_t np = 0;
        // EXPECT is used because gtest's ASSERT macros return without a value and would not
        // compile in a function returning a stream.
        EXPECT_EQ(InsertUserDefinedES(p, 7000, np, out), TInsertResult::Inserted);
    }
    return out;
}

} // namespace

TEST(OutputEdits, NewServiceSlotsGrowThePmtAreaAndKeepTheBlockSizeTrue)
{
    TMemoryStream out = FreshOutput();
    ASSERT_TRUE(CreateNewTable(0x64, 2, out));
    // A service slot takes 0x1000 bytes: 30720 + 4096 = 34816. The areas behind the PMT area move
    // by that much, while the PMT pointer stays, since the slot is put in at 0x1000 + 0x1800 =
    // 0x2800.
    EXPECT_EQ(out.Size(), 34816);
    EXPECT_EQ(D(out, 0), 34816u);
    EXPECT_EQ(D(out, O::SdtPointer), 0x3800u);
    EXPECT_EQ(D(out, 0x1020), 0x4000u);
    EXPECT_EQ(D(out, O::PmtPointer), 0x1800u);
    EXPECT_EQ(D(out, 0x2800 + 0x10), 0x64u);
    EXPECT_EQ(D(out, 0x2800 + 0x14), 2u);
    // Section length of a PMT without streams: 5 bytes of header after the length field, 2 for the
    // PCR PID, 2 for the program info length and 4 for the CRC.
    EXPECT_EQ(D(out, 0x2800 + 0x20), 13u);
    EXPECT_EQ(D(out, 0x2800 + 0x24), 2u);
    // The block size follows the block (the empty report's 0x6800 plus the slot).
    EXPECT_EQ(D(out, O::BlockSize), 0x7800u);
    ASSERT_TRUE(CreateNewTable(0x65, 2, out));
    // The count includes the spare slot at the end, so two new tables give 3. The second table
    // goes behind the first, not in front of it.
    EXPECT_EQ(ServiceSlotCount(out), 3);
    EXPECT_EQ(D(out, 0x2800 + 0x10), 0x64u);
    EXPECT_EQ(D(out, 0x3800 + 0x10), 0x65u);
    // The block size leaves out the 0x1000 bytes of the head.
    EXPECT_EQ(D(out, O::BlockSize) + 0x1000, static_cast<uint32_t>(out.Size()));
}

TEST(OutputEdits, StandardAndUserDefinedTables)
{
    TMemoryStream out = FreshOutput();
    // CAT: made valid, body emptied.
    SetDwordAt(out, 0x1000 + 0x3800 + 0x400, 0xDEADBEEF);
    // The dword planted in the body must be gone afterwards, which shows that old content is
    // cleared and not just marked valid.
    ASSERT_TRUE(CreateNewTable(1, 1, out));
    EXPECT_EQ(D(out, 0x1000 + 0x3800 + 0x24), 2u);
    // A CAT section without descriptors has 5 header bytes after the length field and 4 of CRC.
    // The area already exists in a fresh report, so the image does not grow.
    EXPECT_EQ(D(out, 0x1000 + 0x3800 + 0x20), 9u);
    EXPECT_EQ(D(out, 0x1000 + 0x3800 + 0x400), 0u);
    EXPECT_EQ(out.Size(), 30720);
    // NIT: a whole empty section, both loop lengths present.
    SetDwordAt(out, 0x1000 + 0x3000 + 0x400, 0xDEADBEEF);
    SetDwordAt(out, 0x1000 + 0x3000 + 0x20, 0);
    ASSERT_TRUE(CreateNewTable(16, 0x40, out));
    EXPECT_EQ(D(out, 0x1000 + 0x3000 + 0x24), 2u);
    EXPECT_EQ(D(out, 0x1000 + 0x3000 + 0x20), 13u);
    // Two 12-bit loop lengths of zero, each below four reserved bits set to 1. The dword is read
    // little-endian, hence the swapped look.
    EXPECT_EQ(D(out, 0x1000 + 0x3000 + 0x400), 0x00F000F0u); // F0 00 F0 00
    EXPECT_EQ(out.Size(), 30720);
    // Table id 0x4E on PID 18 is user-defined; only 0x4A there is the EIT area.
    ASSERT_TRUE(CreateNewTable(18, 0x4E, out));
    EXPECT_EQ(out.Size(), 30720 + 0x1000);
    // The new area is appended at the old end of the image, offset 30720 or 0x7800; its pointer is
    // 0x7800 - 0x1000 = 0x6800.
    EXPECT_EQ(D(out, O::FirstUserPointer), 30720u - 0x1000);
    const int64_t area = 30720;
    EXPECT_EQ(D(out, area + 0x10), 18u);
    EXPECT_EQ(D(out, area + 0x14), 0x4Eu);
    EXPECT_EQ(D(out, area + 0x24), 2u);
    EXPECT_EQ(D(out, O::BlockSize), 0x7800u);
    // With every user slot taken nothing is added and the image stays as it is.
    for (int64_t p = O::FirstUserPointer; p <= O::LastPointerSlot; p += 4)
        SetDwordAt(out, p, 0x6000);
    const TMemoryStream before = out;
    EXPECT_FALSE(CreateNewTable(500, 0xC0, out));
    EXPECT_EQ(out.Bytes(), before.Bytes());
}

TEST(OutputEdits, RemappingSearchAndPlacement)
{
    TMemoryStream src = MakeSource({Ts {.tsId = 1, .extraPids = {30, 100}, .sourceWord = 5001}});
    struct Case {
        int32_t pid;
        std::initializer_list<int32_t> taken;
        int32_t want;
    } cases[] = {{100, {100}, 101}, {30, {30}, 100}, {100, {100, 101, 102}, 103}, {30, {30, 100}, 101}};
    // The search for a free PID starts behind the wanted one but not below 100. With 100 to 102
    // taken, 100 becomes 103; with 30 and 100 taken, 30 becomes 101.
    for (const Case& c : cases) {
        TMemoryStream out = OutputWith(c.taken);
        const uint32_t pat = D(out, O::FirstPointerSlot);
        const int64_t size = out.Size();
        int32_t np = -1;
        EXPECT_EQ(InsertElementaryStream(c.pid, 1, 0, np, true, src, out), TInsertResult::Inserted);
        EXPECT_EQ(np, c.want) << c.pid;
        EXPECT_EQ(out.Size(), size + 0x400);
        // The PAT area lies behind the records, so its pointer moves by one record of 0x400 bytes.
        EXPECT_EQ(D(out, O::FirstPointerSlot), pat + 0x400);
        // The distance counts the spare record that follows the used ones, so it stays one above
        // the PID count.
        EXPECT_EQ(D(out, O::AreaDistance), D(out, O::PidCount) + 1);
        int32_t off = 0;
        uint32_t w = 0;
        // The lookup goes by output PID, not by source PID. It returns the record's offset in the
        // image, and an offset of 0 means that there is none.
        FindPIDRecord(c.want, 1, off, w, out);
        ASSERT_GT(off, 0);
        // The source PID stays at +0x0C after remapping, while the output PID goes to +0x10; both
        // carry the 0x4000 flag.
        EXPECT_EQ(D(out, off + 0x0C), static_cast<uint32_t>(c.pid) + 0x4000);
        EXPECT_EQ(w, 5001u);
        const auto pids = OutputPids(out);
        EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end()));
    }
    // Records for 17, 256 and 1000 stay in order when 300 is added, as record 3.
    TMemoryStream out = OutputWith({17, 256, 1000});
    int32_t np = 0;
    ASSERT_EQ(InsertUserDefinedES(300, 6000, np, out), TInsertResult::Inserted);
    // The third record starts at 0x1C00 + 2 * 0x400 = 0x2400.
    EXPECT_EQ(D(out, 0x2400 + 0x10), 300u + 0x4000);
    EXPECT_EQ(OutputPids(out), (std::vector<uint32_t> {17, 256, 300, 1000}));
}

TEST(OutputEdits, DuplicatesAndAnotherSource)
{
    // Both streams carry PID 100, so just the source word tells them apart.
    TMemoryStream src = MakeSource({Ts {.extraPids = {100}, .sourceWord = 5000}, Ts {.extraPids = {100}, .sourceWord = 6000}});
    TMemoryStream out = FreshOutput();
    int32_t np = 0;
    ASSERT_EQ(InsertElementaryStream(100, 1, 1, np, true, src, out), TInsertResult::Inserted);
    EXPECT_EQ(D(out, 0x1C00 + 0x08), 0x80000000u); // single-stream flag
    const TMemoryStream once = out;
    // The single-stream argument differs from the first call (0 instead of 1), yet the stream
    // counts as the same one: PID and source decide.
    EXPECT_EQ(InsertElementaryStream(100, 1, 0, np, true, src, out), TInsertResult::AlreadyPresent);
    EXPECT_EQ(np, 100);
    EXPECT_EQ(out.Bytes(), once.Bytes());
    Script s;
    TConstructorUi ui = s.Ui();
    // Without automatic remapping the refusal is also reported to the operator and the selection
    // is reset. No answer is queued, so an input query here would break the test.
    EXPECT_EQ(InsertElementaryStream(100, 1, 0, np, false, src, out, &ui), TInsertResult::AlreadyPresent);
    ASSERT_EQ(s.comments.size(), 1u);
    EXPECT_EQ(s.comments[0], "The selected Elementary Stream has alredy been inserted in Output - 2 !");
    EXPECT_EQ(s.resets, 1);
    // The same PID of the second TS (another source) is remapped.
    EXPECT_EQ(InsertElementaryStream(100, 2, 0, np, true, src, out), TInsertResult::Inserted);
    EXPECT_EQ(np, 101);
}

TEST(OutputEdits, CollisionDialogAsksAgainAndCancelLeavesTheReport)
{
    TMemoryStream src = MakeSource({Ts {.extraPids = {100}}});
    TMemoryStream out = OutputWith({100, 101, 300});
    Script s;
    // Typed: a taken PID, then one out of range, then a free one.
    s.answers = {{true, "New PID: 300"}, {true, "9000"}, {true, "New PID: 500"}};
    TConstructorUi ui = s.Ui();
    int32_t np = 0;
    ASSERT_EQ(InsertElementaryStream(100, 1, 0, np, false, src, out, &ui), TInsertResult::Inserted);
    EXPECT_EQ(np, 500);
    // PIDs 100 and 101 are taken, so 102 is proposed first. After a rejected answer the proposal
    // moves on by one, whatever was typed.
    EXPECT_EQ(s.defaults, (std::vector<std::string> {"New PID:  102", "New PID:  103", "New PID:  104"}));
    const TMemoryStream before = out;
    // The three earlier queries have emptied the queue, so this single answer is the one the next
    // dialog gets.
    s.answers = {{false, ""}};
    s.comments.clear();
    // Remapped streams are not recognised again (only the PID's own place is compared): asked anew.
    EXPECT_EQ(InsertElementaryStream(100, 1, 0, np, false, src, out, &ui), TInsertResult::Cancelled);
    EXPECT_EQ(out.Bytes(), before.Bytes());
    EXPECT_EQ(s.comments.back(), "Insert PID with PID Remapping ...    - Cancel.");
}

TEST(OutputEdits, FullPidSpaceIsRefusedInsteadOfDoublingAPid)
{
    // Output PIDs 100..8190 all taken (records written in bulk).
    TMemoryStream out = FreshOutput();
    // 8190 - 100 + 1 = 8091 records.
    const int64_t n = 8091;
    auto& b = out.Bytes();
    // The zeroed room goes in at the first record, which pushes the spare record and the table
    // areas behind it.
    b.insert(b.begin() + O::FirstRecord, static_cast<size_t>(n * 0x400), uint8_t {0});
    for (int64_t k = 0; k < n; ++k) {
        // Ascending output PIDs keep the record order the report needs. Source 9999 differs from
        // the sources inserted below, so PID 100 collides instead of being found already present.
        SetDwordAt(out, O::FirstRecord + k * 0x400 + 0x0C, static_cast<uint32_t>(100 + k + 0x4000));
        SetDwordAt(out, O::FirstRecord + k * 0x400 + 0x10, static_cast<uint32_t>(100 + k + 0x4000));
        SetDwordAt(out, O::FirstRecord + k * 0x400 + 0x14, 9999);
    }
    // The head must agree with the enlarged body: count, distance, total size, block size and area
    // pointers. With one of them left behind, the image check could fail and the inserts would
    // answer Refused instead of NoFreePid.
    SetDwordAt(out, O::PidCount, static_cast<uint32_t>(n));
    SetDwordAt(out, O::AreaDistance, static_cast<uint32_t>(n + 1));
    SetDwordAt(out, 0, static_cast<uint32_t>(out.Size()));
    SetDwordAt(out, O::BlockSize, static_cast<uint32_t>(out.Size() - 0x1000));
    // These pointers refer to areas behind the records, so they move by the full 8091 * 0x400
    // bytes.
    for (int64_t p = O::FirstPointerSlot; p <= 0x1034; p += 4)
        SetDwordAt(out, p, D(out, p) + static_cast<uint32_t>(n * 0x400));
    ASSERT_TRUE(CheckOutputReport(out));
    TMemoryStream src = MakeSource({Ts {.extraPids = {100, 30}}});
    const TMemoryStream before = out;
    Script s;
    TConstructorUi ui = s.Ui();
    int32_t np = 0;
    // Full means that 100..8190 holds no free PID; the lower PIDs are not offered as replacements.
    // PID 30 can still go in under its own number because it needs no search.
    EXPECT_EQ(InsertElementaryStream(100, 1, 0, np, true, src, out, &ui), TInsertResult::NoFreePid);
    EXPECT_EQ(InsertElementaryStream(30, 1, 0, np, true, src, out, &ui), TInsertResult::Inserted); // 30 is free
    EXPECT_EQ(np, 30);
    // Drops the record for PID 30, so that the comparison below is with the full report as built.
    out = before;
    EXPECT_EQ(InsertUserDefinedES(8000, 6000, np, out, &ui), TInsertResult::NoFreePid);
    EXPECT_EQ(out.Bytes(), before.Bytes());
    // One message for each NoFreePid result; the insertion of PID 30 gives none.
    EXPECT_EQ(s.comments.size(), 2u);
    // The search wraps to 100 once.
    PidOccupancy.Used.fill(0);
    // NextFreeOutputPid reads the shared PidOccupancy table, which the test therefore fills
    // itself. From 5001 up to 8190 all is taken, so the search goes on at 100 and stops at 150,
    // the one gap.
    for (int p = 100; p <= 8190; ++p)
        PidOccupancy.Used[static_cast<size_t>(p)] = p == 150 ? 0 : 1;
    EXPECT_EQ(NextFreeOutputPid(5001), 150);
}

TEST(OutputEdits, UserDefinedSourceWordsAndRecord)
{
    // Number 5 shows up twice, in the low bits and in the top byte (0x20000000 + 0x05000000 + 5).
    // 58000 is 0xE290 and is stored once, below 0x10000000.
    EXPECT_EQ(UserDefinedSourceWord(5), 0x25000005u);
    EXPECT_EQ(UserDefinedSourceWord(58000), 0x1000E290u);
    TMemoryStream out = FreshOutput();
    int32_t np = 0;
    ASSERT_EQ(InsertUserDefinedES(600, 5, np, out), TInsertResult::Inserted);
    EXPECT_EQ(D(out, 0x1C00 + 0x08), 0x80000000u);
    EXPECT_EQ(D(out, 0x1C00 + 0x0C), 0x4000u + 600);
    EXPECT_EQ(D(out, 0x1C00 + 0x14), 0x25000005u);
    // The record repeats its source word near the end, just before the text. The text is compared
    // by its 12 characters, so the check does not depend on a terminator.
    EXPECT_EQ(D(out, 0x1C00 + 0x3EC), 0x25000005u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Memory() + 0x1C00 + 0x3F0), 12), "User Defined");
    EXPECT_EQ(InsertUserDefinedES(600, 5, np, out), TInsertResult::AlreadyPresent);
}

TEST(OutputEdits, FindAndRemoveRecords)
{
    TMemoryStream out = OutputWith({512, 700});
    int32_t off = -1;
    uint32_t w = 1;
    // Both results start out nonzero, so the zeros below prove that a failed search writes them.
    FindPIDRecord(999, 1, off, w, out);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(w, 0u);
    const TMemoryStream before = out;
    EXPECT_FALSE(RemovePIDRecord(999, 0, out)); // no record found: nothing changes
    // The PID is compared with the record at the given offset, so a stale offset cannot delete
    // some other stream.
    EXPECT_FALSE(RemovePIDRecord(700, 0x1C00, out)); // that record holds 512
    EXPECT_EQ(out.Bytes(), before.Bytes());
    FindPIDRecord(512, 1, off, w, out);
    ASSERT_TRUE(RemovePIDRecord(512, off, out));
    EXPECT_EQ(OutputPids(out), (std::vector<uint32_t> {700}));
    EXPECT_EQ(D(out, O::BlockSize) + 0x1000, static_cast<uint32_t>(out.Size()));
    // One record and the spare are left: 0x1C00 + 2 * 0x400 = 0x2400, which is 0x1400 counted from
    // 0x1000.
    EXPECT_EQ(D(out, O::FirstPointerSlot), 0x1400u);
}

TEST(OutputEdits, RemoveServiceTakesItsRecordsAndSlotAndRefusesIndexZero)
{
    TMemoryStream out = FreshOutput();
    const TMemoryStream fresh = out;
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(300), 1));
    // Fill slot 1 as an added service would: PMT PID 0x100 with three streams.
    int32_t np = 0;
    for (int32_t p : {0x100, 0x101, 0x102, 0x103})
        ASSERT_EQ(InsertUserDefinedES(p, 5000, np, out), TInsertResult::Inserted);
    const int64_t slot = ServiceSlotOffset(out, 1);
    SetDwordAt(out, slot + 0x10, 0x100);
    // PCR PID 0x101 and an empty program info loop, then three streams of 5 bytes: type, PID and
    // an empty descriptor loop. They name PIDs 0x101, 0x102 and 0x103.
    const uint8_t body[] = {0xE1, 0x01, 0xF0, 0x00, 0x02, 0xE1, 0x01, 0xF0, 0x00, 0x03, 0xE1, 0x02,
                            0xF0, 0x00, 0x06, 0xE1, 0x03, 0xF0, 0x00};
    std::memcpy(out.Memory() + slot + 0x400, body, sizeof body);
    // Section length: 5 header bytes, 19 of body and 4 of CRC make 28. The streams are listed
    // within this length, so it has to fit the body.
    SetDwordAt(out, slot + 0x20, 5 + sizeof body + 4);
    const TMemoryStream before = out;
    EXPECT_FALSE(RemoveService(0, out));
    EXPECT_FALSE(RemoveService(2, out)); // the spare slot
    EXPECT_EQ(out.Bytes(), before.Bytes());
    ASSERT_TRUE(RemoveService(1, out));
    EXPECT_EQ(D(out, O::PidCount), 0u);
    // Equality with the fresh report covers the PAT entry, the pointers and the sizes as well as
    // the four records and the slot.
    EXPECT_EQ(out.Bytes(), fresh.Bytes());
}

// A report whose table areas lie in another order than their pointer slots
// (a table pointer behind the SDT's pointing before the service slots) passes
// the check, but removing a slot would move that pointer off its area: the
// removal is refused and the report stays as it was.
TEST(OutputEdits, RemoveServiceRefusesAreasOutOfTheirOrder)
{
    TMemoryStream out = FreshOutput();
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(300), 1));
    SetDwordAt(out, O::SdtPointer + 4, D(out, O::FirstPointerSlot));
    // Checked beforehand, so that the refusal below comes from the order of the areas and not from
    // a failed image check.
    ASSERT_TRUE(CheckOutputReport(out));
    const TMemoryStream before = out;
    EXPECT_FALSE(RemoveService(1, out));
    EXPECT_EQ(out.Bytes(), before.Bytes());
    EXPECT_TRUE(CheckOutputReport(out));
}

TEST(OutputEdits, NewServiceSlotsAndTheirInputReading)
{
    struct {
        const char* text;
        int32_t want;
    } hex[] = {{"42", 0x42}, {"4", 0x4F}, {"", 0xFF}, {"xy", 255}, {"01", 1}, {"1", 0x1F}};
    // A missing or unreadable digit counts as F: "4" reads as 0x4F and "xy" as 0xFF.
    for (auto& h : hex)
        EXPECT_EQ(ReadHex2(h.text), h.want) << h.text;
    // A usable number gets 0x10000 added and is held to 16 bits: 70000 becomes 0xFFFF below that
    // flag. A negative one gives 0xFFFF without the flag.
    EXPECT_EQ(NewServiceIdWord(-1), 0x0000FFFFu);
    EXPECT_EQ(NewServiceIdWord(70000), 0x0001FFFFu);
    EXPECT_EQ(NewServiceIdWord(300), 0x0001012Cu);

    TMemoryStream out = FreshOutput();
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(300), 0x19));
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(301), 0x02));
    const int64_t pat = 0x1000 + D(out, O::FirstPointerSlot);
    EXPECT_EQ(D(out, pat + 0x40), 2u);
    const uint8_t* e = out.Memory() + pat + 0x400;
    // A PAT entry is four bytes, big-endian: service id, then PMT PID below three reserved bits.
    // 300 is 0x012C; PID 0x1FFF stands there until the service gets a PMT PID.
    EXPECT_EQ(std::vector<uint8_t>(e, e + 8), (std::vector<uint8_t> {0x01, 0x2C, 0x1F, 0xFF, 0x01, 0x2D, 0x1F, 0xFF}));
    for (int i = 1; i <= 2; ++i) {
        const int64_t slot = ServiceSlotOffset(out, i);
        EXPECT_EQ(D(out, slot + 0x18), 0x10000u + 299 + i);
        EXPECT_EQ(D(out, slot + 0x10), 0x1FFFu);
        EXPECT_EQ(D(out, slot + 0x20), 13u);
        // Read as bytes this is 1F FF 00 00: PCR PID 0x1FFF and a program info length of zero.
        EXPECT_EQ(D(out, slot + 0x400), 0xFF1Fu);
    }
    EXPECT_EQ(D(out, ServiceSlotOffset(out, 1) + 0x3C), 0x19u);
    // A slot made by "new table 02" has no PAT entry: the next service goes
    // into the slot its PAT entry stands for (3), the table's slot moves behind.
    ASSERT_TRUE(CreateNewTable(0x200, 2, out));
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(302), 1));
    EXPECT_EQ(D(out, pat + 0x40), 3u);
    EXPECT_EQ(std::vector<uint8_t>(e + 8, e + 12), (std::vector<uint8_t> {0x01, 0x2E, 0x1F, 0xFF}));
    EXPECT_EQ(D(out, ServiceSlotOffset(out, 3) + 0x18), 0x10000u + 302);
    EXPECT_EQ(D(out, ServiceSlotOffset(out, 3) + 0x10), 0x1FFFu);
    EXPECT_EQ(D(out, ServiceSlotOffset(out, 4) + 0x10), 0x200u);
    // Three services, the table's slot and the spare.
    EXPECT_EQ(ServiceSlotCount(out), 5);
    EXPECT_TRUE(CheckOutputReport(out));
}

// "New table 02" first, then "new service": the PAT's first entry and the
// first slot hold the operator's service.
TEST(OutputEdits, NewServiceAfterANewPmtTableKeepsItsId)
{
    TMemoryStream out = FreshOutput();
    ASSERT_TRUE(CreateNewTable(0x200, 2, out));
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(302), 1));
    const int64_t pat = 0x1000 + D(out, O::FirstPointerSlot);
    EXPECT_EQ(D(out, pat + 0x40), 1u);
    EXPECT_EQ(D(out, ServiceSlotOffset(out, 1) + 0x18), 0x10000u + 302);
    // The type passed to AddNewServiceSlot is found in the service's own slot, not in the one of
    // the table that was created earlier.
    EXPECT_EQ(D(out, ServiceSlotOffset(out, 1) + 0x3C), 1u);
    EXPECT_EQ(D(out, ServiceSlotOffset(out, 2) + 0x10), 0x200u);
}

TEST(OutputEdits, LoadChecksTheImage)
{
    TMemoryStream out = FreshOutput();
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(1), 1));
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const std::string dir = ::testing::TempDir() + "/constructor_load_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string good = dir + "/out_good.srp", bad = dir + "/out_bad.srp", shortFile = dir + "/out_short.srp";
    ASSERT_TRUE(out.SaveToFile(good));
    TMemoryStream target = FreshOutput(3);
    // Baseline for the failed loads below: a refused file must leave the target byte for byte as
    // it was.
    const TMemoryStream kept = target;
    ASSERT_TRUE(LoadOutputReportImage(target, good));
    EXPECT_EQ(target.Bytes(), out.Bytes());

    TMemoryStream damaged = out;
    SetDwordAt(damaged, O::SdtPointer, 0x7FFFFFF0); // a pointer far outside the block
    ASSERT_TRUE(damaged.SaveToFile(bad));
    TMemoryStream t2 = kept;
    AnsiString why;
    EXPECT_FALSE(LoadOutputReportImage(t2, bad, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(t2.Bytes(), kept.Bytes());
    TMemoryStream cut = out;
    // 5000 bytes end before the first record at 0x1C00 (7168).
    cut.SetSize(5000);
    ASSERT_TRUE(cut.SaveToFile(shortFile));
    EXPECT_FALSE(LoadOutputReportImage(t2, shortFile));
    TMemoryStream many = out;
    // 100000 records of 0x400 bytes would need about 100 MB, far more than this image holds.
    SetDwordAt(many, O::PidCount, 100000);
    ASSERT_TRUE(many.SaveToFile(bad));
    EXPECT_FALSE(LoadOutputReportImage(t2, bad));
    EXPECT_FALSE(LoadOutputReportImage(t2, dir + "/does_not_exist.srp"));
    EXPECT_EQ(t2.Bytes(), kept.Bytes());
    // A file far larger than any output report (sparse) is refused unread.
    const std::string huge = dir + "/out_huge.srp";
    ASSERT_TRUE(out.SaveToFile(huge));
    // The cast to uintmax_t comes before the shift, since 3 << 30 does not fit a 32-bit int.
    std::filesystem::resize_file(huge, std::uintmax_t(3) << 30);
    why.clear();
    EXPECT_NO_THROW(EXPECT_FALSE(LoadOutputReportImage(t2, huge, &why)));
    EXPECT_NE(why.find("file of 3221225472 bytes, larger than any valid one"), std::string::npos) << why;
    EXPECT_EQ(t2.Bytes(), kept.Bytes());
    std::filesystem::remove(huge);
    // The edits refuse a damaged image as well.
    int32_t np = 0;
    // The damaged image is still in memory and did not come through the loader, so this shows that
    // the edits check the image themselves.
    EXPECT_EQ(InsertUserDefinedES(100, 5000, np, many), TInsertResult::Refused);
    EXPECT_FALSE(RemoveService(1, many));
    std::filesystem::remove_all(dir);
}
