/*
 * Shows one agent's memories as a collapsible group: a header row that toggles setExpanded on a
 * left release or through its arrow, and a body hidden until then. The first expansion fills the
 * body with one MemoryRowView per memory, passing each its optional text from aboutName and
 * re-emitting its delete request with that memory. The rows remain after collapsing. A right click
 * on the header pops up a newly built delete-all menu.
 */
#include "ui/panels/MemoryAgentGroupView.h"

#include "ui/agents/AvatarView.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/panels/MemoryRowView.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 20;

} // namespace

MemoryAgentGroupView::MemoryAgentGroupView(
    const Agent &agent, const QList<AgentMemory> &memories, AboutName aboutName, QWidget *parent)
    : QWidget(parent)
    , m_agent(agent)
    , m_memories(memories)
    , m_aboutName(std::move(aboutName))
{
    setObjectName(QStringLiteral("memoryGroup"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("groupHeader"));
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    m_header->setCursor(Qt::PointingHandCursor);
    // The filter below turns a left-button release anywhere on the header into a toggle.
    m_header->installEventFilter(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    m_arrow = new QToolButton(m_header);
    m_arrow->setObjectName(QStringLiteral("disclosure"));
    m_arrow->setAutoRaise(true);
    m_arrow->setArrowType(Qt::RightArrow);
    m_arrow->setFixedSize(14, 14);
    m_arrow->setAccessibleName(agent.name);
    connect(m_arrow, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    row->addWidget(m_arrow);
    row->addWidget(new AvatarView(agent.avatar, kAvatarSize, m_header));
    auto *name = new QLabel(agent.name, m_header);
    name->setObjectName(QStringLiteral("agentName"));
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    nameFont.setPixelSize(12);
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    row->addWidget(name);
    row->addStretch(1);
    // The count is the number of memories given to the constructor, shown for example as "3件".
    m_count = new QLabel(tr("%1件").arg(memories.size()), m_header);
    m_count->setObjectName(QStringLiteral("groupCount"));
    QFont countFont = m_count->font();
    countFont.setPixelSize(10);
    m_count->setFont(countFont);
    QPalette palette = m_count->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
    m_count->setPalette(palette);
    row->addWidget(m_count);
    column->addWidget(m_header);
    connect(m_header, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &position) { buildMenu()->popup(m_header->mapToGlobal(position)); });

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("groupBody"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(12, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_body->setVisible(false);
    column->addWidget(m_body);
}

void MemoryAgentGroupView::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_arrow->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Rows are built only while the body is still empty, so later expansions reuse them. For an
    // agent with no memories, the body stays empty.
    if (expanded && m_bodyLayout->isEmpty())
        buildRows();
    m_body->setVisible(expanded);
    Q_EMIT expandedChanged(expanded);
}

QList<MemoryRowView *> MemoryAgentGroupView::rows() const
{
    // Only direct children of the body are listed, which are the rows that buildRows added.
    return m_body->findChildren<MemoryRowView *>(QString(), Qt::FindDirectChildrenOnly);
}

void MemoryAgentGroupView::buildRows()
{
    for (const AgentMemory &memory : std::as_const(m_memories)) {
        // When there is no aboutName function, every row gets no text from it. The memory is
        // captured by value, so the signal carries this row's own entry.
        auto *row = new MemoryRowView(memory, m_aboutName ? m_aboutName(memory) : std::nullopt, m_body);
        connect(
            row, &MemoryRowView::deleteRequested, this, [this, memory] { Q_EMIT deleteRequested(memory); });
        m_bodyLayout->addWidget(row);
    }
}

QMenu *MemoryAgentGroupView::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(
        Icons::icon(QStringLiteral("trash"), ColorToken::Red), tr("%1の記憶を全削除").arg(m_agent.name));
    remove->setObjectName(QStringLiteral("deleteAll"));
    connect(remove, &QAction::triggered, this, &MemoryAgentGroupView::deleteAllRequested);
    return menu;
}

bool MemoryAgentGroupView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        setExpanded(!m_expanded);
        // Returning true stops the release from reaching the header itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
