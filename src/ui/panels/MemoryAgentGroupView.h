#pragma once

#include "model/Agent.h"
#include "model/AgentMemory.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class MemoryRowView;

// One agent's memories in the memory panel: a header (disclosure arrow, avatar, name, count)
// that expands and collapses the rows, and whose context menu deletes all of the agent's
// memories at once. Rows are built only while expanded.
class MemoryAgentGroupView : public QWidget
{
    Q_OBJECT

public:
    using AboutName = std::function<std::optional<QString>(const AgentMemory &)>;

    MemoryAgentGroupView(const Agent &agent, const QList<AgentMemory> &memories, AboutName aboutName,
        QWidget *parent = nullptr);

    const Agent &agent() const { return m_agent; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QList<MemoryRowView *> rows() const;
    QWidget *header() const { return m_header; }
    QLabel *countLabel() const { return m_count; }

    // The header's context menu, built anew: "<name>の記憶を全削除".
    QMenu *buildMenu();

Q_SIGNALS:
    void expandedChanged(bool expanded);
    void deleteAllRequested();
    void deleteRequested(const AgentMemory &memory);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRows();

    Agent m_agent;
    QList<AgentMemory> m_memories;
    AboutName m_aboutName;
    bool m_expanded = false;
    QWidget *m_header = nullptr;
    QToolButton *m_arrow = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};
