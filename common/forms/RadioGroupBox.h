#pragma once
// A radio group: a titled box of radio buttons with one item index (-1: none
// chosen), in one column or in Columns columns filled top to bottom. Clicking
// an item emits clicked().
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>
#include <QStringList>

#include <algorithm>
#include <vector>

class TRadioGroupBox : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroupBox(const QString& caption, const QStringList& items, const char* name, QWidget* parent)
        : QGroupBox(caption, parent)
    {
        setObjectName(QString::fromLatin1(name));
        grid_ = new QGridLayout(this);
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
    // The items in this many columns (a narrow page puts a group's items side by side).
    void SetColumns(int columns)
    {
        columns_ = std::max(1, columns);
        Place();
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
    QPointer<QGridLayout> grid_; // the group's own layout, unless a page gave it another
    int columns_ = 1;
    void Place()
    {
        if (!grid_ || layout() != grid_) {
            // A page arranged the items itself: a new item joins its layout.
            if (layout() && !Items.empty() && layout()->indexOf(Items.back()) < 0)
                layout()->addWidget(Items.back());
            return;
        }
        const int count = static_cast<int>(Items.size());
        const int rows = std::max(1, (count + columns_ - 1) / columns_);
        for (int i = 0; i < count; ++i) {
            grid_->removeWidget(Items[static_cast<size_t>(i)]);
            grid_->addWidget(Items[static_cast<size_t>(i)], i % rows, i / rows);
        }
    }
    void AddItem(const QString& text)
    {
        const int i = static_cast<int>(Items.size());
        auto* b = new QRadioButton(text, this);
        b->setObjectName(objectName() + "_" + QString::number(i));
        // As wide as its mark and text: a click beside them chooses nothing.
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        group_->addButton(b, i);
        Items.push_back(b);
        Place();
    }
};
