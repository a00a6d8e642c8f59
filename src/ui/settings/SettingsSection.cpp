/*
 * Holds a section's rows in one vertical layout with a divider widget between each two, and paints
 * the section's rounded panel itself. addRow only appends, while setRows rebuilds the layout from
 * a given list and reuses the dividers it made before. m_dividers grows but never shrinks;
 * dividers beyond the rows in use stay hidden.
 */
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
    // Every row but the first gets a divider before it, so n rows get n-1 dividers.
    if (!m_rowWidgets.isEmpty()) {
        QFrame *divider = ViewParts::divider(this);
        m_dividers.append(divider);
        m_layout->addWidget(divider);
    }
    row->setParent(this);
    m_layout->addWidget(row);
    m_rowWidgets.append(row);
}

void SettingsSection::setRows(const QList<QWidget *> &rows)
{
    if (rows == m_rowWidgets)
        return;
    // takeAt removes only layout items; deleting them leaves the widgets alive and still children
    // of this section.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item; // the widgets stay; only their places go
    for (QWidget *old : std::as_const(m_rowWidgets)) {
        if (!rows.contains(old))
            old->hide();
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            // Creates a divider only when this gap has none yet: a third row needs the list to
            // hold two.
            if (m_dividers.size() < i)
                m_dividers.append(ViewParts::divider(this));
            QWidget *divider = m_dividers.at(i - 1);
            m_layout->addWidget(divider);
            divider->show();
        }
        QWidget *row = rows.at(i);
        if (row->parentWidget() != this)
            row->setParent(this);
        m_layout->addWidget(row);
        row->show();
    }
    // Dividers from index rows.size()-1 on are unused. Three rows use dividers 0 and 1 and hide
    // the rest; zero rows hide them all.
    for (qsizetype i = qMax<qsizetype>(rows.size() - 1, 0); i < m_dividers.size(); ++i)
        m_dividers.at(i)->hide();
    m_rowWidgets = rows;
}

void SettingsSection::paintEvent(QPaintEvent *)
{
    // Drawn from the tokens at paint time, so the panel follows a theme switch.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeColors::current(ColorToken::Separator), 1));
    painter.setBrush(ThemeColors::current(ColorToken::SurfaceAlt));
    // The half-pixel inset keeps the 1 px outline inside the widget's rectangle.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}
