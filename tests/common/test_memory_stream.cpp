#include "common/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

TEST(MemoryStream, ReadNearEndReturnsOnlyExistingBytes)
{
    TMemoryStream s(6);
    for (int i = 0; i < 6; ++i)
        s.Memory()[i] = static_cast<uint8_t>(i + 1);
    s.SetPosition(4);
    uint8_t buf[4] = {9, 9, 9, 9};
    EXPECT_EQ(s.Read(buf, 4), 2);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(buf[1], 6);
    EXPECT_EQ(buf[2], 9);
    EXPECT_EQ(s.Position(), 6);
    s.SetPosition(100);
    EXPECT_EQ(s.Read(buf, 4), 0);
}

TEST(MemoryStream, WritePastEndGrowsAndZeroFillsTheGap)
{
    TMemoryStream s(2);
    s.Memory()[0] = 0xAA;
    s.Memory()[1] = 0xBB;
    s.SetPosition(5);
    const uint8_t v[2] = {1, 2};
    s.Write(v, 2);
    ASSERT_EQ(s.Size(), 7);
    const uint8_t want[7] = {0xAA, 0xBB, 0, 0, 0, 1, 2};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.Memory()[i], want[i]) << i;
    EXPECT_EQ(s.Position(), 7);
}

TEST(MemoryStream, SetSizeMovesPositionBackToNewEnd)
{
    TMemoryStream s(10);
    s.SetPosition(8);
    s.SetSize(4);
    EXPECT_EQ(s.Position(), 4);
    s.SetSize(12);
    EXPECT_EQ(s.Size(), 12);
    EXPECT_EQ(s.At(11), 0);
}

TEST(MemoryStream, FailedLoadLeavesStreamIntactAndSaveRoundTrips)
{
    TMemoryStream s(3);
    s.Memory()[0] = 7;
    std::string err;
    EXPECT_FALSE(s.LoadFromFile("/nonexistent/folder/file.srp", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.At(0), 7);

    auto path = std::filesystem::temp_directory_path() / ("ms_" + std::to_string(::getpid()) + ".bin");
    ASSERT_TRUE(s.SaveToFile(path.string()));
    TMemoryStream t;
    ASSERT_TRUE(t.LoadFromFile(path.string()));
    EXPECT_EQ(t.Bytes(), s.Bytes());
    EXPECT_FALSE(s.SaveToFile("/nonexistent/folder/file.srp", &err));
    std::filesystem::remove(path);
}

TEST(MemoryStream, CopyFromTakesOnlyWhatTheSourceHolds)
{
    TMemoryStream src(5), dst;
    for (int i = 0; i < 5; ++i)
        src.Memory()[i] = static_cast<uint8_t>(10 + i);
    src.SetPosition(3);
    EXPECT_EQ(dst.CopyFrom(src, 10), 2);
    ASSERT_EQ(dst.Size(), 2);
    EXPECT_EQ(dst.At(0), 13);
    EXPECT_EQ(dst.CopyFrom(src, 0), 5);
    EXPECT_EQ(dst.Size(), 7);
}

// Saving over a linked file writes the file the link names and keeps the link;
// an existing file keeps its permissions; nothing is left beside the file.
TEST(MemoryStream, SaveWritesThroughALinkAndKeepsPermissions)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("ms_save_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    const fs::path real = dir / "real" / "Source.srp";
    const fs::path link = dir / "Source.srp";
    {
        TMemoryStream old(3);
        ASSERT_TRUE(old.SaveToFile(real.string()));
    }
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);

    TMemoryStream s(5);
    s.Memory()[4] = 0x5A;
    ASSERT_TRUE(s.SaveToFile(link.string()));

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::file_size(real), 5u);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TMemoryStream back;
    ASSERT_TRUE(back.LoadFromFile(link.string()));
    EXPECT_EQ(back.Size(), 5);
    EXPECT_EQ(back.Memory()[4], 0x5A);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator{}), 1);
    fs::remove_all(dir);
}
