// Storing the ES table of a table report.
#include "fixtures/TableFixture.h"

#include "construction/EsTable.h"

#include <gtest/gtest.h>

using namespace tabfix;

TEST(EsTable, StoreMovesTheAreasBehindTheRecords)
{
    // One spare 1024-byte record stands in the table at first, so storing four records makes room
    // for three more: 0x1C800 + 0xC00 = 0x1D400.
    TMemoryStream r;
    InitTableReport(r, 1, "", 0);
    const Bytes before = r.Bytes();
    r.Memory()[0x2000 + 0x10] = 0xA5; // a byte of the PAT area

    TMemoryStream records;
    records.SetSize(4 * 1024); // three records and the spare
    for (int j = 0; j < 4; ++j)
        SetDwordAt(records, 1024 * j + TEsTable::InputPid, 0x4100u + static_cast<uint32_t>(j));
    ASSERT_TRUE(StoreEsTable(r, records));
    EXPECT_EQ(r.Size(), 0x1D400);
    EXPECT_EQ(DwordAt(r, 0), 0x1D400u);
    EXPECT_EQ(DwordAt(r, TEsTable::Count), 3u);
    // Area pointers count from 0x1000, so the PAT area now starts at 0x1000 + 0x1C00 = 0x2C00,
    // where the planted byte must turn up.
    EXPECT_EQ(DwordAt(r, TTableReport::PatPointer), 0x1C00u);
    EXPECT_EQ(r.Memory()[0x2C00 + 0x10], 0xA5);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(DwordAt(r, 0x1014 + 4 * i), TTableReport::InitialPointers[i] + 0xC00) << i;
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(DwordAt(r, 0x1C00 + 1024 * j + TEsTable::InputPid), 0x4100u + static_cast<uint32_t>(j));
    // The tail is the old image from the PAT area on.
    EXPECT_TRUE(std::equal(before.begin() + 0x2100, before.end(), r.Bytes().begin() + 0x2D00));

    // Back to one spare record: the areas return where they were.
    TMemoryStream spare;
    // A table of one record is just the spare, so the count becomes 1 - 1 = 0.
    spare.SetSize(1024);
    ASSERT_TRUE(StoreEsTable(r, spare));
    EXPECT_EQ(r.Size(), 0x1C800);
    EXPECT_EQ(DwordAt(r, TEsTable::Count), 0u);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(DwordAt(r, 0x1014 + 4 * i), TTableReport::InitialPointers[i]) << i;
    EXPECT_EQ(r.Memory()[0x2000 + 0x10], 0xA5);
}

TEST(EsTable, RefusesPartialRecordsAndGarbledPointers)
{
    TMemoryStream r;
    InitTableReport(r, 1, "", 0);
    const Bytes before = r.Bytes();
    TMemoryStream records;
    // No record at all, less than one record, and one and a half: the size must be a nonzero
    // multiple of 1024.
    for (int64_t size : {0, 100, 1500}) {
        records.SetSize(size);
        EXPECT_FALSE(StoreEsTable(r, records)) << size;
        EXPECT_EQ(r.Bytes(), before);
    }
    records.SetSize(1024);
    // The first value puts the PAT area at 0x1100, before the records at 0x1C00; the second lies
    // far past the end.
    for (uint32_t pat : {0x100u, 0x7FFFFFFFu}) {
        SetDwordAt(r, TTableReport::PatPointer, pat);
        const Bytes garbled = r.Bytes();
        EXPECT_FALSE(StoreEsTable(r, records));
        EXPECT_EQ(r.Bytes(), garbled);
    }
    TMemoryStream tiny;
    // This image ends before the pointer slots at 0x1014.
    tiny.SetSize(0x1000);
    EXPECT_FALSE(StoreEsTable(tiny, records));
}
