/*
 * Shows a TraitSelection as read-only chips. chipTexts turns each set trait into a "caption:
 * value" text, and rebuild replaces the flow layout's labels with one label per text, or shows the
 * empty label when there are none. setTraits rebuilds only when the selection differs. A
 * colour-scheme change also rebuilds, so the chips and the empty label pick up the new colours.
 */
#include "ui/agents/TraitDisplayView.h"

#include "model/Traits.h"
#include "ui/common/FlowLayout.h"
#include "ui/common/ThemeColors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Appends a chip text only when the trait is set, so an unset trait leaves no gap in the list.
template<TraitEnum E> void addChip(QStringList &texts, const QString &caption, const std::optional<E> &value)
{
    if (value)
        texts << caption + QStringLiteral(": ") + Traits::displayName(*value);
}

} // namespace

TraitDisplayView::TraitDisplayView(const TraitSelection &traits, QWidget *parent)
    : QWidget(parent)
    , m_traits(traits)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(tr("未設定"), this);
    m_empty->setObjectName(QStringLiteral("traitsEmpty"));
    QFont caption = m_empty->font();
    caption.setPixelSize(11);
    m_empty->setFont(caption);
    column->addWidget(m_empty);
    m_chips = new QWidget(this);
    new FlowLayout(6, m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);
    rebuild();
}

QStringList TraitDisplayView::captions()
{
    return {tr("口調"), tr("ロール"), tr("思考"), tr("テンション"), tr("価値観"), tr("レンズ"), tr("表現")};
}

QStringList TraitDisplayView::chipTexts(const TraitSelection &traits)
{
    // The caption indexes must line up with the trait fields below. TraitPickerRow::addBoundRows
    // pairs the same indexes with the same fields.
    const QStringList names = captions();
    QStringList texts;
    addChip(texts, names.at(0), traits.tone);
    addChip(texts, names.at(1), traits.role);
    addChip(texts, names.at(2), traits.thinking);
    addChip(texts, names.at(3), traits.energy);
    addChip(texts, names.at(4), traits.values);
    addChip(texts, names.at(5), traits.knowledge);
    addChip(texts, names.at(6), traits.expression);
    return texts;
}

void TraitDisplayView::setTraits(const TraitSelection &traits)
{
    // An equal selection keeps the chips already shown.
    if (traits == m_traits)
        return;
    m_traits = traits;
    rebuild();
}

QList<QLabel *> TraitDisplayView::chips() const
{
    // Only direct children named traitChip count, and rebuild deletes old chips at once, so this
    // lists just the chips now shown.
    return m_chips->findChildren<QLabel *>(QStringLiteral("traitChip"), Qt::FindDirectChildrenOnly);
}

void TraitDisplayView::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        rebuild();
    QWidget::changeEvent(event);
}

void TraitDisplayView::rebuild()
{
    QLayout *flow = m_chips->layout();
    // takeAt(0) empties the layout one item at a time, and both the chip label and its layout item
    // are deleted.
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList texts = chipTexts(m_traits);
    QPalette secondary = m_empty->palette();
    secondary.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
    m_empty->setPalette(secondary);
    // Exactly one of the two is visible: the empty label when no trait is set, the chips
    // otherwise.
    m_empty->setVisible(texts.isEmpty());
    m_chips->setVisible(!texts.isEmpty());
    QColor background = ThemeColors::current(ColorToken::Accent);
    // The chip fill is the accent colour at one tenth opacity. alpha() gives that opacity back on
    // the 0–255 scale for the rgba() in the style sheet.
    background.setAlphaF(0.1);
    const QString style = QStringLiteral("QLabel { background: rgba(%1, %2, %3, %4); border-radius: 4px;"
                                         " padding: 4px 8px; color: %5; }")
                              .arg(background.red())
                              .arg(background.green())
                              .arg(background.blue())
                              .arg(background.alpha())
                              .arg(ThemeColors::current(ColorToken::Text).name());
    for (const QString &text : texts) {
        auto *chip = new QLabel(m_chips);
        chip->setObjectName(QStringLiteral("traitChip"));
        chip->setTextFormat(Qt::PlainText);
        chip->setText(text);
        QFont font = chip->font();
        font.setPixelSize(10);
        chip->setFont(font);
        chip->setStyleSheet(style);
        flow->addWidget(chip);
    }
    // The number of chips and wrapped lines may have changed, so the parent layout is asked to
    // recompute this view's size.
    updateGeometry();
}
