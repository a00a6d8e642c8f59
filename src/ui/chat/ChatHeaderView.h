#pragma once

#include "model/Agent.h"
#include "model/Session.h"

#include <QPointer>
#include <QWidget>

class AgentAddConfirmSheet;
class AppViewModel;
class ChatTitleView;
class ChatViewModel;
class MemberStripView;
class PurposeBadgeView;
class QMessageBox;
class QToolButton;

// The chat screen's header: the editable title, the purpose badge, the header buttons and the
// member strip, with the two confirmations the strip leads to (a member leaving, an agent
// joining). A stored title and every membership change reload the session list, which hands
// the screen the updated session.
class ChatHeaderView : public QWidget
{
    Q_OBJECT

public:
    // Both view models and the session list they reload must outlive the header.
    ChatHeaderView(ChatViewModel &chatVM, AppViewModel &appViewModel,
        const Session &session, QWidget *parent = nullptr);

    // Another record of the shown session or another session: title (unless an edit is under
    // way), badge and members follow it.
    void setSession(const Session &session);

    ChatTitleView *titleView() const { return m_title; }
    PurposeBadgeView *purposeBadge() const { return m_badge; }
    QToolButton *settingsButton() const { return m_settings; }
    QToolButton *searchButton() const { return m_search; }
    QToolButton *exportButton() const { return m_export; }
    MemberStripView *memberStrip() const { return m_strip; }
    // The open leave confirmation and add sheet, if any.
    QMessageBox *leaveDialog() const;
    AgentAddConfirmSheet *addSheet() const;

    // The settings button shows only while something can open the settings.
    void setSettingsAvailable(bool available);
    // The export button shows only while something can open the export sheet.
    void setExportAvailable(bool available);

    // Asks whether `member` shall leave; confirming removes it in the background.
    void askToRemove(const Agent &member);
    // Shows the profile of `agent` with the button that adds it to the session.
    void confirmAddition(const Agent &agent);

Q_SIGNALS:
    void searchToggled();
    void settingsRequested();
    void exportRequested();

private:
    void storeTitle(const QString &title);
    void confirmRemoval(const Agent &member);

    ChatViewModel &m_chatVM;
    AppViewModel &m_appViewModel;
    Session m_session;
    ChatTitleView *m_title = nullptr;
    PurposeBadgeView *m_badge = nullptr;
    QToolButton *m_settings = nullptr;
    QToolButton *m_search = nullptr;
    QToolButton *m_export = nullptr;
    MemberStripView *m_strip = nullptr;
    QPointer<QMessageBox> m_leaveDialog;
    QPointer<AgentAddConfirmSheet> m_addSheet;
};
