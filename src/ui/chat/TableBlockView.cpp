/*
 * Shows a Markdown table as fixed-size widgets. A frame that paints a rounded outline holds a
 * vertical stack of rows, and each row is a line of selectable plain-text labels on a flat tint.
 * The header row comes first, with a heavier weight and a stronger tint; after it come the data
 * rows, with every second one faintly tinted. The frame is then masked to its rounded shape and
 * placed in a scroll area without scroll bars, as tall as the frame and at most as wide.
 */
#include "ui/chat/TableBlockView.h"

#include "ui/chat/ChatStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Even a short or empty cell keeps a column at least this wide.
constexpr int kMinimumCellWidth = 60;

// The table's content: clipped to its rounded frame and outlined.
class TableFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1 px outline on pixel centres so it draws sharp.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(QPen(ChatStyle::color(ColorToken::SecondaryText, 0.15), 1));
        painter.drawPath(shape);
    }
};

// One row of cells on a flat tint; the frame's corners are cut by a mask on the frame.
class TableRow : public QWidget
{
public:
    TableRow(QColor tint, QWidget *parent)
        : QWidget(parent)
        , m_tint(tint)
    {
    }

    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A fully transparent tint, as on untinted data rows, paints nothing.
        if (m_tint.alpha() == 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), m_tint);
    }

private:
    QColor m_tint;
};

} // namespace

TableBlockView::TableBlockView(const QStringList &headers, const QList<QStringList> &rows, QWidget *parent)
    : QWidget(parent)
{
    auto *frame = new TableFrame;
    auto *stack = new QVBoxLayout(frame);
    // One-pixel margins keep the rows inside the outline. SetFixedSize sizes the frame to its
    // layout's hint, which adjustSize and the mask below depend on.
    stack->setContentsMargins(1, 1, 1, 1);
    stack->setSpacing(0);
    stack->setSizeConstraint(QLayout::SetFixedSize);

    const auto addRow = [&](const QStringList &texts, bool header, QColor tint) {
        auto *row = new TableRow(tint, frame);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        QList<QLabel *> labels;
        for (const QString &text : texts) {
            auto *cell = new QLabel(row);
            cell->setTextFormat(Qt::PlainText);
            cell->setText(text);
            cell->setFont(ChatStyle::font(12, header ? QFont::DemiBold : QFont::Normal));
            cell->setContentsMargins(8, header ? 5 : 4, 8, header ? 5 : 4);
            cell->setMinimumWidth(kMinimumCellWidth);
            cell->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            cell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            ChatStyle::setTextColor(cell, ChatStyle::color(ColorToken::Text));
            line->addWidget(cell);
            labels << cell;
        }
        // AlignLeft keeps each row at its own width rather than stretching it to the widest, so a
        // row with fewer cells ends short.
        stack->addWidget(row, 0, Qt::AlignLeft);
        m_rows << row;
        m_cells << labels;
    };
    addRow(headers, true, ChatStyle::color(ColorToken::SecondaryText, 0.12));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool tinted = i % 2 == 1; // the second, fourth, ... data row
        addRow(rows[i], false,
            tinted ? ChatStyle::color(ColorToken::SecondaryText, 0.04) : QColor(Qt::transparent));
    }
    frame->adjustSize();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(frame->rect()), 6, 6);
    // The mask cuts the rows' tinted corners to the rounded shape. It is taken from the frame's
    // size, so it must come after adjustSize.
    frame->setMask(QRegion(clip.toFillPolygon().toPolygon()));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(frame);
    // setWidget turns filling on; the block's own background must show through.
    frame->setAutoFillBackground(false);
    // The view is exactly as tall as the table, so it never scrolls vertically. Its width may
    // shrink below the table's width but never grow past it.
    scroll->setFixedHeight(frame->height());
    scroll->setMaximumWidth(frame->width());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}
