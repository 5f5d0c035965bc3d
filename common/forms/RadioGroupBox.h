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
        new QVBoxLayout(this);
        group_ = new QButtonGroup(this);
        for (const QString& text : items)
            AddItem(text);
        connect(group_, &QButtonGroup::idClicked, this, [this](int) { emit clicked(); });
    }
    // A new item list (a language file's); no item is chosen.
    void SetItems(const QStringList& items)
    {
        for (QRadioButton* b : Items) {
            group_->removeButton(b);
            delete b;
        }
        Items.clear();
        for (const QString& text : items)
            AddItem(text);
        setProperty("ItemIndex", -1);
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
    void AddItem(const QString& text)
    {
        const int i = static_cast<int>(Items.size());
        auto* b = new QRadioButton(text, this);
        b->setObjectName(objectName() + "_" + QString::number(i));
        // As wide as its mark and text: a click beside them chooses nothing.
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        group_->addButton(b, i);
        layout()->addWidget(b);
        Items.push_back(b);
    }
};
