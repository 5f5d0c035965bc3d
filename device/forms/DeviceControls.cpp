#include "device/forms/DeviceControls.h"

#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "shell/forms/FormR.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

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

QWidget* FindControl(const char* name)
{
    if (!FormR)
        return nullptr;
    return FormR->findChild<QWidget*>(QString::fromLatin1(name));
}

void SetPanelColor(const char* name, uint32_t bgr) { SetPanelColor(FindControl(name), bgr); }
void SetCaption(const char* name, const std::string& text) { SetCaption(FindControl(name), text); }

void AddMemoLine(const char* memoName, const std::string& line)
{
    if (auto* m = FindControlAs<QPlainTextEdit>(memoName))
        m->appendPlainText(FromAnsi(line));
}

std::function<bool(const QString&, const QString&, const QString&, QString&)> InputQuery =
    [](const QString& title, const QString& prompt, const QString& proposed, QString& answer) {
        bool ok = false;
        QString t = QInputDialog::getText(FormR, title, prompt, QLineEdit::Normal, proposed, &ok);
        if (ok)
            answer = t;
        return ok;
    };

TDeviceAnswerHooks DeviceAnswerHooks;

TTimer* FindTimer(const char* name)
{
    return FormR ? FormR->findChild<TTimer*>(QString::fromLatin1(name)) : nullptr;
}
