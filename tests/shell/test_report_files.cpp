/*
 * Exercises saving and loading of a record's report files in a temporary folder: one record of
 * empty reports is altered and saved, then a second fresh one is loaded from the same folder and
 * compared. The files form three groups, outputs, source and tables, and a bad file must cost its
 * own group only. PID filter programs and the connection list travel inside the table reports, so
 * the tests call TakeProgramsFromTableReports after a load to unpack them. The last tests edit the
 * table images or programs directly to reach the limits of that packing.
 */
#include "analysis/ReportStore.h"
#include "common/StreamHelpers.h"
#include "construction/TableReport.h"
#include "shell/ReportFiles.h"
#include "state/QZnet.h"

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A shared record as the device-link form creates it.
struct TFreshRecord {
    TQZnet q;
    TFreshRecord()
    {
        CreateQZnetStreams(q);
        InitSourceReport(q.SourceReportStream, 0);
        for (int n = 1; n <= 4; ++n)
            InitOutputTSReport(q.OutputTsStream[n], n, "Output - " + std::to_string(n));
        for (int n = 1; n <= 4; ++n)
            InitTableReport(q.TableReportStream[n], n);
    }
};

// Puts four bytes together with the lowest first: 0x12, 0x01, 0, 0 give 0x112, which is 274. The
// top byte is cast before its shift so that a value of 0x80 or more does not run into the sign bit
// of an int.
uint32_t Dword(const TMemoryStream& s, int64_t at)
{
    return s.At(at) | (s.At(at + 1) << 8) | (s.At(at + 2) << 16) | (static_cast<uint32_t>(s.At(at + 3)) << 24);
}

// The pointer stored in the report counts from 0x1000, so a stored 0x2000 means offset 0x3000 in
// the image. It is read again at every call, so the result follows a change a test makes to that
// pointer.
int64_t PidArea(const TMemoryStream& report) { return Dword(report, TTableReport::PidFilterPointer) + 0x1000; }

} // namespace

TEST(ReportFiles, EmptyReportsPassTheirChecks)
{
    TFreshRecord r;
    AnsiString why;
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(CheckTableReportImage(r.q.TableReportStream[n], &why)) << why;
}

TEST(ReportFiles, NoFilesLeaveTheEmptyReportsWithoutAMessage)
{
    TTempFolder dir;
    TFreshRecord r;
    std::vector<uint8_t> before = r.q.TableReportStream[2].Bytes();
    TReportFilesResult l = LoadReportFiles(dir.Path(), r.q);
    EXPECT_TRUE(l.Messages.empty());
    EXPECT_FALSE(l.SourceReportLoaded);
    EXPECT_EQ(r.q.TableReportStream[2].Bytes(), before);
    // Without table report files: a zero connection list and 256-byte programs.
    EXPECT_TRUE(TakeProgramsFromTableReports(r.q).empty());
    EXPECT_EQ(r.q.ConnectionListStream.Size(), 8192);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(r.q.PidFilterStream[n].Size(), 256);
}

TEST(ReportFiles, SavedFilesComeBackWithTheirPrograms)
{
    TTempFolder dir;
    TFreshRecord a;
    a.q.ConnectionListStream.Memory()[20] = 0x5A;
    // A program is a 256-byte head followed by 6-byte entries, so two entries make 268 bytes. The
    // entry count at offset 188 has to agree, and byte 256 is the first one behind the head.
    a.q.PidFilterStream[3].SetSize(256 + 2 * 6);
    a.q.PidFilterStream[3].Memory()[188] = 2;
    a.q.PidFilterStream[3].Memory()[256] = 0x11;
    a.q.OutputTsStream[2].Memory()[0x20] ^= 0; // unchanged, but saved
    TReportFilesResult s = SaveReportFiles(dir.Path(), a.q);
    EXPECT_TRUE(s.Messages.empty());
    for (const char* f : {"New_TS/OutpTS_1.srp", "New_TS/OutpTS_4.srp", "Sources/Source.srp",
                          "New_TS/Tables/M_Table1.srp", "New_TS/Tables/M_Table4.srp"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(f))) << f;

    TFreshRecord b;
    TReportFilesResult l = LoadReportFiles(dir.Path(), b.q);
    // The text after << is built only when the check fails, and then there is an element 0 to
    // show.
    EXPECT_TRUE(l.Messages.empty()) << l.Messages[0];
    EXPECT_TRUE(l.OutputReportsLoaded);
    EXPECT_TRUE(l.SourceReportLoaded);
    EXPECT_TRUE(l.TableReportsLoaded);
    EXPECT_TRUE(TakeProgramsFromTableReports(b.q).empty());
    EXPECT_EQ(b.q.ConnectionListStream.Memory()[20], 0x5A);
    ASSERT_EQ(b.q.PidFilterStream[3].Size(), 268);
    EXPECT_EQ(b.q.PidFilterStream[3].Memory()[256], 0x11);
    EXPECT_EQ(b.q.PidFilterStream[1].Size(), 256);
    EXPECT_EQ(b.q.OutputTsStream[2].Bytes(), a.q.OutputTsStream[2].Bytes());
}

// One damaged file refuses its whole group; the other groups load.
TEST(ReportFiles, DamagedFileRefusesItsGroup)
{
    struct Case {
        const char* File;
        std::string Bytes;
    };
    const Case cases[] = {
        {"New_TS/OutpTS_3.srp", std::string(5000, '\x7F')},
        {"New_TS/OutpTS_2.srp", ""},
        {"Sources/Source.srp", std::string("\x01\x02\x03", 3)},
        {"New_TS/Tables/M_Table4.srp", std::string(0x1100, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TTempFolder dir;
        TFreshRecord a;
        // Output 1 is sound in every case while outputs 3 and 2 are the damaged ones, so a loader
        // that kept the good files of a refused group would show up as a difference from the empty
        // image.
        a.q.OutputTsStream[1].Memory()[0xAFC] = 'Q'; // a sound report that differs from the empty one
        ASSERT_TRUE(SaveReportFiles(dir.Path(), a.q).Messages.empty());
        WriteBytes(dir.File(c.File), c.Bytes);

        TFreshRecord b;
        TQZnet empty; // the images before the load
        empty.SourceReportStream = b.q.SourceReportStream;
        for (int n = 1; n <= 4; ++n) {
            empty.OutputTsStream[n] = b.q.OutputTsStream[n];
            empty.TableReportStream[n] = b.q.TableReportStream[n];
        }
        TReportFilesResult l = LoadReportFiles(dir.Path(), b.q);
        ASSERT_EQ(l.Messages.size(), 1u);
        EXPECT_NE(l.Messages[0].find(dir.File(c.File)), std::string::npos) << l.Messages[0];
        std::string f = c.File;
        if (f.find("OutpTS") != std::string::npos) {
            EXPECT_FALSE(l.OutputReportsLoaded);
            for (int n = 1; n <= 4; ++n)
                EXPECT_EQ(b.q.OutputTsStream[n].Bytes(), empty.OutputTsStream[n].Bytes());
            EXPECT_TRUE(l.TableReportsLoaded);
        } else if (f.find("Source") != std::string::npos) {
            EXPECT_FALSE(l.SourceReportLoaded);
            EXPECT_EQ(b.q.SourceReportStream.Bytes(), empty.SourceReportStream.Bytes());
            EXPECT_TRUE(l.OutputReportsLoaded);
        } else {
            EXPECT_FALSE(l.TableReportsLoaded);
            for (int n = 1; n <= 4; ++n)
                EXPECT_EQ(b.q.TableReportStream[n].Bytes(), empty.TableReportStream[n].Bytes());
        }
    }
}

// A file larger than any report of its kind (3 GB, sparse: no disk spent) is
// refused by its size with a message naming it, before a byte is read; its
// group keeps its images and the other groups load.
TEST(ReportFiles, OversizedFileRefusedUnreadOtherGroupsLoad)
{
    for (const char* file : {"New_TS/OutpTS_2.srp", "Sources/Source.srp", "New_TS/Tables/M_Table1.srp"}) {
        SCOPED_TRACE(file);
        TTempFolder dir;
        TFreshRecord a;
        ASSERT_TRUE(SaveReportFiles(dir.Path(), a.q).Messages.empty());
        // The cast is needed because 3 << 30 is 3221225472, more than a 32-bit int holds. The same
        // number is expected in the message below.
        std::filesystem::resize_file(dir.File(file), std::uintmax_t(3) << 30);

        TFreshRecord b;
        const TMemoryStream source = b.q.SourceReportStream, output2 = b.q.OutputTsStream[2],
                            table1 = b.q.TableReportStream[1];
        TReportFilesResult l;
        ASSERT_NO_THROW(l = LoadReportFiles(dir.Path(), b.q));
        ASSERT_EQ(l.Messages.size(), 1u);
        EXPECT_NE(l.Messages[0].find(dir.File(file) + "  cannot be read (file of 3221225472 bytes, larger than"),
                  std::string::npos)
            << l.Messages[0];
        const std::string f = file;
        // Each flag must be true exactly when the file belongs to another group: for
        // Sources/Source.srp only SourceReportLoaded is false.
        EXPECT_EQ(l.OutputReportsLoaded, f.find("OutpTS") == std::string::npos);
        EXPECT_EQ(l.SourceReportLoaded, f.find("Source") == std::string::npos);
        EXPECT_EQ(l.TableReportsLoaded, f.find("M_Table") == std::string::npos);
        EXPECT_EQ(b.q.SourceReportStream.Size(), source.Size());
        EXPECT_EQ(b.q.OutputTsStream[2].Size(), output2.Size());
        EXPECT_EQ(b.q.TableReportStream[1].Size(), table1.Size());
    }
}

TEST(ReportFiles, StoredProgramSizeOutsideItsRangeGivesTheHead)
{
    // The size is kept at offset 16380 of the area and may run from 256, the bare head, to 16380,
    // where the size field itself begins. The values lie just outside both ends, plus zero and the
    // largest dword.
    for (uint32_t stored : {0u, 255u, 16381u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(stored);
        TFreshRecord r;
        TMemoryStream& t = r.q.TableReportStream[2];
        WriteDwordAt(PidArea(t) + 16380, stored, t);
        TakeProgramsFromTableReports(r.q);
        EXPECT_EQ(r.q.PidFilterStream[2].Size(), 256);
    }
}

TEST(ReportFiles, EntryCountIsCutToTheEntriesPresent)
{
    TFreshRecord r;
    TMemoryStream& t = r.q.TableReportStream[1];
    WriteDwordAt(PidArea(t) + 188, 5000, t);
    // The stored size allows (274 - 256) / 6 = 3 entries, so the count of 5000 has to come back as
    // 3.
    WriteDwordAt(PidArea(t) + 16380, 256 + 3 * 6, t);
    TakeProgramsFromTableReports(r.q);
    EXPECT_EQ(Dword(r.q.PidFilterStream[1], 188), 3u);
}

TEST(ReportFiles, LongProgramIsCutTo16380BytesWithAMessage)
{
    TFreshRecord r;
    r.q.PidFilterStream[4].SetSize(20000);
    std::vector<AnsiString> m = PutProgramsIntoTableReports(r.q);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Dword(r.q.TableReportStream[4], PidArea(r.q.TableReportStream[4]) + 16380), 16380u);
}

TEST(ReportFiles, AreaOutsideTheImageIsNeverWritten)
{
    TFreshRecord r;
    TMemoryStream& t = r.q.TableReportStream[2];
    // Adding 0x1000 puts the area near 2 GB, far behind the end of the image. The size is noted
    // before packing because a write there could make the stream grow.
    WriteDwordAt(TTableReport::PidFilterPointer, 0x7FFFFFF0u, t);
    const int64_t size = t.Size();
    std::vector<AnsiString> m = PutProgramsIntoTableReports(r.q);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(t.Size(), size);
    AnsiString why;
    EXPECT_FALSE(CheckTableReportImage(t, &why));
    // Unpacking reports the one bad table too, and its program falls back to the 256-byte head.
    std::vector<AnsiString> taken = TakeProgramsFromTableReports(r.q);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(r.q.PidFilterStream[2].Size(), 256);
}
