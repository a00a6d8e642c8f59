/*
 * Presents the message list's drawing area to assistive technology as a list whose items are the
 * rows now shown. A factory, installed once, answers only for a widget that is the viewport of a
 * MessageListView and gives it a MessageListAccessible. That interface makes one row interface per
 * message id when first asked for it, registers it with QAccessible and keeps its id, so later
 * queries return the same object. A row interface holds only the list and the id and reads its
 * text and geometry back from the list on every call.
 */
#include "ui/chat/MessageListAccessible.h"

#include "ui/chat/MessageListView.h"
#include "ui/chat/MessageRowLayout.h"

#include <QCoreApplication>

namespace {

// One conversation row as an item of the list.
class MessageRowAccessible : public QAccessibleInterface
{
public:
    MessageRowAccessible(MessageListView &list, QString id)
        : m_list(&list)
        , m_id(std::move(id))
    {
    }

    // Valid while the message is anywhere in the list, shown or not; it goes invalid once the
    // message is removed.
    bool isValid() const override { return m_list && m_list->rowIndex(m_id) >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list->viewport()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text type) const override
    {
        // Only name and description carry the row's text; every other kind of text is empty.
        if (!m_list || (type != QAccessible::Name && type != QAccessible::Description))
            return {};
        return m_list->accessibleTextOf(m_id);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_list)
            return {};
        // Only shown rows have a geometry: a row outside the laid-out window gets an empty rect,
        // which state() turns into invisible.
        for (const MessageListView::ShownRow &row : m_list->shownRows())
            if (row.id == m_id)
                return QRect(m_list->viewport()->mapToGlobal(row.geometry.topLeft()), row.geometry.size());
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.selectable = false;
        state.invisible = rect().isEmpty();
        return state;
    }

private:
    QPointer<MessageListView> m_list;
    QString m_id;
};

// Any object other than a message list's viewport gets null, so Qt answers for it in its usual
// way.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    auto *list = qobject_cast<MessageListView *>(widget->parentWidget());
    if (!list || list->viewport() != widget)
        return nullptr;
    return new MessageListAccessible(widget, *list);
}

} // namespace

MessageListAccessible::MessageListAccessible(QWidget *viewport, MessageListView &list)
    : QAccessibleWidget(viewport, QAccessible::List)
    , m_list(&list)
{
}

MessageListAccessible::~MessageListAccessible()
{
    // The row interfaces registered in child() are deleted together with the list's interface.
    for (QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
}

void MessageListAccessible::installFactory()
{
    // Every list calls this from its constructor; the flag keeps the factory from being installed
    // twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

int MessageListAccessible::childCount() const
{
    return m_list ? int(m_list->shownRows().size()) : 0;
}

QAccessibleInterface *MessageListAccessible::child(int index) const
{
    if (!m_list)
        return nullptr;
    // The index counts shown rows only, so index 0 is the first row near the view, not the first
    // message; the cache by id keeps one interface per message as the view scrolls.
    const QList<MessageListView::ShownRow> rows = m_list->shownRows();
    if (index < 0 || index >= rows.size())
        return nullptr;
    const QString &id = rows[index].id;
    auto found = m_rows.constFind(id);
    if (found == m_rows.constEnd())
        found = m_rows.insert(id, QAccessible::registerAccessibleInterface(new MessageRowAccessible(*m_list, id)));
    return QAccessible::accessibleInterface(*found);
}

int MessageListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Compared by pointer, which matches because child() returns the cached interface; each step
    // takes the shown rows again.
    for (int i = 0; i < childCount(); ++i)
        if (this->child(i) == child)
            return i;
    return -1;
}

QAccessibleInterface *MessageListAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface *row = child(i); row && row->rect().contains(x, y))
            return row;
    return nullptr;
}

QString MessageListAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name)
        return QCoreApplication::translate("MessageListView", "Messages");
    return QAccessibleWidget::text(type);
}
