#pragma once

#include <QWidget>

class AppViewModel;
class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;
class SessionListViewModel;
class SessionRowView;
class TutorialTargetRegistry;

// The upper part of the sidebar: the header with the new-session button, then one row per
// session (most recently updated first) or the empty state. The list's selection is the
// app-wide selected session, both ways; rebuilding the rows after a reload re-selects the row
// without writing the selection back. A row's widgets are made when the row first comes into
// view (or is asked for), so a long list costs only the rows on screen.
class SessionListView : public QWidget
{
    Q_OBJECT

public:
    // `list` must outlive the view. The new-session button is published to `targets` as the
    // tutorial's `addSession`.
    SessionListView(AppViewModel &app, SessionListViewModel &list, TutorialTargetRegistry &targets,
        QWidget *parent = nullptr);

    QToolButton *newSessionButton() const { return m_newSession; }
    QListWidget *list() const { return m_list; }
    QWidget *emptyState() const { return m_empty; }
    // The row of a session (made now if it was not yet), or null.
    SessionRowView *row(const QString &sessionId);

Q_SIGNALS:
    // The new-session button was pressed: the owner opens the creation wizard.
    void newSessionRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    SessionRowView *realiseRow(int index);
    void realiseVisibleRows();
    void applySelection();
    void writeSelection();
    void restyle();

    AppViewModel &m_app;
    SessionListViewModel &m_listModel;
    QToolButton *m_newSession = nullptr;
    QStackedWidget *m_pages = nullptr;
    QListWidget *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    bool m_syncing = false;
    bool m_shownBefore = false;
};
