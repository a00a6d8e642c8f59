/*
 * A window-modal dialog that shows one ProcessLog: labelled fields, each with a copy button, then
 * stdout and stderr in OutputTextViews, all in a vertical scroll area. Optional fields and outputs
 * are added only when present. m_fields records field labels in the order they are added.
 * Everything is built once in the constructor, and nothing updates afterwards.
 */
#include "ui/panels/ProcessDetailSheet.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"
#include "ui/panels/OutputTextView.h"
#include "ui/panels/ProcessLogFormat.h"
#include "ui/panels/ProcessLogParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

ProcessDetailSheet::ProcessDetailSheet(ProcessLog log, QString agentName, QWidget *parent)
    : QDialog(parent)
    , m_log(std::move(log))
{
    setObjectName(QStringLiteral("processDetailSheet"));
    setWindowTitle(tr("Process Details"));
    setWindowModality(Qt::WindowModal);
    // Minimum size comes from the class constants; the sheet opens at 640 by 560.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(640, 560);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(tr("Process Details"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(ChatStyle::font(13, QFont::Bold));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // With autoDefault off, the Close button does not become the default button when it takes
    // focus, so Enter does not close the sheet through it.
    close->setAutoDefault(false);
    // Escape reaches reject() through the dialog itself; the button does the same.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    stack->addLayout(titleRow);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("details"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget follows the viewport's width, and with the horizontal bar off, long
    // values wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    addField(column, tr("Agent"), agentName);
    addField(column, tr("Status"), rawValue(m_log.status));
    addField(column, tr("Role"), m_log.role);
    addField(column, tr("Command"), m_log.command);
    // Arguments show as one space-joined line, and only when there are any.
    if (!m_log.args.isEmpty())
        addField(column, tr("Arguments"), m_log.args.join(QLatin1Char(' ')));
    // The test is on the optional's presence, so an exit code of 0 is still shown.
    if (m_log.exitCode)
        addField(column, tr("Exit Code"), QString::number(*m_log.exitCode));
    if (m_log.executionMs)
        addField(column, tr("Duration"), ProcessLogFormat::formatDuration(*m_log.executionMs));
    // An output block appears only when the preview exists and is not empty.
    if (m_log.stdoutPreview && !m_log.stdoutPreview->isEmpty())
        addOutput(column, tr("Stdout"), *m_log.stdoutPreview, false);
    if (m_log.stderrPreview && !m_log.stderrPreview->isEmpty())
        addOutput(column, tr("Stderr"), *m_log.stderrPreview, true);
    // The trailing stretch keeps short content at the top of the scroll area.
    column->addStretch(1);
    scroll->setWidget(content);
    stack->addWidget(scroll, 1);
}

void ProcessDetailSheet::addField(QVBoxLayout *column, const QString &label, const QString &value)
{
    m_fields.append(label);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(ProcessLogParts::fieldLabel(label, 12, 80, this), 0, Qt::AlignTop);
    QLabel *text = ProcessLogParts::valueLabel(value, 12, this);
    // Object names join a fixed prefix with the translated label, for example "value Command", so
    // they follow the translation.
    text->setObjectName(QStringLiteral("value ") + label);
    line->addWidget(text, 1, Qt::AlignTop);
    QToolButton *copy = ProcessLogParts::copyButton(10, QString(), this);
    copy->setObjectName(QStringLiteral("copy ") + label);
    // The lambda captures the value by copy, so the clipboard gets the text as it was at
    // construction.
    connect(copy, &QToolButton::clicked, this, [value] { ProcessLogParts::copyToClipboard(value); });
    line->addWidget(copy, 0, Qt::AlignTop);
    column->addLayout(line);
}

void ProcessDetailSheet::addOutput(
    QVBoxLayout *column, const QString &title, const QString &text, bool isError)
{
    auto *block = new QVBoxLayout;
    block->setSpacing(6);
    auto *head = new QHBoxLayout;
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title ") + title);
    heading->setFont(ChatStyle::font(12, QFont::Medium));
    ChatStyle::setTextColor(heading, ChatStyle::color(isError ? ColorToken::Red : ColorToken::SecondaryText));
    head->addWidget(heading);
    head->addStretch(1);
    auto *copy = new QToolButton(this);
    copy->setObjectName(QStringLiteral("copy ") + title);
    copy->setAutoRaise(true);
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setIcon(Icons::icon(QStringLiteral("doc.on.doc"), ColorToken::SecondaryText));
    copy->setIconSize(QSize(10, 10));
    copy->setText(tr("Copy"));
    copy->setFont(ChatStyle::font(10));
    connect(copy, &QToolButton::clicked, this, [text] { ProcessLogParts::copyToClipboard(text); });
    head->addWidget(copy);
    block->addLayout(head);
    // An 11-pixel font, 8-pixel padding and a 6-pixel radius. kOutputHeight caps the height, and
    // longer output scrolls inside the view.
    auto *output = new OutputTextView(text, isError, 11, 8, 6, this);
    output->setMaximumContentHeight(kOutputHeight);
    block->addWidget(output);
    column->addLayout(block);
}
