/*
 * Draws a read-only row of step markers and labels, with a thin line between each neighbouring
 * pair, all restyled from a single current index. marker() decides each step's look (done, current
 * or later) by comparing its index with m_current. restyle() turns that into a marker pixmap, a
 * label font and colour, and the colour of the following line. After construction, only
 * setCurrent() and a scheme change redraw the row.
 */
#include "ui/sessions/WizardStepIndicator.h"
#include "ui/common/ThemeColors.h"

#include "ui/sessions/WizardLook.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kMarkerSize = 16;

// Paints a filled circle with the step number centred in it. The pixmap has ratio times the
// logical pixels, 32 × 32 at a ratio of 2, and carries that ratio so it shows at 16 × 16 logical
// pixels; the transparent fill keeps the corners outside the circle see-through.
QPixmap numberedCircle(int number, const QColor &fill, const QColor &text, QFont font, qreal ratio)
{
    QPixmap pixmap(QSize(kMarkerSize, kMarkerSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, kMarkerSize, kMarkerSize));
    painter.setPen(text);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, kMarkerSize, kMarkerSize), Qt::AlignCenter, QString::number(number));
    return pixmap;
}

} // namespace

WizardStepIndicator::WizardStepIndicator(QWidget *parent)
    : WizardStepIndicator({tr("タイプ"), tr("エージェント"), tr("スタイル"), tr("名前")}, parent)
{
}

WizardStepIndicator::WizardStepIndicator(const QStringList &names, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stepIndicator"));
    const int steps = int(names.size());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(32, 0, 32, 0);
    row->setSpacing(0);
    for (int index = 0; index < steps; ++index) {
        auto *item = new QHBoxLayout;
        item->setSpacing(3);
        auto *marker = new QLabel(this);
        marker->setObjectName(QStringLiteral("stepMarker%1").arg(index));
        marker->setFixedSize(kMarkerSize, kMarkerSize);
        auto *label = new QLabel(names.at(index), this);
        label->setObjectName(QStringLiteral("stepLabel%1").arg(index));
        item->addWidget(marker);
        item->addWidget(label);
        row->addLayout(item);
        m_markers.append(marker);
        m_labels.append(label);
        // A line follows every step but the last, so there are count() - 1 lines, and line i joins
        // steps i and i + 1.
        if (index + 1 < steps) {
            auto *line = new QFrame(this);
            line->setObjectName(QStringLiteral("stepLine%1").arg(index));
            line->setFixedHeight(1);
            line->setMaximumWidth(40);
            line->setMinimumWidth(4);
            line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The line is only a filled background: restyle() colours it through the palette's
            // Window role, and lineColor() reads that colour back.
            line->setAutoFillBackground(true);
            row->addSpacing(4);
            row->addWidget(line, 1, Qt::AlignVCenter);
            row->addSpacing(4);
            m_lines.append(line);
        }
    }
    restyle();
}

void WizardStepIndicator::setCurrent(int index)
{
    // The index is not range-checked: one at or past count() marks every step done, and a negative
    // one marks every step later.
    if (m_current == index)
        return;
    m_current = index;
    restyle();
}

WizardStepIndicator::Marker WizardStepIndicator::marker(int index) const
{
    // With current 2 of four steps, steps 0 and 1 are done, step 2 is current and step 3 is later.
    if (index < m_current)
        return Marker::Done;
    return index == m_current ? Marker::Current : Marker::Later;
}

QColor WizardStepIndicator::lineColor(int index) const
{
    return m_lines.at(index)->palette().color(QPalette::Window);
}

void WizardStepIndicator::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void WizardStepIndicator::restyle()
{
    const qreal ratio = devicePixelRatioF();
    for (int index = 0; index < count(); ++index) {
        QLabel *marker = m_markers.at(index);
        QLabel *label = m_labels.at(index);
        switch (this->marker(index)) {
        case Marker::Done:
            WizardLook::setSymbol(marker, QStringLiteral("checkmark.circle.fill"), kMarkerSize,
                ThemeColors::current(ColorToken::Green));
            // The state property records which of the three looks the marker now has.
            marker->setProperty("state", QStringLiteral("done"));
            break;
        case Marker::Current:
            marker->setPixmap(numberedCircle(index + 1, ThemeColors::current(ColorToken::Accent), Qt::white,
                WizardLook::font(font(), 9, QFont::Bold), ratio));
            marker->setProperty("state", QStringLiteral("current"));
            break;
        case Marker::Later:
            marker->setPixmap(numberedCircle(index + 1, WizardLook::color(ColorToken::SecondaryText, 0.3),
                ThemeColors::current(ColorToken::SecondaryText), WizardLook::font(font(), 9, QFont::Medium),
                ratio));
            marker->setProperty("state", QStringLiteral("later"));
            break;
        }
        label->setFont(WizardLook::font(font(), 11, index == m_current ? QFont::DemiBold : QFont::Normal));
        // Labels of done steps and of the current step use the primary text colour; only later
        // steps are dimmed.
        WizardLook::setLabelColor(
            label, ThemeColors::current(index <= m_current ? ColorToken::Text : ColorToken::SecondaryText));
        if (index < m_lines.size()) {
            QPalette palette = m_lines.at(index)->palette();
            palette.setColor(QPalette::Window,
                index < m_current ? ThemeColors::current(ColorToken::Green)
                                  : WizardLook::color(ColorToken::SecondaryText, 0.3));
            m_lines.at(index)->setPalette(palette);
        }
    }
}
