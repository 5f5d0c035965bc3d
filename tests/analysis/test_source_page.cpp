// The Source Analyzer page and the source report commands, offscreen.
#include "fixtures/ReportBuilder.h"
#include "PageFixture.h"

#include "analysis/forms/TreeImages.h"

#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>

#include <fstream>
#include <iterator>

using namespace srcfix;

namespace {
// Opens in binary mode so the bytes compare unchanged with a stream image. A path that cannot be
// opened gives an empty vector and no error, so a comparison with a non-empty image then fails.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Replaces the whole file. An empty vector leaves a file of zero length, which the zero.srp case
// below relies on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
} // namespace

TEST_F(PageTest, PageHasItsNamedControls)
{
    ASSERT_TRUE(form_->SourceAnalyzerPage.Get()); // built when first asked for
    // The lookup goes by the Qt object name and not by the C++ member, so renaming an object in
    // the page breaks this list even when the code still compiles.
    for (const char* name : {"Memo1", "Gauge1", "PATLED", "PMTLED", "SDTLED", "NITLED", "EITLED", "CATLED", "TDTLED",
                             "TOTLED", "BATLED", "Edit1", "Edit3", "Panel22", "Panel23", "Panel24", "InputGrid",
                             "Label7", "Label38", "CheckBox2", "CheckBox9", "Image2", "Image3", "Image4"})
        EXPECT_NE(form_->findChild<QWidget*>(name), nullptr) << name;
    auto* sheet = form_->findChild<QWidget*>("TabSheet1");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isAncestorOf(form_->SourceAnalyzerPage->Memo1));
    // A missing property would read as 0 through toUInt, so a nonzero colour here also shows that
    // the property was set.
    EXPECT_EQ(form_->SourceAnalyzerPage->PATLED->property("Color").toUInt(), 0xB0C0C0u);
    // The project name edit feeds the name new reports get.
    form_->SourceAnalyzerPage->Edit1->setText("Studio");
    EXPECT_EQ(ProjectName, "Studio");
}

// Holds each picture against those before it, 49 * 48 / 2 = 1176 pairs. QImage compares by
// content, so a picture used twice is found even when it sits in a separate pixmap.
TEST_F(PageTest, ImageListHas49DistinctImages)
{
    const auto& images = ImageList1();
    ASSERT_EQ(images.size(), 49u);
    std::vector<QImage> seen;
    for (const QPixmap& p : images) {
        EXPECT_EQ(p.size(), QSize(16, 16));
        const QImage img = p.toImage();
        for (const QImage& s : seen)
            EXPECT_NE(img, s);
        seen.push_back(img);
    }
}

TEST_F(PageTest, TreeItemsCarryCodesAndImages)
{
    // The page draws from this global stream, so it has to be filled before the redraw. Three
    // top-level items result: two root lines and one line for the single report.
    QZnet.SourceReportStream = MakeSourceReport({SimpleIpReport(1, 10)});
    form_->SourceAnalyzerPage->RedrawSourceReportTree();
    QTreeWidget* t = Tree();
    ASSERT_EQ(t->topLevelItemCount(), 3);
    EXPECT_EQ(t->topLevelItem(0)->text(0).toStdString(), "Quaventor Report");
    QTreeWidgetItem* ts = t->topLevelItem(2);
    EXPECT_EQ(ts->data(0, TreeCodeRole).toUInt(), 0x1001u);
    EXPECT_EQ(ts->data(0, TreeImageRole).toInt(), 20);
    EXPECT_EQ(ts->data(0, TreeSelectedImageRole).toInt(), 37);
    EXPECT_FALSE(ts->icon(0).isNull());
    EXPECT_FALSE(ts->isExpanded());
    QTreeWidgetItem* pid = FindItem("PID: 17  h0011     P:");
    ASSERT_NE(pid, nullptr);
    // The code packs three numbers: PID 17 (0x11) in the upper 16 bits, then 4 for the kind of
    // item, then report number 1 in the low digits.
    EXPECT_EQ(pid->data(0, TreeCodeRole).toUInt(), 0x00114001u);
    // Work is left holding the last report shown.
    EXPECT_EQ(DwordAt(QZnet.TsReportStream, TTsReport::TsId), 1u);
}

TEST_F(PageTest, SaveClearLoadRestoresTheTreeAndTheFileIsTheImage)
{
    QZnet.SourceReportStream = MakeSourceReport({SimpleIpReport(1, 10), SimpleIpReport(2, 20)}, 2007001, "Headend");
    form_->SourceAnalyzerPage->RedrawSourceReportTree();
    const auto before = TreeLines();
    // A copy, because the clear below replaces the stream contents. The saved file, the reloaded
    // stream and the second save are all held against it.
    const std::vector<uint8_t> image(QZnet.SourceReportStream.Bytes());

    Answer(Path("saved.srp"));
    form_->SourceAnalyzerPage->Save_SourceReportClick();
    EXPECT_EQ(dialogs_.back(), "SaveDialog3");
    EXPECT_EQ(Comment(), "TS Analyzer Source Report saved into   " + Path("saved.srp") + "   file.");
    EXPECT_EQ(FileBytes(Path("saved.srp")), image);

    // 42 differs from the 2007001 stored in the image, so the two can be told apart: the clear
    // puts 42 into the new container, while after the load Edit3 shows 2007001 from the file and
    // the page still answers 42.
    form_->SourceAnalyzerPage->SetSourceReportIdent(42);
    form_->SourceAnalyzerPage->File_NewSourceClick();
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(form_->SourceAnalyzerPage->Memo1->toPlainText().toStdString(), " ");
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 0);
    EXPECT_EQ(DwordAt(QZnet.SourceReportStream, TReportContainer::Ident), 42u);

    // Leaves another tab open, so that index 0 after the load proves that the load itself switched
    // tabs.
    form_->PageControl1->setCurrentIndex(4);
    Answer(Path("saved.srp"));
    form_->SourceAnalyzerPage->Load_SourceReportClick();
    EXPECT_EQ(dialogs_.back(), "OpenDialog3");
    EXPECT_EQ(form_->PageControl1->currentIndex(), 0);
    EXPECT_EQ(TreeLines(), before);
    EXPECT_EQ(QZnet.SourceReportStream.Bytes(), image);
    EXPECT_EQ(Comment(), Path("saved.srp") + " file loaded.");
    EXPECT_EQ(form_->SourceAnalyzerPage->Edit1->text().toStdString(), "Headend");
    EXPECT_EQ(form_->SourceAnalyzerPage->Edit3->text().toStdString(), "     2007001");
    EXPECT_EQ(form_->SourceAnalyzerPage->SourceReportIdent(), 42); // the tag stays
    EXPECT_TRUE(MemoHas(" Number of Single TS Reports \t\t2"));
    EXPECT_TRUE(MemoHas(" Project Name:   Headend"));

    // Saving the loaded report again gives the same bytes.
    Answer(Path("again.srp"));
    form_->SourceAnalyzerPage->Save_SourceReportClick();
    EXPECT_EQ(FileBytes(Path("again.srp")), image);
}

TEST_F(PageTest, AddReportFileAppendsToTheSourceReport)
{
    const TMemoryStream file = MakeSourceReport({SimpleIpReport(8, 80), SimpleIpReport(9, 90)});
    ASSERT_TRUE(file.SaveToFile(Path("two.srp")));
    QZnet.SourceReportStream = MakeSourceReport({SimpleIpReport(1, 10)});
    form_->SourceAnalyzerPage->RedrawSourceReportTree();
    Answer(Path("two.srp"));
    form_->SourceAnalyzerPage->File_AddReportFile_toReport();
    EXPECT_EQ(dialogs_.back(), "OpenDialog3");
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 3);
    EXPECT_EQ(Tree()->topLevelItemCount(), 5);
    EXPECT_EQ(Tree()->topLevelItem(1)->text(0).toStdString(), "Number of Source Transport Streams: 3");
    EXPECT_EQ(Tree()->topLevelItem(4)->text(0).toStdString(), "TS-3   TS Identifier: 9   Name: News");
    EXPECT_TRUE(MemoHas(" Insert TS Report - 2"));
    EXPECT_TRUE(MemoHas(" Number of TSs in new Report \t3"));
    EXPECT_EQ(Comment(), Path("two.srp") + " file loaded.");
}

TEST_F(PageTest, DamagedReportFilesAreRefusedAndNothingChanges)
{
    QZnet.SourceReportStream = MakeSourceReport({SimpleIpReport(1, 10), SimpleIpReport(2, 20)});
    const std::vector<uint8_t> image(QZnet.SourceReportStream.Bytes());
    // Cuts off the tail, so the directory promises more than the file holds. The iterator
    // arithmetic needs an image of at least 5000 bytes.
    std::vector<uint8_t> truncated(image.begin(), image.end() - 5000);
    std::vector<uint8_t> pastEnd = image;
    pastEnd[4] = 0xFF; // directory entry 1 far past the end
    pastEnd[5] = 0xFF;
    pastEnd[6] = 0x10;
    WriteBytes(Path("truncated.srp"), truncated);
    WriteBytes(Path("pastend.srp"), pastEnd);
    WriteBytes(Path("zero.srp"), {});
    form_->SourceAnalyzerPage->Edit1->setText("Keep");
    form_->SourceAnalyzerPage->RedrawSourceReportTree();
    const auto tree = TreeLines();

    // Both commands get each file: six refusals in a row, checked against snapshots taken before
    // the loop, so a change left behind by one refusal also shows in the next.
    for (const char* name : {"truncated.srp", "pastend.srp", "zero.srp"}) {
        for (int add = 0; add < 2; ++add) {
            Answer(Path(name));
            if (add)
                form_->SourceAnalyzerPage->File_AddReportFile_toReport();
            else
                form_->SourceAnalyzerPage->Load_SourceReportClick();
            EXPECT_TRUE(MemoHas(" Cannot open  " + Path(name))) << name;
            // With start position 0, rfind can match only at the front, so this is a prefix test
            // and the status line may go on after the path.
            EXPECT_EQ(Comment().rfind("Cannot open  " + Path(name), 0), 0u) << name << ": " << Comment();
            EXPECT_EQ(QZnet.SourceReportStream.Bytes(), image) << name;
            EXPECT_EQ(TreeLines(), tree) << name;
            EXPECT_EQ(form_->SourceAnalyzerPage->Edit1->text().toStdString(), "Keep");
        }
    }
}

TEST_F(PageTest, CancelledDialogsOnlySetTheStatusLine)
{
    QZnet.SourceReportStream = MakeSourceReport({SimpleIpReport()});
    const std::vector<uint8_t> image(QZnet.SourceReportStream.Bytes());
    // The empty path stands for a cancelled dialog. It is set once and serves all four clicks.
    Answer("");
    const struct {
        void (TSourceAnalyzerPage::*click)();
        const char* dialog;
        const char* comment;
    } cases[] = {
        {&TSourceAnalyzerPage::Load_TSFileClick, "OpenDialog4", "Load TS File from ...     - Cancel."},
        {&TSourceAnalyzerPage::Save_SourceReportClick, "SaveDialog3", "TS Analyzer Source Report Save as ...     - Cancel."},
        {&TSourceAnalyzerPage::File_AddReportFile_toReport, "OpenDialog3", "Add TS Report File to the actual TS Report     - Cancel."},
        {&TSourceAnalyzerPage::Load_SourceReportClick, "OpenDialog3", "Load Transport Stream Source Report from ...     - Cancel."},
    };
    for (const auto& k : cases) {
        // The marker text is put in afresh for each command, so a click that writes to the memo is
        // caught in its own round.
        form_->SourceAnalyzerPage->Memo1->setPlainText("kept");
        (form_->SourceAnalyzerPage->*k.click)();
        EXPECT_EQ(dialogs_.back(), k.dialog);
        EXPECT_EQ(Comment(), k.comment);
        EXPECT_EQ(form_->SourceAnalyzerPage->Memo1->toPlainText().toStdString(), "kept");
        EXPECT_EQ(QZnet.SourceReportStream.Bytes(), image);
    }
    // The cancelled load still redraws the input tree.
    EXPECT_EQ(Tree()->topLevelItemCount(), 3);
}
