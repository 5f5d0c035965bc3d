// The rules of the table editors on table report images: descriptor texts and
// the descriptor directory, the PAT, PMT, SDT, NIT and ES editors in each mode,
// the refusals that keep an image or a section from being corrupted, and the
// table report files.
#include "construction/CreationRunFixture.h"
#include "fixtures/TableFixture.h"
#include "fixtures/TsFixtures.h"

#include "analysis/ReportStore.h"
#include "construction/DevicePrograms.h"
#include "construction/EditorCommands.h"
#include "construction/EditorGrids.h"
#include "construction/EsTable.h"
#include "construction/OutputEdits.h"
#include "construction/PmtEditor.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"
#include "shell/LanguageTexts.h"
#include "state/MainState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

using namespace tabfix;
namespace SP = TStreamParameters;
namespace ES = TEsTable;

namespace {

TMemoryStream Fresh()
{
    LanguageTexts = BuiltInLanguageTexts();
    TMemoryStream r;
    InitTableReport(r, 1, "Editors", 0);
    SetDwordAt(r, SP::StartServiceId, 1000);
    SetDwordAt(r, SP::StartPmtPid, 103);
    SetDwordAt(r, SP::OriginalNetworkId, 0x22);
    return r;
}

TMemoryStream EmptyOutput()
{
    TMemoryStream out;
    InitOutputTSReport(out, 1001, "Output - 1", "Editors", 0);
    return out;
}

// A report whose PAT and PMT cells hold the given PMT sections, as the
// automatic PMT editor leaves them (all cells automatic).
TMemoryStream WithPmts(const std::vector<tsfix::PmtSpec>& pmts, const std::vector<uint16_t>& pmtPids,
                       uint32_t port = 5000)
{
    TMemoryStream r = Fresh();
    std::vector<std::pair<uint16_t, uint16_t>> pat;
    for (size_t i = 0; i < pmts.size(); ++i)
        pat.emplace_back(pmts[i].programNumber, pmtPids[i]);
    SetPatEntries(r, 0, pat);
    ResizePmtArea(r, static_cast<int>(pmts.size()));
    for (size_t i = 0; i < pmts.size(); ++i) {
        const int64_t c = PmtCell(r, static_cast<int>(i + 1));
        SetTable(r, c, 0, pmtPids[i], tsfix::Pmt(pmts[i]));
        SetDwordAt(r, c + TTableReport::HeaderSourcePort, port);
    }
    return r;
}

int64_t A(const TMemoryStream& r, int64_t pointer) { return TableAreaOffset(r, pointer); }
Bytes Body(const TMemoryStream& r, int64_t area, int64_t n) { return GetBytes(r, area + 0x400, n); }

} // namespace

// ---- descriptor texts and the directory ----

TEST(DescriptorTexts, JoinAndSplit)
{
    TGrid editor = DescriptorEditorGrid(10, true);
    editor.SetCell(1, 1, "72");
    editor.SetCell(2, 1, "5");
    editor.SetCell(3, 1, "01");
    editor.SetCell(1, 2, "no digits");
    editor.SetCell(2, 2, "3");
    AnsiString text;
    int32_t total = 0, count = 0;
    JoinDescriptorRows(editor, text, total, count);
    EXPECT_EQ(text, "480501FFFFFFFF");
    EXPECT_EQ(total, 7);
    EXPECT_EQ(count, 1);

    const TGrid split = SplitDescriptorText("0A04656E6700", false);
    EXPECT_EQ(split.Cell(1, 1), " 10  h0A");
    EXPECT_EQ(split.Cell(2, 1), " 4  h04");
    EXPECT_EQ(split.Cell(3, 1), "656E6700");
    EXPECT_EQ(split.RowCount(), 11);
    EXPECT_EQ(ByteCell(72), " 72  h48");
    // A short text reads as 00, an invalid pair as FF; join and split agree on whole texts.
    EXPECT_EQ(SplitDescriptorText("0A03XX", false).Cell(3, 1), "FF0000");
    const TGrid many = SplitDescriptorText(std::string(2 * 600, '0'), true); // 300 empty descriptors
    EXPECT_EQ(many.RowCount(), 310);
    JoinDescriptorRows(many, text, total, count);
    EXPECT_EQ(count, 300);
    EXPECT_EQ(text, std::string(1200, '0'));
}

TEST(DescriptorDirectory, FileRowsAndSelection)
{
    TempDir dir;
    const std::string info300 = std::string(600, 'A');
    std::ofstream(dir / "mine.ini") << "[File Name]\r\nName=Mine\r\nNumber of Descriptors=3\r\n"
                                       "[Descriptor-1]\r\nTag=72\r\nLength=5\r\nInfo=0102030405\r\nName=Svc\r\n"
                                       "Comment=one\r\n[Descriptor-2]\r\nTag=10\r\nLength=4\r\nInfo=" +
                                           info300 + "\r\n";
    const TDescriptorDirectory d = LoadDescriptorDirectory(dir / "mine.ini");
    EXPECT_EQ(d.NameLabel, "Source: Mine");
    ASSERT_TRUE(d.StatusText);
    EXPECT_EQ(*d.StatusText, dir / "mine.ini" + "  file loaded.");
    EXPECT_EQ(d.Grid.RowCount(), 14);
    EXPECT_EQ(d.Grid.Cell(0, 13), " D-13");
    EXPECT_EQ(d.Grid.Cell(1, 1), " 72  h48");
    EXPECT_EQ(d.Grid.Cell(3, 1), "0102030405");
    EXPECT_EQ(d.Grid.Cell(3, 2).size(), 512u);
    EXPECT_EQ(d.Grid.Cell(1, 3), " 0  h00");
    EXPECT_TRUE(d.Grid.Cell(1, 4).empty());
    EXPECT_EQ(DirectorySelectionText(d, 1), "Comment: Svc <> one");
    EXPECT_EQ(DirectorySelectionText(d, 5), "Comment:  <> ");

    const TDescriptorDirectory missing = LoadDescriptorDirectory(dir / "none.ini");
    EXPECT_EQ(missing.NameLabel, "Source: Unknown");
    EXPECT_FALSE(missing.StatusText);
    EXPECT_EQ(missing.Grid.RowCount(), 6);
    EXPECT_EQ(missing.Grid.Cell(0, 5), " D-5");

    const TDescriptorDirectory shipped =
        LoadDescriptorDirectory(DescriptorDirectoryFile(std::string(VARENHOLT_SOURCE_DIR) + "/defaults"));
    EXPECT_EQ(shipped.NameComment.size(), 6u);
    for (size_t i = 1; i <= shipped.NameComment.size(); ++i) // each Info as long as its Length
        EXPECT_EQ(shipped.Grid.Cell(3, static_cast<int>(i)).size() / 2,
                  static_cast<size_t>(FirstNumberInText(shipped.Grid.Cell(2, static_cast<int>(i)))));
}

TEST(EditorGrids, LayoutsPortsAndSourceWords)
{
    const TGridLayout pat = EditorGridLayout("mPATgrid");
    EXPECT_EQ(pat.ColumnWidths, (std::vector<int>{32, 80, 80, 30, 30, 30}));
    EXPECT_EQ(pat.Cells.RowCount(), 257);
    EXPECT_EQ(pat.Cells.Cell(3, 256), " PSI");
    EXPECT_EQ(pat.Cells.Cell(0, 12), " 12");
    EXPECT_EQ(EditorGridLayout("StringGrid4").Cells.Cell(0, 257), " TS-128 Descriptors");
    EXPECT_EQ(EditorGridLayout("PMTgrid").Cells.Cell(3, 7), "      Click a PMT PID on the PAT Editor !");
    EXPECT_EQ(PortText(5000), "  5000");
    EXPECT_EQ(PortText(3), " ASI - 3");
    EXPECT_EQ(PortText(0), "   none");
    EXPECT_EQ(SourcePortOf(0x00011388), 5000);
    EXPECT_EQ(SourcePortOf(0x10001388), 5000);
    EXPECT_EQ(SourcePortOf(0x20000013), 3);
    EXPECT_EQ(SourcePortOf(0x30000000), 0);
    std::array<TInGrid, 257> list {};
    list[3] = {"239.1.2.3", "First", 5000, 0, 1};
    list[7] = {"239.1.2.4", "Second", 5000, 0, 1};
    std::array<uint8_t, 20> record {};
    ASSERT_TRUE(LookupInputSource(5000, list, record));
    EXPECT_EQ(record[3], 239);
    EXPECT_EQ(record[0], 3);
    EXPECT_EQ(std::string(record.begin() + 8, record.end()), "First       ");
    EXPECT_FALSE(LookupInputSource(5001, list, record));

    // Descriptor editor rows into the PMT grid; the page's selection rules.
    LanguageTexts = BuiltInLanguageTexts();
    TGrid editor = DescriptorEditorGrid(10, true);
    const TDescriptorDirectory none;
    TGrid directory(4, 3);
    directory.SetCell(1, 2, " 10  h0A");
    directory.SetCell(2, 2, " 4  h04");
    directory.SetCell(3, 2, "656E6700");
    CopyDirectoryRow(directory, 2, editor, 1);
    TGrid pmt = EditorGridLayout("PMTgrid").Cells;
    EXPECT_EQ(CopyDescriptorsToPmt(editor, pmt, 4), "Number of inserted Descriptors: 1");
    EXPECT_EQ(pmt.Cell(3, 4), "0A04656E6700");
    EXPECT_EQ(pmt.Cell(2, 4), "New Length:6");
    EXPECT_EQ(NitSelectedRow(4), 5);
    EXPECT_EQ(NitSelectedRow(1), 1);
    EXPECT_TRUE(SdtModeControls(1).InsertNamesEnabled);
    EXPECT_EQ(*SdtModeControls(2).PortColour, 0xD0E0E0u);
    EXPECT_FALSE(NitModeControls(1).SourceSdtEnabled);
    EXPECT_FALSE(SdtModeControls(4).GridColour);
}

// ---- PAT editor ----

TEST(PatEditor, ManualEntriesCompactedAndMasked)
{
    TMemoryStream r = Fresh();
    TPatEditorState st;
    st.Mode = 1;
    st.Grid = EditorGridLayout("mPATgrid").Cells;
    st.Grid.SetCell(1, 1, "1000");
    st.Grid.SetCell(2, 1, "100");
    st.Grid.SetCell(1, 3, "0");
    st.Grid.SetCell(2, 3, "16");
    st.Grid.SetCell(1, 5, "70000");
    st.Grid.SetCell(2, 5, "9000");
    st.Grid.SetCell(1, 6, "0");
    st.Grid.SetCell(2, 6, "0");
    st.PortText = "";
    const TEditorResult res = ApplyPATEditor(EmptyOutput(), r, st);
    const int64_t a = A(r, TTableReport::PatPointer);
    EXPECT_EQ(a, 0x2000);
    EXPECT_EQ(Body(r, a, 16), (Bytes{0x03, 0xE8, 0x00, 100, 0, 0, 0, 16, 0x11, 0x70, 0x03, 0x28, 0, 0, 0, 0}));
    EXPECT_EQ(DwordAt(r, a + 0x11C), 3u);
    EXPECT_EQ(DwordAt(r, a + 0x118), 58000u);
    EXPECT_EQ(*res.PortText, "  58000");
    EXPECT_EQ(*res.CountLabel, "Number of PMTs:  3");
    EXPECT_EQ(*res.PanelText, "Interpreted PAT from Editor Data");
    EXPECT_EQ(*res.PanelColour, ColourApplied);
    const TPatGridView v = ShowPATGrid(r, false);
    EXPECT_EQ(v.Rows[0].first, "  1000  h03E8");
    EXPECT_EQ(ShowPATGrid(r, true).Rows[0].first, "      03E8");
    EXPECT_EQ(*v.GridColour, 0x80F0D0u);

    // Hexadecimal entry: every hex digit counts; ControllerType 2 gives ASI input 1.
    st.Hexa = true;
    st.Grid = TGrid(6, 257);
    st.Grid.SetCell(1, 1, "0x1F4");
    st.Grid.SetCell(2, 1, "64");
    st.ControllerType = 2;
    EXPECT_EQ(*ApplyPATEditor(EmptyOutput(), r, st).PortText, " ASI - 1");
    EXPECT_EQ(Body(r, a, 4), (Bytes{0x01, 0xF4, 0x00, 0x64}));
}

TEST(PatEditor, PortModesAndDoNotModify)
{
    TMemoryStream r = Fresh();
    TPatEditorState st;
    st.Mode = 2;
    st.PortText = " 5 ";
    EXPECT_EQ(*ApplyPATEditor(EmptyOutput(), r, st).PanelText, "PAT from ASI - 5");
    st.PortText = "5000";
    EXPECT_EQ(*ApplyPATEditor(EmptyOutput(), r, st).PanelText, "PAT Source:  Port  -  5 000");
    st.Mode = 3;
    EXPECT_EQ(*ApplyPATEditor(EmptyOutput(), r, st).PanelText, "Mode: Do not use PAT !");
    const TMemoryStream before = r;
    st.Mode = 4;
    const TEditorResult res = ApplyPATEditor(EmptyOutput(), r, st);
    EXPECT_FALSE(res.PanelText);
    const int64_t a = A(r, TTableReport::PatPointer);
    EXPECT_EQ(DwordAt(r, a + 0x100), 0x80000004u);
    SetDwordAt(r, a + 0x100, DwordAt(before, a + 0x100));
    EXPECT_EQ(r.Bytes(), before.Bytes());
}

TEST(PatEditor, AutomaticFromTheOutputReport)
{
    TMemoryStream out = EmptyOutput();
    const int64_t o = A(out, TTableReport::PatPointer);
    SetDwordAt(out, o + 0x40, 2);
    SetDwordAt(out, o + 0x3EC, 0x20000003); // ASI input 3
    PutBytes(out, o + 0x400, {0x00, 0x0B, 0xE1, 0x00, 0x00, 0x0C, 0xE2, 0x00});
    TMemoryStream r = Fresh();
    const TEditorResult res = ApplyPATEditor(out, r, {});
    const int64_t a = A(r, TTableReport::PatPointer);
    EXPECT_EQ(Body(r, a, 8), (Bytes{0x00, 0x0B, 0xE1, 0x00, 0x00, 0x0C, 0xE2, 0x00}));
    EXPECT_EQ(DwordAt(r, a + 0x11C), 2u);
    EXPECT_EQ(DwordAt(r, a + 0x120), 2u);
    EXPECT_EQ(*res.PortText, " ASI - 3");
    EXPECT_EQ(GetBytes(r, 0x16FC, 10), GetBytes(out, 0x16FC, 10));
    // A count past 256 entries would run into the PMT area: 256 are taken.
    SetDwordAt(out, o + 0x40, 300);
    const TEditorResult big = ApplyPATEditor(out, r, {});
    EXPECT_EQ(DwordAt(r, a + 0x11C), 256u);
    EXPECT_EQ(big.Messages.size(), 1u);
}

// ---- PMT editor ----

TEST(PmtEditor, AutomaticServiceIdsAndPmtPids)
{
    TMemoryStream r = WithPmts({{.programNumber = 1, .pcrPid = 0x101, .streams = {{2, 0x101}}},
                                {.programNumber = 2, .pcrPid = 0x201, .streams = {{2, 0x201}}},
                                {.programNumber = 3, .pcrPid = 0x301, .streams = {{2, 0x301}}}},
                               {0x100, 0x200, 0x300});
    ASSERT_TRUE(AutoServiceIds(r));
    ASSERT_TRUE(AutoPMTPIDs(r, false));
    EXPECT_EQ(Body(r, A(r, TTableReport::PatPointer), 12),
              (Bytes{0x03, 0xE8, 0x00, 0x67, 0x05, 0xDC, 0x00, 0x99, 0x07, 0xD0, 0x00, 0xCB}));
    EXPECT_EQ(DwordAt(r, PmtCell(r, 3) + 0x108), 2000u);
    EXPECT_EQ(DwordAt(r, PmtCell(r, 3) + 0x10C), 203u);
    EXPECT_EQ(r.At(PmtCell(r, 2) + 0x800), 0x05);
    // Ids or PIDs that leave their range are refused, nothing written.
    SetDwordAt(r, SP::StartServiceId, 65000);
    SetDwordAt(r, SP::StartPmtPid, 8100);
    const TMemoryStream before = r;
    AnsiString why;
    EXPECT_FALSE(AutoServiceIds(r, &why));
    EXPECT_FALSE(AutoPMTPIDs(r, false, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(r.Bytes(), before.Bytes());
}

TEST(PmtEditor, PatRowsWithoutServiceAreLeftOut)
{
    // One service in the constructed TS, three rows in the PAT.
    TMemoryStream out = EmptyOutput();
    ASSERT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(77), 1));
    TMemoryStream r = Fresh();
    SetPatEntries(r, 1, {{77, 0x100}, {303, 4098}, {304, 4099}});
    TMemoryStream filter;
    const TPmtEditorResult res = ApplyPMTEditor(out, r, filter, TPmtEditorState {});
    EXPECT_FALSE(res.Ok);
    ASSERT_GE(res.Messages.size(), 2u);
    EXPECT_NE(res.Messages[0].find("PAT row 2 (Service Id 303, PMT PID 4098)"), std::string::npos) << res.Messages[0];
    EXPECT_NE(res.Messages[1].find("PAT row 3 (Service Id 304, PMT PID 4099)"), std::string::npos) << res.Messages[1];
    // The PAT keeps the service's row only, with one PMT cell (and the spare) behind it.
    EXPECT_EQ(PatEntryCount(r), 1);
    EXPECT_EQ(PmtCellCount(r), 2);
    EXPECT_EQ(Body(r, A(r, TTableReport::PatPointer) + 4, 8), Bytes(8, 0));
    // Nothing of the rows left out reaches the PID filter program.
    const int32_t entries = static_cast<int32_t>(DwordAt(filter, 188));
    for (int32_t k = 0; k < entries; ++k)
        EXPECT_NE(filter.At(256 + 6 * k) | (filter.At(257 + 6 * k) & 0x1F) << 8, 0) << k;
}

TEST(PmtEditor, FullRemappingRules)
{
    // Service 2: PMT 0x100, video 0x101 also the PCR, audio 0x102. Service 3: a
    // PCR of its own. Service 1: no PCR. Service 4 shares the audio of service 2.
    TMemoryStream r = WithPmts({{.programNumber = 1, .pcrPid = 0x1FFF, .streams = {{6, 0x50}}},
                                {.programNumber = 2, .pcrPid = 0x101, .streams = {{2, 0x101}, {3, 0x102}}},
                                {.programNumber = 3, .pcrPid = 0x1F0, .streams = {{2, 0x301}}},
                                {.programNumber = 4, .pcrPid = 0x401, .streams = {{2, 0x401}, {3, 0x102}}}},
                               {0x80, 0x100, 0x300, 0x400});
    TMemoryStream filter;
    const uint32_t lengthBefore = DwordAt(r, PmtCell(r, 3) + 0x110);
    AnsiString why;
    ASSERT_TRUE(RemapPMTSections(EmptyOutput(), r, filter, &why)) << why;
    const TPmtGridView s1 = ShowPMTGrid(r, 1), s2 = ShowPMTGrid(r, 2), s3 = ShowPMTGrid(r, 3), s4 = ShowPMTGrid(r, 4);
    EXPECT_EQ(FirstNumberInText(s1.Grid.Cell(2, 3)), 0x1FFF);
    EXPECT_EQ(FirstNumberInText(s2.Grid.Cell(2, 2)), 153);
    EXPECT_EQ(FirstNumberInText(s2.Grid.Cell(2, 5)), 154);
    EXPECT_EQ(FirstNumberInText(s2.Grid.Cell(2, 6)), 155);
    EXPECT_EQ(FirstNumberInText(s2.Grid.Cell(2, 3)), 154);
    EXPECT_EQ(FirstNumberInText(s3.Grid.Cell(2, 3)), 205);
    EXPECT_EQ(FirstNumberInText(s3.Grid.Cell(1, 6)), 0xFE);
    EXPECT_EQ(FirstNumberInText(s3.Grid.Cell(2, 6)), 205);
    EXPECT_EQ(s3.Grid.Cell(3, 6), "");
    EXPECT_EQ(DwordAt(r, PmtCell(r, 3) + 0x110), lengthBefore + 5);
    EXPECT_EQ(FirstNumberInText(s4.Grid.Cell(2, 6)), 155); // the shared audio
    EXPECT_EQ(Body(r, A(r, TTableReport::PatPointer), 8), (Bytes{0, 1, 0, 103, 0, 2, 0, 153}));
    // Filter program: (old, new, port) sorted by new PID; the ES table follows it.
    ASSERT_EQ(DwordAt(filter, 188), 6u);
    EXPECT_EQ(filter.Size(), 256 + 6 * 6);
    uint32_t last = 0;
    for (int k = 1; k <= 6; ++k) {
        const TPidFilterEntry e = TPidFilterProgram::Entry(filter, k);
        EXPECT_GE(e.Out, last);
        last = e.Out;
        EXPECT_EQ(e.PortValue, 5000);
        const int64_t rec = ES::Records + ES::RecordSize * (k - 1);
        EXPECT_EQ(DwordAt(r, rec + 0x0C), (e.In & 0x1FFFu) | 0x4000u);
        EXPECT_EQ(DwordAt(r, rec + 0x10), (e.Out & 0x1FFFu) | 0x4000u);
    }
    EXPECT_EQ(DwordAt(r, ES::Count), 6u);
}

TEST(PmtEditor, RemappingRefusedWhereItWouldCorrupt)
{
    struct Case {
        const char* what;
        std::vector<tsfix::PmtSpec> pmts;
        uint32_t start;
    };
    std::vector<tsfix::PmtStream> fifty, full;
    for (uint16_t i = 0; i < 50; ++i)
        fifty.push_back({3, static_cast<uint16_t>(0x200 + i)});
    // A body of 1008 bytes: no room for the PCR entry.
    Bytes info(246, 0x41);
    info[0] = 0x80;
    info[1] = 244;
    for (uint16_t i = 0; i < 4; ++i)
        full.push_back({6, static_cast<uint16_t>(0x200 + i), info});
    const std::vector<Case> cases = {
        {"50 streams run into the next service's PIDs", {{.programNumber = 1, .pcrPid = 0x200, .streams = fifty}}, 103},
        {"PCR entry without room", {{.programNumber = 1, .pcrPid = 0x1F0, .streams = full}}, 103},
        {"new PIDs past 8190", {{.programNumber = 1, .pcrPid = 0x200, .streams = {{2, 0x200}}}, {.programNumber = 2, .pcrPid = 0x201, .streams = {{2, 0x201}}}}, 8150},
        {"new PIDs on the PSI PIDs", {{.programNumber = 1, .pcrPid = 0x200, .streams = {{2, 0x200}}}}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> pids;
        for (size_t i = 0; i < c.pmts.size(); ++i)
            pids.push_back(static_cast<uint16_t>(0x100 + i));
        TMemoryStream r = WithPmts(c.pmts, pids);
        SetDwordAt(r, SP::StartPmtPid, c.start);
        TMemoryStream filter(300);
        const TMemoryStream before = r, filterBefore = filter;
        AnsiString why;
        EXPECT_FALSE(RemapPMTSections(EmptyOutput(), r, filter, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(r.Bytes(), before.Bytes()) << c.what;
        EXPECT_EQ(filter.Bytes(), filterBefore.Bytes()) << c.what;
    }
}

TEST(PmtEditor, ModeWordAndManualCell)
{
    TMemoryStream r = WithPmts({{.programNumber = 5, .pcrPid = 0x101, .streams = {{2, 0x101}, {3, 0x102}, {6, 0x103}}}},
                               {0x100});
    TMemoryStream filter;
    TPmtEditorState st;
    st.Mode = 3;
    TMemoryStream before = r;
    EXPECT_TRUE(ApplyPMTEditor(EmptyOutput(), r, filter, st).Ok);
    EXPECT_EQ(DwordAt(r, TTableReport::PmtModeWord), 0xC0000503u);
    SetDwordAt(r, TTableReport::PmtModeWord, DwordAt(before, TTableReport::PmtModeWord));
    EXPECT_EQ(r.Bytes(), before.Bytes());

    st.Mode = 1;
    TPmtEditorResult res = ApplyPMTEditor(EmptyOutput(), r, filter, st);
    EXPECT_EQ(*res.PanelText, "Select a Service !");
    EXPECT_EQ(*res.SelectedLabel, "Selected PMT: None");
    st.PatSelection = 2;
    EXPECT_FALSE(ApplyPMTEditor(EmptyOutput(), r, filter, st).Ok);

    // The pair list of the cell as a remap leaves it.
    const int64_t c = PmtCell(r, 1);
    SetDwordAt(r, c + 0x140, 3);
    SetDwordAt(r, c + 0x14C, 0x00680101);
    SetDwordAt(r, c + 0x150, 0x00690102);
    SetDwordAt(r, c + 0x154, 0x006A0103);
    st.PatSelection = (4u << 24) + (2u << 16) + 1;
    st.Grid = ShowPMTGrid(r, 1).Grid;
    st.Grid.SetCell(2, 6, ""); // the second stream removed
    st.Grid.SetCell(3, 5, "0A04656E6700");
    st.PortText = " 6000";
    res = ApplyPMTEditor(EmptyOutput(), r, filter, st);
    ASSERT_TRUE(res.Ok);
    EXPECT_EQ(*res.PanelText, "Interpreted PMT from Editor Data");
    EXPECT_EQ(DwordAt(r, c + 0x140), 2u);
    EXPECT_EQ(DwordAt(r, c + 0x14C), 0x00680101u);
    EXPECT_EQ(DwordAt(r, c + 0x150), 0x006A0103u);
    EXPECT_EQ(DwordAt(r, c + 0x12C), 0x80000002u);
    EXPECT_EQ(DwordAt(r, c + 0x118), 6000u);
    EXPECT_EQ(Body(r, c, 20), (Bytes{0x01, 0x01, 0xF0, 0x00, 0x02, 0x01, 0x01, 0xF0, 0x06, 0x0A, 0x04, 0x65, 0x6E,
                                     0x67, 0x00, 0x06, 0x01, 0x03, 0xF0, 0x00}));
    EXPECT_EQ(DwordAt(r, c + 0x110), 9u + 20u);

    // Five streams with 300 bytes of descriptors each would make a section of
    // more than 1021 bytes: refused, the cell kept.
    for (int row = 5; row <= 9; ++row) {
        st.Grid.SetCell(1, row, "3");
        st.Grid.SetCell(2, row, std::to_string(0x200 + row));
        st.Grid.SetCell(3, row, std::string(600, 'A'));
    }
    before = r;
    res = ApplyPMTEditor(EmptyOutput(), r, filter, st);
    EXPECT_FALSE(res.Ok);
    EXPECT_EQ(res.PanelText->substr(0, 13), "PMT too long:");
    SetDwordAt(r, TTableReport::PmtModeWord, DwordAt(before, TTableReport::PmtModeWord));
    EXPECT_EQ(r.Bytes(), before.Bytes());
}

// ---- SDT and NIT editors ----

TEST(SdtEditor, ManualRowsPortsAndNames)
{
    TMemoryStream r = Fresh();
    TSdtEditorState st;
    st.Mode = 1;
    st.Grid = EditorGridLayout("StringGrid3").Cells;
    st.Grid.SetCell(1, 1, " 1000 h03E8");
    st.Grid.SetCell(2, 1, "1");
    st.Grid.SetCell(3, 1, "1");
    st.Grid.SetCell(4, 1, "4");
    st.Grid.SetCell(5, 1, "0");
    st.Grid.SetCell(9, 1, "480401000141");
    st.Grid.SetCell(1, 2, "1001");
    const TEditorResult res = ApplySDTEditor(EmptyOutput(), r, st);
    const int64_t s = A(r, TTableReport::SdtPointer);
    EXPECT_EQ(Body(r, s, 19), (Bytes{0x00, 0x22, 0xFF, 0x03, 0xE8, 0xFF, 0x80, 0x06, 0x48, 0x04, 0x01, 0x00, 0x01, 0x41,
                                     0x03, 0xE9, 0xFC, 0x80, 0x00}));
    EXPECT_EQ(DwordAt(r, s + 0x110), 19u + 9u);
    EXPECT_EQ(DwordAt(r, s + 0x104), 0x42u);
    EXPECT_EQ(*res.PanelText, "Interpreted SDT from Editor Data");

    TGrid names = ShowSDTGrid(r).Grid;
    EXPECT_EQ(names.Cell(1, 1), " 1000 h03E8");
    EXPECT_EQ(names.Cell(4, 1), "  4   h04");
    EXPECT_EQ(names.Cell(7, 1), "A");
    names.SetCell(6, 2, " 1");
    names.SetCell(7, 2, "Name");
    names.SetCell(8, 2, "Prov");
    ASSERT_TRUE(InsertServiceNames(r, names, 2).Ok);
    EXPECT_EQ(Body(r, s, 32).back(), 'e');
    EXPECT_EQ(Body(r, s, 32)[18], 0x0D); // the second entry's loop length
    EXPECT_EQ(DwordAt(r, s + 0x110), 32u + 9u);
    EXPECT_EQ(ShowSDTGrid(r).Grid.Cell(8, 2), "Prov");
    EXPECT_FALSE(InsertServiceNames(r, names, 3).Ok);
    names.SetCell(7, 2, std::string(250, 'x'));
    EXPECT_FALSE(InsertServiceNames(r, names, 2).Ok);

    st.Mode = 2;
    st.PortText = "70000";
    const TEditorResult port = ApplySDTEditor(EmptyOutput(), r, st);
    EXPECT_EQ(*port.PortText, "  58000");
    EXPECT_EQ(*port.PanelText, "SDT Source:  Port  -  58 000");

    // A manual SDT longer than a section may be is refused.
    st.Mode = 1;
    for (int row = 3; row <= 6; ++row) {
        st.Grid.SetCell(1, row, std::to_string(row));
        st.Grid.SetCell(9, row, std::string(500, '4'));
    }
    const TMemoryStream before = r;
    EXPECT_FALSE(ApplySDTEditor(EmptyOutput(), r, st).Ok);
    EXPECT_EQ(r.Bytes(), before.Bytes());

    SetDwordAt(r, s + 0x110, 13);
    EXPECT_TRUE(ShowSDTGrid(r).Grid.Cell(1, 1).empty());
    EXPECT_FALSE(CopyTableProgram(0x1C, 1024, EmptyOutput(), r));
}

TEST(SdtEditor, AutomaticFromThePmtCellsAndTooLong)
{
    TMemoryStream r = WithPmts({{.programNumber = 1, .pcrPid = 0x101}, {.programNumber = 2, .pcrPid = 0x201}},
                               {0x100, 0x200});
    for (int i = 1; i <= 2; ++i) {
        const int64_t c = PmtCell(r, i);
        SetDwordAt(r, c + 0x108, 700u + static_cast<uint32_t>(i));
        PutBytes(r, c + 0x800, {0x00, 0x09, 0x01, 0x80, 0x03, 0x48, 0x01, 0x19});
    }
    ASSERT_TRUE(ApplySDTEditor(EmptyOutput(), r, {}).Ok);
    const int64_t s = A(r, TTableReport::SdtPointer);
    EXPECT_EQ(Body(r, s, 19), (Bytes{0x00, 0x22, 0xFF, 0x02, 0xBD, 0xFD, 0x80, 0x03, 0x48, 0x01, 0x19, 0x02, 0xBE, 0xFD,
                                     0x80, 0x03, 0x48, 0x01, 0x19}));
    for (int i = 1; i <= 2; ++i) {
        const int64_t c = PmtCell(r, i);
        PutBytes(r, c + 0x803, {0x82, 0x58}); // 600 bytes of descriptors each
    }
    const TMemoryStream before = r;
    EXPECT_FALSE(ApplySDTEditor(EmptyOutput(), r, {}).Ok);
    EXPECT_EQ(r.Bytes(), before.Bytes());
}

TEST(NitEditor, ManualRowsAndShow)
{
    TMemoryStream r = Fresh();
    TNitEditorState st;
    st.Mode = 1;
    st.Grid = EditorGridLayout("StringGrid4").Cells;
    st.Grid.SetCell(1, 1, "4");
    st.Grid.SetCell(2, 1, "40");
    st.Grid.SetCell(1, 2, " 0");
    st.Grid.SetCell(2, 2, " Transport Stream Id: 1   h0001      Original Network Id: 8716   h220C");
    st.Grid.SetCell(1, 4, " 2");
    st.Grid.SetCell(2, 4, "5");
    st.Grid.SetCell(2, 5, "4100");
    ASSERT_TRUE(ApplyNITEditor(EmptyOutput(), r, st).Ok);
    const int64_t t = A(r, TTableReport::NitPointer);
    EXPECT_EQ(Body(r, t, 22), (Bytes{0x00, 0x04, 0x40, 0xFF, 0xFF, 0xFF, 0x00, 0x0E, 0x00, 0x01, 0x22, 0x0C, 0x00,
                                     0x00, 0x00, 0x05, 0xFF, 0xFF, 0x00, 0x02, 0x41, 0x00}));
    EXPECT_EQ(DwordAt(r, t + 0x110), 2u + 4u + 2u + 14u + 9u);
    const TNitGridView v = ShowNITGrid(r);
    EXPECT_EQ(v.Grid.Cell(2, 2), " Transport Stream Id: 1   h0001      Original Network Id: 8716   h220C");
    EXPECT_EQ(v.Grid.Cell(2, 5), "4100");
    EXPECT_EQ(v.Labels[2], "Original Network Identifier: \t34\th0022");

    for (int k = 1; k <= 4; ++k) {
        st.Grid.SetCell(1, 2 * k, "300");
        st.Grid.SetCell(2, 2 * k, "7");
    }
    const TMemoryStream before = r;
    EXPECT_FALSE(ApplyNITEditor(EmptyOutput(), r, st).Ok);
    EXPECT_EQ(r.Bytes(), before.Bytes());
}

// The automatic NIT takes the constructed TS's NIT when it is a whole section;
// an output without one (or with a broken one) gets the empty NIT, table_id
// 0x40 on PID 16 with both loop lengths 0, and the compiled section carries
// both loop lengths.
TEST(NitEditor, AutomaticNitIsAlwaysAWholeSection)
{
    const Bytes nit = tsfix::Nit(
        {.networkId = 7, .networkDescriptors = tsfix::NetworkNameDescriptor("Net"), .streams = {{0x0ABC, 0x22, {}}}});
    const uint32_t nitLength = static_cast<uint32_t>((nit[1] & 0x0F) << 8 | nit[2]);
    const Bytes nitBody(nit.begin() + 8, nit.end() - 4);
    const Bytes empty = {0xF0, 0x00, 0xF0, 0x00};
    const struct {
        const char* name;
        uint32_t length;
        Bytes body;
        uint32_t madeLength;
        Bytes madeBody;
    } cases[] = {
        {"no NIT", 0, {}, 13, empty},
        {"no loop lengths", 9, {}, 13, empty},
        {"loops longer than the section", 13, {0xF0, 0x05, 0xF0, 0x00}, 13, empty},
        {"a loop length short of the section", 20,
         {0xF0, 0x00, 0xF0, 0x02, 0x00, 0x01, 0x22, 0x0C, 0xF0, 0x00, 0xAA}, 13, empty},
        {"a whole NIT", nitLength, nitBody, nitLength, nitBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream out = EmptyOutput();
        const int64_t o = A(out, TTableReport::NitPointer);
        SetDwordAt(out, o + TTableArea::SectionLength, c.length);
        std::memset(out.Memory() + o + 0x400, 0, 0x400);
        PutBytes(out, o + 0x400, c.body);
        TMemoryStream r = Fresh();
        const int64_t t = A(r, TTableReport::NitPointer);
        SetDwordAt(r, t + 0x110, 99);
        PutBytes(r, t + 0x400, Bytes(16, 0x5A)); // whatever the report held
        ASSERT_TRUE(ApplyNITEditor(out, r, {}).Ok);
        EXPECT_EQ(DwordAt(r, t + 0x104), 0x40u);
        EXPECT_EQ(DwordAt(r, t + 0x10C), 0x10u);
        EXPECT_EQ(DwordAt(r, t + 0x110), c.madeLength);
        EXPECT_EQ(Body(r, t, int64_t(c.madeBody.size()) + 4), [&] {
            Bytes b = c.madeBody;
            b.resize(b.size() + 4, 0);
            return b;
        }());

        ASSERT_TRUE(CompileNITProgram(r).Ok);
        const Bytes packet = GetBytes(r, A(r, TTableReport::NitProgramPointer) + 0x400, 188);
        const Bytes section(packet.begin() + 5, packet.begin() + 5 + 3 + std::ptrdiff_t(c.madeLength));
        EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 3), (Bytes{0x47, 0x40, 0x10}));
        EXPECT_EQ(section[0], 0x40);
        EXPECT_EQ(size_t((section[1] & 0x0F) << 8 | section[2]), c.madeLength);
        EXPECT_EQ(Bytes(section.begin() + 8, section.end() - 4), c.madeBody);
        EXPECT_EQ(tsfix::Crc32Mpeg2(section), 0u);
    }
}

// ---- ES editor ----

TEST(EsEditor, ManualRowsFilterModesAndOnePort)
{
    TMemoryStream r = Fresh();
    TEsEditorState st;
    st.Mode = 1;
    st.PortText = " 5000";
    st.AllPidsFromPort = true;
    st.FilterModes = {0, 1, 2, 0, 0, 0, 0, 2};
    st.Grid = EditorGridLayout("PFgrid2").Cells;
    const char* rows[][5] = {{"200", "100", "5000", "", "1 000"}, {"201", "101", "0", "", ""},
                             {"", "102", "5000", "", ""},         {"203", "103", "6000", "", "2000"}};
    for (int i = 0; i < 4; ++i)
        for (int c = 1; c <= 5; ++c)
            st.Grid.SetCell(c, i + 1, rows[i][c - 1]);
    InGrid = {};
    ASSERT_TRUE(ApplyESEditor(EmptyOutput(), r, st).Ok);
    EXPECT_EQ(DwordAt(r, ES::Count), 2u);
    EXPECT_EQ(DwordAt(r, ES::Records + 0x0C), 0x4064u);
    EXPECT_EQ(DwordAt(r, ES::Records + 0x10), 0x40C8u);
    EXPECT_EQ(DwordAt(r, ES::Records + 0x40), 1u);
    EXPECT_EQ(DwordAt(r, ES::Records + 0x400 + 0x14), 6000u);
    EXPECT_EQ(DwordAt(r, ES::ModeWord), 0x80000001u);
    EXPECT_EQ(DwordAt(r, ES::PortWord), 0x11388u);
    EXPECT_EQ(DwordAt(r, ES::AllPidsFromPort), 1u);
    EXPECT_EQ(DwordAt(r, ES::PortRecordValid), 0u);
    EXPECT_EQ(DwordAt(r, SP::AsiFilterModes), 0x20000210u);
    const TEsEditorView v = ShowESEditor(r);
    EXPECT_EQ(*v.PortText, " 5000");
    EXPECT_TRUE(v.AllPidsFromPort);
    EXPECT_EQ(v.AddressLabel, "IP Address: \tnot found !");
    EXPECT_EQ(v.Grid.Cell(1, 1), " 200   h00C8");
    EXPECT_EQ(v.Grid.Cell(4, 1), " R");
    EXPECT_EQ(v.Grid.RowCount(), 2 + 21);
    EXPECT_EQ(v.RateLabel, "Computed Useful Data Rate: 2 001 bit/s");

    // Multiformat: the pass-all inputs go to table report 1.
    TMemoryStream one = Fresh();
    st.Multiformat = true;
    st.PassAll = {true, false, true, false, false, true};
    ASSERT_TRUE(ApplyESEditor(EmptyOutput(), r, st, &one).Ok);
    EXPECT_EQ(DwordAt(one, SP::AsiFilterModes), 0x25u);
}

TEST(EsEditor, AutomaticPassThroughAndStreams)
{
    TMemoryStream r = WithPmts({{.programNumber = 1, .pcrPid = 0x101, .streams = {{2, 0x101}, {3, 0x102}}}}, {0x100});
    const int64_t a = A(r, TTableReport::PatPointer);
    SetDwordAt(r, a + 0x100, 0x80000002);
    SetDwordAt(r, a + 0x118, 5000);
    SetDwordAt(r, TTableReport::PmtModeWord, 0x80000000); // no full remapping
    ASSERT_TRUE(ApplyESEditor(EmptyOutput(), r, {}).Ok);
    EXPECT_EQ(DwordAt(r, ES::Count), 3u);
    EXPECT_EQ(DwordAt(r, ES::Records + 0x0C), 0x4000u);
    EXPECT_EQ(DwordAt(r, ES::Records + 0x10), 0x4000u);
    EXPECT_EQ(DwordAt(r, ES::Records + 0x14), 5000u);
    EXPECT_EQ(DwordAt(r, ES::ModeWord), 0x80000000u);
    EXPECT_EQ(DwordAt(r, ES::Records + 0x400 + 0x10), 0x101u);
    EXPECT_EQ(DwordAt(r, ES::Records + 0x800 + 0x10), 0x102u);
    EXPECT_EQ(DwordAt(r, SP::AsiFilterModes), 0u);
    // Do not modify writes the mode word only.
    TEsEditorState keep;
    keep.Mode = 4;
    const TMemoryStream before = r;
    ASSERT_TRUE(ApplyESEditor(EmptyOutput(), r, keep).Ok);
    EXPECT_EQ(DwordAt(r, ES::ModeWord), 0x80000004u);
    SetDwordAt(r, ES::ModeWord, 0x80000000u);
    EXPECT_EQ(r.Bytes(), before.Bytes());
}

// ---- table report files ----

TEST(TableReportFiles, DamagedFilesRefusedCurrentKept)
{
    TempDir dir;
    TMemoryStream current = WithPmts({{.programNumber = 1, .pcrPid = 0x101, .streams = {{2, 0x101}}}}, {0x100});
    AnsiString comment;
    ASSERT_TRUE(SaveTableReportFile(current, dir / "M_Table1.srp", comment));
    EXPECT_EQ(comment, "Table Report saved as  " + dir / "M_Table1.srp");
    TMemoryStream loaded = Fresh();
    ASSERT_TRUE(LoadTableReportFile(loaded, dir / "M_Table1.srp", comment));
    EXPECT_EQ(comment, dir / "M_Table1.srp" + "   file loaded");
    EXPECT_EQ(loaded.Bytes(), current.Bytes());
    ASSERT_TRUE(SaveTableReportFile(loaded, dir / "again.srp", comment));
    EXPECT_EQ(ReadFile(dir / "again.srp"), ReadFile(dir / "M_Table1.srp"));

    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    auto put = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    const std::vector<Damage> damages = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"cut short", [](Bytes& b) { b.resize(0x1800); }},
        {"cut inside the areas", [](Bytes& b) { b.resize(0x8000); }},
        {"PAT pointer past the end", [&](Bytes& b) { put(b, 0x1014, 0x7FFFFFF0); }},
        {"SDT area before the PMT area", [&](Bytes& b) { put(b, 0x101C, 0x1100); }},
        {"PMT area too small", [&](Bytes& b) { put(b, 0x101C, 0x1900); }},
        {"area pointer zero", [&](Bytes& b) { put(b, 0x1048, 0); }},
        {"ES count past the PAT area", [&](Bytes& b) { put(b, 0x1440, 5); }},
    };
    for (const Damage& d : damages) {
        Bytes b = ReadFile(dir / "M_Table1.srp");
        d.apply(b);
        WriteFile(dir / "bad.srp", b);
        TMemoryStream report = current;
        EXPECT_FALSE(LoadTableReportFile(report, dir / "bad.srp", comment)) << d.what;
        EXPECT_EQ(comment, "Cannot open   " + dir / "bad.srp") << d.what;
        EXPECT_EQ(report.Bytes(), current.Bytes()) << d.what;
    }
    TMemoryStream report = current;
    EXPECT_FALSE(LoadTableReportFile(report, dir / "missing.srp", comment));
    EXPECT_EQ(report.Bytes(), current.Bytes());
    EXPECT_FALSE(SaveTableReportFile(current, dir / "no/such/folder.srp", comment));
    EXPECT_EQ(comment, "Cannot write  " + dir / "no/such/folder.srp");
    EXPECT_EQ(TableReportFolder("/opt/v"), "/opt/v/New_TS/Tables");
}

// Garbled images (pointers, counts and lengths of any value) never make an
// editor read or write outside the image.
TEST(TableEditorsRobustness, GarbledReportsAndOutputs)
{
    std::mt19937 rng(17);
    const TMemoryStream good = WithPmts({{.programNumber = 1, .pcrPid = 0x101, .streams = {{2, 0x101}, {3, 0x102}}},
                                         {.programNumber = 2, .pcrPid = 0x1F0, .streams = {{2, 0x201}}}},
                                        {0x100, 0x200});
    const std::vector<int64_t> fields = {0x1014, 0x1018, 0x101C, 0x1020, 0x104C, 0x1050, 0x1440, 0xD24, 0xC14,
                                         0x2000 + 0x11C, 0x2000 + 0x100, 0x2800 + 0x110, 0x2800 + 0x118, 0x2800 + 0x12C,
                                         0x3800 + 0x110, 0x4000 + 0x110, 0x2800 + 0x140, 0x2800 + 0x402, 0x2800 + 0x407};
    const uint32_t values[] = {0, 1, 13, 0x3FF, 0x1000, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000002, 300, 0x12345};
    for (int round = 0; round < 300; ++round) {
        TMemoryStream r = good, out = EmptyOutput(), filter;
        for (int k = 0; k < 3; ++k) {
            const int64_t at = fields[rng() % fields.size()];
            const uint32_t v = (rng() % 2) ? values[rng() % std::size(values)] : static_cast<uint32_t>(rng());
            SetDwordAt((rng() % 3) ? r : out, at, v);
        }
        if (rng() % 10 == 0)
            r.SetSize(static_cast<int64_t>(rng() % static_cast<uint32_t>(r.Size())));
        TEditorInputs in;
        in.Pmt.Mode = static_cast<uint32_t>(rng() % 2);
        in.Pmt.PatSelection = rng() % 4;
        in.Pmt.Grid = ShowPMTGrid(r, in.Pmt.PatSelection).Grid;
        in.Sdt.Mode = static_cast<uint32_t>(rng() % 5);
        in.Sdt.Grid = ShowSDTGrid(r).Grid;
        in.Nit.Mode = static_cast<uint32_t>(rng() % 5);
        in.Nit.Grid = ShowNITGrid(r).Grid;
        in.Es.Mode = static_cast<uint32_t>(rng() % 2);
        in.Pat.Mode = static_cast<uint32_t>(rng() % 5);
        runfix::CreateTables(out, r, filter, in);
        ShowPATGrid(r, false);
        ShowESEditor(r);
        InsertServiceNames(r, ShowSDTGrid(r).Grid, 1);
        CopyTableProgram(0x1C, 1024, out, r);
    }
}
