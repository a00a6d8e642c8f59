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
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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

    rebuild();
    restyle();
}

SessionRowView *SessionListView::row(const QString &sessionId) const
{
    for (int index = 0; index < m_list->count(); ++index) {
        QListWidgetItem *item = m_list->item(index);
        if (item->data(kIdRole).toString() == sessionId)
            return qobject_cast<SessionRowView *>(m_list->itemWidget(item));
    }
    return nullptr;
}

void SessionListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_listModel.loadSessions();
}

void SessionListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

void SessionListView::rebuild()
{
    const QList<Session> &sessions = m_listModel.sessions();
    m_syncing = true;
    m_list->clear();
    for (const Session &session : sessions) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(kIdRole, session.id);
        auto *rowView = new SessionRowView(session, m_listModel, m_app, m_list);
        item->setSizeHint(rowView->sizeHint());
        m_list->setItemWidget(item, rowView);
    }
    m_pages->setCurrentWidget(sessions.isEmpty() ? m_empty : static_cast<QWidget *>(m_list));
    m_syncing = false;
    applySelection();
}

void SessionListView::applySelection()
{
    // Mirrors the app-wide selection into the list; the list's own signal must not write it
    // back (a reload would otherwise re-announce the same selection).
    m_syncing = true;
    const std::optional<QString> &selected = m_app.selectedSessionId();
    QListWidgetItem *target = nullptr;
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
        if (auto *rowView = qobject_cast<SessionRowView *>(m_list->itemWidget(item)))
            rowView->setHighlighted(item->isSelected());
    }
    if (m_syncing)
        return;
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    const std::optional<QString> id = selected.isEmpty()
        ? std::nullopt
        : std::optional<QString>(selected.first()->data(kIdRole).toString());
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
