#include "ui/settings/SettingsSection.h"

#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal kCornerRadius = 8;

} // namespace

SettingsSection::SettingsSection(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("settingsSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 8, 12, 8);
    m_layout->setSpacing(8);
}

void SettingsSection::addRow(QWidget *row)
{
    if (m_rows > 0)
        m_layout->addWidget(ViewParts::divider(this));
    row->setParent(this);
    m_layout->addWidget(row);
    ++m_rows;
}

void SettingsSection::paintEvent(QPaintEvent *)
{
    // Drawn from the tokens at paint time, so the panel follows a theme switch.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeColors::current(ColorToken::Separator), 1));
    painter.setBrush(ThemeColors::current(ColorToken::SurfaceAlt));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}
