#pragma once

#include "model/Agent.h"
#include "model/Session.h"

#include <QPointer>
#include <QWidget>

class AppViewModel;
class ChatViewModel;
class MemberAvatarView;
class MemberMenu;
class PopoverHost;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The members of the shown session in the chat header: the first five avatars with their
// menus, "+N" for the rest, and the button whose popover offers agents to add. Removal and
// addition are only requested here; the header confirms them.
class MemberStripView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShownMembers = 5;

    // Both view models must outlive the strip.
    MemberStripView(ChatViewModel &chatVM, AppViewModel &appViewModel, QWidget *parent = nullptr);

    void setSession(const Session &session);

    const QList<MemberAvatarView *> &avatars() const { return m_avatars; }
    // Hidden while every member has an avatar.
    QLabel *overflowLabel() const { return m_overflow; }
    QToolButton *addButton() const { return m_add; }
    // The open add popover, if any.
    PopoverHost *addPopover() const;

    // The menu of one member (not shown); the strip owns it until it closes or the strip goes.
    MemberMenu *createMemberMenu(const Agent &member);
    void openAddPopover();

Q_SIGNALS:
    void removeRequested(const Agent &member);
    void addRequested(const Agent &agent);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    ChatViewModel &m_chatVM;
    AppViewModel &m_appViewModel;
    Session m_session;
    QHBoxLayout *m_row = nullptr;
    QList<MemberAvatarView *> m_avatars;
    QLabel *m_overflow = nullptr;
    QToolButton *m_add = nullptr;
    QPointer<PopoverHost> m_addPopover;
};
