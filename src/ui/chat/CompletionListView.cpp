/*
 * Draws the composer's completion list as a rounded panel around a scroll area of rows.
 * setCandidates and setCommands each tear the old rows down with clearRows, build one
 * CompletionRow per entry (for mentions also a divider and header before the files), then call
 * finishRows. finishRows sets the highlight, caps the scroll area's height and shows the view only
 * when there are rows. Rows emit rowChosen with their entry's index, and m_rows holds only rows,
 * so indexes match the caller's list even with headers in the layout.
 */
#include "ui/chat/CompletionListView.h"

#include "ui/agents/AvatarView.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/FileDisplay.h"
#include "ui/common/Icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace {

// The side and bottom margins lie outside the painted rounded rectangle; the vertical one pads
// rows inside it.
constexpr int kOuterSide = 12;
constexpr int kOuterBottom = 4;
constexpr int kInnerVertical = 4;
constexpr int kCornerRadius = 6;
constexpr int kMaxListHeight = 260;

// A borderless row that reports a click anywhere in its rectangle.
class CompletionRow final : public QWidget
{
public:
    // `chosen` runs on each left-button release that lands inside the row.
    CompletionRow(std::function<void()> chosen, QWidget *parent)
        : QWidget(parent)
        , m_chosen(std::move(chosen))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(6);
    }

    QHBoxLayout *rowLayout() const { return static_cast<QHBoxLayout *>(layout()); }
    void setHighlighted(bool highlighted)
    {
        m_highlighted = highlighted;
        update();
    }
    // The shown texts in order, joined by rowText; filled as the list view adds labels.
    QStringList texts;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An unhighlighted row paints nothing, leaving the panel's colour behind it.
        if (!m_highlighted)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), ChatStyle::color(ColorToken::Accent, 0.2));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Checking the release position means a press dragged off the row and released outside
        // chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_chosen();
    }

private:
    std::function<void()> m_chosen;
    bool m_highlighted = false;
};

QLabel *textLabel(const QString &text, const QFont &font, ColorToken colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text keeps names and paths that contain markup characters from being read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    ChatStyle::setTextColor(label, ChatStyle::color(colour));
    return label;
}

QLabel *symbolLabel(const QString &name, ColorToken colour, int pixelSize, int frameWidth, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The icon is drawn at pixelSize but the label is frameWidth wide, e.g. a 12-pixel file icon
    // in an 18-pixel frame, matching the 18-pixel avatar and badge.
    label->setPixmap(Icons::icon(name, colour).pixmap(pixelSize, pixelSize));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(frameWidth);
    return label;
}

// The facilitator entry's badge: the crown on a faint orange circle.
QLabel *facilitatorBadge(QWidget *parent)
{
    constexpr int side = 18;
    // Drawing at the device pixel ratio keeps the badge sharp: at ratio 2 the pixmap is 36 by 36
    // pixels but counts as 18 by 18.
    const qreal ratio = parent->devicePixelRatioF();
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChatStyle::color(ColorToken::Orange, 0.15));
        painter.drawEllipse(QRectF(0, 0, side, side));
        const QPixmap crown = Icons::icon(QStringLiteral("crown.fill"), ColorToken::Orange).pixmap(9, 9);
        // (18 - 9) / 2 = 4.5 centres the 9-pixel crown in the 18-pixel circle.
        painter.drawPixmap(QPointF((side - 9) / 2.0, (side - 9) / 2.0), crown);
    }
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(side, side);
    return label;
}

} // namespace

CompletionListView::CompletionListView(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    // The bottom margin adds kOuterBottom because paintEvent leaves that strip below the panel
    // unpainted: 4 + 4 = 8 pixels.
    outer->setContentsMargins(kOuterSide, kInnerVertical, kOuterSide, kInnerVertical + kOuterBottom);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_content);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(m_content);
    // The container paints the background; setWidget turned filling on.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    // Hidden until finishRows has rows to show.
    hide();
}

QWidget *CompletionListView::row(int index) const
{
    // Only real rows count; dividers and headers are never in m_rows.
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

QString CompletionListView::rowText(int index) const
{
    // The cast holds because setCandidates and setCommands put only CompletionRow widgets into
    // m_rows.
    auto *row = static_cast<CompletionRow *>(this->row(index));
    return row ? row->texts.join(QLatin1Char('\t')) : QString();
}

void CompletionListView::clearRows()
{
    // A row may be the one whose click is being handled right now: it goes later.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
    m_highlighted = -1;
}

void CompletionListView::addRow(QWidget *row)
{
    // Only addRow appends to m_rows, so a row's position there equals the entry index it emits.
    m_rows.append(row);
    addToList(row);
}

void CompletionListView::addToList(QWidget *widget)
{
    m_rowsLayout->addWidget(widget);
    // Shown now, not when the layout gets round to it: the list's height is measured right away.
    widget->show();
}

void CompletionListView::finishRows(int highlighted)
{
    // The requested highlight is clamped into the rows: with 3 rows, 5 becomes 2 and -1 becomes 0;
    // with none it is -1.
    m_highlighted = m_rows.isEmpty() ? -1 : std::clamp(highlighted, 0, int(m_rows.size()) - 1);
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<CompletionRow *>(m_rows[i])->setHighlighted(i == m_highlighted);
    // Resizing the content first lets the layout's size hint include the rows just added; the
    // scroll area then takes that height, at most 260, so 300 pixels of rows show 260 and scroll.
    m_content->adjustSize();
    const int contentHeight = m_rowsLayout->sizeHint().height();
    m_scroll->setFixedHeight(std::min(contentHeight, kMaxListHeight));
    setVisible(!m_rows.isEmpty());
    // Zero margins scroll just far enough to bring the highlighted row into view.
    if (m_highlighted >= 0)
        m_scroll->ensureWidgetVisible(m_rows[m_highlighted], 0, 0);
}

void CompletionListView::setCandidates(const QList<CompletionCandidate> &candidates, int highlighted)
{
    clearRows();
    const bool hasAgents = std::any_of(candidates.cbegin(), candidates.cend(),
        [](const CompletionCandidate &c) { return c.kind == CompletionCandidate::Kind::Agent; });
    for (int index = 0; index < candidates.size(); ++index) {
        const CompletionCandidate &candidate = candidates[index];
        const bool isFile = candidate.kind == CompletionCandidate::Kind::File;
        // A file entry that comes first or follows an agent entry starts a file section, so each
        // such run of files gets a header, and a divider too when any agent rows exist.
        if (isFile && (index == 0 || candidates[index - 1].kind == CompletionCandidate::Kind::Agent)) {
            if (hasAgents) {
                auto *divider = new QFrame(m_content);
                divider->setFrameShape(QFrame::HLine);
                divider->setFrameShadow(QFrame::Plain);
                divider->setForegroundRole(QPalette::Mid);
                divider->setContentsMargins(0, 2, 0, 2);
                divider->setFixedHeight(5);
                addToList(divider);
            }
            auto *header = textLabel(QStringLiteral("ファイル"), ChatStyle::font(10, QFont::Medium),
                ColorToken::TertiaryText, m_content);
            header->setContentsMargins(8, 2, 8, 2);
            addToList(header);
        }
        // The row captures the entry's index, so rowChosen reports positions in the caller's list.
        auto *row = new CompletionRow([this, index] { Q_EMIT rowChosen(index); }, m_content);
        QHBoxLayout *layout = row->rowLayout();
        if (!isFile) {
            // The facilitator entry gets the crown badge, a member row with an agent gets an
            // 18-pixel avatar, and a row with neither gets no icon.
            if (candidate.isFacilitator)
                layout->addWidget(facilitatorBadge(row));
            else if (candidate.agent)
                layout->addWidget(new AvatarView(candidate.agent->avatar, 18, row));
            layout->addWidget(textLabel(candidate.name, ChatStyle::font(12), ColorToken::Text, row));
            row->texts << candidate.name;
            // A member row whose agent is the facilitator gets a small crown after the name; the
            // facilitator entry already shows one in its badge.
            if (!candidate.isFacilitator && candidate.agent && candidate.agent->isFacilitator) {
                layout->addWidget(symbolLabel(QStringLiteral("crown.fill"), ColorToken::Orange, 8, 8, row));
                row->texts << QStringLiteral("crown");
            }
            layout->addStretch(1);
        } else {
            if (candidate.isDirectory)
                layout->addWidget(symbolLabel(QStringLiteral("folder.fill"), ColorToken::Blue, 12, 18, row));
            else
                layout->addWidget(symbolLabel(
                    FileDisplay::fileIconName(candidate.name), ColorToken::SecondaryText, 12, 18, row));
            auto *name = textLabel(candidate.name, ChatStyle::font(12), ColorToken::Text, row);
            // An Ignored horizontal policy lets a long file name shrink, down to 40 pixels, rather
            // than widen the row and push the source label out.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            name->setMinimumWidth(40);
            layout->addWidget(name, 1);
            layout->addWidget(
                textLabel(candidate.source, ChatStyle::font(10), ColorToken::TertiaryText, row));
            row->texts << candidate.name << candidate.source;
        }
        addRow(row);
    }
    finishRows(highlighted);
}

void CompletionListView::setCommands(const QList<SlashCommand> &commands, int highlighted)
{
    clearRows();
    for (int index = 0; index < commands.size(); ++index) {
        const SlashCommand &command = commands[index];
        auto *row = new CompletionRow([this, index] { Q_EMIT rowChosen(index); }, m_content);
        QHBoxLayout *layout = row->rowLayout();
        layout->addWidget(
            textLabel(command.command, ChatStyle::monospace(12, QFont::Medium), ColorToken::Text, row));
        layout->addWidget(
            textLabel(command.description, ChatStyle::font(11), ColorToken::SecondaryText, row));
        layout->addStretch(1);
        row->texts << command.command << command.description;
        // The usage text is shown only as a tooltip.
        row->setToolTip(command.usage);
        addRow(row);
    }
    finishRows(highlighted);
}

void CompletionListView::paintEvent(QPaintEvent *)
{
    // Paints the panel inset by the side margins and above the bottom strip; the viewport and
    // content were set not to fill themselves, so this shows through.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(
        QRectF(rect()).adjusted(kOuterSide, 0, -kOuterSide, -kOuterBottom), kCornerRadius, kCornerRadius);
    painter.fillPath(path, ChatStyle::color(ColorToken::Control));
    painter.setPen(QPen(ChatStyle::color(ColorToken::Separator), 1));
    painter.drawPath(path);
}
