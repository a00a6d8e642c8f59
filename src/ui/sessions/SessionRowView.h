#pragma once

#include "model/Session.h"

#include <QPointer>
#include <QWidget>

class AppViewModel;
class QLabel;
class QMenu;
class QMessageBox;
class SessionEditSheet;
class SessionListViewModel;
class SessionSettingsSheet;

// One compact row of the sidebar's session list: title, purpose and member count. A double
// click opens the edit sheet; the context menu edits, opens the settings sheet or deletes after
// a confirmation. The sheets and the confirmation hang off the window, not the row: a reload
// rebuilds the rows while they are open, so they keep the session id, never the row.
class SessionRowView : public QWidget
{
    Q_OBJECT

public:
    SessionRowView(
        const Session &session, SessionListViewModel &list, AppViewModel &app, QWidget *parent = nullptr);

    const Session &session() const { return m_session; }

    // A selected row draws its texts in the colour that reads on the accent.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    // The context menu, built anew (its entries in order: Edit, Settings, divider, Delete).
    QMenu *buildMenu();
    // The actions of the menu.
    SessionEditSheet *editSession();
    SessionSettingsSheet *openSettings();
    QMessageBox *confirmDelete();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();

    Session m_session;
    SessionListViewModel &m_list;
    AppViewModel &m_app;
    QLabel *m_title = nullptr;
    QLabel *m_purposeIcon = nullptr;
    QLabel *m_purpose = nullptr;
    QLabel *m_agents = nullptr;
    bool m_highlighted = false;
};
