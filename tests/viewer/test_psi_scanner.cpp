// The viewer's program-map scan over streams written by the test fixtures.
#include "viewer/PsiScanner.h"

#include "fixtures/TsFixtures.h"

#include <gtest/gtest.h>

using namespace tsfix;

namespace {

Bytes TwoPrograms(uint8_t Version = 0)
{
    TsWriter W(188);
    W.Pes(0x100, 0xE0, Bytes(400, 0x47)); // payload full of sync bytes
    W.Section(0x0000, Pat({.transportStreamId = 1, .programs = {{0, 0x10}, {1, 0x20}, {2, 0x30}}}));
    W.Section(0x0020, Pmt({.programNumber = 1, .pcrPid = 0x100, .streams = {{0x02, 0x100}, {0x03, 0x101}},
                           .version = Version}));
    W.Null(3);
    W.Section(0x0030, Pmt({.programNumber = 2, .pcrPid = 0x200, .streams = {{0x02, 0x200}, {0x04, 0x201}}}));
    W.Pes(0x200, 0xE0, Bytes(1000, 0x00));
    return W.Take();
}

void ExpectTwoPrograms(const TPsiScanner& S)
{
    EXPECT_EQ(S.ProgramOf(0x100), 1);
    EXPECT_EQ(S.ProgramOf(0x101), 1);
    EXPECT_EQ(S.ProgramOf(0x200), 2);
    EXPECT_EQ(S.ProgramOf(0x201), 2);
    EXPECT_EQ(S.ProgramOf(0x20), -1); // a PMT PID is no stream
    EXPECT_EQ(S.Programs().size(), 4u);
}

TEST(PsiScanner, FindsEveryProgramWhateverTheSizeOfThePieces)
{
    Bytes Ts = TwoPrograms();
    for (size_t Piece : {size_t(1), size_t(7), size_t(187), size_t(188), size_t(189), size_t(4096), Ts.size()}) {
        SCOPED_TRACE(Piece);
        TPsiScanner S;
        bool Changed = false;
        for (size_t Off = 0; Off < Ts.size(); Off += Piece)
            Changed |= S.Feed(Ts.data() + Off, std::min(Piece, Ts.size() - Off));
        EXPECT_TRUE(Changed);
        ExpectTwoPrograms(S);
    }
}

TEST(PsiScanner, FindsPacketsBehindGarbageAndSkipsDamagedSections)
{
    Bytes Ts = TwoPrograms();
    Bytes Garbage = {0x47, 0x00, 0x47, 0x12, 0x47, 0x47, 0x01};
    Bytes Stream = Concat({Garbage, Ts});
    TPsiScanner S;
    S.Feed(Stream.data(), Stream.size());
    ExpectTwoPrograms(S);

    // A PMT with a broken CRC is not taken; a cut one neither.
    Bytes Bad = TwoPrograms();
    size_t Pmt2 = 188 * 8; // PES (3 packets), PAT, PMT 1, 3 nulls, then PMT 2
    ASSERT_EQ(Bad[Pmt2 + 2], 0x30);
    Bad[Pmt2 + 4 + 1 + 12] ^= 0xFF; // inside the stream loop
    TPsiScanner T;
    T.Feed(Bad.data(), Bad.size());
    EXPECT_EQ(T.ProgramOf(0x100), 1);
    EXPECT_EQ(T.ProgramOf(0x200), -1);
    T.Clear();
    T.Feed(Ts.data(), 188 * 8 + 20); // PMT 2 cut short
    T.Restart();
    EXPECT_EQ(T.ProgramOf(0x200), -1);
    EXPECT_EQ(T.ProgramOf(0x100), 1);
}

TEST(PsiScanner, ReadsSectionsOverSeveralPacketsAndFollowsNewVersions)
{
    // A program map longer than one packet, sent behind another section.
    std::vector<PmtStream> Many;
    for (uint16_t i = 0; i < 40; ++i)
        Many.push_back({0x06, uint16_t(0x400 + i), LanguageDescriptor("hun")});
    TsWriter W(188);
    W.Section(0x0000, Pat({.transportStreamId = 1, .programs = {{7, 0x40}}}));
    W.Sections(0x0040, {Cat({}), Pmt({.programNumber = 7, .streams = Many})});
    W.Null(1);
    Bytes Ts = W.Take();
    TPsiScanner S;
    EXPECT_TRUE(S.Feed(Ts.data(), Ts.size()));
    EXPECT_EQ(S.ProgramOf(0x400), 7);
    EXPECT_EQ(S.ProgramOf(0x427), 7);
    EXPECT_EQ(S.Programs().size(), 40u);
    // The same tables again change nothing.
    EXPECT_FALSE(S.Feed(Ts.data(), Ts.size()));

    // A new version of program 1 moves its audio to another PID.
    TsWriter V(188);
    V.Section(0x0000, Pat({.transportStreamId = 1, .programs = {{1, 0x20}}}));
    V.Section(0x0020, Pmt({.programNumber = 1, .streams = {{0x02, 0x100}, {0x03, 0x101}}}));
    V.Section(0x0020, Pmt({.programNumber = 1, .streams = {{0x02, 0x100}, {0x03, 0x105}}, .version = 1}));
    Bytes Update = V.Take();
    TPsiScanner U;
    EXPECT_TRUE(U.Feed(Update.data(), Update.size()));
    EXPECT_EQ(U.ProgramOf(0x101), -1);
    EXPECT_EQ(U.ProgramOf(0x105), 1);
    EXPECT_EQ(U.ProgramOf(0x100), 1);
}

} // namespace
