/*
 * Shows and edits the wizard's model choice in the advanced step. Input goes out along two routes:
 * choosing a picker entry goes to the view state's choosePickerValue, and typing in the field goes
 * straight to the view model's setModel. Changes to the model, the connector, the fetched list,
 * the fetching flag or the custom flag all come back through refresh. refresh decides which row is
 * shown, keeps the field text in step with the model and rebuilds or reselects the picker. restyle
 * recolours the two captions on each scheme change.
 */
#include "ui/agents/wizard/AgentWizardModelSection.h"
#include "ui/common/ThemeColors.h"

#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/agents/wizard/AgentCreationWizardViewState.h"
#include "ui/agents/wizard/AgentWizardLook.h"
#include "ui/common/ActivityIndicator.h"
#include "ui/sessions/WizardLook.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

AgentWizardModelSection::AgentWizardModelSection(
    AgentCreationWizardViewModel &wizard, AgentCreationWizardViewState &state, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
    , m_state(state)
{
    setObjectName(QStringLiteral("modelSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_caption = AgentWizardLook::caption(tr("Model"), this);
    column->addWidget(m_caption);

    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_picker = new QComboBox(m_row);
    m_picker->setObjectName(QStringLiteral("modelPicker"));
    m_picker->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_picker);
    m_field = new QLineEdit(m_row);
    m_field->setObjectName(QStringLiteral("modelField"));
    m_field->setPlaceholderText(tr("Model ID"));
    // Model ids are shown in the system's fixed-width font at 11 px.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_field->setFont(mono);
    // A stretch of 1 gives the field all of the row's spare width beside the picker.
    row->addWidget(m_field, 1);
    column->addWidget(m_row);

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("modelProgress"));
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    progress->addWidget(new ActivityIndicator(12, m_progress), 0, Qt::AlignVCenter);
    m_progressText = AgentWizardLook::caption(tr("モデル一覧を取得中..."), m_progress);
    progress->addWidget(m_progressText, 0, Qt::AlignVCenter);
    progress->addStretch(1);
    column->addWidget(m_progress);

    // The entry's data is passed on, not its text: the default or custom marker, or the model's
    // id. activated fires only on a user choice, so the setCurrentIndex in refresh does not feed
    // back into the state.
    connect(m_picker, &QComboBox::activated, this,
        [this](int index) { m_state.choosePickerValue(m_picker->itemData(index).toString()); });
    // textEdited is not emitted by setText, so the write-back in refresh does not call setModel a
    // second time.
    connect(m_field, &QLineEdit::textEdited, &m_wizard, &AgentCreationWizardViewModel::setModel);
    connect(&m_wizard, &AgentCreationWizardViewModel::modelChanged, this, &AgentWizardModelSection::refresh);
    connect(
        &m_wizard, &AgentCreationWizardViewModel::connectorChanged, this, &AgentWizardModelSection::refresh);
    connect(&m_state, &AgentCreationWizardViewState::dynamicModelsChanged, this,
        &AgentWizardModelSection::refresh);
    connect(&m_state, &AgentCreationWizardViewState::isFetchingModelsChanged, this,
        &AgentWizardModelSection::refresh);
    connect(&m_state, &AgentCreationWizardViewState::isCustomModelChanged, this,
        &AgentWizardModelSection::refresh);
    restyle();
    refresh();
}

void AgentWizardModelSection::refresh()
{
    using Control = AgentCreationWizardViewState::ModelControl;
    const Control control = m_state.modelControl();
    // The progress row and the picker-and-field row are never shown together.
    m_progress->setVisible(control == Control::progress);
    m_row->setVisible(control != Control::progress);
    m_picker->setVisible(control == Control::picker);
    // In picker mode, the field appears beside the picker only while a custom id is being entered.
    m_field->setVisible(
        control == Control::textField || (control == Control::picker && m_state.isCustomModel()));
    // The field is compared before it is written, because setText would move the cursor of someone
    // who is typing.
    if (m_field->text() != m_wizard.model())
        m_field->setText(m_wizard.model());

    const QList<ConnectorModel> models = m_state.effectiveModels();
    // m_built forces the first build even when the list is empty; otherwise an empty list would
    // compare equal to the empty m_listed and nothing would be built.
    if (!m_built || models != m_listed) {
        m_built = true;
        m_listed = models;
        // Signals are blocked while the entries are cleared and re-added, so the picker's
        // listeners see none of the in-between selections.
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        // Resulting order: Default, separator, the models, separator, Custom...; an empty list
        // gives Default, two separators and Custom....
        m_picker->addItem(tr("Default"), QString::fromLatin1(AgentCreationWizardViewState::kDefaultModel));
        m_picker->insertSeparator(m_picker->count());
        for (const ConnectorModel &model : models)
            m_picker->addItem(model.displayName, model.id);
        m_picker->insertSeparator(m_picker->count());
        m_picker->addItem(tr("Custom..."), QString::fromLatin1(AgentCreationWizardViewState::kCustomModel));
    }
    const QSignalBlocker blocker(m_picker);
    // findData returns -1 when the selection matches no entry's data, which leaves the picker
    // blank.
    m_picker->setCurrentIndex(m_picker->findData(m_state.pickerSelection()));
}

void AgentWizardModelSection::changeEvent(QEvent *event)
{
    // A scheme change restyles the section first and then passes the event on to the base class.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void AgentWizardModelSection::restyle()
{
    WizardLook::setLabelColor(m_caption, ThemeColors::current(ColorToken::SecondaryText));
    WizardLook::setLabelColor(m_progressText, ThemeColors::current(ColorToken::SecondaryText));
}
