// Load TS File end to end on the offscreen main window: the text report in
// Memo1, the LEDs and gauge, and the input tree of the new source report.
#include "PageFixture.h"

#include "analysis/TsAnalysis.h"
#include "fixtures/TsFixtures.h"

#include <QProgressBar>

#include <cstdlib>
#include <fstream>

using namespace srcfix;
using namespace tsfix;

namespace {

// Binary mode keeps the packet bytes as they are, and trunc replaces an older file. The stream
// closes on return, so the whole file is written before a test loads it.
void WriteFile(const std::string& path, const Bytes& b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A line that was not found gives 0xFFFFFFFF, or -1 for the image below, so a missing line fails
// its comparison instead of crashing the test.
uint32_t Code(QTreeWidgetItem* item) { return item ? item->data(0, TreeCodeRole).toUInt() : 0xFFFFFFFFu; }
int Image(QTreeWidgetItem* item) { return item ? item->data(0, TreeImageRole).toInt() : -1; }

// Reads an LED's colour from the dynamic property "Color" of the label. A label that is not found,
// or has no such property, gives 0.
class LoadTsFile : public PageTest {
protected:
    uint32_t LedColor(const char* name)
    {
        auto* led = form_->findChild<QLabel*>(name);
        return led ? led->property("Color").toUInt() : 0;
    }
};

} // namespace

TEST_F(LoadTsFile, StreamOfAnOutsideMuxer)
{
    // The test needs an outside program, so it is skipped, not failed, where the shell cannot find
    // it.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed: no stream of an outside muxer to load";
    const std::string ts = Path("alpha.ts");
    // Two seconds of test picture and tone as one service. The ids are given in hex and the tree
    // shows them in decimal: service 0x0123 is 291 and transport stream 0x0456 is 1110.
    const std::string cmd =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
        "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 2 -map 0:v -map 1:a "
        "-c:v mpeg2video -b:v 500k -c:a mp2 -b:a 64k -metadata service_name=\"Alpha TV\" "
        "-metadata service_provider=\"Varenholt Lab\" -metadata:s:a:0 language=hun "
        "-mpegts_service_id 0x0123 -mpegts_transport_stream_id 0x0456 -f mpegts '" + ts + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    ControllerType = 1;
    // The answer has to be ready before the click, because the click opens the file dialog and
    // takes the name from it.
    Answer(ts);
    form_->SourceAnalyzerPage->Load_TSFileClick();
    EXPECT_EQ(dialogs_.back(), "OpenDialog4");

    // The text report.
    EXPECT_TRUE(MemoHas(" Load Transport Stream Sample from file"));
    EXPECT_TRUE(MemoHas(" " + ts));
    EXPECT_TRUE(MemoHas(" Transport Stream Name \t\tTS from File"));
    EXPECT_TRUE(MemoHas(" Result \t\t\t\tPAT Analysis OK"));
    EXPECT_TRUE(MemoHas(" Result \t\t\t\tPMT Analysis OK"));
    EXPECT_TRUE(MemoHas(" Result \t\t\t\tSDT Analyzes OK"));
    EXPECT_TRUE(MemoHas(" Transport Stream Identifier \t\t1110"));
    EXPECT_EQ(Comment(), "Analyzer Process finished.");
    EXPECT_EQ(form_->SourceAnalyzerPage->Gauge1->value(), 100);
    // Each table found lights its LED in a colour of its own. This stream carries no NIT, so
    // NITLED keeps the unlit colour 0xB0C0C0.
    EXPECT_EQ(LedColor("PATLED"), 0x20E040u);
    EXPECT_EQ(LedColor("PMTLED"), 0x2080E0u);
    EXPECT_EQ(LedColor("SDTLED"), 0xD0B020u);
    EXPECT_EQ(LedColor("NITLED"), 0xB0C0C0u);
    // Still the value set before the click: loading a file must not change the controller type.
    EXPECT_EQ(ControllerType, 1);
    EXPECT_EQ(QZnet.RequestState, 0x10000001);
    EXPECT_EQ(DwordAt(QZnet.SourceReportStream, TReportContainer::Ident), 1000000u);

    // The tree: one TS from a file, its service with PMT, PCR and streams,
    // the tables and the PIDs.
    ASSERT_EQ(Tree()->topLevelItemCount(), 3);
    EXPECT_EQ(Tree()->topLevelItem(1)->text(0).toStdString(), "Number of Source Transport Streams: 1");
    QTreeWidgetItem* tsLine = Tree()->topLevelItem(2);
    EXPECT_EQ(tsLine->text(0).toStdString(), "TS-1   TS Identifier: 1110");
    // Codes of lines under TS-1 end in 001. The hex digit before that tells the kind of line: 1
    // the stream, 2 a service, 3 a table, 4 a PID; the digits further up number the item. The
    // source line below does not follow this pattern.
    EXPECT_EQ(Code(tsLine), 0x1001u);
    EXPECT_EQ(tsLine->data(0, TreeSelectedImageRole).toInt(), 0);
    QTreeWidgetItem* source = tsLine->child(0);
    EXPECT_EQ(source->text(0).toStdString(), "Source: TS File");
    EXPECT_EQ(Code(source), 0x00810000u);
    EXPECT_EQ(Image(source), 25);

    QTreeWidgetItem* service = FindItem("Service Id: 291");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->text(0).toStdString(), "Service Id: 291   Alpha TV");
    // Kind 2 with number 1: the first service.
    EXPECT_EQ(Code(service), 0x12001u);
    EXPECT_EQ(service->parent(), tsLine);
    // Four children at least, since children 0 to 3 are read below: the PMT line, the PCR line,
    // then one line for each elementary stream.
    ASSERT_GE(service->childCount(), 4);
    // rfind with position 0 matches at the very start only, so this is a "begins with" test that
    // leaves the rest of the line open.
    EXPECT_EQ(service->child(0)->text(0).toStdString().rfind("PMT PID: 4096   Service Type: 1 - ", 0), 0u);
    EXPECT_EQ(service->child(1)->text(0).toStdString(), "PCR PID: 256");
    EXPECT_EQ(service->child(2)->text(0).toStdString(), "PID 256   h02  ITU-T Rec. H.262 Video Stream");
    const std::string audio = service->child(3)->text(0).toStdString();
    // Stops before the last digit of the stream type, so MPEG audio may be announced as h03 or
    // h04.
    EXPECT_EQ(audio.rfind("PID 257   h0", 0), 0u) << audio;
    EXPECT_NE(audio.find("  (hun)"), std::string::npos) << audio;

    EXPECT_EQ(Code(FindItem("PAT -  Program Association Table")), 0x13001u);
    EXPECT_EQ(Code(FindItem("Service Identifier: 291   h0123   PMT PID: 4096   h1000")), 0x13001u);
    // PMT lines carry the number of the service in the top byte, here 01, above table number 2 and
    // kind 3.
    EXPECT_EQ(Code(FindItem("PMT PID: 4096   h1000   Service Id: 291   h0123")), 0x01023001u);
    EXPECT_EQ(Code(FindItem("SDT -  Service Description Table")), 0x33001u);
    // A table that is not in the stream gets no line at all, in keeping with its unlit LED.
    EXPECT_EQ(FindItem("NIT -"), nullptr);
    QTreeWidgetItem* group = FindItem("Elementary Streams PID: 0 ... 8191   Number of PIDs: ");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Code(group), 0x80004001u);
    QTreeWidgetItem* video = FindItem("PID: 256  h0100     from TS File     DR: ");
    ASSERT_NE(video, nullptr);
    // A PID line holds the PID in the upper 16 bits: 0x0100 gives 0x01004001. The group line above
    // the PIDs has bit 31 set instead.
    EXPECT_EQ(Code(video), 0x01004001u);
    EXPECT_EQ(video->parent(), group);
}

TEST_F(LoadTsFile, FixtureStreamWithNetworkTimeAndBouquetTables)
{
    // Program 0 is the PAT's pointer to the network PID 0x10 and not a service, so three entries
    // make two services.
    const Bytes pat = Pat({.transportStreamId = 0x22, .programs = {{0, 0x10}, {101, 0x100}, {102, 0x200}}});
    // The audio stream has two language descriptors, to show that both languages end up on its
    // tree line.
    const Bytes pmt1 = Pmt({.programNumber = 101, .pcrPid = 0x101,
                            .streams = {{0x02, 0x101, {}}, {0x04, 0x102, Concat({LanguageDescriptor("deu"),
                                                                                 LanguageDescriptor("eng")})}}});
    const Bytes pmt2 = Pmt({.programNumber = 102, .pcrPid = 0x201, .streams = {{0x1B, 0x201, {}}}});
    // Service type 0x19 is 25, the HDTV type, while the first service is plain television.
    const Bytes sdt = Sdt({.transportStreamId = 0x22, .originalNetworkId = 0x2F,
                           .services = {SdtService::Named(101, 0x01, "Prov", "First"),
                                        SdtService::Named(102, 0x19, "Prov", "Second HD")}});
    const Bytes nit = Nit({.networkId = 0x3001, .networkDescriptors = NetworkNameDescriptor("Net"),
                           .streams = {{0x22, 0x2F, {}}}});
    const Bytes bat = Bat({.bouquetId = 0x0101, .bouquetDescriptors = BouquetNameDescriptor("Bq"),
                           .streams = {{0x22, 0x2F, {}}}});
    const Bytes tdt = Tdt({2024, 5, 6, 7, 8, 9});
    const Bytes tot = Tot({2024, 5, 6, 7, 8, 9}, LocalTimeOffsetDescriptor("DEU", 60));
    const Bytes eit = Eit({.serviceId = 101, .transportStreamId = 0x22, .originalNetworkId = 0x2F,
                           .events = {{.eventId = 1, .start = {2024, 5, 6, 7, 0, 0}, .durationSeconds = 3600}}});
    TsMux mux(8'000'000);
    mux.AddSections(0x0000, 40'000, {pat});
    mux.AddSections(0x0100, 40'000, {pmt1});
    mux.AddSections(0x0200, 40'000, {pmt2});
    // SDT and BAT share PID 0x11, and TDT and TOT share PID 0x14 below, so the analysis has to
    // tell them apart by table id.
    mux.AddSections(0x0011, 40'000, {sdt, bat});
    mux.AddSections(0x0010, 20'000, {nit});
    mux.AddSections(0x0014, 20'000, {tdt, tot});
    mux.AddSections(0x0012, 20'000, {eit});
    mux.AddPes(0x0101, 3'000'000, 0xE0, true);
    mux.AddPes(0x0102, 200'000, 0xC0);
    mux.AddPes(0x0201, 3'000'000, 0xE0, true);
    const std::string ts = Path("fixture.ts");
    WriteFile(ts, mux.Build(6000));

    Answer(ts);
    form_->SourceAnalyzerPage->Load_TSFileClick();

    // The lines are matched as written, and the SDT line reads "Analyzes" where the others read
    // "Analysis".
    for (const char* ok : {"PAT Analysis OK", "PMT Analysis OK", "SDT Analyzes OK", "NIT Analysis OK",
                           "TDT Analysis OK", "TOT Analysis OK", "BAT Analysis OK", "EIT Analysis OK"})
        EXPECT_TRUE(MemoHas(std::string(" Result \t\t\t\t") + ok)) << ok;
    EXPECT_TRUE(MemoHas(" Number of Services \t\t2"));
    for (const char* led : {"PATLED", "PMTLED", "SDTLED", "NITLED", "TDTLED", "TOTLED", "BATLED", "EITLED"})
        EXPECT_NE(LedColor(led), 0xB0C0C0u) << led;
    // The stream has no CAT, so this LED stays unlit, and the tree has no CAT line either.
    EXPECT_EQ(LedColor("CATLED"), 0xB0C0C0u);

    QTreeWidgetItem* tsLine = Tree()->topLevelItem(2);
    ASSERT_NE(tsLine, nullptr);
    // 0x22 in decimal.
    EXPECT_EQ(tsLine->text(0).toStdString(), "TS-1   TS Identifier: 34");
    QTreeWidgetItem* first = FindItem("Service Id: 101");
    QTreeWidgetItem* second = FindItem("Service Id: 102");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->text(0).toStdString(), "Service Id: 101   First");
    EXPECT_EQ(Code(first), 0x12001u);
    EXPECT_EQ(second->text(0).toStdString(), "Service Id: 102   Second HD");
    // Number 2 above kind 2: the second service. Its PMT line further down begins with 02 for the
    // same reason.
    EXPECT_EQ(Code(second), 0x22001u);
    EXPECT_EQ(Image(second), 9); // HDTV
    // PMT, PCR, video and audio. The audio PID 0x102 is shown as 258.
    ASSERT_EQ(first->childCount(), 4);
    EXPECT_EQ(first->child(3)->text(0).toStdString(), "PID 258   h04  ISO/IEC 13818-3 Audio Stream   (deu)  (eng)");
    EXPECT_EQ(second->child(2)->text(0).toStdString(), "PID 513   h1B AVC video stream H.264");

    QTreeWidgetItem* patLine = FindItem("PAT -  Program Association Table");
    ASSERT_NE(patLine, nullptr);
    EXPECT_EQ(patLine->child(0)->text(0).toStdString(), "PID: 0   TS Identifier: 34   h0022   Number of Services: 2");
    // The PID line and one line for each of the two services; the entry for program 0 adds none.
    EXPECT_EQ(patLine->childCount(), 3);
    EXPECT_EQ(Code(FindItem("PMT PID: 512   h0200   Service Id: 102   h0066")), 0x02023001u);
    QTreeWidgetItem* sdtLine = FindItem("SDT -  Service Description Table");
    ASSERT_NE(sdtLine, nullptr);
    EXPECT_EQ(sdtLine->child(1)->text(0).toStdString(), "Original Network Id: 47   h002F");
    // The digit above kind 3 is the table's number: 4 for NIT, 6 for TDT, up to 9 for EIT. The
    // child texts break off before the parts that are not checked, such as the section length.
    const struct {
        const char* title;
        uint32_t code;
        int image;
        const char* child;
    } tables[] = {
        {"NIT -  Network Information Table", 0x43001, 4, "PID: 16  h0010   Table Id: h40"},
        {"TDT -  Time and Date Table", 0x63001, 6, "PID: 20  h0014   Table Id: h70   Section Length: "},
        {"TOT -  Time Offset Table", 0x73001, 7, "PID: 20  h0014   Table Id: h73   Section Length: "},
        {"BAT -  Bouquet Association Table", 0x83001, 8, "PID: 17  h0011   Table Id: h4A   Section Length: "},
        {"EIT -  Event Information Table", 0x93001, 36, "PID: 18  h0012 "},
    };
    for (const auto& t : tables) {
        QTreeWidgetItem* line = FindItem(t.title);
        ASSERT_NE(line, nullptr) << t.title;
        EXPECT_EQ(Code(line), t.code) << t.title;
        EXPECT_EQ(Image(line), t.image) << t.title;
        // Must be exactly one child, which then has to carry the same code as its table line.
        ASSERT_EQ(line->childCount(), 1) << t.title;
        EXPECT_EQ(line->child(0)->text(0).toStdString().rfind(t.child, 0), 0u) << line->child(0)->text(0).toStdString();
        EXPECT_EQ(Code(line->child(0)), t.code);
    }
    EXPECT_EQ(FindItem("CAT -"), nullptr);
    // The PIDs of the tables are listed among the elementary streams too: 0x0010 in the upper half
    // gives 0x00104001.
    EXPECT_EQ(Code(FindItem("PID: 16  h0010     from TS File")), 0x00104001u);
    EXPECT_EQ(Code(FindItem("PID: 18  h0012     from TS File")), 0x00124001u);
    EXPECT_EQ(Code(FindItem("PID: 20  h0014     from TS File")), 0x00144001u);
}

TEST_F(LoadTsFile, SmallAndMissingFilesAreNotAnalysed)
{
    QZnet.SourceReportStream = TMemoryStream();
    InitSourceReport(QZnet.SourceReportStream, 7, "", 45000.0);
    // A copy of the whole report, to prove byte for byte that a load which is turned down leaves
    // the earlier report alone.
    const std::vector<uint8_t> before = QZnet.SourceReportStream.Bytes();
    // 1500 bytes is under the 2k limit. Every byte is the sync byte 0x47, but the message shows
    // that the size is what decides.
    WriteFile(Path("small.ts"), Bytes(1500, 0x47));
    Answer(Path("small.ts"));
    form_->SourceAnalyzerPage->Load_TSFileClick();
    EXPECT_TRUE(MemoHas(" File Size is very small (<2k), select another TS File ! "));
    EXPECT_EQ(QZnet.SourceReportStream.Bytes(), before);

    Answer(Path("missing.ts"));
    form_->SourceAnalyzerPage->Load_TSFileClick();
    EXPECT_TRUE(MemoHas(" Cannot open  " + Path("missing.ts")));
    // A finished load ends at 100; here the gauge stays at 5, where the load broke off.
    EXPECT_EQ(form_->SourceAnalyzerPage->Gauge1->value(), 5);
    EXPECT_EQ(QZnet.SourceReportStream.Bytes(), before);
}

// A file whose name has characters outside ASCII is shown by its own name in
// the report, the status line and the messages.
TEST_F(LoadTsFile, FileNamesOutsideAsciiAreShownAsTyped)
{
    TsMux mux(6'000'000);
    // The PAT names a PMT on PID 0x100 that is never sent. The load has to finish even so.
    mux.AddSections(0x0000, 40'000, {Pat({.transportStreamId = 5, .programs = {{1, 0x100}}})});
    mux.AddPes(0x0101, 2'000'000, 0xE0, true);
    const std::string name = Path("Fernsehen_\xC3\xBC.ts"); // UTF-8 on disk: "Fernsehen_ü.ts"
    WriteFile(name, mux.Build(200));
    Answer(name);
    form_->SourceAnalyzerPage->Load_TSFileClick();
    EXPECT_TRUE(MemoHas(" " + name)) << "the name as the file system holds it";
    EXPECT_EQ(Comment(), "Analyzer Process finished.");

    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break the "e" would become part of \x9F.
    const std::string missing = Path("Gr\xC3\xBC\xC3\x9F" "e.ts"); // "Grüße.ts"
    Answer(missing);
    form_->SourceAnalyzerPage->Load_TSFileClick();
    EXPECT_TRUE(MemoHas(" Cannot open  " + missing));
}
