#pragma once

#include "ui/panels/ProcessLogRowView.h"
#include "ui/panels/ProcessMonitorViewModel.h"

#include <QHash>
#include <QWidget>

class ActivityIndicator;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class ProcessRowList;

// The right panel's process mode: a header with the running count, the "DEBUG" badge, the
// total and a refresh button, then the selected session's runs, one row each, oldest first (or
// the empty state once a load found none). The model loads while the panel is shown. Rows are
// kept by run id across reloads and rebuilt only when their run changed.
class ProcessMonitorView : public QWidget
{
    Q_OBJECT

public:
    // How long one event-loop turn may spend building new rows.
    static constexpr qint64 kBuildBudgetMs = 6;

    // Takes ownership of `model`.
    explicit ProcessMonitorView(ProcessMonitorViewModel *model, QWidget *parent = nullptr);

    ProcessMonitorViewModel &viewModel() const { return *m_model; }

    enum class State { Loading, Empty, List };
    State state() const;
    QList<ProcessLogRowView *> rows() const;
    ProcessLogRowView *row(const QString &logId) const { return m_rows.value(logId); }
    QLabel *totalLabel() const { return m_total; }
    QWidget *runningBadge() const { return m_running; }
    QLabel *runningCountLabel() const { return m_runningCount; }
    QLabel *debugBadge() const { return m_debug; }
    QToolButton *refreshButton() const { return m_refresh; }
    QScrollArea *list() const { return m_scroll; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void updateHeader();
    void styleDebugBadge();
    void updateState();
    void syncRows(const QStringList &changedIds);
    void refreshRow(ProcessLogRowView *row);
    ProcessLogRowView::Content contentFor(const ProcessMonitorViewModel::Run &run) const;
    ProcessLogRowView *makeRow(const ProcessMonitorViewModel::Run &run);

    ProcessMonitorViewModel *m_model;
    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_running = nullptr;
    ActivityIndicator *m_spinner = nullptr;
    QLabel *m_runningCount = nullptr;
    QLabel *m_debug = nullptr;
    bool m_debugStyled = false;
    QLabel *m_total = nullptr;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_blank = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    ProcessRowList *m_list = nullptr;
    QHash<QString, ProcessLogRowView *> m_rows;
    bool m_buildQueued = false;
};
