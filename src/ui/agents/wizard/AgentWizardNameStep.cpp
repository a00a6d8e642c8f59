/*
 * Binds the name step to the wizard view model. Edits in the field go to setName, and the dice
 * button calls suggestRandomName. Both nameChanged and existingAgentNamesChanged run refresh,
 * which copies the name back into the field when it differs and shows or hides the duplicate
 * warning. restyle reapplies the title, warning and hint colours and the dice icon on each scheme
 * change.
 */
#include "ui/agents/wizard/AgentWizardNameStep.h"
#include "ui/common/ThemeColors.h"

#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/agents/wizard/AgentWizardLook.h"
#include "ui/common/Icons.h"
#include "ui/sessions/WizardLook.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AgentWizardNameStep::AgentWizardNameStep(AgentCreationWizardViewModel &wizard, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
{
    setObjectName(QStringLiteral("nameStep"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // The title, the field group and the hint row are spaced 24 px apart, with 16 px added above
    // the title.
    stack->setSpacing(24);

    m_title = AgentWizardLook::title(this);
    m_title->setText(tr("エージェントの名前"));
    stack->addSpacing(16);
    stack->addWidget(m_title);

    auto *group = new QVBoxLayout;
    group->setSpacing(12);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("nameField"));
    m_field->setPlaceholderText(tr("エージェント名を入力"));
    m_field->setFont(WizardLook::font(m_field->font(), AgentWizardLook::kTitle3));
    // The field has a fixed width of 320 px and is centred, so it does not stretch with the
    // window.
    m_field->setFixedWidth(320);
    // The field is seeded here, so the refresh at the end of the constructor finds the text equal
    // and leaves it untouched.
    m_field->setText(m_wizard.name());
    group->addWidget(m_field, 0, Qt::AlignHCenter);
    m_random = new QPushButton(tr("ランダム"), this);
    m_random->setObjectName(QStringLiteral("randomNameButton"));
    m_random->setFont(WizardLook::font(m_random->font(), AgentWizardLook::kSubheadline));
    // Auto-default is off so that, inside a dialog, the dice button never becomes the default
    // button and fires on Enter.
    m_random->setAutoDefault(false);
    // Tab focus only: a mouse click on the dice button does not take the focus away from the name
    // field.
    m_random->setFocusPolicy(Qt::TabFocus);
    group->addWidget(m_random, 0, Qt::AlignHCenter);
    m_warning = WizardLook::label(
        tr("この名前は既に使われています"), AgentWizardLook::kCaption, QFont::Normal, ColorToken::Red, this);
    m_warning->setObjectName(QStringLiteral("duplicateWarning"));
    group->addWidget(m_warning, 0, Qt::AlignHCenter);
    stack->addLayout(group);

    auto *hint = new QHBoxLayout;
    hint->setSpacing(6);
    hint->addStretch(1);
    m_hintSymbol = WizardLook::symbol(
        QStringLiteral("lightbulb.fill"), AgentWizardLook::kCaption, ColorToken::Yellow, this);
    m_hint = AgentWizardLook::caption(tr("好きな名前を付けてみましょう"), this);
    hint->addWidget(m_hintSymbol, 0, Qt::AlignVCenter);
    hint->addWidget(m_hint, 0, Qt::AlignVCenter);
    hint->addStretch(1);
    stack->addLayout(hint);

    connect(m_field, &QLineEdit::textEdited, &m_wizard, &AgentCreationWizardViewModel::setName);
    // The lambda drops the clicked flag; the drawn name comes back through nameChanged.
    connect(m_random, &QPushButton::clicked, this, [this] { m_wizard.suggestRandomName(); });
    connect(&m_wizard, &AgentCreationWizardViewModel::nameChanged, this, &AgentWizardNameStep::refresh);
    connect(&m_wizard, &AgentCreationWizardViewModel::existingAgentNamesChanged, this,
        &AgentWizardNameStep::refresh);
    restyle();
    refresh();
}

void AgentWizardNameStep::refresh()
{
    // Written back only when the name changed elsewhere (the dice, the onboarding): rewriting
    // the text the person is typing would move their cursor.
    if (m_field->text() != m_wizard.name())
        m_field->setText(m_wizard.name());
    // Both the name and the list of stored names can change whether the name is a duplicate, which
    // is why both signals lead here.
    m_warning->setVisible(m_wizard.isNameDuplicate());
}

void AgentWizardNameStep::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void AgentWizardNameStep::restyle()
{
    WizardLook::setLabelColor(m_title, ThemeColors::current(ColorToken::Text));
    // The dice icon is fetched again along with the colours on each scheme change.
    m_random->setIcon(Icons::icon(QStringLiteral("dice.fill")));
    WizardLook::setLabelColor(m_warning, ThemeColors::current(ColorToken::Red));
    WizardLook::setSymbol(m_hintSymbol, QStringLiteral("lightbulb.fill"), AgentWizardLook::kCaption,
        ThemeColors::current(ColorToken::Yellow));
    WizardLook::setLabelColor(m_hint, ThemeColors::current(ColorToken::SecondaryText));
}
