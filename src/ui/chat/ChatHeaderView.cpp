/*
 * Builds the header as a title row (title, purpose badge, then the settings, search and export
 * buttons) over a right-aligned member strip. It turns their signals into view model calls or into
 * its own signals. A title edit and the strip's remove and add requests go through the chat view
 * model and end in a reload of the session list; setSession then pushes the session back into the
 * title, badge and strip. The leave dialog and the add sheet are kept one at a time through
 * guarded pointers, which clear themselves when the window deletes itself on close.
 */
#include "ui/chat/ChatHeaderView.h"

#include "app/AppViewModel.h"
#include "app/ChatViewModel.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "ui/chat/AgentAddConfirmSheet.h"
#include "ui/chat/ChatTitleView.h"
#include "ui/chat/MemberStripView.h"
#include "ui/chat/PurposeBadgeView.h"
#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

COLLOQUIN_LOG(lcChatHeader, "ChatHeader")

namespace {

constexpr int kHeaderIconSize = 16; // a 14 px symbol

// Every header button is flat until hovered, with a secondary-coloured symbol and a tooltip. It
// takes no keyboard focus, so a click leaves focus where it was.
QToolButton *headerButton(const QString &symbol, const QString &help, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(symbol, ColorToken::SecondaryText));
    button->setIconSize(QSize(kHeaderIconSize, kHeaderIconSize));
    button->setToolTip(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The session list is reloaded after the removal whatever its outcome.
QCoro::Task<> removeThenReload(
    QPointer<ChatViewModel> chatVM, QPointer<AppViewModel> appViewModel, Agent member, Session session)
{
    // The pointers are checked because a view model may be gone by the time the task runs or
    // resumes; a missing one just skips its step.
    if (chatVM)
        co_await chatVM->removeAgent(std::move(member), std::move(session));
    if (appViewModel)
        appViewModel->reloadSessions();
}

} // namespace

ChatHeaderView::ChatHeaderView(
    ChatViewModel &chatVM, AppViewModel &appViewModel, const Session &session, QWidget *parent)
    : QWidget(parent)
    , m_chatVM(chatVM)
    , m_appViewModel(appViewModel)
    , m_session(session)
{
    setObjectName(QStringLiteral("chatHeader"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new ChatTitleView(this);
    m_badge = new PurposeBadgeView(session.purpose, this);
    m_settings = headerButton(
        QStringLiteral("gearshape"), tr("Session Settings"), QStringLiteral("sessionSettingsButton"), this);
    m_search = headerButton(
        QStringLiteral("magnifyingglass"), tr("Search (Ctrl+F)"), QStringLiteral("searchButton"), this);
    m_export = headerButton(
        QStringLiteral("square.and.arrow.up"), tr("Export"), QStringLiteral("exportButton"), this);
    // Hidden until something can open the settings or the export sheet.
    m_settings->hide();
    m_export->hide();
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_settings, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_search, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_export, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto *memberRow = new QHBoxLayout;
    memberRow->setContentsMargins(0, 4, 0, 0);
    memberRow->setSpacing(6);
    m_strip = new MemberStripView(chatVM, appViewModel, this);
    // The stretch pushes the strip to the right edge.
    memberRow->addStretch(1);
    memberRow->addWidget(m_strip, 0, Qt::AlignVCenter);
    column->addLayout(memberRow);

    connect(m_title, &ChatTitleView::committed, this, &ChatHeaderView::storeTitle);
    connect(m_search, &QToolButton::clicked, this, &ChatHeaderView::searchToggled);
    connect(m_settings, &QToolButton::clicked, this, &ChatHeaderView::settingsRequested);
    connect(m_export, &QToolButton::clicked, this, &ChatHeaderView::exportRequested);
    connect(m_strip, &MemberStripView::removeRequested, this, &ChatHeaderView::askToRemove);
    connect(m_strip, &MemberStripView::addRequested, this, &ChatHeaderView::confirmAddition);

    // Fills the title, badge and strip from the session; the m_session initializer alone does not
    // reach the child views.
    setSession(session);
}

void ChatHeaderView::setSession(const Session &session)
{
    // Stored before the children are updated, so a later removal or addition acts on this session.
    m_session = session;
    m_title->setTitle(session.title);
    m_badge->setPurpose(session.purpose);
    m_strip->setSession(session);
}

QMessageBox *ChatHeaderView::leaveDialog() const
{
    return m_leaveDialog;
}

AgentAddConfirmSheet *ChatHeaderView::addSheet() const
{
    return m_addSheet;
}

void ChatHeaderView::setSettingsAvailable(bool available)
{
    m_settings->setVisible(available);
}

void ChatHeaderView::setExportAvailable(bool available)
{
    m_export->setVisible(available);
}

void ChatHeaderView::storeTitle(const QString &title)
{
    // A failure is logged by the view model; the reload puts the stored title back.
    m_chatVM.renameSession(m_session.id, title);
    m_appViewModel.reloadSessions();
}

void ChatHeaderView::askToRemove(const Agent &member)
{
    // Only one leave dialog exists at a time: the earlier one closes, deletes itself, and its
    // QPointer becomes null.
    if (m_leaveDialog)
        m_leaveDialog->close();
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("leaveDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(member.name + tr(" を退出させますか？"));
    QPushButton *leave = box->addButton(tr("退出させる"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(tr("キャンセル"), QMessageBox::RejectRole);
    // Cancel takes both Enter and Escape, so only a click on the destructive button removes the
    // member.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Any other way of closing the dialog leaves the member where it is.
    connect(leave, &QPushButton::clicked, this, [this, member] { confirmRemoval(member); });
    m_leaveDialog = box;
    // open() shows the window-modal box and returns at once; the answer comes back through the
    // button's connection.
    box->open();
}

// Starts the background removal and returns at once, handing detach this file's log category and a
// label for the task.
void ChatHeaderView::confirmRemoval(const Agent &member)
{
    // The task holds its own copies: later changes of the header do not reach it.
    detach(removeThenReload(&m_chatVM, &m_appViewModel, member, m_session), lcChatHeader(),
        QStringLiteral("remove member"));
}

void ChatHeaderView::confirmAddition(const Agent &agent)
{
    // As with the leave dialog, an open sheet is closed first so that only one exists.
    if (m_addSheet)
        m_addSheet->close();
    auto *sheet = new AgentAddConfirmSheet(agent, m_session, m_chatVM, m_appViewModel, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_addSheet = sheet;
    sheet->open();
}
