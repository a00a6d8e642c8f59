#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class MessageListView;

// What assistive technology reads of the conversation. The rows are drawn rather than built from
// widgets, so the list's drawing area presents itself as a list whose items are the rows near the
// view: each reads its author, time and text as shown (Markdown markers removed).
class MessageListAccessible : public QAccessibleWidget
{
public:
    explicit MessageListAccessible(QWidget *viewport, MessageListView &list);
    ~MessageListAccessible() override;

    // Installed once: answers for the drawing area of every message list.
    static void installFactory();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;

private:
    QPointer<MessageListView> m_list;
    mutable QHash<QString, QAccessible::Id> m_rows;
};
