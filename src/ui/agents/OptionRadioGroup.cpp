/*
 * Builds a column of radio buttons from label and tag pairs and reports clicks through picked. The
 * buttons are not auto-exclusive. Instead, setValue checks exactly the buttons whose tag equals
 * the value, so a value no option has leaves every button unchecked. The three option lists give
 * the labels and tags for the effort, sandbox and approval choices.
 */
#include "ui/agents/OptionRadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

OptionRadioGroup::OptionRadioGroup(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (int i = 0; i < m_options.size(); ++i) {
        auto *button = new QRadioButton(m_options.at(i).first, this);
        // With auto-exclusivity off, setValue is able to uncheck every button and clicking a
        // checked button leaves it checked through setValue.
        button->setAutoExclusive(false);
        QFont font = button->font();
        font.setPixelSize(12);
        button->setFont(font);
        // The index is captured by value. setValue runs before picked is emitted, so listeners see
        // the group already showing the new choice.
        connect(button, &QRadioButton::clicked, this, [this, i] {
            setValue(m_options.at(i).second);
            Q_EMIT picked(m_options.at(i).second);
        });
        column->addWidget(button);
        m_buttons << button;
    }
}

void OptionRadioGroup::setValue(const QString &value)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(m_options.at(i).second == value);
}

std::optional<QString> OptionRadioGroup::checkedTag() const
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->isChecked())
            return m_options.at(i).second;
    }
    return std::nullopt;
}

OptionRadioGroup::Options OptionRadioGroup::effortOptions()
{
    // The automatic effort option uses an empty tag, while the other effort options use their
    // level names.
    return {{tr("自動 (default)"), QString()}, {tr("低 (low)"), QStringLiteral("low")},
        {tr("標準 (medium)"), QStringLiteral("medium")}, {tr("高 (high)"), QStringLiteral("high")}};
}

OptionRadioGroup::Options OptionRadioGroup::sandboxOptions()
{
    return {{tr("読み込みのみ (read-only)"), QStringLiteral("read-only")},
        {tr("読み書き (workspace-write)"), QStringLiteral("workspace-write")},
        {tr("全許可 (danger-full-access)"), QStringLiteral("danger-full-access")}};
}

OptionRadioGroup::Options OptionRadioGroup::approvalOptions()
{
    return {{tr("全自動 (yolo)"), QStringLiteral("yolo")},
        {tr("編集のみ自動 (auto_edit)"), QStringLiteral("auto_edit")},
        {tr("読み取り専用 (plan)"), QStringLiteral("plan")}};
}
