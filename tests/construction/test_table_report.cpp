// Table report creation, stream parameters from the settings file and from the
// grid, the parameter rows and the mode settings the editor pages show.
#include "fixtures/TableFixture.h"

#include "common/DateCodec.h"
#include "construction/TableReport.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

using namespace tabfix;
namespace SP = TStreamParameters;

// Builds a report for output 2 and checks it by raw offsets instead of the named constants, so
// that a shifted field shows up even when writer and reader share the same constant.
TEST(TableReport, InitTableReportLayout)
{
    TMemoryStream r;
    // The stream starts with a wrong size so that the size check below also proves that the report
    // is sized anew instead of being appended to existing bytes.
    r.SetSize(5); // whatever it held goes
    const double when = EncodeDayCount({2026, 12, 17, 3, 4, 5});
    InitTableReport(r, 2, "Headend Nord", when);
    ASSERT_EQ(r.Size(), 116736);
    EXPECT_EQ(DwordAt(r, 0x000), 116736u);
    EXPECT_EQ(DwordAt(r, 0x80C), 2u);
    EXPECT_EQ(DwordAt(r, 0x810), 1u);
    EXPECT_DOUBLE_EQ(ReadDayCountAt(0xAD0, r), when);
    EXPECT_EQ(DwordAt(r, 0xAF8), 12u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Memory() + 0xAFC), 12), "Headend Nord");
    // This is the length of what follows the first 0x1000 bytes: 116736 is 0x1C800, and 0x1C800 -
    // 0x1000 = 0x1B800. It has to change together with the total at offset 0.
    EXPECT_EQ(DwordAt(r, 0x1000), 0x1B800u);
    EXPECT_EQ(DwordAt(r, 0x100C), 1u);
    EXPECT_EQ(DwordAt(r, 0x1010), 1u);
    EXPECT_EQ(DwordAt(r, 0x1444), 2u);
    EXPECT_EQ(DwordAt(r, 0x2124), 0x500u);
    EXPECT_EQ(DwordAt(r, 0xD24), 0x80000500u);
    EXPECT_EQ(DwordAt(r, 0x16F8), 36u);
    // The title has 27 characters and is padded with nine blanks to the stored length of 36.
    // Reading 37 bytes also covers the zero after it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Memory() + 0x16FC), 37),
              std::string("Tovernalis - Table Report 2") + std::string(9, ' ') + '\0');
    const uint32_t pointers[18] = {0x1000, 0x1800, 0x2800, 0x3000, 0x3800,  0x4000,  0x4800,  0x5000,  0x5800,
                                   0x6000, 0x6800, 0x7000, 0x8000, 0x12800, 0x16800, 0x18800, 0x19800, 0x1A800};
    // The pointers are consecutive dwords, the last one at 0x1014 + 4 * 17 = 0x1058. The scan for
    // stray bytes further down begins behind them, at 0x1060.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(DwordAt(r, 0x1014 + 4 * i), pointers[i]) << i;
    // The NIT area (at 0x4000) holds the empty NIT: table_id 0x40 on PID 16,
    // section_length 13, both loop lengths 0 with their reserved bits set.
    EXPECT_EQ(DwordAt(r, 0x4100), 0u); // mode: automatic
    EXPECT_EQ(DwordAt(r, 0x4104), 0x40u);
    EXPECT_EQ(DwordAt(r, 0x410C), 0x10u);
    // The length counts what follows the length field: 5 bytes up to the last section number, 4
    // bytes of body and 4 of CRC. Only the 4 body bytes are stored at 0x4400.
    EXPECT_EQ(DwordAt(r, 0x4110), 13u);
    EXPECT_EQ(GetBytes(r, 0x4400, 8), (Bytes{0xF0, 0x00, 0xF0, 0x00, 0, 0, 0, 0}));
    // Nothing else is set.
    const auto nit = [](int64_t i) {
        return (i >= 0x4104 && i < 0x4108) || (i >= 0x410C && i < 0x4114) || (i >= 0x4400 && i < 0x4404);
    };
    size_t nonZero = 0;
    // Counting the stray bytes gives one failure instead of thousands. Each range left out here
    // belongs to a field checked above, so a new default value needs both its own check and an
    // exclusion here.
    for (int64_t i = 0x1060; i < r.Size(); ++i)
        nonZero += r.Memory()[i] != 0 && !(i >= 0x16F8 && i < 0x16FC + 36) && !(i >= 0x2124 && i < 0x2128) &&
                   !(i >= 0x1444 && i < 0x1448) && !nit(i);
    EXPECT_EQ(nonZero, 0u);
}

TEST(TableReport, ProjectNameIsCutTo256)
{
    // The last character kept lies at 0xAFC + 255, and the byte after it must still be zero, so
    // neither the length nor the text may run past 256.
    TMemoryStream r;
    InitTableReport(r, 4, std::string(300, 'x'), 0);
    EXPECT_EQ(DwordAt(r, 0xAF8), 256u);
    EXPECT_EQ(r.Memory()[0xAFC + 255], 'x');
    EXPECT_EQ(r.Memory()[0xAFC + 256], 0);
}

TEST(TableReport, IniDefaultsAndValuesAsRead)
{
    TempDir dir;
    TMemoryStream out;
    out.SetSize(0x2000);
    SetDwordAt(out, 0x1444, 0x123E9); // the TS id of the output TS report, cut to 16 bits
    TMemoryStream r;
    InitTableReport(r, 1, "", 0);
    // The source is set to 1 first because a fresh report could already hold 0; only then does the
    // check show that reading from the settings file resets it.
    SetDwordAt(r, SP::Source, 1);
    // A missing file is not an error: each parameter takes its default, while the TS id comes from
    // the output TS report, 0x123E9 & 0xFFFF = 0x23E9.
    ApplyStreamParametersFromIni(out, r, dir / "missing.ini", 1);
    EXPECT_EQ(DwordAt(r, SP::Source), 0u);
    EXPECT_EQ(DwordAt(r, SP::TransportStreamId), 0x23E9u);
    const std::pair<int64_t, uint32_t> defaults[] = {
        {SP::PatVersion, 1},         {SP::PmtVersion, 1},     {SP::SdtVersion, 1},     {SP::NitVersion, 1},
        {SP::PatPmtRepetition, 100}, {SP::PmtRepetition, 100}, {SP::SdtRepetition, 1500}, {SP::NitRepetition, 2000},
        {SP::StartServiceId, 1000},  {SP::StartPmtPid, 103},  {SP::OriginalNetworkId, 65535}, {SP::NetworkId, 1001},
    };
    for (auto [field, value] : defaults)
        EXPECT_EQ(DwordAt(r, field), value) << std::hex << field;

    // Values are stored as read, without masks; only the output's own section counts.
    WriteFile(dir / "s.ini", Bytes{});
    {
        // The second section is in lower case to show that section and key names match in any
        // case. $1234 is a hexadecimal value, and the 9 under Output-1 must not reach output 3.
        std::string text = "[Stream Parameters Output-1]\r\nPAT-Version Number=9\r\n"
                           "[stream parameters output-3]\r\npat-version number=40\r\nNetwork Id=$1234\r\n"
                           "SDT Repetition Time=70000\r\n";
        WriteFile(dir / "s.ini", Bytes(text.begin(), text.end()));
    }
    ApplyStreamParametersFromIni(out, r, dir / "s.ini", 3);
    EXPECT_EQ(DwordAt(r, SP::PatVersion), 40u);
    EXPECT_EQ(DwordAt(r, SP::NetworkId), 0x1234u);
    EXPECT_EQ(DwordAt(r, SP::SdtRepetition), 70000u);
    EXPECT_EQ(DwordAt(r, SP::PmtVersion), 1u);
    const auto rows = StreamParameterRows(r);
    // The masks are applied when the rows are made, not when the value is stored: 40 & 0x1F = 8,
    // although the report still holds 40.
    EXPECT_EQ(rows[1].second, "  8     h08");
    EXPECT_EQ(rows[7].second, "  4464 ms"); // 70000 & 0xFFFF
}

TEST(TableReport, GridValuesAreMasked)
{
    TMemoryStream r;
    InitTableReport(r, 1, "", 0);
    SetDwordAt(r, SP::PmtRepetition, 777);
    // With empty cells each masked field ends up with all its bits set: 31 for five bits, 4095 for
    // twelve, 65535 for sixteen. The TS id is the exception and becomes 1000 plus the output
    // number, here 1002. PmtRepetition has no cell, so its 777 must survive.
    std::array<AnsiString, 12> cells{};
    ApplyStreamParametersFromGrid(r, cells, 2);
    EXPECT_EQ(DwordAt(r, SP::Source), 1u);
    EXPECT_EQ(DwordAt(r, SP::TransportStreamId), 1002u);
    EXPECT_EQ(DwordAt(r, SP::PatVersion), 31u);
    EXPECT_EQ(DwordAt(r, SP::PatPmtRepetition), 4095u);
    EXPECT_EQ(DwordAt(r, SP::StartServiceId), 65535u);
    EXPECT_EQ(DwordAt(r, SP::NetworkId), 65535u);
    EXPECT_EQ(DwordAt(r, SP::PmtRepetition), 777u);

    // The cells carry the text the rows show, so the decimal number in front counts and the unit
    // or hex form behind it is ignored. 33 & 0x1F gives 1 and 5000 & 0xFFF gives 904. The TS id of
    // 70000 is not masked but replaced by 1000 + 4, whereas 99999 for the network id is cut to
    // 34463.
    cells = {"70000", "  33  h21", "  5000 ms", "2", "1000", "103", "7", "1500 ms", "8", "2000 ms", "  8716   h220C",
             "99999"};
    ApplyStreamParametersFromGrid(r, cells, 4);
    EXPECT_EQ(DwordAt(r, SP::TransportStreamId), 1004u);
    EXPECT_EQ(DwordAt(r, SP::PatVersion), 1u);
    EXPECT_EQ(DwordAt(r, SP::PatPmtRepetition), 5000u & 0xFFF);
    EXPECT_EQ(DwordAt(r, SP::PmtVersion), 2u);
    EXPECT_EQ(DwordAt(r, SP::OriginalNetworkId), 8716u);
    EXPECT_EQ(DwordAt(r, SP::NetworkId), 99999u & 0xFFFF);
    EXPECT_EQ(DwordAt(r, SP::PmtRepetition), 777u);

    // A TS id within 16 bits is taken as it stands, so output 4 shows 1001 here and not the
    // fallback 1004.
    cells[0] = "1001";
    ApplyStreamParametersFromGrid(r, cells, 4);
    const auto rows = StreamParameterRows(r);
    EXPECT_EQ(rows[0].first, "  Transport Stream Identifier");
    EXPECT_EQ(rows[0].second, "  1001     h03E9");
    EXPECT_EQ(rows[2].second, "  904 ms");
    EXPECT_EQ(rows[4].second, "  1000");
    EXPECT_EQ(rows[5].first, "  Start PMT PID for auto");
    EXPECT_EQ(rows[11].first, "  Network Identifier");
}

TEST(TableReport, ModesOfAFreshReportAndStoredPorts)
{
    TMemoryStream r;
    InitTableReport(r, 1, "", 0);
    TTableModes m = ReadTableModes(r);
    EXPECT_FALSE(m.UserDefinedParameters);
    EXPECT_EQ(m.PatMode, 0u);
    EXPECT_EQ(m.PmtMode, 0u);
    EXPECT_TRUE(m.AutoServiceIds);
    EXPECT_FALSE(m.AutoPmtPids);
    EXPECT_TRUE(m.FullRemapping);
    EXPECT_EQ(m.SdtMode, 0u);
    EXPECT_EQ(m.NitMode, 0u);
    EXPECT_EQ(m.SdtPort, 0);
    EXPECT_EQ(m.NitPort, 0);
    EXPECT_EQ(m.EsMode, 0u);
    for (int v : m.AsiFilterModes)
        EXPECT_EQ(v, 0);

    // Stored ports outside the 16-bit range, here all bits set and 70000, are read as 58000, while
    // the zero of a fresh report above is returned as 0.
    SetDwordAt(r, Area(r, TTableReport::SdtPointer) + TTableReport::HeaderSourcePort, 0xFFFFFFFFu);
    SetDwordAt(r, Area(r, TTableReport::NitPointer) + TTableReport::HeaderSourcePort, 70000);
    // The top bit is not part of the mode, so 0x80000004 is read as mode 4.
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderMode, 0x80000004u);
    // Each of the eight filters has its mode in one hex digit of this dword.
    SetDwordAt(r, SP::AsiFilterModes, 0x21000012u);
    m = ReadTableModes(r);
    EXPECT_EQ(m.SdtPort, 58000);
    EXPECT_EQ(m.NitPort, 58000);
    EXPECT_EQ(m.PatMode, 4u);
    EXPECT_EQ(m.AsiFilterModes, (std::array<int, 8>{2, 1, 0, 0, 0, 0, 1, 2}));
}

TEST(TableReport, ApplyStepTakesTheSelectedSource)
{
    TempDir dir;
    const std::string ini = "[Stream Parameters Output-2]\r\nStart PMT PID=300\r\n";
    WriteFile(dir / "DO7602d.ini", Bytes(ini.begin(), ini.end()));
    QZnet.SettingsFile = dir / "DO7602d.ini";
    // The step works on global state: the settings path, the selected output, which names the
    // section and gives the fallback TS id, and the two texts it returns to tell which source was
    // used.
    SelectedOutput = 2;
    LanguageTexts[59] = "from ini";
    LanguageTexts[60] = "interpreted";
    TMemoryStream out;
    out.SetSize(0x2000);
    SetDwordAt(out, 0x1444, 77);
    TMemoryStream r;
    InitTableReport(r, 2, "", 0);
    std::array<AnsiString, 12> cells{};
    cells[5] = "  500";
    // With false the settings file is read and the cells are ignored, so the PID is 300 and the TS
    // id is the 77 of the output report. With true the cells win: cell 5 gives 500, and the empty
    // cell 0 gives 1000 + 2.
    EXPECT_EQ(ApplyStreamParameters(out, r, false, cells), "from ini");
    EXPECT_EQ(DwordAt(r, SP::StartPmtPid), 300u);
    EXPECT_EQ(DwordAt(r, SP::TransportStreamId), 77u);
    EXPECT_EQ(ApplyStreamParameters(out, r, true, cells), "interpreted");
    EXPECT_EQ(DwordAt(r, SP::StartPmtPid), 500u);
    EXPECT_EQ(DwordAt(r, SP::TransportStreamId), 1002u);
    // The path is global and would otherwise still point into this test's directory when later
    // tests run.
    QZnet.SettingsFile.clear();
}
