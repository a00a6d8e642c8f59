#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>

class AppViewModel;
class DatabaseManager;
class MemoryAgentGroupView;
class MemoryPanelViewModel;
class QLabel;
class QMessageBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The right panel's memory mode: the long-term memories of every member of the selected
// session, one collapsible group per agent that has any, with deletion of one memory, of one
// agent's memories, or (after a confirmation) of every listed agent's. It reads afresh when it
// is shown, when the selected session changes, on its refresh button and after each deletion;
// while hidden it reads nothing, and hiding forgets which groups were open.
class MemoryPanelView : public QWidget
{
    Q_OBJECT

public:
    MemoryPanelView(AppViewModel &app, DatabaseManager &storage, QWidget *parent = nullptr);

    MemoryPanelViewModel &viewModel() const { return *m_model; }

    // What the content shows.
    enum class State { NoAgents, NoMemories, List };
    State state() const;
    QList<MemoryAgentGroupView *> groups() const { return m_groups; }
    QLabel *countLabel() const { return m_count; }
    QToolButton *deleteAllButton() const { return m_deleteAll; }
    QToolButton *refreshButton() const { return m_refresh; }
    QWidget *emptyState() const;

    // Looks the selected session up again and reads its members' memories.
    void reload();
    // The delete-all confirmation, already opened.
    QMessageBox *confirmDeleteAll();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();

    AppViewModel &m_app;
    MemoryPanelViewModel *m_model = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_deleteAll = nullptr;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_noAgents = nullptr;
    QWidget *m_noMemories = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<MemoryAgentGroupView *> m_groups;
    QSet<QString> m_expanded;
    int m_rebuilds = 0;
};
