/*
 * Shows the model's sessions in a QListWidget that fills in lazily, with an empty-state page
 * behind it, and keeps the list's selection in step with AppViewModel's selected session.
 * `rebuild` recreates one item per session each time the model announces a change, storing the
 * session id under `kIdRole` and giving every item the first row's size. `realiseRow` creates a
 * row widget only when its item becomes visible (on scroll, resize or show) or is asked for
 * through `row`. `applySelection` copies the app's selection into the list while `m_syncing` is
 * set, and `writeSelection` copies the user's choice back only while it is clear. Rows are looked
 * up by index in the model's list, so the items must stay in the model's order.
 */
#include "ui/sessions/SessionListView.h"

#include "app/AppViewModel.h"
#include "app/TutorialTargetRegistry.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"
#include "ui/sessions/SessionListViewModel.h"
#include "ui/sessions/SessionRowView.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Each item holds its session id under this role; lookups and the selection compare against it.
constexpr int kIdRole = Qt::UserRole;

} // namespace

SessionListView::SessionListView(
    AppViewModel &app, SessionListViewModel &list, TutorialTargetRegistry &targets, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_listModel(list)
{
    setObjectName(QStringLiteral("sessionList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("sessionListHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    auto *heading = new QLabel(tr("セッション", "sidebar.sessions"), header);
    heading->setObjectName(QStringLiteral("heading"));
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    m_newSession = new QToolButton(header);
    m_newSession->setObjectName(QStringLiteral("newSessionButton"));
    m_newSession->setAutoRaise(true);
    m_newSession->setToolTip(tr("New Session"));
    headerRow->addWidget(heading);
    headerRow->addStretch(1);
    headerRow->addWidget(m_newSession);
    column->addWidget(header);
    targets.registerTarget(TutorialTarget::AddSession, m_newSession);
    connect(m_newSession, &QToolButton::clicked, this, &SessionListView::newSessionRequested);

    column->addWidget(ViewParts::divider(this));

    m_pages = new QStackedWidget(this);
    m_list = new QListWidget(m_pages);
    m_list->setObjectName(QStringLiteral("sessionRows"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list may take one item's size for all of them, which is why `rebuild` gives every item
    // the same size hint.
    m_list->setUniformItemSizes(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_pages->addWidget(m_list);

    m_empty = new QWidget(m_pages);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    m_emptyText = new QLabel(tr("No sessions yet"), m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    QFont caption = m_emptyText->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_emptyText->setFont(caption);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    m_pages->addWidget(m_empty);
    column->addWidget(m_pages, 1);

    connect(&m_listModel, &SessionListViewModel::sessionsChanged, this, &SessionListView::rebuild);
    connect(&m_app, &AppViewModel::selectedSessionIdChanged, this, &SessionListView::applySelection);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SessionListView::writeSelection);
    // Rows are made as they come into view.
    connect(
        m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &SessionListView::realiseVisibleRows);
    // Resize and show events of the viewport reach `eventFilter`, which makes the rows that have
    // become visible.
    m_list->viewport()->installEventFilter(this);

    rebuild();
    restyle();
}

SessionRowView *SessionListView::row(const QString &sessionId)
{
    // A linear search by id; the row widget is created on demand, and an unknown id gives null.
    for (int index = 0; index < m_list->count(); ++index) {
        QListWidgetItem *item = m_list->item(index);
        if (item->data(kIdRole).toString() == sessionId)
            return realiseRow(index);
    }
    return nullptr;
}

SessionRowView *SessionListView::realiseRow(int index)
{
    QListWidgetItem *item = m_list->item(index);
    // An item that already has a widget keeps it, so repeated calls never create a second row.
    if (auto *existing = qobject_cast<SessionRowView *>(m_list->itemWidget(item)))
        return existing;
    // The items were made from the model's list, in its order.
    auto *rowView = new SessionRowView(m_listModel.sessions().at(index), m_listModel, m_app, m_list);
    m_list->setItemWidget(item, rowView);
    // `writeSelection` only updates rows that already exist, so a new row takes its highlight from
    // the item at the moment it is made.
    rowView->setHighlighted(item->isSelected());
    return rowView;
}

void SessionListView::realiseVisibleRows()
{
    const int count = m_list->count();
    if (count == 0)
        return;
    const QRect visible = m_list->viewport()->rect();
    const QModelIndex top = m_list->indexAt(visible.topLeft());
    // When the rows end above the viewport's bottom, this index is invalid and `last` falls back
    // to the final row.
    const QModelIndex bottom = m_list->indexAt(QPoint(visible.left(), visible.bottom()));
    // One row more on each side, so that a small scroll finds its row made.
    const int first = std::max(0, (top.isValid() ? top.row() : 0) - 1);
    // For example, with rows 5 to 12 visible in a list of 20, rows 4 to 13 are made; with 10 rows
    // and all of them visible, rows 0 to 9 are made.
    const int last = std::min(count - 1, (bottom.isValid() ? bottom.row() : count - 1) + 1);
    for (int index = first; index <= last; ++index)
        realiseRow(index);
}

bool SessionListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        realiseVisibleRows();
    // The event is passed on and never consumed; the filter only observes it.
    return QWidget::eventFilter(watched, event);
}

void SessionListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first show follows the start's read of the list; a later one (the window shown again)
    // reads it afresh.
    if (!event->spontaneous() && std::exchange(m_shownBefore, true))
        m_listModel.loadSessions();
}

void SessionListView::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void SessionListView::rebuild()
{
    const QList<Session> &sessions = m_listModel.sessions();
    // Clearing and refilling emits selection changes; with `m_syncing` set, they do not clear the
    // app-wide selection.
    m_syncing = true;
    m_list->clear();
    // Every row has the size of the first one (the list assumes uniform sizes); the items have
    // it before they are laid out.
    SessionRowView *first = nullptr;
    QSize rowSize;
    if (!sessions.isEmpty()) {
        // The first row is built before the items so that its size hint exists; an empty list
        // leaves `rowSize` invalid, but then no items are created.
        first = new SessionRowView(sessions.first(), m_listModel, m_app, m_list);
        rowSize = first->sizeHint();
    }
    for (const Session &session : sessions) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(kIdRole, session.id);
        item->setSizeHint(rowSize);
    }
    if (first)
        m_list->setItemWidget(m_list->item(0), first);
    m_pages->setCurrentWidget(sessions.isEmpty() ? m_empty : static_cast<QWidget *>(m_list));
    m_syncing = false;
    // Selection is re-applied before rows are made, so `realiseRow` sees which item is selected.
    applySelection();
    realiseVisibleRows();
}

void SessionListView::applySelection()
{
    // Mirrors the app-wide selection into the list; the list's own signal must not write it
    // back (a reload would otherwise re-announce the same selection).
    m_syncing = true;
    const std::optional<QString> &selected = m_app.selectedSessionId();
    QListWidgetItem *target = nullptr;
    // The loop runs only when something is selected; with no match, or no selection, the list's
    // selection is cleared.
    for (int index = 0; selected && index < m_list->count(); ++index) {
        if (m_list->item(index)->data(kIdRole).toString() == *selected)
            target = m_list->item(index);
    }
    if (target) {
        m_list->setCurrentItem(target, QItemSelectionModel::ClearAndSelect);
        m_list->scrollToItem(target);
    } else {
        m_list->clearSelection();
    }
    m_syncing = false;
}

void SessionListView::writeSelection()
{
    for (int index = 0; index < m_list->count(); ++index) {
        QListWidgetItem *item = m_list->item(index);
        // Highlights are refreshed even while syncing, since the app's selection has to show on
        // screen too.
        if (auto *rowView = qobject_cast<SessionRowView *>(m_list->itemWidget(item)))
            rowView->setHighlighted(item->isSelected());
    }
    if (m_syncing)
        return;
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    const std::optional<QString> id = selected.isEmpty()
        ? std::nullopt
        : std::optional<QString>(selected.first()->data(kIdRole).toString());
    // Only a real change is written, so re-selecting the same row does not announce the selection
    // again.
    if (id != m_app.selectedSessionId())
        m_app.setSelectedSessionId(id);
}

void SessionListView::restyle()
{
    m_newSession->setIcon(Icons::icon(QStringLiteral("plus.circle"), ColorToken::SecondaryText));
    QPalette palette = m_emptyText->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
    m_emptyText->setPalette(palette);
}
