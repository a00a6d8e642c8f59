/*
 * Builds one process monitor row from a Content value, which the row only reads. Each setContent
 * call or colour-scheme change throws away the header and details widgets and builds them again
 * through rebuild, buildHeader and buildDetails. State that must outlive a rebuild is kept in
 * members: the two show-full flags, which set each output block's height. User actions never
 * change Content here. They leave as signals, and the row only looks different once new Content
 * arrives.
 */
#include "ui/panels/ProcessLogRowView.h"
#include "ui/common/ThemeColors.h"

#include "common/Text.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/DoubleClickFilter.h"
#include "ui/common/Icons.h"
#include "ui/common/ViewParts.h"
#include "ui/panels/OutputTextView.h"
#include "ui/panels/ProcessLogFormat.h"
#include "ui/panels/ProcessLogParts.h"
#include "ui/panels/ProcessRowHeader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain-text format keeps any '<' in the text from being read as rich text.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    ChatStyle::setTextColor(label, colour);
    return label;
}

} // namespace

ProcessLogRowView::ProcessLogRowView(Content content, QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
{
    setObjectName(QStringLiteral("processLogRow"));
    // CustomContextMenu sends right clicks to customContextMenuRequested, which the lambda below
    // handles.
    setContextMenuPolicy(Qt::CustomContextMenu);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(8, 6, 8, 7);
    m_column->setSpacing(6);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu *menu = createContextMenu(this);
        // A run that is not running, has no message and offers no stdout copy gives an empty menu,
        // so nothing pops up.
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        // The menu's parent is the row, so WA_DeleteOnClose frees each menu after use rather than
        // keeping them all until the row goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(position));
    });
    // A double click calls jump, which does nothing for a run without a message.
    new DoubleClickFilter(this, [this] { jump(); });
    rebuild();
}

void ProcessLogRowView::setContent(Content content)
{
    // The show-full flags are not reset, so an output section opened with Show All stays open
    // across content updates.
    m_content = std::move(content);
    rebuild();
}

void ProcessLogRowView::jump()
{
    if (const auto &messageId = m_content.run.log().messageId)
        Q_EMIT jumpRequested(*messageId);
}

QMenu *ProcessLogRowView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const ProcessLog &log = m_content.run.log();
    // Force kill is offered only while the status is running. The id is copied into the lambda, so
    // the action still names this run if the row's content changes before it fires.
    if (log.status == ProcessStatus::running) {
        QAction *kill
            = menu->addAction(Icons::icon(QStringLiteral("xmark.octagon")), tr("Force Kill Process"));
        kill->setObjectName(QStringLiteral("forceKill"));
        const QString id = log.id;
        connect(kill, &QAction::triggered, this, [this, id] { Q_EMIT forceKillRequested(id); });
    }
    if (log.messageId) {
        QAction *jumpAction
            = menu->addAction(Icons::icon(QStringLiteral("arrow.right.circle")), tr("Jump to Message"));
        jumpAction->setObjectName(QStringLiteral("jumpToMessage"));
        const QString messageId = *log.messageId;
        connect(
            jumpAction, &QAction::triggered, this, [this, messageId] { Q_EMIT jumpRequested(messageId); });
    }
    // Needs debug mode and a summary that reports stdout; the signal carries only the id, and the
    // handler fetches the text.
    if (m_content.isDebugMode && m_content.run.summary.hasStdout) {
        QAction *copy = menu->addAction(Icons::icon(QStringLiteral("doc.on.doc")), tr("Copy Stdout"));
        copy->setObjectName(QStringLiteral("copyStdout"));
        const QString id = log.id;
        connect(copy, &QAction::triggered, this, [this, id] { Q_EMIT copyStdoutRequested(id); });
    }
    return menu;
}

void ProcessLogRowView::rebuild()
{
    // Painting is held off while the widgets are swapped, so the row is never drawn half-built.
    setUpdatesEnabled(false);
    // Later: the rebuild may come from a click the old header is still handling.
    for (QWidget *old : std::initializer_list<QWidget *> {m_header, m_details}) {
        if (!old)
            continue;
        old->hide();
        m_column->removeWidget(old);
        // Detaching at once takes the old widget out of the layout's children and out of painting;
        // deleteLater frees it on a later event-loop turn.
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Cleared before buildDetails sets it again, and left null for a collapsed row.
    m_details = nullptr;
    m_header = buildHeader();
    m_column->addWidget(m_header);
    if (m_content.isExpanded) {
        m_details = buildDetails();
        m_column->addWidget(m_details);
    }
    setUpdatesEnabled(true);
}

ProcessRowHeader *ProcessLogRowView::buildHeader()
{
    const ProcessLog &log = m_content.run.log();
    ProcessRowHeader::Content header;
    // A run whose agent is unknown gets a header without an avatar.
    if (m_content.agent)
        header.avatar = m_content.agent->avatar;
    header.isDebugMode = m_content.isDebugMode;
    header.summary
        = ProcessLogFormat::summaryText(m_content.agentName, log.status, log.role, m_content.run.reactionEmoji);
    header.agentName = m_content.agentName;
    header.command = log.command;
    // Command "tool" with args ["-x", "y"] gives "tool -x y"; with no args a trailing space
    // remains.
    header.commandToolTip = log.command + QLatin1Char(' ') + log.args.join(QLatin1Char(' '));
    header.status = log.status;
    // Duration and tokens stay unset when the log has none.
    if (log.executionMs)
        header.duration = ProcessLogFormat::formatDuration(*log.executionMs);
    if (log.tokenEstimate)
        header.tokens = QString::number(*log.tokenEstimate);
    header.isExpanded = m_content.isExpanded;
    // A click only asks for a toggle; the owner decides and sends back new Content.
    return new ProcessRowHeader(std::move(header), [this] { Q_EMIT toggleRequested(); }, this);
}

void ProcessLogRowView::addDetailRow(
    QVBoxLayout *column, const QString &label, const QString &value, bool copyable)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    // Widgets are parented to m_details, so this must run only after buildDetails has set
    // m_details.
    QLabel *name = ProcessLogParts::fieldLabel(label, 10, 64, m_details);
    line->addWidget(name, 0, Qt::AlignTop);
    QLabel *text = ProcessLogParts::valueLabel(value, 10, m_details);
    text->setObjectName(QStringLiteral("value ") + label);
    text->setToolTip(value);
    // Caps the value at three lines: a lineSpacing of 13 px gives 39 px. Longer values are cut,
    // while the tooltip and copy button still carry the whole text.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 3);
    line->addWidget(text, 1, Qt::AlignTop);
    if (copyable) {
        QToolButton *copy = ProcessLogParts::copyButton(9, tr("Copy to Clipboard"), m_details);
        copy->setObjectName(QStringLiteral("copy ") + label);
        // The value is captured by copy, so the button copies what was shown even after the row's
        // content changes.
        connect(copy, &QToolButton::clicked, this, [value] { ProcessLogParts::copyToClipboard(value); });
        line->addWidget(copy, 0, Qt::AlignTop);
    }
    column->addLayout(line);
}

void ProcessLogRowView::addOutputSection(
    QVBoxLayout *column, const QString &title, const QString &text, bool isError)
{
    // A reference to the member flag, so the toggle below changes state that the next rebuild
    // reads again.
    bool &showFull = isError ? m_showFullStderr : m_showFullStdout;
    auto *section = new QVBoxLayout;
    section->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    QLabel *heading = textLabel(title, ChatStyle::font(10, QFont::Medium),
        ChatStyle::color(isError ? ColorToken::Red : ColorToken::SecondaryText), m_details);
    heading->setObjectName(QStringLiteral("title ") + title);
    head->addWidget(heading);
    head->addStretch(1);
    auto *block = new OutputTextView(text, isError, 10, 6, 4, m_details);
    block->setMaximumContentHeight(showFull ? kExpandedOutputHeight : kCollapsedOutputHeight);
    // The cheap size check runs first. graphemeCount counts visible characters, so 300 emoji
    // stored as 600 UTF-16 units stay under the threshold of 500 and get no Show All.
    if (text.size() > kShowAllThreshold && Text::graphemeCount(text) > kShowAllThreshold) {
        auto *toggle = new QPushButton(showFull ? tr("Collapse") : tr("Show All"), m_details);
        toggle->setObjectName(QStringLiteral("showAll ") + title);
        toggle->setFlat(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setFont(ChatStyle::font(9));
        toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                  .arg(ViewParts::styleColor(ChatStyle::color(ColorToken::Accent))));
        // The connection lives on the toggle, which is a child of m_details like the block. A
        // click flips the member flag and only resizes this block.
        connect(toggle, &QPushButton::clicked, this, [&showFull, toggle, block, this] {
            showFull = !showFull;
            toggle->setText(showFull ? tr("Collapse") : tr("Show All"));
            block->setMaximumContentHeight(showFull ? kExpandedOutputHeight : kCollapsedOutputHeight);
        });
        head->addWidget(toggle);
    }
    QToolButton *copy = ProcessLogParts::copyButton(9, tr("Copy"), m_details);
    copy->setObjectName(QStringLiteral("copy ") + title);
    connect(copy, &QToolButton::clicked, this, [text] { ProcessLogParts::copyToClipboard(text); });
    head->addWidget(copy);
    section->addLayout(head);
    section->addWidget(block);
    column->addLayout(section);
}

QWidget *ProcessLogRowView::buildDetails()
{
    const ProcessLog &log = m_content.run.log();
    // Set before any row is added, since addDetailRow and addOutputSection parent their widgets to
    // it.
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("details"));
    auto *column = new QVBoxLayout(m_details);
    column->setContentsMargins(32, 0, 4, 0);
    column->setSpacing(8);
    column->addWidget(ViewParts::divider(m_details));
    const auto addTimes = [&] {
        addDetailRow(column, tr("Start Time"), ProcessLogFormat::formatTime(log.startTime), false);
        if (log.endTime)
            addDetailRow(column, tr("End Time"), ProcessLogFormat::formatTime(*log.endTime), false);
    };
    // Outside debug mode only duration, tokens and times appear; command, role and outputs are
    // left out.
    if (!m_content.isDebugMode) {
        if (log.executionMs)
            addDetailRow(column, tr("Duration"), ProcessLogFormat::formatDuration(*log.executionMs), false);
        if (log.tokenEstimate)
            addDetailRow(column, tr("Tokens"), QString::number(*log.tokenEstimate), false);
        addTimes();
        return m_details;
    }
    addDetailRow(column, tr("Command"), log.command, true);
    if (!log.args.isEmpty())
        addDetailRow(column, tr("Arguments"), log.args.join(QLatin1Char(' ')), true);
    // The exit code row appears only when the log has an exit code.
    if (log.exitCode)
        addDetailRow(column, tr("Exit Code"), QString::number(*log.exitCode), false);
    addDetailRow(column, tr("Role"), log.role, false);
    addTimes();
    const std::optional<ProcessLogOutputs> &outputs = m_content.outputs;
    // Outputs are filled only for an expanded row in debug mode, and an empty preview gets no
    // section.
    if (outputs && outputs->stdoutPreview && !outputs->stdoutPreview->isEmpty())
        addOutputSection(column, tr("Stdout"), *outputs->stdoutPreview, false);
    if (outputs && outputs->stderrPreview && !outputs->stderrPreview->isEmpty())
        addOutputSection(column, tr("Stderr"), *outputs->stderrPreview, true);
    return m_details;
}

void ProcessLogRowView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The row separator along the bottom edge, from edge to edge.
    QPainter painter(this);
    painter.setPen(QPen(ChatStyle::color(ColorToken::Separator), 1));
    // Drawn at height - 0.5, so the 1 px line covers exactly the last pixel row instead of
    // straddling two.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void ProcessLogRowView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours are set when widgets are built, so a new scheme needs a full rebuild.
    if (ThemeColors::isSchemeChange(this, event))
        rebuild();
}
