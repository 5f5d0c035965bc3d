/*
 * Checks that the input address list survives saving and loading, and how dates are written and
 * read as text. A sample grid is saved to a private folder, compared with the expected bytes,
 * loaded and saved again. Other tests write damaged or partial files by hand and look at what the
 * loader puts in place of bad values. Rows count from 1 to 256 throughout, and missing or
 * unreadable values fall back to the defaults of their row.
 */
#include "common/DateCodec.h"
#include "common/IniFile.h"
#include "shell/DateText.h"
#include "shell/InputAddressList.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

namespace {

// All rows are filled with defaults first, then the first two and the last are replaced. Row 3
// keeps its defaults and serves as the disabled row later.
TInputGrid SampleGrid()
{
    TInputGrid g;
    for (int i = 1; i <= InputListSize; ++i)
        g[static_cast<size_t>(i)] = DefaultInputEntry(i);
    // The name holds single bytes above 127 that are not valid UTF-8, so any text conversion on
    // the way would show in the byte comparison.
    g[1] = {"239.1.1.1", "News \xE9t\xE9", 1234, 0, 1};
    g[2] = {"10.0.0.7", "Unicast feed", 5000, 0, 0x80000001u}; // port violation mark
    g[256] = {"224.0.0.1", "", 65535, 0, 0};
    return g;
}

} // namespace

TEST(InputAddressList, MissingFileGivesDefaults)
{
    TTempFolder dir;
    TInputListLoad r = LoadInputAddressList(dir.File("none.ini"));
    // Defaults follow the row number: row i gets 239.123.13.(i - 1) and port 56999 + i, so row 256
    // ends in 255 and has port 57255.
    EXPECT_EQ(r.Grid[1].Address, "239.123.13.0");
    EXPECT_EQ(r.Grid[1].Port, 57000);
    EXPECT_EQ(r.Grid[256].Address, "239.123.13.255");
    EXPECT_EQ(r.Grid[256].Port, 57255);
    EXPECT_EQ(r.Grid[17].Flags, 0u);
    EXPECT_EQ(r.Grid[17].Name, "");
    EXPECT_EQ(r.SelectedIp, 1);
    EXPECT_EQ(r.Date, 0.0);
    ASSERT_EQ(r.MemoLines.size(), 8u);
    EXPECT_EQ(r.MemoLines[1], " Load Input IP Address List from file");
    EXPECT_EQ(r.MemoLines[4], " " + dir.File("none.ini"));
    // A date of 0 is day zero of the day count, which is written as 1899-12-30.
    EXPECT_EQ(r.MemoLines[6], " Input IP Address List modified at \t1899-12-30     00:00:00");
    EXPECT_EQ(SelectedIpText(r.Grid[1]), " Selected IP: 239.123.13.0   Port: 57 000");
}

TEST(InputAddressList, SaveLoadSaveIsByteForByte)
{
    TTempFolder dir;
    const double when = EncodeDayCount({2026, 12, 17, 10, 20, 30});
    TInputGrid grid = SampleGrid();
    ASSERT_TRUE(SaveInputAddressList(dir.File("a.ini"), grid, "Project-1", 2007001, when));

    std::string first = ReadBytes(dir.File("a.ini"));
    // The file format: [Project] keys, then the four keys of every entry in order.
    EXPECT_EQ(first.rfind("[Project]\r\nProject Name=Project-1\r\nDate=2026-12-17 10:20:30\r\nTS Report Id=2007001\r\n\r\n"
                          "[Input IP Address List]\r\nIP Address-1=239.1.1.1\r\nPort-1=1234\r\nEnabled-1=1\r\n"
                          "Name-1=News \xE9t\xE9\r\nIP Address-2=10.0.0.7\r\nPort-2=5000\r\nEnabled-2=-2147483647\r\n",
                          0),
              0u);
    EXPECT_NE(first.find("IP Address-256=224.0.0.1\r\nPort-256=65535\r\nEnabled-256=0\r\nName-256=\r\n"),
              std::string::npos);

    TInputListLoad back = LoadInputAddressList(dir.File("a.ini"));
    EXPECT_DOUBLE_EQ(back.Date, when);
    for (int i = 1; i <= InputListSize; ++i) {
        EXPECT_EQ(back.Grid[static_cast<size_t>(i)].Address, grid[static_cast<size_t>(i)].Address) << i;
        EXPECT_EQ(back.Grid[static_cast<size_t>(i)].Port, grid[static_cast<size_t>(i)].Port) << i;
        EXPECT_EQ(back.Grid[static_cast<size_t>(i)].Flags, grid[static_cast<size_t>(i)].Flags) << i;
        EXPECT_EQ(back.Grid[static_cast<size_t>(i)].Name, grid[static_cast<size_t>(i)].Name) << i;
    }
    // The file has no key for the colour, so the loader must set it: row 1 has flag 1, row 3 has
    // 0.
    EXPECT_EQ(back.Grid[1].Color, InputRowEnabledColor);
    EXPECT_EQ(back.Grid[3].Color, InputRowDisabledColor);

    // Saved with the date that was loaded, not the original one, so a loss in the date text would
    // also break the comparison.
    ASSERT_TRUE(SaveInputAddressList(dir.File("b.ini"), back.Grid, "Project-1", 2007001, back.Date));
    EXPECT_EQ(ReadBytes(dir.File("b.ini")), first);
}

TEST(InputAddressList, OutOfRangeValuesLoadClamped)
{
    TTempFolder dir;
    // Ports outside the range go to the nearest end: 700000 becomes 65535 and -5 becomes 0. The
    // dollar sign marks a hexadecimal number.
    WriteBytes(dir.File("bad.ini"),
               "[Settings]\nSelected IP=999\n[Input IP Address List]\nIP Address-1=239.9.9.9\nPort-1=700000\n"
               "Port-2=-5\nPort-3=abc\nEnabled-3=$1\n");
    TInputListLoad r = LoadInputAddressList(dir.File("bad.ini"));
    EXPECT_EQ(r.SelectedIp, 1);
    EXPECT_TRUE(r.SelectedIpClamped);
    EXPECT_EQ(r.Grid[1].Port, 65535);
    EXPECT_EQ(r.Grid[2].Port, 0);
    EXPECT_EQ(r.Grid[3].Port, 57002); // unreadable: the default 56999 + i
    EXPECT_EQ(r.Grid[3].Flags, 1u);
    EXPECT_EQ(r.Grid[4].Port, 57003); // missing key
    EXPECT_EQ(SelectedIpText(r.Grid[r.SelectedIp]), " Selected IP: 239.9.9.9   Port: 65 535");

    // Unlike a port, a selection out of range does not go to the nearest end: 257 gives 1, not
    // 256. The last row, 256, is still accepted below.
    for (const char* stored : {"0", "-1", "257", "2147483647"}) {
        WriteBytes(dir.File("sel.ini"), std::string("[Settings]\nSelected IP=") + stored + "\n");
        EXPECT_EQ(LoadInputAddressList(dir.File("sel.ini")).SelectedIp, 1) << stored;
    }
    WriteBytes(dir.File("sel.ini"), "[Settings]\nSelected IP=256\n");
    EXPECT_EQ(LoadInputAddressList(dir.File("sel.ini")).SelectedIp, 256);
}

TEST(InputAddressList, SaveIntoExistingSettingsFileKeepsOtherSections)
{
    TTempFolder dir;
    // The file already holds a section the list does not own; saving must merge into it instead of
    // replacing the file.
    WriteBytes(dir.File("s.ini"), "; settings\r\n[Settings]\r\nController Type=2\r\n");
    ASSERT_TRUE(SaveInputAddressList(dir.File("s.ini"), SampleGrid(), "P", 1, 0));
    TIniFile ini(dir.File("s.ini"));
    EXPECT_EQ(ini.ReadInteger("Settings", "Controller Type", 0), 2);
    EXPECT_EQ(ini.ReadString("Input IP Address List", "IP Address-1", ""), "239.1.1.1");
}

TEST(InputAddressList, UnwritableFileIsReported)
{
    TTempFolder dir;
    std::string error;
    // The parent folders do not exist, and saving has to report that with a text.
    EXPECT_FALSE(SaveInputAddressList(dir.File("no/such/dir/x.ini"), SampleGrid(), "P", 1, 0, &error));
    EXPECT_FALSE(error.empty());
}

TEST(DateText, WritesOneFormAndReadsSeveral)
{
    double d = EncodeDayCount({2026, 3, 4, 5, 6, 7});
    EXPECT_EQ(DateTimeToText(d), "2026-03-04 05:06:07");
    struct Case { const char* text; double expect; };
    // The separator decides the order: 04.03.2026 is day first, 3/4/2026 is month first, and both
    // mean 4 March. 5 PM becomes hour 17, and a date alone means midnight. An impossible day or
    // hour is refused and not carried over, so 30 February returns the fallback of -1 given by the
    // caller.
    const Case cases[] = {
        {"2026-03-04 05:06:07", d},
        {"04.03.2026 05:06:07", d},
        {"2026.03.04 05:06:07", d},
        {"3/4/2026 5:06:07 AM", d},
        {"3/4/2026 5:06:07 PM", EncodeDayCount({2026, 3, 4, 17, 6, 7})},
        {"2026-03-04", EncodeDayCount({2026, 3, 4, 0, 0, 0})},
        {"", -1},
        {"yesterday", -1},
        {"2026-02-30 10:00:00", -1},
        {"2026-03-04 25:00:00", -1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TextToDateTime(c.text, -1), c.expect) << c.text;
}
