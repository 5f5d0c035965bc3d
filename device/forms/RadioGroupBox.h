#pragma once
// A radio group: a titled box of radio buttons with one item index (-1: none
// chosen). Clicking an item emits clicked().
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

#include <vector>

class TRadioGroupBox : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroupBox(const QString& caption, const QStringList& items, const char* name, QWidget* parent)
        : QGroupBox(caption, parent)
    {
        setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(this);
        group_ = new QButtonGroup(this);
        int i = 0;
        for (const QString& text : items) {
            auto* b = new QRadioButton(text, this);
            b->setObjectName(objectName() + "_" + QString::number(i));
            // As wide as its mark and text: a click beside them chooses nothing.
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            group_->addButton(b, i++);
            l->addWidget(b);
            Items.push_back(b);
        }
        connect(group_, &QButtonGroup::idClicked, this, [this](int) { emit clicked(); });
    }
    int ItemIndex() const { return group_->checkedId(); }
    void SetItemIndex(int index)
    {
        if (index >= 0 && index < static_cast<int>(Items.size()))
            Items[static_cast<size_t>(index)]->setChecked(true);
        setProperty("ItemIndex", index);
    }
    std::vector<QRadioButton*> Items;

signals:
    void clicked();

private:
    QButtonGroup* group_ = nullptr;
};
