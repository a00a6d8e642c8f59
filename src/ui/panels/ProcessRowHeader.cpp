/*
 * Paints one process row's header: an avatar, then either the summary or the agent name and
 * command, then a status badge with duration and token figures, then a chevron. Everything is
 * drawn in paintEvent from a Geometry that geometryFor computes for a width and caches, so
 * heightForWidth, painting, resizing and tooltips all share one layout. A running row gets an
 * ActivityIndicator child, placed over the badge's mark in resizeEvent; every other status draws a
 * symbol there instead. A left click released inside the header calls onClick, and double clicks
 * are left to the parent.
 */
#include "ui/panels/ProcessRowHeader.h"

#include "ui/agents/AvatarView.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/ActivityIndicator.h"
#include "ui/common/Icons.h"
#include "ui/common/TextMetrics.h"
#include "ui/panels/MemoryRowView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kAvatar = 24;
constexpr int kSpacing = 8;
// The side of the status mark and of the spinner; the badge text starts kMark + 4 pixels in from
// the badge's left edge.
constexpr int kMark = 10;
constexpr int kFigureIcon = 9;
constexpr int kChevron = 9;

// Made once: every row draws with the same few fonts.
const QFont &titleFont()
{
    static const QFont font = ChatStyle::font(12, QFont::Medium);
    return font;
}
const QFont &commandFont()
{
    static const QFont font = ChatStyle::monospace(10);
    return font;
}
const QFont &badgeFont()
{
    static const QFont font = ChatStyle::font(10, QFont::Medium);
    return font;
}
const QFont &figureFont()
{
    static const QFont font = ChatStyle::font(9);
    return font;
}

struct StatusLook
{
    // For running, the symbol is empty, so paintEvent draws no pixmap and the spinner sits in its
    // place.
    QString symbol; // empty: the spinner
    ColorToken colour;
};

StatusLook statusLook(ProcessStatus status)
{
    switch (status) {
    case ProcessStatus::running:
        return {QString(), ColorToken::Orange};
    case ProcessStatus::completed:
        return {QStringLiteral("checkmark.circle.fill"), ColorToken::Green};
    case ProcessStatus::failed:
        return {QStringLiteral("xmark.circle.fill"), ColorToken::Red};
    case ProcessStatus::cancelled:
        return {QStringLiteral("minus.circle.fill"), ColorToken::Yellow};
    }
    // Reached only for a value outside the four cases; it shows no symbol and uses secondary text
    // colour.
    return {QString(), ColorToken::SecondaryText};
}

// The width of a figure: its symbol, 2 pixels, its text.
int figureWidth(const QString &text)
{
    // For example, a text 30 pixels wide gives 9 + 2 + 30 = 41.
    return kFigureIcon + 2 + QFontMetrics(figureFont()).horizontalAdvance(text);
}

} // namespace

ProcessRowHeader::ProcessRowHeader(Content content, std::function<void()> onClick, QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_onClick(std::move(onClick))
{
    setObjectName(QStringLiteral("rowHeader"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The spinner exists only for a row built as running, and it takes the running colour.
    if (m_content.status == ProcessStatus::running)
        m_spinner = new ActivityIndicator(kMark, statusLook(m_content.status).colour, this);
}

QString ProcessRowHeader::statusLabel(ProcessStatus status)
{
    switch (status) {
    case ProcessStatus::running:
        return tr("Running");
    case ProcessStatus::completed:
        return tr("Completed");
    case ProcessStatus::failed:
        return tr("Failed");
    case ProcessStatus::cancelled:
        return tr("Cancelled");
    }
    return {};
}

int ProcessRowHeader::rightColumnWidth() const
{
    // The right column is as wide as the wider of the badge (mark, 4 pixels, label) and the
    // figures (6 pixels between them when both are present). For example, a 50-pixel label gives
    // 64, and figures of 41 and 31 give 78, so the column is 78 wide.
    const int badge = kMark + 4 + QFontMetrics(badgeFont()).horizontalAdvance(statusLabel(m_content.status));
    int figures = 0;
    for (const QString &text : {m_content.duration, m_content.tokens}) {
        if (!text.isEmpty())
            figures += (figures ? 6 : 0) + figureWidth(text);
    }
    return std::max(badge, figures);
}

const ProcessRowHeader::Geometry &ProcessRowHeader::geometryFor(int width) const
{
    // Calls for the same width get back the layout built last.
    if (m_geometry.width == width)
        return m_geometry;
    Geometry g;
    g.width = width;
    const int right = rightColumnWidth();
    // For example, a width of 300 with a right column of 78 leaves 300 − 24 − 8 − 8 − 78 − 8 − 9 =
    // 165, and never less than 0.
    const int textWidth = std::max(0, width - kAvatar - kSpacing - kSpacing - right - kSpacing - kChevron);
    // Each line of the left column, top to bottom: its height and the gap above it.
    QList<std::pair<int, int>> lines;
    if (m_content.isDebugMode) {
        lines.append({TextMetrics::lineHeight(m_content.agentName, titleFont()), 0});
        lines.append({TextMetrics::lineHeight(m_content.command, commandFont()), 2});
    } else {
        // In normal mode the summary is clipped to at most two lines, joined by newlines, and each
        // line gets its own height.
        g.summaryLines = MemoryRowView::clipToLines(m_content.summary, titleFont(), textWidth, 2);
        for (const QString &line : g.summaryLines.split(QLatin1Char('\n')))
            lines.append({TextMetrics::lineHeight(line, titleFont()), 0});
    }
    int leftHeight = 0;
    for (const auto &[height, gap] : lines)
        leftHeight += gap + height;
    const int badgeLine
        = std::max(kMark, TextMetrics::lineHeight(statusLabel(m_content.status), badgeFont()));
    const bool hasFigures = !m_content.duration.isEmpty() || !m_content.tokens.isEmpty();
    const int figureLine = std::max(kFigureIcon, QFontMetrics(figureFont()).height());
    const int rightHeight = badgeLine + (hasFigures ? 2 + figureLine : 0);
    // The row is as tall as the tallest of the avatar, the left column and the right column; each
    // of them is centred vertically within it.
    g.height = std::max({kAvatar, leftHeight, rightHeight});

    g.avatar = QRect(0, (g.height - kAvatar) / 2, kAvatar, kAvatar);
    g.text = QRect(kAvatar + kSpacing, (g.height - leftHeight) / 2, textWidth, leftHeight);
    int lineTop = g.text.top();
    for (const auto &[height, gap] : lines) {
        lineTop += gap;
        g.lines.append(QRect(g.text.left(), lineTop, textWidth, height));
        lineTop += height;
    }
    // The right column ends kSpacing before the chevron, which sits flush with the right edge.
    const int rightLeft = width - kChevron - kSpacing - right;
    const int rightTop = (g.height - rightHeight) / 2;
    g.badge = QRect(rightLeft, rightTop, right, badgeLine);
    if (hasFigures)
        g.figures = QRect(rightLeft, rightTop + badgeLine + 2, right, figureLine);
    g.chevron = QRect(width - kChevron, (g.height - kChevron) / 2, kChevron, kChevron);
    m_geometry = g;
    return m_geometry;
}

QString ProcessRowHeader::shownSummary() const
{
    return geometryFor(width()).summaryLines;
}

int ProcessRowHeader::heightForWidth(int width) const
{
    return geometryFor(width).height;
}

QSize ProcessRowHeader::sizeHint() const
{
    // Before the widget has been laid out, at least 240 pixels are assumed so the height is worked
    // out for a usable width.
    const int width = std::max(this->width(), 240);
    return {width, heightForWidth(width)};
}

QSize ProcessRowHeader::minimumSizeHint() const
{
    // The smallest width leaves nothing for the text: just the avatar, the chevron, three gaps and
    // the right column.
    return {kAvatar + kChevron + 3 * kSpacing + rightColumnWidth(), kAvatar};
}

void ProcessRowHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_spinner)
        m_spinner->move(geometryFor(width()).badge.topLeft()
            + QPoint(0, (geometryFor(width()).badge.height() - kMark) / 2));
}

void ProcessRowHeader::paintEvent(QPaintEvent *)
{
    const Geometry &g = geometryFor(width());
    const qreal ratio = devicePixelRatioF();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (m_content.avatar) {
        AvatarView::paint(painter, g.avatar, *m_content.avatar);
    } else {
        // Without an avatar, a grey disc with a question mark is drawn in its place.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChatStyle::color(ColorToken::Gray, 0.3));
        painter.drawEllipse(QRectF(g.avatar));
        painter.drawPixmap(QRect(g.avatar.center() - QPoint(4, 4), QSize(10, 10)),
            Icons::pixmap(QStringLiteral("questionmark"), ChatStyle::color(ColorToken::SecondaryText), 10, ratio));
    }

    painter.setFont(titleFont());
    painter.setPen(ChatStyle::color(ColorToken::Text));
    if (m_content.isDebugMode) {
        // In debug mode geometryFor always builds exactly two lines: the name, then the command.
        const QRect &name = g.lines.at(0);
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(titleFont()).elidedText(m_content.agentName, Qt::ElideRight, name.width()));
        painter.setFont(commandFont());
        painter.setPen(ChatStyle::color(ColorToken::SecondaryText));
        const QRect &command = g.lines.at(1);
        painter.drawText(command, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(commandFont()).elidedText(m_content.command, Qt::ElideRight, command.width()));
    } else {
        const QStringList lines = g.summaryLines.split(QLatin1Char('\n'));
        // Both bounds are checked so that the line text and the line rectangles can never be read
        // past their ends.
        for (qsizetype i = 0; i < lines.size() && i < g.lines.size(); ++i)
            painter.drawText(g.lines.at(i), Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
    }

    const StatusLook look = statusLook(m_content.status);
    const QColor statusColour = ChatStyle::color(look.colour);
    if (!look.symbol.isEmpty())
        painter.drawPixmap(QRect(g.badge.left(), g.badge.top() + (g.badge.height() - kMark) / 2, kMark, kMark),
            Icons::pixmap(look.symbol, statusColour, kMark, ratio));
    painter.setFont(badgeFont());
    painter.setPen(statusColour);
    painter.drawText(g.badge.adjusted(kMark + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
        statusLabel(m_content.status));

    if (!g.figures.isEmpty()) {
        const QColor tertiary = ChatStyle::color(ColorToken::TertiaryText);
        painter.setFont(figureFont());
        painter.setPen(tertiary);
        // Right-aligned under the badge.
        int x = g.figures.right() + 1;
        const QList<std::pair<QString, QString>> figures {
            {QStringLiteral("text.word.spacing"), m_content.tokens}, {QStringLiteral("clock"), m_content.duration}};
        for (const auto &[symbol, text] : figures) {
            if (text.isEmpty())
                continue;
            x -= figureWidth(text);
            painter.drawPixmap(QRect(x, g.figures.top() + (g.figures.height() - kFigureIcon) / 2, kFigureIcon,
                                   kFigureIcon),
                Icons::pixmap(symbol, tertiary, kFigureIcon, ratio));
            painter.drawText(QRect(x + kFigureIcon + 2, g.figures.top(), figureWidth(text), g.figures.height()),
                Qt::AlignLeft | Qt::AlignVCenter, text);
            x -= 6;
        }
    }

    painter.drawPixmap(g.chevron,
        Icons::pixmap(m_content.isExpanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
            ChatStyle::color(ColorToken::TertiaryText), kChevron, ratio));
}

bool ProcessRowHeader::event(QEvent *event)
{
    // A tooltip shows only over the command line in debug mode; anywhere else any tooltip is
    // hidden, and the event is consumed either way.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Geometry &g = geometryFor(width());
        if (m_content.isDebugMode && g.lines.size() > 1 && g.lines.at(1).contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_content.commandToolTip, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ProcessRowHeader::mousePressEvent(QMouseEvent *event)
{
    // Accepting a left press makes the release come to this widget; presses of other buttons are
    // passed on.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ProcessRowHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // The click fires only when the release lands inside the header, so dragging out of it cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
}

void ProcessRowHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click belongs to the row (it jumps to the message).
    event->ignore();
}
