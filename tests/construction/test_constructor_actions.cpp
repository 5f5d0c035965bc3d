/*
 * Exercises ApplyConstructorAction, the entry point that adds, replaces and removes services,
 * tables and streams in an output report. Each test builds the reports in memory, passes callbacks
 * made by Recorder, and checks the report contents along with the status texts collected. What an
 * action works on travels through the globals SelectedInputItem and SelectedOutputItem, which the
 * Add and Remove helpers set just before the call. Results are read back at fixed offsets, so the
 * tests also pin the report layout; the first one follows the data further into the device
 * programs.
 */
#include "construction/ConstructorActions.h"
#include "construction/DevicePrograms.h"
#include "ReportFixtures.h"
#include "state/MainState.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace repfix;
namespace O = OutputReport;

namespace {

uint32_t D(const TMemoryStream& s, int64_t off) { return DwordAt(s, off); }

// Answers each question with the current value of answer and keeps the texts in order, so back()
// is the latest one. The lambdas hold this: a Recorder must stay in place and outlive the
// TConstructorPageUi it made. Changing answer later takes effect on the next question.
struct Recorder {
    std::vector<std::string> comments, confirms, notes;
    bool answer = true;
    int resets = 0;
    TConstructorPageUi Ui()
    {
        TConstructorPageUi ui;
        ui.SelectedOutput = 1;
        ui.Confirm = [this](const AnsiString& t, int, int) {
            confirms.push_back(t);
            return answer;
        };
        ui.Notify = [this](const AnsiString& t, int, int) { notes.push_back(t); };
        ui.Comment = [this](const AnsiString& t) { comments.push_back(t); };
        // Counts and leaves the selection globals alone. Where a test finds them zero after an
        // action, the action code cleared them and not this callback.
        ui.ResetSelection = [this] { ++resets; };
        return ui;
    }
};

// Two source transport streams whose PIDs collide.
Ts FirstTs()
{
    Ts ts;
    ts.tsId = 1;
    ts.sourceWord = 5000;
    ts.address = 0xEF010101;
    ts.services = {Service {.sid = 11, .pmtPid = 0x100, .pcrPid = 0x101,
                            .streams = {{0x02, 0x101, ""}, {0x03, 0x102, "eng"}}, .name = "One"}};
    ts.extraPids = {0, 17};
    return ts;
}
Ts SecondTs()
{
    Ts ts;
    ts.tsId = 2;
    ts.sourceWord = 6000;
    ts.address = 0xEF010102;
    // 0x100, 0x101 and 0x102 repeat the PIDs of FirstTs and force a remap. 0x150 occurs only here,
    // so it is expected to keep its number.
    ts.services = {Service {.sid = 21, .pmtPid = 0x100, .pcrPid = 0x101,
                            .streams = {{0x02, 0x101, ""}, {0x03, 0x102, "ger"}, {0x06, 0x150, ""}}, .name = "Two"}};
    ts.extraPids = {0, 17};
    return ts;
}

// In a selection code the digit worth 0x1000 is the kind (1 TS, 2 service, 3 table, 4 stream), the
// upper word names the item, and the lowest digit of an input code is the source TS. 0x12001 is
// service 1 of source TS 1; 0x12000 is output service slot 1.
TActionResult Add(TMemoryStream& out, TMemoryStream& src, uint32_t in, uint32_t outItem, const TConstructorPageUi& ui)
{
    // Both globals are written on each call, because a finished insertion sets them back to 0.
    SelectedInputItem = in;
    SelectedOutputItem = outItem;
    return ApplyConstructorAction(TConstructorMode::Add, out, src, 1, ui);
}

TActionResult Remove(TMemoryStream& out, TMemoryStream& src, uint32_t outItem, const TConstructorPageUi& ui)
{
    SelectedOutputItem = outItem;
    return ApplyConstructorAction(TConstructorMode::Remove, out, src, 1, ui);
}

// Walks the stream loop of the PMT held in a service slot and returns the PIDs in section order.
// The bytes at slot + 0x400 begin with the PCR PID and the program info length, 2 bytes each, so
// the loop starts at + 0x404. The program info length is not read: the PMT must have no program
// descriptors.
std::vector<uint32_t> PmtEsPids(const TMemoryStream& out, int slot)
{
    const int64_t s = ServiceSlotOffset(out, slot);
    std::vector<uint32_t> v;
    const int64_t L = D(out, s + 0x20);
    // L covers 9 header bytes, the loop and 4 CRC bytes, so the loop alone is L - 13 bytes. Two
    // streams without descriptors give L = 23: entries at o = 0 and o = 5, and at o = 10 nothing
    // is left. Asking for more than 4 bytes keeps a partial entry from being read.
    for (int64_t o = 0; L - 13 - o > 4;) {
        v.push_back(((out.At(s + 0x405 + o) & 0x1F) << 8) + out.At(s + 0x406 + o));
        // An entry is 5 fixed bytes plus its descriptors. With 6 descriptor bytes the next entry
        // starts 11 bytes further on.
        o += 5 + ((out.At(s + 0x407 + o) & 3) << 8) + out.At(s + 0x408 + o);
    }
    return v;
}

} // namespace

TEST(ConstructorActions, ServicesOfTwoSourcesWithCollidingPidsAndBackAgain)
{
    TMemoryStream src = MakeSource({FirstTs(), SecondTs()});
    TMemoryStream out = FreshOutput();
    // Copied before the service slots are created, so the comparison at the end requires the
    // removals to take away the slots too, not just their contents.
    const TMemoryStream fresh = out;
    Recorder r;
    TConstructorPageUi ui = r.Ui();
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(-1), 1)); // no id typed: the service brings its own
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(900), 1)); // typed id 900
    ASSERT_TRUE(Add(out, src, 0x12001, 0x12000, ui).Changed);
    EXPECT_EQ(r.comments.back(), "Service (SId = 11) inserted to Output TS with auto Remapping function.");
    ASSERT_TRUE(Add(out, src, 0x12002, 0x22000, ui).Changed);
    EXPECT_EQ(r.comments.back(), "Service (SId = 900) inserted to Output TS with auto Remapping function.");
    EXPECT_EQ(SelectedInputItem, 0u);
    EXPECT_EQ(SelectedOutputItem, 0u);

    // Every PID record has its own output PID.
    std::set<uint32_t> outPids;
    const uint32_t n = D(out, O::PidCount);
    // Service 1 brings its PMT, video and audio PIDs, service 2 the same three plus 0x150. PIDs 0
    // and 17 of the sources do not come along with a service.
    EXPECT_EQ(n, 3u + 4u);
    std::map<uint32_t, uint32_t> inOfOut, portOfOut;
    for (uint32_t k = 0; k < n; ++k) {
        // Records are 0x400 bytes apart, with the input PID at + 0x0C, the output PID at + 0x10
        // and the source port at + 0x14. The mask keeps the 13 PID bits.
        const int64_t rec = O::FirstRecord + k * 0x400;
        const uint32_t o = D(out, rec + 0x10) & 0x1FFF;
        EXPECT_TRUE(outPids.insert(o).second) << o;
        inOfOut[o] = D(out, rec + 0x0C) & 0x1FFF;
        portOfOut[o] = D(out, rec + 0x14);
    }
    // The second service is remapped in its PMT; the PCR follows its video PID.
    EXPECT_EQ(PmtEsPids(out, 1), (std::vector<uint32_t> {0x101, 0x102}));
    const std::vector<uint32_t> second = PmtEsPids(out, 2);
    ASSERT_EQ(second.size(), 3u);
    const int64_t s2 = ServiceSlotOffset(out, 2);
    EXPECT_EQ(((out.At(s2 + 0x400) & 0x1F) << 8) + out.At(s2 + 0x401), second[0]);
    for (uint32_t p : second) {
        EXPECT_TRUE(outPids.count(p)) << p;
        EXPECT_EQ(portOfOut[p], 6000u);
    }
    // The new number must still lead back to input PID 0x101, and it has to differ from 0x101
    // because the first service already holds that output PID.
    EXPECT_EQ(inOfOut[second[0]], 0x101u);
    EXPECT_NE(second[0], 0x101u);
    EXPECT_EQ(second[2], 0x150u); // no collision: kept
    // PAT entries: the first takes the source's id, the second keeps the typed id; PMT PIDs as remapped.
    const int64_t pat = 0x1000 + D(out, O::FirstPointerSlot);
    EXPECT_EQ(D(out, pat + 0x40), 2u);
    const uint32_t pmt2 = D(out, s2 + 0x10);
    EXPECT_NE(pmt2, 0x100u);
    // Entries start at + 0x400 and take 4 bytes: service id, then PMT PID, high byte first. 0x03,
    // 0x84 is 3 * 256 + 132 = 900, the typed id, where the source has 21.
    const uint8_t* e = out.Memory() + pat + 0x400;
    EXPECT_EQ(std::vector<uint8_t>(e, e + 8),
              (std::vector<uint8_t> {0x00, 11, 0x01, 0x00, 0x03, 0x84, static_cast<uint8_t>(pmt2 >> 8),
                                     static_cast<uint8_t>(pmt2)}));

    // Device programs: exactly the forwarded PIDs and the two inputs.
    TMemoryStream prog, list, scratch;
    // The same output goes in three times, yet the count at byte 188 must be n: repeated passes
    // may not multiply the entries.
    BuildPIDFilterProgram(out, prog, true, false);
    BuildPIDFilterProgram(out, prog, false, false);
    BuildPIDFilterProgram(out, prog, false, true);
    ASSERT_EQ(D(prog, 188), n);
    std::set<std::pair<uint32_t, uint32_t>> entries;
    // Entry numbers start at 1. Input PID and port together must be unique, since 0x101 arrives on
    // port 5000 and on port 6000; a set smaller than n would mean that two entries claim the same
    // input.
    for (int k = 1; k <= static_cast<int>(n); ++k) {
        const TPidFilterEntry pe = TPidFilterProgram::Entry(prog, k);
        const uint32_t o = pe.Out & 0x1FFF;
        EXPECT_EQ(pe.In & 0x1FFF, inOfOut[o]);
        EXPECT_EQ(pe.PortValue, portOfOut[o] & 0xFFFF);
        entries.insert({pe.In & 0x1FFF, pe.PortValue});
    }
    EXPECT_EQ(entries.size(), n);
    BuildIPConnectionList(out, true, list, scratch);
    BuildIPConnectionList(out, false, list, scratch);
    // List entries are 20 bytes apart: the address, then a dword with the port in its low 16 bits.
    ASSERT_EQ(CountIPConnections(list), 2);
    EXPECT_EQ(D(list, 0), 0xEF010101u);
    EXPECT_EQ(D(list, 4), 0x20000u + 5000);
    EXPECT_EQ(D(list, 20), 0xEF010102u);
    EXPECT_EQ(D(list, 24), 0x20000u + 6000);

    // Removing every service gives back the fresh report byte for byte.
    EXPECT_FALSE(Remove(out, src, 0x2000, ui).Changed); // the "Service Id: none" line names no service
    // Slot 2 goes before slot 1, so 0x12000 still names the first service whatever a removal does
    // to the slots behind it.
    ASSERT_TRUE(Remove(out, src, 0x22000, ui).Changed);
    ASSERT_TRUE(Remove(out, src, 0x12000, ui).Changed);
    EXPECT_EQ(out.Bytes(), fresh.Bytes());
}

TEST(ConstructorActions, AddRulesAndRefusals)
{
    TMemoryStream src = MakeSource({FirstTs()});
    TMemoryStream out = FreshOutput();
    Recorder r;
    TConstructorPageUi ui = r.Ui();
    const TMemoryStream before = out;
    Add(out, src, 0x12001, 0x1001, ui);
    EXPECT_EQ(r.comments.back(), "Cannot add to TS !   The source item and the selected item are different !");
    Add(out, src, 0x12001, 0x2000, ui);
    EXPECT_EQ(r.comments.back(), "Insert New Service or select Free Service !");
    Add(out, src, 0x12001, 0x52000, ui); // no such slot
    EXPECT_EQ(r.comments.back(), "Insert New Service or select Free Service !");
    // Replacing the EIT needs an EIT source line: a BAT line does nothing.
    Add(out, src, 0x83001, 0x93000, ui);
    EXPECT_EQ(out.Bytes(), before.Bytes());
    // A user-defined target with the "Tables" source line copies nothing.
    ASSERT_TRUE(CreateNewTable(500, 0xC0, out));
    const TMemoryStream withUdt = out;
    // Type 0 in the source code is the "Tables" line itself; type 10 (0xA) in the output code is
    // the first user-defined table.
    Add(out, src, 0x3001, 0xA3000, ui);
    EXPECT_EQ(out.Bytes(), withUdt.Bytes());
    // A reserved position.
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(5), 1));
    ASSERT_TRUE(Add(out, src, 0x12001, 0x12000, ui).Changed);
    const TMemoryStream filled = out;
    Add(out, src, 0x12001, 0x12000, ui);
    // A count of 1 also shows that the refusals above used Comment alone; the taken slot is the
    // case that calls Notify.
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "The Service Position reserved !  Select an empty place !");
    EXPECT_EQ(r.comments.back(), "Add Service to TS ... ");
    EXPECT_EQ(out.Bytes(), filled.Bytes());
    // No answers No.
    r.answer = false;
    // The upper word of an input stream code is the PID itself: 0x0101 is 257, the number quoted
    // in the question below.
    Add(out, src, 0x01014001, 0x4000, ui);
    EXPECT_EQ(r.comments.back(), "Insert Elementary Stream ...    - Cancel.");
    EXPECT_EQ(out.Bytes(), filled.Bytes());
    r.answer = true;
    // A single elementary stream of the same source is already there: refused as a duplicate.
    Add(out, src, 0x01014001, 0x4000, ui);
    EXPECT_EQ(r.comments.back(), "The selected Elementary Stream has alredy been inserted in Output - 1 !");
    EXPECT_EQ(r.confirms.back(), "Are you sure, do you want to insert the Elementary Stream \r(PID = 257, Source: Port = "
                                 "5000) to Output - 1 ?");
}

TEST(ConstructorActions, ReplaceTsAndTables)
{
    TMemoryStream src = MakeSource({FirstTs()});
    TMemoryStream out = FreshOutput();
    Recorder r;
    TConstructorPageUi ui = r.Ui();
    ASSERT_TRUE(Add(out, src, 0x1001, 0x1001, ui).Changed);
    EXPECT_EQ(r.comments.back(), "The Output - 1 TS replaced");
    // The output keeps its own id although the source TS has id 1. The 5 PID records are 0, 17,
    // 0x100, 0x101 and 0x102.
    EXPECT_EQ(D(out, O::TsId), 1001u);
    EXPECT_EQ(D(out, O::PidCount), 5u);
    EXPECT_TRUE(CheckOutputReport(out));
    // The copied block and the former empty one form the one report; edits keep it sound.
    int32_t np = 0;
    ASSERT_EQ(InsertUserDefinedES(0x300, 5000, np, out), TInsertResult::Inserted);
    // Dword 0 holds the size of the report and has to follow when an insert makes it grow.
    EXPECT_EQ(D(out, 0), static_cast<uint32_t>(out.Size()));
    EXPECT_TRUE(CheckOutputReport(out));
    // Replace the SDT from the source's SDT line.
    const int64_t sdt = 0x1000 + D(out, O::SdtPointer);
    // The replaced TS may already carry the source's SDT. Zeroing the length first makes the 20
    // below proof that this Add wrote it.
    SetDwordAt(out, sdt + 0x20, 0);
    ASSERT_TRUE(Add(out, src, 0x33001, 0x33000, ui).Changed);
    EXPECT_EQ(D(out, sdt + 0x20), 20u);
    EXPECT_EQ(D(out, sdt + 0x08), 0x80000000u);
    EXPECT_EQ(r.comments.back(), "Service Description Table (SDT) replaced");
}

TEST(ConstructorActions, RemoveTablesAndStreams)
{
    TMemoryStream src = MakeSource({FirstTs()});
    TMemoryStream out = FreshOutput();
    Recorder r;
    TConstructorPageUi ui = r.Ui();
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(7), 1));
    int32_t np = 0;
    ASSERT_EQ(InsertElementaryStream(0, 1, 0, np, true, src, out), TInsertResult::Inserted);
    ASSERT_EQ(InsertElementaryStream(512, 1, 0, np, true, src, out), TInsertResult::Inserted);
    const int64_t slotBefore = ServiceSlotOffset(out, 1);
    const std::vector<uint8_t> slotBytes(out.Memory() + slotBefore, out.Memory() + slotBefore + 0x1000);
    // The PAT: its PID-0 record goes, the area is zeroed where it now stands, the slots behind stay.
    ASSERT_TRUE(Remove(out, src, 0x13000, ui).Changed);
    EXPECT_EQ(r.comments.back(), "Program Association Table - PAT is removed.");
    int32_t off = 0;
    uint32_t w = 0;
    FindPIDRecord(0, 1, off, w, out);
    EXPECT_EQ(off, 0);
    // Read again after the removal: dropping a PID record moves the areas behind it down by 0x400,
    // so an earlier offset would point too far.
    const int64_t pat = 0x1000 + D(out, O::FirstPointerSlot);
    for (int64_t i = 0; i < 0x800; i += 4)
        ASSERT_EQ(D(out, pat + i), 0u);
    const int64_t slotAfter = ServiceSlotOffset(out, 1);
    EXPECT_EQ(slotAfter, slotBefore - 0x400);
    EXPECT_EQ(std::vector<uint8_t>(out.Memory() + slotAfter, out.Memory() + slotAfter + 0x1000), slotBytes);
    // PID 512 (a multiple of 512) is removed like any other.
    ASSERT_TRUE(Remove(out, src, 0x4000u + (512u + 0x4000u) * 0x10000u, ui).Changed);
    EXPECT_EQ(r.comments.back(), "Elementary Stream with PID = 512 removed.");
    EXPECT_EQ(D(out, O::PidCount), 0u);
    // The group line does nothing.
    EXPECT_FALSE(Remove(out, src, 0x80004000u, ui).Changed);
    // The mode that changes nothing.
    const TActionResult k = ApplyConstructorAction(TConstructorMode::Keep, out, src, 1, ui);
    EXPECT_TRUE(k.ShowModeImage0);
    EXPECT_EQ(r.comments.back(), "TS Constructor Mode: Do not change TS !  To insert or remove the Selected Item change "
                                 "the TS Constructor Mode !");
    // Removing the TS makes a new output report.
    ASSERT_TRUE(Remove(out, src, 0x1001, ui).Changed);
    EXPECT_EQ(D(out, O::TsId), 1001u);
    EXPECT_EQ(out.Size(), 30720);
}

TEST(ConstructorActions, ReplaceTablesFromTheirOwnSourceLines)
{
    TMemoryStream src = MakeSource({FirstTs()});
    Recorder r;
    TConstructorPageUi ui = r.Ui();
    struct Case {
        uint32_t type;
        const char* question;
        const char* done;
    } cases[] = {
        {1, "Are you sure, do you want to replace the existing PAT\r with Selected PAT ?   Not recommended operation !",
         "Program Associatin Table (PAT) replaced, source Port copied, but number of services modified !"},
        {4, "Are you sure, do you want to replace the\r existing NIT with Selected NIT ?",
         "Network Information Table (NIT) replaced"},
        {9, "Are you sure, do you want to replace the\r existing EIT with Selected EIT ?",
         "Event Information Table (EIT) replaced"},
    };
    for (const Case& c : cases) {
        TMemoryStream out = FreshOutput();
        ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(9), 1));
        // Pointer slots are 4 bytes each and indexed by table type: type 4 reads the dword at
        // 0x1020, an offset counted from 0x1000. The area is read again after the Add, which works
        // because the table is replaced in place.
        const int64_t area = 0x1000 + D(out, 0x1010 + 4 * c.type);
        ASSERT_TRUE(Add(out, src, 0x3001 + c.type * 0x10000, 0x3000 + c.type * 0x10000, ui).Changed) << c.type;
        EXPECT_EQ(r.confirms.back(), c.question);
        EXPECT_EQ(r.comments.back(), c.done);
        EXPECT_EQ(D(out, area + 0x08), 0x80000000u);
        if (c.type == 1) {
            EXPECT_EQ(D(out, area + 0x40), 1u); // the output's own service count stays
            EXPECT_EQ(D(out, area + 0x18), 1u); // the source PAT's TS id came with it
        }
        r.answer = false;
        const TMemoryStream kept = out;
        Add(out, src, 0x3001 + c.type * 0x10000, 0x3000 + c.type * 0x10000, ui);
        EXPECT_EQ(r.comments.back(), std::string("Replace ") + (c.type == 1 ? "PAT" : c.type == 4 ? "NIT" : "EIT") +
                                         " with ...   - Cancel");
        EXPECT_EQ(out.Bytes(), kept.Bytes());
        // The Recorder also serves the next case, whose first Add needs a Yes.
        r.answer = true;
    }
    // A PMT of the source over output slot 1: copied as it stands, nothing remapped.
    TMemoryStream out = FreshOutput();
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(9), 1));
    const uint32_t records = D(out, O::PidCount);
    // Top byte 1 is the service, the next byte 2 the PMT type. With a zero top byte, as in 0x23000
    // below, the code means the whole PMT group.
    ASSERT_TRUE(Add(out, src, 0x01023001, 0x01023000, ui).Changed);
    EXPECT_EQ(r.comments.back(), "Program Map Table (PMT) replaced.");
    EXPECT_EQ(D(out, ServiceSlotOffset(out, 1) + 0x10), 0x100u);
    EXPECT_EQ(D(out, ServiceSlotOffset(out, 1) + 0x08), 0x80000000u);
    EXPECT_EQ(D(out, O::PidCount), records);
    Add(out, src, 0x01023001, 0x23000, ui);
    EXPECT_EQ(r.comments.back(), "Selected: PMT Group    Select one of them to replace it !");
}

// Actions that change nothing say why in the status line.
TEST(ConstructorActions, RefusedReplaceAndRemoveSayWhy)
{
    TMemoryStream src = MakeSource({FirstTs()});
    TMemoryStream out = FreshOutput();
    Recorder r;
    TConstructorPageUi ui = r.Ui();
    const TMemoryStream before = out;
    // A source report that holds no TS (emptied since the line was drawn).
    TMemoryStream empty;
    InitSourceReport(empty, 0);
    // Empties the log so that back() can only be a text from this Add; the ASSERT below keeps
    // back() from being called on an empty vector.
    r.comments.clear();
    EXPECT_FALSE(Add(out, empty, 0x1001, 0x1001, ui).Changed);
    ASSERT_FALSE(r.comments.empty());
    EXPECT_EQ(r.comments.back(), "Replace Output - 1 TS ...   The Selected Input TS is not in the Source Report !");
    EXPECT_EQ(out.Bytes(), before.Bytes());
    // A PMT line past the service slots.
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(7), 1));
    const TMemoryStream withService = out;
    // The sum is 0x05023000, the PMT of slot 5, while this output has one service.
    const TActionResult pmt = Remove(out, src, 0x3000u + (2u << 16) + (5u << 24), ui);
    EXPECT_FALSE(pmt.Changed);
    EXPECT_EQ(r.comments.back(), "Remove Table ...   The selected PMT has no place in Output - 1 !");
    EXPECT_EQ(out.Bytes(), withService.Bytes());
    // The PMT of the service there is removed as before.
    EXPECT_TRUE(Remove(out, src, 0x3000u + (2u << 16) + (1u << 24), ui).Changed);
    EXPECT_EQ(r.comments.back(), "Program Association Table - PMT  removed.");
}
