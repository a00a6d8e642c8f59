/*
 * The member strip in the chat header. setSession stores the session and calls rebuild, which
 * replaces the avatar widgets and updates the "+N" label. Each avatar's right-click builds a
 * MemberMenu through createMemberMenu; the menu deletes itself on close, and its removeRequested
 * is forwarded. The add button opens at most one PopoverHost, which a QPointer tracks so it clears
 * once the host is deleted. A palette change queues a rebuild so the colours follow the theme.
 */
#include "ui/chat/MemberStripView.h"

#include "app/AppViewModel.h"
#include "ui/chat/AgentAddPopover.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/MemberAvatarView.h"
#include "ui/chat/MemberMenu.h"
#include "ui/common/Icons.h"
#include "ui/common/PopoverHost.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

MemberStripView::MemberStripView(ChatViewModel &chatVM, AppViewModel &appViewModel, QWidget *parent)
    : QWidget(parent)
    , m_chatVM(chatVM)
    , m_appViewModel(appViewModel)
{
    setObjectName(QStringLiteral("memberStrip"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(4);

    m_overflow = new QLabel(this);
    m_overflow->setObjectName(QStringLiteral("memberOverflow"));
    m_overflow->setFont(ChatStyle::font(10));
    ChatStyle::setTextColor(m_overflow, ChatStyle::color(ColorToken::SecondaryText));
    m_overflow->hide();

    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addMemberButton"));
    m_add->setAutoRaise(true);
    m_add->setIcon(Icons::icon(QStringLiteral("plus.circle"), ColorToken::SecondaryText));
    m_add->setIconSize(QSize(18, 18));
    m_add->setToolTip(tr("エージェントを追加"));
    connect(m_add, &QToolButton::clicked, this, &MemberStripView::openAddPopover);

    // The overflow label and add button are added first; rebuild then inserts the avatars at
    // positions 0 and up, ahead of both.
    m_row->addWidget(m_overflow, 0, Qt::AlignVCenter);
    m_row->addWidget(m_add, 0, Qt::AlignVCenter);
}

void MemberStripView::setSession(const Session &session)
{
    m_session = session;
    rebuild();
    // An open popover offers what can join now.
    if (m_addPopover)
        if (auto *content = qobject_cast<AgentAddPopover *>(m_addPopover->content()))
            content->setSession(session);
}

void MemberStripView::rebuild()
{
    // Deleting a widget also takes it out of the layout, so the row holds only the overflow label
    // and add button before new avatars go in.
    qDeleteAll(m_avatars);
    m_avatars.clear();
    // With seven agents, five avatars are shown and the label reads "+2".
    const qsizetype shown = qMin<qsizetype>(kShownMembers, m_session.agents.size());
    for (qsizetype i = 0; i < shown; ++i) {
        auto *avatar = new MemberAvatarView(m_session.agents[i], this);
        // The connection ends when its avatar is deleted by the next rebuild.
        connect(avatar, &QWidget::customContextMenuRequested, this, [this, avatar](const QPoint &position) {
            MemberMenu *menu = createMemberMenu(avatar->member());
            menu->popup(avatar->mapToGlobal(position));
        });
        m_row->insertWidget(int(i), avatar, 0, Qt::AlignVCenter);
        m_avatars.append(avatar);
    }
    const qsizetype hidden = m_session.agents.size() - shown;
    m_overflow->setText(QStringLiteral("+") + QString::number(hidden));
    // With no hidden members the text is "+0", but the label is hidden.
    m_overflow->setVisible(hidden > 0);
}

PopoverHost *MemberStripView::addPopover() const
{
    return m_addPopover;
}

MemberMenu *MemberStripView::createMemberMenu(const Agent &member)
{
    auto *menu = new MemberMenu(member, m_session, m_chatVM, m_appViewModel, this);
    // The menu deletes itself when it closes; until then the strip is its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &MemberMenu::removeRequested, this, &MemberStripView::removeRequested);
    return menu;
}

void MemberStripView::openAddPopover()
{
    // A click while a popover is open does nothing.
    if (m_addPopover)
        return;
    auto *content = new AgentAddPopover(m_session, m_appViewModel);
    auto *host = new PopoverHost(content, this);
    m_addPopover = host;
    // When the host is deleted after closing, the QPointer clears, so the next click opens a new
    // popover.
    connect(host, &PopoverHost::closed, host, &QObject::deleteLater);
    connect(content, &AgentAddPopover::agentSelected, this, [this, host](const Agent &agent) {
        // The popover is gone before the confirmation appears.
        host->close();
        Q_EMIT addRequested(agent);
    });
    host->popUp(m_add);
}

void MemberStripView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // A theme switch: badges and the count take the new scheme's colours. Rebuilt after the
    // palette has reached every child, never while it travels through them.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The overflow colour is set again explicitly and the avatars are rebuilt, so the
            // badges pick up the new colours.
            ChatStyle::setTextColor(m_overflow, ChatStyle::color(ColorToken::SecondaryText));
            rebuild();
        },
        Qt::QueuedConnection);
}
