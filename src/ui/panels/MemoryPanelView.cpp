/*
 * Builds the memory panel: a header with a count, a delete-all button and a refresh button, above
 * a stacked content area that shows one of two empty states or a scrolling list of agent groups.
 * reload passes the app's selected session to MemoryPanelViewModel, which reads storage. The
 * model's memoriesByAgentChanged signal drives rebuild, which recreates every group widget and
 * picks the stack page. Which groups are open is kept by agent id in m_expanded, so it survives
 * rebuilds. Deletions from groups and from the confirmation go to the model, and the model's
 * reload after each one leads back to rebuild.
 */
#include "ui/panels/MemoryPanelView.h"

#include "app/AppViewModel.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"
#include "ui/panels/MemoryAgentGroupView.h"
#include "ui/panels/MemoryPanelViewModel.h"
#include "ui/panels/PanelHeader.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Copies the widget's palette and sets only WindowText, using the token's colour as it is at the
// time of the call.
void setTextColour(QWidget *widget, ColorToken token)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(token));
    widget->setPalette(palette);
}

// Multiplies the point size by the factor, so a 10 pt font with a factor of 0.85 becomes 8.5 pt.
QFont scaled(const QFont &base, qreal factor, bool bold = false)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

// The model is parented to the panel and is destroyed with it. The constructor ends with
// rebuild(), so the first page is picked before any session is set: with no session, hasAgents()
// is false and the NoAgents page shows.
MemoryPanelView::MemoryPanelView(AppViewModel &app, DatabaseManager &storage, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_model(new MemoryPanelViewModel(storage, this))
{
    setObjectName(QStringLiteral("memoryPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The row comes back holding the symbol, the title and a stretch, so the count and buttons
    // added below sit after the stretch at the right edge.
    const PanelHeader top = PanelHeader::make(tr("エージェント記憶"), this);
    QHBoxLayout *header = top.row;
    top.symbol->setPixmap(Icons::icon(QStringLiteral("brain"), ColorToken::SecondaryText).pixmap(16, 16));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("totalCount"));
    m_count->setFont(scaled(m_count->font(), 0.85));
    setTextColour(m_count, ColorToken::SecondaryText);
    header->addWidget(m_count);
    m_deleteAll = new QToolButton(this);
    m_deleteAll->setObjectName(QStringLiteral("deleteAllButton"));
    m_deleteAll->setAutoRaise(true);
    m_deleteAll->setIcon(Icons::icon(QStringLiteral("trash"), ColorToken::Red));
    m_deleteAll->setIconSize(QSize(11, 11));
    m_deleteAll->setToolTip(tr("全記憶を削除"));
    m_deleteAll->setAccessibleName(tr("全記憶を削除"));
    // The effect is parented to the button and draws it at 70 % opacity.
    auto *dimmed = new QGraphicsOpacityEffect(m_deleteAll);
    dimmed->setOpacity(0.7);
    m_deleteAll->setGraphicsEffect(dimmed);
    // The returned box pointer is not needed here; the box deletes itself when it closes.
    connect(m_deleteAll, &QToolButton::clicked, this, [this] { confirmDeleteAll(); });
    header->addWidget(m_deleteAll);
    m_refresh = ViewParts::refreshButton(tr("更新"), this);
    connect(m_refresh, &QToolButton::clicked, this, &MemoryPanelView::reload);
    header->addWidget(m_refresh);
    column->addLayout(header);

    column->addWidget(ViewParts::divider(this));

    // The order in which pages are added matters: rebuild selects the list by index 2, which is
    // the scroll area added third.
    m_content = new QStackedWidget(this);
    m_noAgents = ViewParts::emptyState(QStringLiteral("noAgents"), QStringLiteral("brain"), 36,
        tr("エージェントなし"), tr("セッションにエージェントを追加すると、記憶が表示されます。"), m_content);
    m_noMemories = ViewParts::emptyState(QStringLiteral("noMemories"), QStringLiteral("brain"), 36,
        tr("記憶なし"), tr("エージェントが会話すると、記憶が蓄積されます。"), m_content);
    auto *scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("memoryList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 4, 0, 4);
    m_listLayout->setSpacing(0);
    // This stretch stays the last item in the layout. Groups are inserted before it, so they pack
    // at the top.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    m_content->addWidget(m_noAgents);
    m_content->addWidget(m_noMemories);
    m_content->addWidget(scroll);
    column->addWidget(m_content, 1);

    connect(m_model, &MemoryPanelViewModel::memoriesByAgentChanged, this, &MemoryPanelView::rebuild);
    // The refresh button is disabled while the model reports a load in progress.
    connect(m_model, &MemoryPanelViewModel::isRefreshingChanged, this,
        [this] { m_refresh->setEnabled(!m_model->isRefreshing()); });
    // A hidden panel reads nothing when the session changes; showEvent reloads once the panel is
    // shown again.
    connect(&m_app, &AppViewModel::selectedSessionIdChanged, this, [this] {
        if (isVisible())
            reload();
    });
    rebuild();
}

// NoAgents covers both "no session" and "a session without members". NoMemories means there are
// members, but none has a listed memory, which includes the case where every read failed.
MemoryPanelView::State MemoryPanelView::state() const
{
    if (!m_model->hasAgents())
        return State::NoAgents;
    return m_model->memoriesByAgent().isEmpty() ? State::NoMemories : State::List;
}

// Returns null in the List state, when no empty page is showing.
QWidget *MemoryPanelView::emptyState() const
{
    switch (state()) {
    case State::NoAgents:
        return m_noAgents;
    case State::NoMemories:
        return m_noMemories;
    case State::List:
        break;
    }
    return nullptr;
}

// m_rebuilds tells whether setSession made the model emit memoriesByAgentChanged, since it emits
// only when the list differs. For example, going from an empty session to one whose members have
// no memories leaves the list empty, but the page must move from NoAgents to NoMemories.
void MemoryPanelView::reload()
{
    const int before = m_rebuilds;
    m_model->setSession(m_app.selectedSession());
    // The member list may have changed without changing what was read.
    if (m_rebuilds == before)
        rebuild();
}

// The box is window-modal and open() returns at once, so the caller gets the box while it is still
// showing.
QMessageBox *MemoryPanelView::confirmDeleteAll()
{
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("deleteAllConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(tr("全てのエージェントの記憶を削除しますか？"));
    // The title repeats the question text.
    box->setWindowTitle(box->text());
    QPushButton *remove = box->addButton(tr("全て削除"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDeleteAll"));
    QPushButton *cancel = box->addButton(tr("キャンセル"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDeleteAll"));
    // Cancel is both the default and the escape button, so Enter or Escape never deletes anything.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The deletion runs only if the panel still exists when the button is clicked. It deletes the
    // agents listed at the moment of the click.
    const QPointer<MemoryPanelView> self(this);
    connect(remove, &QPushButton::clicked, this, [self] {
        if (self)
            self->m_model->deleteAllListedMemories();
    });
    box->open();
    return box;
}

// Only shows requested by the application reload. Spontaneous ones, such as the window-system
// restore of a minimized window, keep what was read.
void MemoryPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        reload();
}

// An explicit hide forgets which groups were open; minimizing the window does not.
void MemoryPanelView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_expanded.clear();
}

// Each call bumps m_rebuilds, which reload compares against. Old groups are taken out of the
// layout and hidden at once, so they stop showing even though their deletion waits.
void MemoryPanelView::rebuild()
{
    ++m_rebuilds;
    // The old groups go later: a deletion arrives from inside one of their rows' menus.
    for (MemoryAgentGroupView *group : std::as_const(m_groups)) {
        m_listLayout->removeWidget(group);
        group->hide();
        group->deleteLater();
    }
    m_groups.clear();

    const auto &pairs = m_model->memoriesByAgent();
    for (const MemoryPanelViewModel::AgentMemories &pair : pairs) {
        // The about-name callback holds a guarded pointer to the model, so a group that outlives
        // the model gets no name instead of calling a deleted object.
        const QPointer<MemoryPanelViewModel> model(m_model);
        auto *group = new MemoryAgentGroupView(
            pair.agent, pair.memories,
            [model](const AgentMemory &memory) { return model ? model->aboutName(memory) : std::nullopt; },
            m_list);
        const QString agentId = pair.agent.id;
        // Expansion is restored by agent id, and each toggle updates m_expanded, so a group stays
        // open across rebuilds after a deletion.
        group->setExpanded(m_expanded.contains(agentId));
        connect(group, &MemoryAgentGroupView::expandedChanged, this, [this, agentId](bool expanded) {
            if (expanded)
                m_expanded.insert(agentId);
            else
                m_expanded.remove(agentId);
        });
        connect(group, &MemoryAgentGroupView::deleteRequested, m_model, &MemoryPanelViewModel::deleteMemory);
        connect(group, &MemoryAgentGroupView::deleteAllRequested, m_model,
            [this, agentId] { m_model->deleteAllMemories(agentId); });
        // count() - 1 is the position of the trailing stretch, so each new group goes after the
        // earlier ones and before the stretch.
        m_listLayout->insertWidget(m_listLayout->count() - 1, group);
        m_groups.append(group);
    }

    // The count is hidden at zero; for example, a total of 3 shows as "3件". The delete-all button
    // follows whether any agent is listed. The model lists only agents with at least one memory,
    // so this matches a total of 1 or more.
    const int total = m_model->totalCount();
    m_count->setText(tr("%1件").arg(total));
    m_count->setVisible(total >= 1);
    m_deleteAll->setVisible(!pairs.isEmpty());
    switch (state()) {
    case State::NoAgents:
        m_content->setCurrentWidget(m_noAgents);
        break;
    case State::NoMemories:
        m_content->setCurrentWidget(m_noMemories);
        break;
    case State::List:
        m_content->setCurrentIndex(2);
        break;
    }
}
