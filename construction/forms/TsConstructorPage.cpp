// The TS Constructor page: the input tree (the source report), the output tree
// of the selected output, the constructor mode, the item description memo, the
// useful data rate of the output and the page's commands.
#include "construction/forms/TsConstructorPage.h"

#include "analysis/forms/MemoLines.h"
#include "analysis/forms/SourceTreeView.h"
#include "analysis/NameTables.h"
#include "analysis/ReportStore.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/GridColumns.h"
#include "construction/ConstructorActions.h"
#include "construction/Descriptions.h"
#include "construction/forms/ConstructorDialogs.h"
#include "construction/OutputTree.h"
#include "construction/TableReport.h"
#include "state/forms/Confirm.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Lets the user compose an output transport stream from the items of the source report. A click in
// either tree stores the line's code in SelectedInputItem or SelectedOutputItem, and a click in
// the output tree then has ApplyConstructorAction work on the selected output's report. The report
// streams in QZnet are the data and the trees are views of them, so a command changes the stream
// first and calls RedrawOutputTree afterwards. Build has to run early, as methods such as
// ApplyConstructorMode use its widgets untested. The core reaches dialogs, labels and cursors
// through the callbacks made by PageUi.
std::function<void(const QString&, int, int)> ConstructorMessage;
// The last argument is both the proposed text and the answer; AskText takes it over only when the
// hook returns true. While the hook is empty, DefaultConstructorInputQuery asks instead.
std::function<bool(const QString&, const QString&, QString&)> ConstructorInputQuery;

namespace {

AnsiString Dec(int64_t v) { return std::to_string(v); }

// A language text, or its English default while the language file has none.
AnsiString PageText(int index, const char* fallback)
{
    // The range is tested before the cast, since a negative index would turn into a huge size_t.
    if (index >= 0 && index < LanguageTextCount && !LanguageTexts[static_cast<size_t>(index)].empty())
        return LanguageTexts[static_cast<size_t>(index)];
    return fallback;
}

TDescriptionTexts DescriptionTexts() { return {PageText(45, "Selected Item"), PageText(29, "None")}; }

// A "\r" in the system's texts is a line break.
QString Shown(const AnsiString& text)
{
    QString s = FromAnsi(text);
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

// The position counts from the corner of the owner's window without its frame, not from the
// screen: 360, 320 in a window at 100, 50 gives 460, 370.
QPoint At(QWidget* owner, int left, int top) { return owner->window()->geometry().topLeft() + QPoint(left, top); }

// The three pictures of the constructor mode (ImageList2): keep, add, remove.
QPixmap ModePicture(int index)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The colours are written blue, green, red, so 0x0630FF is red 255, green 48, blue 6.
    // ApplyConstructorMode gives the panel the same three values; change both together.
    const QColor colors[3] = {ColorFromBgr(0x9ED1CF), ColorFromBgr(0x27BA71), ColorFromBgr(0x0630FF)};
    // The remainder keeps a large index inside the array, but a negative one would still fall
    // outside it, so callers pass 0 or more.
    p.setBrush(colors[index % 3]);
    p.setPen(Qt::black);
    p.drawEllipse(4, 4, 40, 40);
    p.setPen(QPen(Qt::white, 5));
    if (index == 1) {
        p.drawLine(24, 12, 24, 36);
        p.drawLine(12, 24, 36, 24);
    } else if (index == 2) {
        p.drawLine(12, 24, 36, 24);
    } else {
        p.drawLine(14, 14, 34, 34);
    }
    return pm;
}

void ShowModePicture(QLabel* image, int index)
{
    if (!image)
        return;
    image->setPixmap(ModePicture(index));
    // The index is kept as a property too, because the picture shown cannot be read back from the
    // pixmap.
    image->setProperty("ImageIndex", index);
}

// What a control has no handler of its own for (Image1's click, the input
// tree being shown): an event filter runs it on the one event.
class TEventHandler : public QObject {
public:
    // The filter is a child of the object given as parent, so Qt deletes it with that object and
    // nobody else has to keep it.
    TEventHandler(QObject* parent, QEvent::Type type, std::function<void()> handler)
        : QObject(parent), type_(type), handler_(std::move(handler))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The handler runs before the control sees the event. The base class then returns false,
        // so the event still reaches the control.
        if (event->type() == type_ && handler_)
            handler_();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<void()> handler_;
};

// The flat output tree as the nested lines the tree widget filler takes.
std::vector<TTreeLine> Nested(const TOutputTree& t)
{
    std::vector<std::vector<int32_t>> kids(t.Lines.size());
    std::vector<int32_t> roots;
    for (size_t i = 0; i < t.Lines.size(); ++i) {
        const int32_t p = t.Lines[i].Parent;
        (p < 0 ? roots : kids[static_cast<size_t>(p)]).push_back(static_cast<int32_t>(i));
    }
    // A lambda cannot call itself by name, hence the std::function; it descends until a line has
    // no children and returns the finished branch.
    std::function<TTreeLine(int32_t)> make = [&](int32_t i) {
        const TOutputTreeLine& l = t.Lines[static_cast<size_t>(i)];
        TTreeLine line {l.Text, l.Image, l.SelectedImage, l.Code, {}};
        for (int32_t c : kids[static_cast<size_t>(i)])
            line.Children.push_back(make(c));
        return line;
    };
    std::vector<TTreeLine> out;
    for (int32_t r : roots)
        out.push_back(make(r));
    return out;
}

// Output numbers start at 1 and index the arrays directly, so a number has to pass this test
// before a stream is taken with it.
bool ValidOutput(int32_t n) { return n >= 1 && n <= OutputCount; }

bool AskText(QWidget* owner, const AnsiString& caption, const AnsiString& prompt, AnsiString& text)
{
    // The question works on a copy, so Cancel leaves the caller's text alone and a proposed value
    // can simply be used on.
    QString t = FromAnsi(text);
    const bool ok = ConstructorInputQuery ? ConstructorInputQuery(Shown(caption), Shown(prompt), t)
                                          : DefaultConstructorInputQuery(owner, Shown(caption), Shown(prompt), t);
    if (ok)
        text = ToAnsi(t);
    return ok;
}

bool AskYes(const AnsiString& text, int left, int top)
{
    return ConfirmYesNo(Shown(text), QPoint(left, top));
}

// The file chosen in one of the main window's dialogs, or an empty text for
// Cancel. The dialog keeps names in the file system's encoding.
QString ChooseFile(TFileDialog* dialog)
{
    // A missing dialog counts as Cancel. The empty name travels on to SaveConstructedTs or
    // LoadConstructedTs, which put the cancel text on the status line.
    if (!dialog || !dialog->Execute())
        return {};
    return QFile::decodeName(dialog->FileName.c_str());
}

} // namespace

void DefaultConstructorMessage(QWidget* Owner, const QString& Text, int Left, int Top)
{
    // Yes is the one button, so there is no answer to return; exec holds the caller until the box
    // is closed.
    QMessageBox box(QMessageBox::Warning, Owner->window()->windowTitle(), Text, QMessageBox::Yes, Owner);
    box.move(At(Owner, Left, Top));
    box.exec();
}

bool DefaultConstructorInputQuery(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Text)
{
    bool ok = false;
    // The flag tells Cancel from an emptied field: OK on an empty field does store an empty text.
    const QString typed = QInputDialog::getText(Owner, Caption, Prompt, QLineEdit::Normal, Text, &ok);
    if (ok)
        Text = typed;
    return ok;
}

namespace {

// What the core's edits and actions ask of this page.
TConstructorPageUi PageUi(TTsConstructorPage* page)
{
    // The callbacks hold plain pointers to the page and its form, so the set must not outlive
    // them; the callers here keep it as a local variable for one action.
    TFrame* form = page->Form();
    TConstructorPageUi ui;
    // This is a copy made now, whereas DescribeOutput below reads the global at the moment it is
    // called.
    ui.SelectedOutput = SelectedOutput;
    ui.InputQuery = [form](const AnsiString& caption, const AnsiString& prompt, AnsiString& text) {
        return AskText(form, caption, prompt, text);
    };
    ui.Confirm = [](const AnsiString& text, int left, int top) { return AskYes(text, left, top); };
    ui.Notify = [form](const AnsiString& text, int left, int top) {
        // The hook is tested at each message, so it may be set or removed after the page has been
        // built.
        if (ConstructorMessage)
            ConstructorMessage(Shown(text), left, top);
        else
            DefaultConstructorMessage(form, Shown(text), left, top);
    };
    ui.Comment = [form](const AnsiString& text) {
        if (form->CommentLabel1)
            form->CommentLabel1->setText(FromAnsi(text));
    };
    ui.ResetSelection = [page] { page->ResetConstructorSelectionView(); };
    ui.DefaultCursors = [page, form] {
        // The casts give the braced list a single element type, which the compiler cannot deduce
        // from different pointer types.
        for (QWidget* w : {static_cast<QWidget*>(page->TreeView1), static_cast<QWidget*>(page->TreeView2),
                           static_cast<QWidget*>(page->Image1), static_cast<QWidget*>(form)})
            if (w)
                w->unsetCursor();
    };
    ui.MemoResetLine = [page] {
        // This resets the text alone; the selected codes and the cursors stay, unlike in
        // ResetConstructorSelectionView.
        if (page->Memo2)
            page->Memo2->setPlainText(
                FromAnsi(" " + PageText(45, "Selected Item") + ": " + PageText(29, "None")));
    };
    ui.DescribeOutput = [page] {
        if (ValidOutput(SelectedOutput))
            page->DescribeOutputItem(QZnet.OutputTsStream[static_cast<size_t>(SelectedOutput)]);
    };
    return ui;
}

void SetMemo(QPlainTextEdit* memo, const std::vector<AnsiString>& lines, bool refresh)
{
    if (!memo)
        return;
    QStringList list;
    for (const AnsiString& l : lines)
        list << FromAnsi(l);
    // The whole text is replaced in one call, so nothing of an earlier description remains;
    // ReloadMemoLines, when asked for, has to come after it.
    memo->setPlainText(list.join('\n'));
    if (refresh)
        ReloadMemoLines(memo);
}

QTreeWidgetItem* OutputTsLine(QTreeWidget* tree)
{
    // The stream is the third top line of the output tree. A tree with fewer lines, such as one
    // not filled yet, gives null and callers skip the unfolding.
    return tree && tree->topLevelItemCount() > 2 ? tree->topLevelItem(2) : nullptr;
}

void UnfoldPidGroup(QTreeWidget* tree)
{
    if (QTreeWidgetItem* ts = OutputTsLine(tree))
        if (QTreeWidgetItem* g = ts->child(OutputTreeIndex[0]))
            g->setExpanded(true);
}

} // namespace

TTsConstructorPage::TTsConstructorPage(TFrame* form) : QObject(form), form_(form)
{
    setObjectName("TsConstructorPage");
}

void TTsConstructorPage::SetStatus(const QString& Text)
{
    form_->CommentLabel1->setText(Text);
}

void TTsConstructorPage::Build(QWidget* page)
{
    // TreeView1 doubles as the mark that the page is built; a second run would double the widgets
    // and connections.
    if (TreeView1)
        return;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    TreeView1 = new QTreeWidget(page);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    KeepTreeLinesWhole(TreeView1);
    layout->addWidget(TreeView1, 5);

    auto* middle = new QVBoxLayout;
    Image1 = new QLabel(page);
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignCenter);
    // A QLabel has no clicked signal, so the release of any mouse button on it counts as the
    // click.
    Image1->installEventFilter(new TEventHandler(Image1, QEvent::MouseButtonRelease, [this] { KukaClick(); }));
    middle->addWidget(Image1);
    Panel28 = new QFrame(page);
    Panel28->setObjectName("Panel28");
    Panel28->setFrameShape(QFrame::Panel);
    // Without this the panel would not paint the Window colour that shows the mode.
    Panel28->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(Panel28);
    RadioButton1 = new QRadioButton("Do not change TS", Panel28);
    RadioButton1->setObjectName("RadioButton1");
    RadioButton2 = new QRadioButton("Add to TS ... (new TS)", Panel28);
    RadioButton2->setObjectName("RadioButton2");
    RadioButton3 = new QRadioButton("Remove from TS ...", Panel28);
    RadioButton3->setObjectName("RadioButton3");
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3}) {
        panel->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this] { ConstructorModeRadioButton(); });
    }
    auto* buttons = new QHBoxLayout;
    // A row ties a button to its member and its handler. A new button needs a row here and, to
    // follow the mode, a place in the list in ApplyConstructorMode.
    const struct {
        QToolButton* TTsConstructorPage::*member;
        const char* name;
        const char* text;
        const char* hint;
        void (TTsConstructorPage::*handler)();
    } speed[] = {
        {&TTsConstructorPage::SpeedButton5, "SpeedButton5", "TS", "New output TS", &TTsConstructorPage::NewTSButtonClick},
        {&TTsConstructorPage::SpeedButton7, "SpeedButton7", "Tab", "New table", &TTsConstructorPage::NewTableButtonClick},
        {&TTsConstructorPage::SpeedButton6, "SpeedButton6", "Srv", "New service", &TTsConstructorPage::NewServiceButtonClick},
        {&TTsConstructorPage::AddNewES_SpeedButton, "AddNewES_SpeedButton", "ES", "User defined elementary stream",
         &TTsConstructorPage::AddNewES_SpeedButtonClick},
    };
    for (const auto& s : speed) {
        auto* b = new QToolButton(Panel28);
        b->setObjectName(s.name);
        b->setText(s.text);
        b->setToolTip(s.hint);
        // Disabled to match the starting mode; ApplyConstructorMode enables the buttons in the add
        // mode only.
        b->setEnabled(false);
        // The pointer is copied because s refers to a local table that is gone by the time the
        // button is clicked.
        auto handler = s.handler;
        connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        this->*s.member = b;
        buttons->addWidget(b);
    }
    panel->addLayout(buttons);
    middle->addWidget(Panel28);
    Memo2 = new QPlainTextEdit(page);
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    middle->addWidget(Memo2, 1);
    layout->addLayout(middle, 3);

    auto* right = new QVBoxLayout;
    Label130 = new QLabel("TS Output - X", page);
    Label130->setObjectName("Label130");
    right->addWidget(Label130);
    TreeView2 = new QTreeWidget(page);
    TreeView2->setObjectName("TreeView2");
    TreeView2->setHeaderHidden(true);
    KeepTreeLinesWhole(TreeView2);
    right->addWidget(TreeView2, 1);
    Label147 = new QLabel(page);
    Label147->setObjectName("Label147");
    Label148 = new QLabel(page);
    Label148->setObjectName("Label148");
    Gauge2 = new QProgressBar(page);
    Gauge2->setObjectName("Gauge2");
    Gauge2->setTextVisible(false);
    // A range of 0 to 1 at value 0 draws an empty bar, while 0 to 0 would make Qt show a moving
    // busy bar.
    Gauge2->setRange(0, 1);
    Gauge2->setValue(0);
    right->addWidget(Label147);
    right->addWidget(Label148);
    right->addWidget(Gauge2);
    layout->addLayout(right, 5);

    // The input selection is described whenever the input tree is drawn: as
    // the page opens (whatever has the focus), and as the selection changes.
    TreeView1->installEventFilter(new TEventHandler(TreeView1, QEvent::Show, [this] { DescribeSourceItem(); }));
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1SelectionChanged(); });
    connect(TreeView2, &QTreeWidget::currentItemChanged, this, [this] { TreeView2SelectionChanged(); });
    // A click on the line already current selects it again (a reset cleared
    // the selection without moving the current line).
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1SelectionChanged(); });
    // This connection is direct and the one below is queued, so the clicked line's code is stored
    // before TreeView2Click acts on it.
    connect(TreeView2, &QTreeWidget::itemClicked, this, [this] { TreeView2SelectionChanged(); });
    // Queued: the action rebuilds the tree, which must not happen under the click's own handling.
    connect(TreeView2, &QTreeWidget::itemClicked, this, [this] { TreeView2Click(); }, Qt::QueuedConnection);
    if (QAction* a = form_->Save_ConstructedTS)
        connect(a, &QAction::triggered, this, [this] { Save_ConstructedTSClick(); });
    if (QAction* a = form_->Load_ConstructedTS)
        connect(a, &QAction::triggered, this, [this] { Load_ConstructedTSClick(); });

    // The mode the page starts in: do not change the TS.
    RadioButton1->setChecked(true);
    // setChecked does not emit clicked, so ApplyConstructorMode has not run; the panel colour and
    // the picture for mode 0 are set by hand, and the status line keeps its text.
    QPalette pal = Panel28->palette();
    pal.setColor(QPalette::Window, ColorFromBgr(0x9ED1CF));
    Panel28->setPalette(pal);
    ShowModePicture(Image1, 0);
    // Only the input tree is filled here; the output tree waits for RedrawOutputTree.
    ShowSourceTree();
}

void TTsConstructorPage::ShowSourceTree()
{
    ShowSourceReportTree(QZnet.SourceReportStream, QZnet.TsReportStream, TreeView1);
}

// ---- selection and actions ---------------------------------------------------

void TTsConstructorPage::TreeView1SelectionChanged()
{
    QTreeWidgetItem* item = TreeView1 ? TreeView1->currentItem() : nullptr;
    // Without a current line, as in an emptied tree, the code selected before stays in force.
    if (!item)
        return;
    SelectedInputItem = item->data(0, TreeCodeRole).toUInt();
    DescribeSourceItem();
    // The code is tested as a signed number, so one with the top bit set counts as negative and,
    // like 0, does not switch on the drag cursor: 0x80000000 becomes -2147483648.
    if (static_cast<int32_t>(SelectedInputItem) > 0)
        for (QWidget* w : {static_cast<QWidget*>(TreeView1), static_cast<QWidget*>(TreeView2),
                           static_cast<QWidget*>(Image1), static_cast<QWidget*>(form_)})
            w->setCursor(Qt::DragMoveCursor);
}

void TTsConstructorPage::KukaClick()
{
    // Drops the input selection only; SelectedOutputItem is left as it is.
    SelectedInputItem = 0;
    DescribeSourceItem();
    for (QWidget* w : {static_cast<QWidget*>(TreeView1), static_cast<QWidget*>(TreeView2),
                       static_cast<QWidget*>(Image1), static_cast<QWidget*>(form_)})
        w->unsetCursor();
}

void TTsConstructorPage::TreeView2SelectionChanged()
{
    // Nothing is described at this point; the core can ask for the text through the DescribeOutput
    // callback of PageUi.
    if (QTreeWidgetItem* item = TreeView2 ? TreeView2->currentItem() : nullptr)
        SelectedOutputItem = item->data(0, TreeCodeRole).toUInt();
}

void TTsConstructorPage::TreeView2Click()
{
    const int32_t n = SelectedOutput;
    if (!ValidOutput(n))
        return;
    // Keep is what remains when neither the add nor the remove button is checked. The action is
    // called in that mode too, and the core decides what it means.
    TConstructorMode mode = TConstructorMode::Keep;
    if (RadioButton2 && RadioButton2->isChecked())
        mode = TConstructorMode::Add;
    else if (RadioButton3 && RadioButton3->isChecked())
        mode = TConstructorMode::Remove;
    const TConstructorPageUi ui = PageUi(this);
    // The action works on the stream itself and returns flags for what the page has to renew.
    const TActionResult r = ApplyConstructorAction(mode, QZnet.OutputTsStream[static_cast<size_t>(n)],
                                                   QZnet.SourceReportStream, n, ui);
    // Only the picture goes back to the keep mode. The mode is read from the radio buttons, so the
    // next click still acts as they stand.
    if (r.ShowModeImage0)
        ShowModePicture(Image1, 0);
    // The redraw comes first because it refills the tree: lines opened before it would be lost
    // with the old items.
    if (r.Redraw)
        RedrawOutputTree();
    if (r.ExpandAll)
        TreeView2->expandAll();
    if (r.UnfoldPids)
        UnfoldPidGroup(TreeView2);
}

void TTsConstructorPage::ConstructorModeRadioButton() { ApplyConstructorMode(); }

void TTsConstructorPage::ApplyConstructorMode()
{
    // The mode is the index into the three tables below and into ModePicture, so all of them must
    // keep the order keep, add, remove.
    int mode = 0;
    if (RadioButton2->isChecked())
        mode = 1;
    else if (RadioButton3->isChecked())
        mode = 2;
    static const uint32_t panelColor[3] = {0x9ED1CF, 0x27BA71, 0x0630FF};
    // Text colours in the same byte order as the panel's: 0x0000A0 is red 160 without green or
    // blue.
    static const uint32_t memoColor[3] = {0x000000, 0x005000, 0x0000A0};
    static const char* const text[3] = {"TS Constructor Mode:   Do not change TS !",
                                        "TS Constructor Mode:   Add Selected Item to Output TS",
                                        "TS Constructor Mode:    Remove Selected Item from Output TS"};
    QPalette pal = Panel28->palette();
    pal.setColor(QPalette::Window, ColorFromBgr(panelColor[mode]));
    Panel28->setPalette(pal);
    for (QToolButton* b : {SpeedButton5, SpeedButton6, SpeedButton7, AddNewES_SpeedButton})
        b->setEnabled(mode == 1);
    ShowModePicture(Image1, mode);
    SetStatus(text[mode]);
    QPalette mp = Memo2->palette();
    mp.setColor(QPalette::Text, ColorFromBgr(memoColor[mode]));
    Memo2->setPalette(mp);
}

void TTsConstructorPage::RedrawOutputTree()
{
    const int32_t n = SelectedOutput;
    if (!ValidOutput(n) || !TreeView2)
        return;
    // The tree is built from the report on every call, so it shows whatever the last command left
    // in the stream.
    const TOutputTree tree = BuildOutputTSTree(QZnet.OutputTsStream[static_cast<size_t>(n)], QZnet.TsReportStream, n,
                                               MultiformatSelected);
    FillTreeWidget(TreeView2, Nested(tree));
    // The stream line is opened after each fill so that its groups can be seen; deeper levels are
    // left to callers such as TreeView2Click.
    if (QTreeWidgetItem* ts = OutputTsLine(TreeView2))
        ts->setExpanded(true);
    // The rate comes from the same stream, so renewing it here spares the commands a call of their
    // own.
    ShowOutputUsefulRate();
}

void TTsConstructorPage::ShowOutputUsefulRate()
{
    const int32_t n = SelectedOutput;
    if (!ValidOutput(n))
        return;
    const TUsefulRate u = ComputeOutputUsefulRate(n, OutputSettings[static_cast<size_t>(n)],
                                                  QZnet.OutputTsStream[static_cast<size_t>(n)],
                                                  PageText(44, "Useful Data Rate"));
    Label147->setText(FromAnsi(u.MaxText));
    Label148->setText(FromAnsi(u.SumText));
    // A maximum of 0 is raised to 1 to avoid Qt's busy bar. The range has to be set before the
    // value, which Qt checks against it.
    Gauge2->setRange(0, std::max(u.Max, 1));
    // QProgressBar ignores a value outside its range and would keep the old bar. With Max 38000
    // and Sum 40000 the value becomes 38000, a full bar.
    Gauge2->setValue(std::clamp(u.Sum, 0, std::max(u.Max, 1)));
    // The property keeps the sum unclamped, so an output above its maximum can still be told from
    // one that is just full.
    Gauge2->setProperty("Progress", u.Sum);
    Gauge2->setProperty("Color", u.Color);
    // The style sheet needs red, green, blue order; ColorFromBgr and name() turn the number into
    // that form.
    Gauge2->setStyleSheet(QString("QProgressBar::chunk { background-color: %1; }").arg(ColorFromBgr(u.Color).name()));
}

void TTsConstructorPage::DescribeSourceItem()
{
    // The code is passed on even when it is 0, as after KukaClick, so DescribeSourceItemLines has
    // to cope with no selection.
    SetMemo(Memo2, DescribeSourceItemLines(SelectedInputItem, QZnet.SourceReportStream, DescriptionTexts()), true);
}

void TTsConstructorPage::DescribeOutputItem(TMemoryStream& Report)
{
    // The report is a parameter but the output number is the global one, so callers must pass the
    // stream of SelectedOutput, as PageUi does.
    const TOutputDescription d =
        DescribeOutputItemLines(SelectedOutputItem, Report, ControllerType, SelectedOutput, DescriptionTexts());
    SetMemo(Memo2, d.Lines, d.Refresh);
}

void TTsConstructorPage::ResetConstructorSelectionView()
{
    // Both codes are cleared, where KukaClick clears one. The widgets are tested for null, so a
    // reset may come before Build has made them.
    SelectedInputItem = 0;
    SelectedOutputItem = 0;
    for (QWidget* w : {static_cast<QWidget*>(TreeView1), static_cast<QWidget*>(TreeView2),
                       static_cast<QWidget*>(Image1), static_cast<QWidget*>(form_)})
        if (w)
            w->unsetCursor();
    if (Memo2)
        Memo2->setPlainText(FromAnsi(" " + PageText(45, "Selected Item") + ": " + PageText(29, "None")));
}

// ---- commands ----------------------------------------------------------------

void TTsConstructorPage::NewTSButtonClick()
{
    // Read once, so the proposed texts, the output stream and the table report all belong to the
    // same output.
    const int32_t n = SelectedOutput;
    if (!AskYes("Are you sure, do you want to clear this TS \rand create a brand new output TS ?", 360, 320))
        return;
    // The number is appended as text: output 2 proposes 1002.
    AnsiString idText = "100" + Dec(n);
    int32_t id = -1;
    if (AskText(form_, "Type the TS Identifier !", "TS Identifier: 0 .. 65535 (dec)", idText))
        id = FirstNumberInText(idText);
    // After Cancel the id is still -1, so Cancel and a number out of range end alike: output 3
    // gets 1003. Only a No to the first question stops the command.
    if (id < 0 || id > 65535)
        id = 1000 + n;
    SetStatus(FromAnsi("Create a new TS with TS Identifier: " + Dec(id)));
    AnsiString name = "Output - " + Dec(n);
    // The result is not needed: on Cancel the name stays as proposed, for example "Output - 2".
    AskText(form_, "Type the TS Name !", "TS Name: your identifier (max. 256 char)", name);
    SetStatus(
        FromAnsi("Create a new TS with TS Identifier: " + Dec(id) + "   User defined TS Name: " + name));
    // Tested just before n becomes an index. Without a valid output the answers only reach the
    // status line.
    if (!ValidOutput(n))
        return;
    InitOutputTSReport(QZnet.OutputTsStream[static_cast<size_t>(n)], id, name);
    RedrawOutputTree();
    // The output's table report is initialised along with its stream, so that it does not go on
    // describing the stream just cleared.
    InitTableReport(QZnet.TableReportStream[static_cast<size_t>(n)], n);
}

void TTsConstructorPage::NewTableButtonClick()
{
    const int32_t n = SelectedOutput;
    // The field starts with a label instead of a number. The number is searched for in the whole
    // text, so it can be typed behind the label: "Table PID: 17" gives 17.
    AnsiString t = "Table PID: ";
    if (!AskText(form_, "Type the PID of Table !", "Table PID: 0 ... 8191 (dec)\rSamples: PAT: 0   SDT: 17   NIT: 16", t)) {
        SetStatus("Insert new Table ...     -Cancel");
        return;
    }
    int32_t pid = FirstNumberInText(t);
    // A PID has 13 bits, so 8191 is the highest; an entry of 9000 is not refused but becomes 8191,
    // and the status line shows the value used.
    if (pid < 0 || pid > 8191)
        pid = 8191;
    const AnsiString pidText = "Insert new Table with PID = " + Dec(pid) + "  (h" + HexText(pid, 4) + ")";
    SetStatus(FromAnsi(pidText + "    Table Identifier = ?"));
    AnsiString idText;
    if (!AskText(form_, "Type the Table Identifier !",
                 "Table Id: 00 ... FF (hex)\rSamples: PAT: 00   PMT: 02   SDT: 42   NIT: 40", idText)) {
        SetStatus(FromAnsi("Insert new Table with PID = " + Dec(pid) + "  ...     -Cancel"));
        return;
    }
    // Unlike the PID, the table identifier is read as hexadecimal: 42 means 66, and the status
    // line shows both forms.
    const int32_t tid = ReadHex2(idText);
    SetStatus(FromAnsi(pidText + ",  Table Identifier = " + Dec(tid) + "  (h" + HexText(tid, 2) + ")"));
    if (!ValidOutput(n))
        return;
    const TConstructorPageUi ui = PageUi(this);
    CreateNewTable(pid, tid, QZnet.OutputTsStream[static_cast<size_t>(n)], &ui);
    // The tree is redrawn whether or not a table was added, since the result of CreateNewTable is
    // not looked at.
    RedrawOutputTree();
}

void TTsConstructorPage::NewServiceButtonClick()
{
    const int32_t n = SelectedOutput;
    AnsiString t = "Service Identifier: ";
    if (!AskText(form_, "Type the Service Identifier !", "Service Identifier: 0 ... 65535 (dec)", t)) {
        SetStatus("Insert new Service ...     -Cancel");
        return;
    }
    const uint32_t W = NewServiceIdWord(FirstNumberInText(t));
    // The low 16 bits of W are the service identifier shown to the user, while AddNewServiceSlot
    // gets the whole word: a W of 0x10005 would show as 5.
    const uint32_t id = W & 0xFFFF;
    const AnsiString idText = "Insert new Service with Service Identifier = " + Dec(id) + "  (h" + HexText(id, 4) + ")";
    SetStatus(FromAnsi(idText));
    AnsiString typeText;
    if (!AskText(form_, "Type the Service Type !", "Service type: 00 ... FF (hex)   (DTV: 01, DR: 02)", typeText)) {
        SetStatus(
            FromAnsi("Insert new Service = with Service Identifier = " + Dec(id) + "  ...     -Cancel"));
        return;
    }
    // The type is read as hexadecimal too, so 10 means 16.
    const int32_t type = ReadHex2(typeText);
    SetStatus(FromAnsi(idText + "    Service Type = " + Dec(type) + "  (h" + HexText(type, 2) + ")   " +
                                    ServiceTypeName(type)));
    if (!ValidOutput(n))
        return;
    // Success leaves the line with identifier and type standing; only a full PAT replaces it.
    if (!AddNewServiceSlot(QZnet.OutputTsStream[static_cast<size_t>(n)], W, type))
        SetStatus("Insert new Service ...   The PAT of the Output TS has no room for a further Service !");
    RedrawOutputTree();
}

void TTsConstructorPage::AddNewES_SpeedButtonClick()
{
    const int32_t n = SelectedOutput;
    SetStatus("Insert Elementary Stream from sources ...   (PID: ... /Port: ... or ASI: ...)");
    AnsiString t = " PID:  ";
    if (!AskText(form_, "Type the PID of Elementary Stream !", "PID: 0 .. 8191 (dec)", t)) {
        SetStatus("Insert new ES ...   - Cancel.");
        return;
    }
    int32_t pid = FirstNumberInText(t);
    // The same limit as for a table: anything outside 0 to 8191 turns into 8191.
    if (pid < 0 || pid > 8191)
        pid = 8191;
    SetStatus(FromAnsi("Insert ES:   PID = " + Dec(pid) + "      Port:"));
    // One field serves both kinds of source. The first number in it counts, so the user fills in
    // either the port or the ASI input.
    AnsiString s = " Port:         or ASI: ";
    if (!AskText(form_, "Type the Source Port !", "Port: 0 ... 65535 (dec)    (or ASI: 1 ... 8)", s)) {
        SetStatus("Insert new ES ...   - Cancel.");
        return;
    }
    int32_t src = FirstNumberInText(s);
    // An entry outside the 16-bit port range is replaced by port 57000 and the command goes on.
    if (src < 0 || src > 65535)
        src = 57000;
    // The size of the number tells the kind of source: 5 is shown as ASI - 5, while 9 and above
    // are ports.
    SetStatus(FromAnsi(src >= 9 ? "Insert ES:   PID = " + Dec(pid) + "    from Port = " + Dec(src)
                                             : "Insert ES:   PID = " + Dec(pid) + "    from ASI - " + Dec(src)));
    if (!ValidOutput(n))
        return;
    const TConstructorPageUi ui = PageUi(this);
    int32_t newPid = 0;
    InsertUserDefinedES(pid, src, newPid, QZnet.OutputTsStream[static_cast<size_t>(n)], &ui);
    RedrawOutputTree();
    // This has to follow the redraw, which would otherwise discard the opened group together with
    // the old lines.
    UnfoldPidGroup(TreeView2);
    SetStatus("Elementary Stream is inserted");
}

void TTsConstructorPage::Save_ConstructedTSClick()
{
    SaveConstructedTs(ChooseFile(form_->SaveDialog4));
}

void TTsConstructorPage::Load_ConstructedTSClick()
{
    LoadConstructedTs(ChooseFile(form_->OpenDialog10));
}

void TTsConstructorPage::SaveConstructedTs(const QString& FileName)
{
    const int32_t n = SelectedOutput;
    // Cancel is tested before the output number, so a cancelled dialog is reported as such even
    // when no output is selected.
    if (FileName.isEmpty()) {
        SetStatus(FromAnsi("New Output TS Report - " + Dec(n) + " as ...        - Cancel."));
        return;
    }
    if (!ValidOutput(n)) {
        SetStatus(FromAnsi("Select an Output TS (1 ... 4) first !"));
        return;
    }
    // This form of the name is for the status line; the file itself is opened with the UTF-8 text
    // from toStdString.
    const AnsiString file = ToAnsi(FileName);
    if (QZnet.OutputTsStream[static_cast<size_t>(n)].SaveToFile(FileName.toStdString()))
        SetStatus(FromAnsi("New Output TS Report - " + Dec(n) + " saved as   " + file));
    else
        SetStatus(FromAnsi("Cannot write  " + file));
}

void TTsConstructorPage::LoadConstructedTs(const QString& FileName)
{
    const int32_t n = SelectedOutput;
    if (FileName.isEmpty()) {
        SetStatus("Load New Output TS Report from ...      - Cancel.");
        return;
    }
    if (!ValidOutput(n)) {
        SetStatus(FromAnsi("Select an Output TS (1 ... 4) first !"));
        return;
    }
    const AnsiString file = ToAnsi(FileName);
    // Receives the reason for a failed load, which the status line shows in brackets after the
    // file name.
    AnsiString why;
    if (LoadOutputReportImage(QZnet.OutputTsStream[static_cast<size_t>(n)], FileName.toStdString(), &why))
        SetStatus(FromAnsi(file + "  file loaded to TS Output - " + Dec(n) + " Controller"));
    else
        SetStatus(FromAnsi("Cannot open   " + file + "   (" + why + ")"));
    // Done after a failed load as well, so the tree matches the stream in whatever state the load
    // left it.
    RedrawOutputTree();
}
