/*
 * Sets and reads captions, tags, check marks and colours of Qt widgets, and builds the small
 * controls pages use. MakePanel builds on MakeLamp, which builds on MakeLabel, so a change in one
 * reaches those above it. Captions taken as std::string pass through FromAnsi; those taken as
 * const char* are read as Latin-1, where 0x80..0x9F are control codes.
 */
#include "common/forms/Controls.h"

#include "common/forms/Ansi.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr uint32_t PanelGrey = 0xD0E0E0; // a status panel before its state is shown
} // namespace

void SetCaption(QObject* w, const std::string& text)
{
    const QString t = FromAnsi(text);
    // qobject_cast yields null for a null object, so null falls through all branches, as does an
    // unlisted type. QAbstractButton covers push buttons, tool buttons and check boxes.
    if (auto* a = qobject_cast<QAction*>(w))
        a->setText(t);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(t);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(t);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(t);
}

void SetTag(QWidget* w, int32_t tag)
{
    if (w)
        w->setProperty("Tag", tag);
}

int32_t TagOf(const QWidget* w)
{
    // A widget that was never tagged has an invalid property, which also reads as 0.
    return w ? w->property("Tag").toInt() : 0;
}

void SetChecked(QAbstractButton* b, bool on)
{
    // A changed state emits toggled, so slots connected to that signal run from here as well.
    if (b)
        b->setChecked(on);
}

bool IsChecked(const QAbstractButton* b)
{
    return b && b->isChecked();
}

void AddMemoLine(QPlainTextEdit* memo, const std::string& line)
{
    if (memo)
        memo->appendPlainText(FromAnsi(line));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QPushButton(QString::fromLatin1(caption), parent), name);
}

QCheckBox* MakeBox(QWidget* parent, int number, const char* caption)
{
    auto* b = new QCheckBox(QString::fromLatin1(caption), parent);
    b->setObjectName(QString("CheckBox%1").arg(number));
    return b;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const std::string& caption)
{
    return Named(new QLabel(FromAnsi(caption), parent), name);
}

QLabel* MakePanel(QWidget* parent, const char* name, const std::string& caption)
{
    QLabel* l = MakeLamp(parent, name, caption, PanelGrey);
    // Keeps a panel with an empty caption large enough to show its colour.
    l->setMinimumSize(14, 14);
    return l;
}

QLabel* MakeLamp(QWidget* parent, const char* name, const std::string& caption, uint32_t bgr)
{
    QLabel* l = MakeLabel(parent, name, caption);
    l->setFrameShape(QFrame::Panel);
    l->setAlignment(Qt::AlignCenter);
    SetPanelColor(l, bgr);
    return l;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const char* caption, bool checkable)
{
    auto* b = Named(new QToolButton(parent), name);
    b->setText(QString::fromLatin1(caption));
    b->setCheckable(checkable);
    return b;
}

void SetGaugeColor(QProgressBar* gauge, uint32_t bgr)
{
    if (!gauge)
        return;
    // name() gives #RRGGBB, so the bytes end up swapped from $BBGGRR: 0x0000FF becomes "#ff0000".
    gauge->setStyleSheet(
        QStringLiteral("QProgressBar::chunk { background-color: %1; }").arg(ColorFromBgr(bgr).name()));
    gauge->setProperty("ForeColor", QVariant::fromValue<uint>(bgr));
}
