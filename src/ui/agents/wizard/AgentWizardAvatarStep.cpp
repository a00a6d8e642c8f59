/*
 * Shows the wizard's avatar choice as a four-column grid of preset buttons, plus a preview pill
 * with the current name. Each cell click asks the view model to set that preset's avatar. The view
 * model's avatarChanged and nameChanged signals then call refresh, which re-marks the selected
 * cell and updates the title and preview, so the grid never sets its own selection. Cells paint
 * themselves: the avatar in a fixed square at the top, enlarged with an accent ring when selected,
 * a dotted outline when focused, and the label underneath. A colour-scheme change re-applies the
 * colours set in restyle.
 */
#include "ui/agents/wizard/AgentWizardAvatarStep.h"
#include "ui/common/ThemeColors.h"

#include "model/AgentAvatar.h"
#include "ui/agents/AvatarView.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/agents/wizard/AgentWizardLook.h"
#include "ui/common/TextMetrics.h"
#include "ui/sessions/WizardLook.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kRingGap = 3;
constexpr int kRingWidth = 3;
constexpr qreal kSelectedScale = 1.1;
constexpr int kLabelSize = 10;
constexpr int kLabelGap = 4;

// The avatar with its ring at the selected scale, and a pixel of margin.
int pictureSide()
{
    // Sized for the largest drawing so that selecting a cell never changes its layout size: (56 +
    // 2 × (3 + 3)) × 1.1 = 74.8, truncated to 74, plus 2 gives 76.
    return int((AgentWizardAvatarCell::kAvatar + 2 * (kRingGap + kRingWidth)) * kSelectedScale) + 2;
}

} // namespace

AgentWizardAvatarCell::AgentWizardAvatarCell(QString presetId, QString label, QWidget *parent)
    : QAbstractButton(parent)
    , m_presetId(std::move(presetId))
    , m_label(std::move(label))
{
    setObjectName(QStringLiteral("avatarCell"));
    setAccessibleName(m_label);
    setToolTip(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(WizardLook::font(font(), kLabelSize));
}

// Repaints only on a real change, since refresh calls this for every cell on each avatar or name
// change.
void AgentWizardAvatarCell::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize AgentWizardAvatarCell::sizeHint() const
{
    // The names are Japanese, drawn in a fallback font taller than the interface font's height.
    return {qMax(pictureSide(), TextMetrics::advance(m_label, font()) + 4),
        pictureSide() + kLabelGap + TextMetrics::lineHeight(m_label, font())};
}

void AgentWizardAvatarCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal scale = m_selected ? kSelectedScale : 1.0;
    // The picture is centred in the top square of pictureSide, not in the whole cell, so a wider
    // or taller cell moves the label but not the avatar.
    const QPointF centre(width() / 2.0, pictureSide() / 2.0);
    // 56 px normally, 61.6 px when selected.
    const qreal side = kAvatar * scale;
    AvatarView::paint(painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
        AgentAvatar::preset(m_presetId));
    if (m_selected) {
        // The ring's circle runs 3 px outside the avatar, its stroke centred on it.
        const qreal ring = (kAvatar + 2 * kRingGap + kRingWidth) * scale;
        painter.setPen(QPen(ThemeColors::current(ColorToken::Accent), kRingWidth * scale));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, ring / 2, ring / 2);
    }
    if (hasFocus()) {
        painter.setPen(QPen(WizardLook::color(ColorToken::Accent, 0.6), 1, Qt::DotLine));
        // Inset by half a pixel so the 1 px dotted line lies on pixel centres and stays inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    painter.setPen(ThemeColors::current(m_selected ? ColorToken::Text : ColorToken::SecondaryText));
    // The label area starts below the picture square and the gap, and it takes the rest of the
    // cell's height.
    painter.drawText(QRect(0, pictureSide() + kLabelGap, width(), height() - pictureSide() - kLabelGap),
        Qt::AlignHCenter | Qt::AlignTop, m_label);
}

AgentWizardAvatarStep::AgentWizardAvatarStep(AgentCreationWizardViewModel &wizard, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
{
    setObjectName(QStringLiteral("avatarStep"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    stack->addSpacing(8);
    m_title = AgentWizardLook::title(this);
    stack->addWidget(m_title);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const QList<AgentAvatar::Preset> &presets = AgentAvatar::presets();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        auto *cell = new AgentWizardAvatarCell(presets.at(i).name, presets.at(i).label, this);
        // Presets fill the rows left to right: index 5 lands at row 1, column 1.
        grid->addWidget(cell, int(i / 4), int(i % 4), Qt::AlignCenter);
        connect(cell, &QAbstractButton::clicked, this,
            [this, id = presets.at(i).name] { m_wizard.setAvatar(AgentAvatar::preset(id)); });
        m_cells.append(cell);
    }
    // Equal stretch keeps the four columns the same width however long the labels are.
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, 1);
    stack->addLayout(grid);

    m_previewPill = new QWidget(this);
    m_previewPill->setObjectName(QStringLiteral("avatarPreview"));
    m_previewPill->setAttribute(Qt::WA_StyledBackground);
    auto *pill = new QHBoxLayout(m_previewPill);
    pill->setContentsMargins(16, 8, 16, 8);
    pill->setSpacing(8);
    m_preview = new AvatarView(m_wizard.avatar(), 32, m_previewPill);
    m_previewName = new QLabel(m_previewPill);
    m_previewName->setObjectName(QStringLiteral("previewName"));
    m_previewName->setTextFormat(Qt::PlainText);
    m_previewName->setFont(WizardLook::font(font(), AgentWizardLook::kSubheadline, QFont::Medium));
    pill->addWidget(m_preview, 0, Qt::AlignVCenter);
    pill->addWidget(m_previewName, 0, Qt::AlignVCenter);
    stack->addWidget(m_previewPill, 0, Qt::AlignHCenter);

    connect(&m_wizard, &AgentCreationWizardViewModel::avatarChanged, this, &AgentWizardAvatarStep::refresh);
    connect(&m_wizard, &AgentCreationWizardViewModel::nameChanged, this, &AgentWizardAvatarStep::refresh);
    // Colours are applied here once and afterwards only on scheme changes; refresh then fills the
    // title, selection and preview from the view model's current state.
    restyle();
    refresh();
}

void AgentWizardAvatarStep::refresh()
{
    m_title->setText(tr("「%1」のアバターを選択").arg(m_wizard.name()));
    const AgentAvatar &avatar = m_wizard.avatar();
    for (AgentWizardAvatarCell *cell : m_cells)
        cell->setSelected(avatar == AgentAvatar::preset(cell->presetId()));
    m_preview->setAvatar(avatar);
    m_previewName->setText(m_wizard.name());
}

void AgentWizardAvatarStep::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void AgentWizardAvatarStep::restyle()
{
    WizardLook::setLabelColor(m_title, ThemeColors::current(ColorToken::Text));
    WizardLook::setLabelColor(m_previewName, ThemeColors::current(ColorToken::Text));
    // The pill background is built from the secondary text colour and 0.06, and it is recomputed
    // on each scheme change so it follows the theme.
    m_previewPill->setStyleSheet(
        QStringLiteral("QWidget#avatarPreview { background: %1; border-radius: %2px; }")
            .arg(WizardLook::css(WizardLook::color(ColorToken::SecondaryText, 0.06)))
            .arg(24));
}
