#include "common/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
    EXPECT_FALSE(s.LoadFromFile("/nonexistent/folder/file.srp", 1 << 20, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.At(0), 7);

    auto path = std::filesystem::temp_directory_path() / ("ms_" + std::to_string(::getpid()) + ".bin");
    ASSERT_TRUE(s.SaveToFile(path.string()));
    TMemoryStream t;
    ASSERT_TRUE(t.LoadFromFile(path.string(), 3));
    EXPECT_EQ(t.Bytes(), s.Bytes());
    EXPECT_FALSE(s.SaveToFile("/nonexistent/folder/file.srp", &err));
    std::filesystem::remove(path);
}

// A load names the largest file it takes: a larger one is refused by its size,
// unread (the 3 GB file is sparse: no disk and no memory spent on it), and the
// stream keeps its bytes; a file of exactly the largest size loads.
TEST(MemoryStream, LoadRefusesAFileLargerThanItsLargestSizeUnread)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::temp_directory_path() / ("ms_big_" + std::to_string(::getpid()) + ".srp");
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, int64_t(3) << 30), 0);
    ::close(fd);
    TMemoryStream s(3);
    s.Memory()[0] = 7;
    std::string err;
    EXPECT_FALSE(s.LoadFromFile(path.string(), 64 << 20, &err));
    EXPECT_NE(err.find("3221225472 bytes"), std::string::npos) << err;
    EXPECT_NE(err.find("at most 67108864 bytes"), std::string::npos) << err;
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.At(0), 7);
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_FALSE(ReadWholeFileUpTo(path.string(), bytes, 64 << 20, &err));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2}));

    fs::resize_file(path, 4096);
    EXPECT_FALSE(s.LoadFromFile(path.string(), 4095, &err));
    ASSERT_TRUE(s.LoadFromFile(path.string(), 4096, &err)) << err;
    EXPECT_EQ(s.Size(), 4096);
    fs::remove(path);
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
    ASSERT_TRUE(back.LoadFromFile(link.string(), 5));
    EXPECT_EQ(back.Size(), 5);
    EXPECT_EQ(back.Memory()[4], 0x5A);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator{}), 1);
    fs::remove_all(dir);
}

// Memory kept from a larger size never shows through: a grown size and a gap
// before written bytes read as zeros; bytes written over the end and from the
// stream's own memory arrive as they were.
TEST(MemoryStream, KeptMemoryNeverShowsThroughGrowthOrGaps)
{
    for (const int64_t big : {int64_t(64), int64_t(9) << 20}) {
        SCOPED_TRACE(big);
        TMemoryStream s(big);
        std::memset(s.Memory(), 0xFF, static_cast<size_t>(big));
        s.SetSize(2);
        s.SetSize(big);
        EXPECT_EQ(std::count(s.Bytes().begin() + 2, s.Bytes().end(), 0), big - 2);

        std::memset(s.Memory(), 0xFF, static_cast<size_t>(big));
        s.SetSize(4);
        s.SetPosition(10);
        const uint8_t v[3] = {1, 2, 3};
        s.Write(v, 3);
        ASSERT_EQ(s.Size(), 13);
        const uint8_t want[13] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 2, 3};
        EXPECT_TRUE(std::equal(want, want + 13, s.Memory()));

        // Over the end from inside: the first bytes overwrite, the rest append.
        s.SetPosition(11);
        s.Write(v, 3);
        ASSERT_EQ(s.Size(), 14);
        EXPECT_EQ(s.At(10), 1);
        EXPECT_EQ(s.At(11), 1);
        EXPECT_EQ(s.At(13), 3);
    }
    // The stream's own bytes written past its end, while it grows.
    TMemoryStream t(8);
    for (int i = 0; i < 8; ++i)
        t.Memory()[i] = static_cast<uint8_t>(i + 1);
    t.SetPosition(8);
    t.Write(t.Memory(), 8);
    t.SetPosition(14);
    t.Write(t.Memory() + 2, 6);
    ASSERT_EQ(t.Size(), 20);
    const uint8_t want[20] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(std::equal(want, want + 20, t.Memory()));
    // Appends of many small pieces build the same bytes as one write.
    TMemoryStream a;
    for (int i = 0; i < 100000; ++i) {
        const uint8_t b = static_cast<uint8_t>(i * 7);
        a.Write(&b, 1);
    }
    ASSERT_EQ(a.Size(), 100000);
    EXPECT_EQ(a.At(99999), static_cast<uint8_t>(99999 * 7));
}

// Reading from an open file: the count or fewer at the end of the file, over
// several reads of the file; a second read of the same size keeps the memory.
TEST(MemoryStream, ReadFromDescriptorTakesTheBytesItIsGiven)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::temp_directory_path() / ("ms_fd_" + std::to_string(::getpid()) + ".bin");
    TMemoryStream file(700000);
    for (int64_t i = 0; i < file.Size(); ++i)
        file.Memory()[i] = static_cast<uint8_t>(i % 251);
    ASSERT_TRUE(file.SaveToFile(path.string()));

    struct Case {
        int64_t Count, Want;
    } cases[] = {{600000, 600000}, {700000, 700000}, {900000, 700000}, {0, 0}};
    TMemoryStream s(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Count);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(s.ReadFromDescriptor(fd, c.Count), c.Want);
        ::close(fd);
        EXPECT_EQ(s.Size(), c.Want);
        EXPECT_EQ(s.Position(), c.Want);
        EXPECT_TRUE(std::equal(s.Bytes().begin(), s.Bytes().end(), file.Bytes().begin()));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    s.ReadFromDescriptor(fd, 700000);
    const uint8_t* kept = s.Memory();
    ::lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(s.ReadFromDescriptor(fd, 700000), 700000);
    EXPECT_EQ(s.Memory(), kept);
    ::close(fd);

    // A descriptor that cannot be read: -1 and the reason.
    std::string err;
    const int dir = ::open(fs::temp_directory_path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(s.ReadFromDescriptor(dir, 100, &err), -1);
    EXPECT_FALSE(err.empty());
    ::close(dir);
    fs::remove(path);
}
