/*
 * Shows the process monitor panel: a header with a running badge, a debug badge, a total count and
 * a refresh button, then a stack that switches between a blank loading page, an empty state and a
 * scrolling list of rows. The view model holds the data. The view follows the model's signals and
 * keeps m_rows, a map from log id to row, in step with the model's runs through syncRows, building
 * new rows in time-limited batches. Row actions go to the model, and showing or hiding the panel
 * sets the model's active flag.
 */
#include "ui/panels/ProcessMonitorView.h"
#include "ui/common/ThemeColors.h"

#include "ui/chat/ChatStyle.h"
#include "ui/panels/PanelHeader.h"
#include "ui/common/ActivityIndicator.h"
#include "ui/common/Icons.h"
#include "ui/common/ViewParts.h"
#include "ui/panels/ProcessLogParts.h"
#include "ui/panels/ProcessLogRowView.h"
#include "ui/panels/ProcessMonitorViewModel.h"
#include "ui/panels/ProcessRowList.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

ProcessMonitorView::ProcessMonitorView(ProcessMonitorViewModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("processMonitor"));
    // The model becomes a Qt child of the view and is deleted with it.
    m_model->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const PanelHeader top = PanelHeader::make(tr("Process Monitor"), this);
    QHBoxLayout *header = top.row;
    m_symbol = top.symbol;
    m_title = top.title;

    m_running = new QWidget(this);
    m_running->setObjectName(QStringLiteral("runningBadge"));
    auto *running = new QHBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(4);
    m_spinner = new ActivityIndicator(10, ColorToken::Orange, m_running);
    running->addWidget(m_spinner);
    m_runningCount = new QLabel(m_running);
    m_runningCount->setObjectName(QStringLiteral("runningCount"));
    m_runningCount->setFont(ChatStyle::font(11));
    running->addWidget(m_runningCount);
    header->addWidget(m_running);

    m_debug = new QLabel(QStringLiteral("DEBUG"), this);
    m_debug->setObjectName(QStringLiteral("debugBadge"));
    header->addWidget(m_debug);

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("totalCount"));
    m_total->setFont(ChatStyle::font(11));
    header->addWidget(m_total);

    m_refresh = ViewParts::refreshButton(tr("Refresh"), this);
    // Refresh calls the model's reload; the button is disabled while the model reports refreshing.
    connect(m_refresh, &QToolButton::clicked, m_model, &ProcessMonitorViewModel::reload);
    header->addWidget(m_refresh);
    column->addLayout(header);
    column->addWidget(ViewParts::divider(this));

    m_content = new QStackedWidget(this);
    // The blank page is index 0 and the scroll area index 1, until restyle inserts the empty state
    // at 1 and moves the list to 2.
    m_blank = new QWidget(m_content);
    m_blank->setObjectName(QStringLiteral("loading"));
    m_content->addWidget(m_blank);
    m_scroll = new QScrollArea(m_content);
    m_scroll->setObjectName(QStringLiteral("processList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is given the viewport, and every scroll bar move calls its updateVisibleRows.
    m_list = new ProcessRowList(m_scroll->viewport(), m_scroll);
    m_scroll->setWidget(m_list);
    connect(
        m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_list, &ProcessRowList::updateVisibleRows);
    m_content->addWidget(m_scroll);
    column->addWidget(m_content, 1);

    // The changed ids from runsChanged reach syncRows, which refreshes only those existing rows.
    connect(m_model, &ProcessMonitorViewModel::runsChanged, this, &ProcessMonitorView::syncRows);
    connect(m_model, &ProcessMonitorViewModel::countsChanged, this, &ProcessMonitorView::updateHeader);
    // Debug mode changes what every row shows, so all rows get fresh Content.
    connect(m_model, &ProcessMonitorViewModel::debugModeChanged, this, [this] {
        updateHeader();
        for (ProcessLogRowView *row : std::as_const(m_rows))
            refreshRow(row);
    });
    connect(m_model, &ProcessMonitorViewModel::refreshingChanged, this,
        [this] { m_refresh->setEnabled(!m_model->isRefreshing()); });
    connect(m_model, &ProcessMonitorViewModel::loadedChanged, this, &ProcessMonitorView::updateState);
    connect(m_model, &ProcessMonitorViewModel::expansionChanged, this, [this](const QString &id) {
        if (ProcessLogRowView *row = m_rows.value(id))
            refreshRow(row);
    });
    connect(m_model, &ProcessMonitorViewModel::outputsChanged, this, [this](const QString &id) {
        // Outputs that arrive for a collapsed row are ignored; contentFor reads them once the row
        // is expanded.
        if (ProcessLogRowView *row = m_rows.value(id); row && m_model->isExpanded(id))
            refreshRow(row);
    });
    restyle();
    // With no changed ids, this builds rows for runs the model already holds and picks the right
    // page.
    syncRows({});
}

ProcessMonitorView::State ProcessMonitorView::state() const
{
    // Any run means the list, even before hasLoaded. With no runs, loaded means the empty state
    // and not yet loaded means the blank page.
    if (!m_model->runs().isEmpty())
        return State::List;
    return m_model->hasLoaded() ? State::Empty : State::Loading;
}

QList<ProcessLogRowView *> ProcessMonitorView::rows() const
{
    QList<ProcessLogRowView *> ordered;
    for (QWidget *row : m_list->rows())
        ordered.append(static_cast<ProcessLogRowView *>(row));
    return ordered;
}

void ProcessMonitorView::restyle()
{
    m_symbol->setPixmap(Icons::icon(QStringLiteral("terminal"), ColorToken::SecondaryText)
                            .pixmap(QSize(16, 16), devicePixelRatioF()));
    ChatStyle::setTextColor(m_runningCount, ChatStyle::color(ColorToken::Orange));
    ChatStyle::setTextColor(m_total, ChatStyle::color(ColorToken::SecondaryText));
    // The debug badge's style sheet is rebuilt in the new colours the next time debug mode shows
    // it.
    m_debugStyled = false;
    // The empty state is drawn in the colours of its time: made again for a new scheme.
    const int index = m_empty ? m_content->indexOf(m_empty) : 1;
    delete m_empty;
    m_empty = ViewParts::emptyState(QStringLiteral("emptyState"), QStringLiteral("terminal"), 36,
        tr("No Processes"), tr("Process logs will appear here when agents are executed."), m_content);
    m_content->insertWidget(index, m_empty);
    updateHeader();
    updateState();
}

// Styled when first shown (most never see it): a style sheet is dear to set up.
void ProcessMonitorView::styleDebugBadge()
{
    m_debugStyled = true;
    m_debug->setFont(ChatStyle::monospace(9, QFont::Bold));
    m_debug->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 3px; "
                                          "padding: 1px 4px; }")
                               .arg(ViewParts::styleColor(ChatStyle::color(ColorToken::Orange)),
                                   ViewParts::styleColor(ChatStyle::color(ColorToken::Orange), 0.15)));
}

void ProcessMonitorView::updateHeader()
{
    const ProcessLogCounts &counts = m_model->counts();
    m_running->setVisible(counts.running > 0);
    m_runningCount->setText(QString::number(counts.running));
    // Styled at most once per scheme, and only once debug mode is on.
    if (m_model->isDebugMode() && !m_debugStyled)
        styleDebugBadge();
    m_debug->setVisible(m_model->isDebugMode());
    m_total->setText(tr("Total: ") + QString::number(counts.total));
}

void ProcessMonitorView::updateState()
{
    switch (state()) {
    case State::Loading:
        m_content->setCurrentWidget(m_blank);
        break;
    case State::Empty:
        m_content->setCurrentWidget(m_empty);
        break;
    case State::List:
        m_content->setCurrentWidget(m_scroll);
        break;
    }
}

ProcessLogRowView::Content ProcessMonitorView::contentFor(const ProcessMonitorViewModel::Run &run) const
{
    const QString &id = run.log().id;
    ProcessLogRowView::Content content;
    content.run = run;
    content.agentName = m_model->agentName(run.log().agentId);
    content.agent = m_model->agent(run.log().agentId);
    content.isExpanded = m_model->isExpanded(id);
    content.isDebugMode = m_model->isDebugMode();
    // Outputs are requested only when the row will show them: expanded and in debug mode.
    if (content.isExpanded && content.isDebugMode)
        content.outputs = m_model->outputs(id);
    return content;
}

ProcessLogRowView *ProcessMonitorView::makeRow(const ProcessMonitorViewModel::Run &run)
{
    const QString logId = run.log().id;
    auto *row = new ProcessLogRowView(contentFor(run), m_list);
    // Uses the model as the connection context. toggleRequested carries no id, so the lambda
    // captures it.
    connect(
        row, &ProcessLogRowView::toggleRequested, m_model, [this, logId] { m_model->toggleExpanded(logId); });
    connect(row, &ProcessLogRowView::jumpRequested, m_model, &ProcessMonitorViewModel::jumpToMessage);
    connect(row, &ProcessLogRowView::forceKillRequested, m_model, &ProcessMonitorViewModel::forceKill);
    connect(row, &ProcessLogRowView::copyStdoutRequested, m_model, [this](const QString &id) {
        // The text arrives through the callback and goes straight to the clipboard.
        m_model->withStdout(id, [](const QString &text) { ProcessLogParts::copyToClipboard(text); });
    });
    return row;
}

void ProcessMonitorView::refreshRow(ProcessLogRowView *row)
{
    const QString id = row->content().run.log().id;
    // A row whose run is no longer in the model keeps its old content until syncRows removes it.
    if (const ProcessMonitorViewModel::Run *run = m_model->run(id))
        row->setContent(contentFor(*run));
}

void ProcessMonitorView::syncRows(const QStringList &changedIds)
{
    // The ids go into a set for quick lookups in the loop below.
    const QSet<QString> changed(changedIds.cbegin(), changedIds.cend());
    const QList<ProcessMonitorViewModel::Run> &runs = m_model->runs();
    // Rows whose run is gone go first, so that the kept rows are found in their places.
    QSet<QString> listed;
    for (const ProcessMonitorViewModel::Run &run : runs)
        listed.insert(run.log().id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        ProcessLogRowView *gone = it.value();
        gone->hide();
        // Detached at once so the list no longer holds it, and freed by deleteLater on a later
        // event-loop turn.
        gone->setParent(nullptr);
        gone->deleteLater();
        it = m_rows.erase(it);
    }
    // New rows are built within a time budget per event-loop turn; the rest follow in the next
    // turns, so a first show of many runs never holds the window up.
    QElapsedTimer budget;
    budget.start();
    bool unbuilt = false;
    QList<QWidget *> ordered;
    ordered.reserve(runs.size());
    for (const ProcessMonitorViewModel::Run &run : runs) {
        const QString &id = run.log().id;
        ProcessLogRowView *row = m_rows.value(id);
        if (!row) {
            // Once kBuildBudgetMs has passed, the remaining new runs are skipped and left out of
            // ordered, and a zero-delay timer runs syncRows again to carry on. Existing rows are
            // always kept in ordered.
            if (budget.elapsed() >= kBuildBudgetMs) {
                unbuilt = true;
                continue;
            }
            row = makeRow(run);
            // Polished here, within the budget; placed and shown below where it can be seen.
            row->ensurePolished();
            m_rows.insert(id, row);
        } else if (changed.contains(id)) {
            row->setContent(contentFor(run));
        }
        ordered.append(row);
    }
    // The list gets rows in the model's order; skipped runs are missing until a later pass builds
    // them.
    m_list->setRows(ordered);
    // m_buildQueued keeps more than one follow-up pass from being queued at a time.
    if (unbuilt && !m_buildQueued) {
        m_buildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_buildQueued = false;
            syncRows({});
        });
    }
    updateState();
}

void ProcessMonitorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The model's active flag follows visibility: true on show, false on hide.
    m_model->setActive(true);
}

void ProcessMonitorView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->setActive(false);
}

void ProcessMonitorView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new colour scheme redraws the icon, the text colours and the empty state through restyle.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
}
