/*
 * Tracks the living main windows and serves page lookup and status text. Construction adds a
 * window and destruction removes it wherever it stands in the list, so MainFrame gives the newest
 * survivor. Page lookups need PageControl1 set first.
 */
#include "state/forms/Frame.h"

#include "common/forms/Ansi.h"
#include "state/MainState.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>

#include <algorithm>

namespace {
// The windows that exist, oldest first.
std::vector<TFrame*>& Frames()
{
    static std::vector<TFrame*> frames;
    return frames;
}
} // namespace

TFrame::TFrame(QWidget* parent) : QMainWindow(parent)
{
    Frames().push_back(this);
}

TFrame::~TFrame()
{
    auto& frames = Frames();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
}

TFrame* MainFrame()
{
    return Frames().empty() ? nullptr : Frames().back();
}

QWidget* TFrame::PageSheet(int index) const
{
    // A tab may hold a scroll area around the sheet; callers then get the inner sheet.
    auto* scroll = qobject_cast<QScrollArea*>(PageControl1->widget(index));
    return scroll ? scroll->widget() : PageControl1->widget(index);
}

int TFrame::PageIndexOf(const QWidget* sheet) const
{
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageSheet(i) == sheet)
            return i;
    return -1;
}

void TFrame::SetStatus(const AnsiString& text)
{
    CommentLabel1->setText(FromAnsi(text));
}

AnsiString TFrame::StatusText() const
{
    return ToAnsi(CommentLabel1->text());
}

AnsiString TFrame::ProjectName() const
{
    // Without the :: the name would mean this method, not the global.
    return ::ProjectName;
}
