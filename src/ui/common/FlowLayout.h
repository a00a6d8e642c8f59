#pragma once

#include <QLayout>
#include <QList>

// A height-for-width layout that wraps its items into lines centred horizontally, each item at
// its size hint; the geometry comes from FlowPlacement.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSize> visibleSizes(QList<QLayoutItem *> *items) const;

    int m_spacing;
    QList<QLayoutItem *> m_items;
};
