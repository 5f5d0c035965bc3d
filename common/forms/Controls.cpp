#include "common/forms/Controls.h"

#include "common/forms/Ansi.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
constexpr uint32_t PanelGrey = 0xD0E0E0; // a status panel before its state is shown
} // namespace

void SetCaption(QWidget* w, const std::string& text)
{
    const QString t = FromAnsi(text);
    if (auto* l = qobject_cast<QLabel*>(w))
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
    return w ? w->property("Tag").toInt() : 0;
}

void SetChecked(QAbstractButton* b, bool on)
{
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
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QCheckBox* MakeBox(QWidget* parent, int number, const char* caption)
{
    auto* b = new QCheckBox(QString::fromLatin1(caption), parent);
    b->setObjectName(QString("CheckBox%1").arg(number));
    return b;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const std::string& caption)
{
    auto* l = new QLabel(FromAnsi(caption), parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel* MakePanel(QWidget* parent, const char* name, const std::string& caption)
{
    QLabel* l = MakeLabel(parent, name, caption);
    l->setFrameShape(QFrame::Panel);
    l->setMinimumSize(14, 14);
    l->setAlignment(Qt::AlignCenter);
    SetPanelColor(l, PanelGrey);
    return l;
}
