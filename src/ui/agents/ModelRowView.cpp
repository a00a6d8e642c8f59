/*
 * Shows the editor's model choice through a picker, a progress line or a free text field, and
 * writes changes back to the editor. refresh rebuilds the picker and sets which controls are
 * visible, based on the listed models, the fetch flag and the custom flag. It runs once at
 * construction and again on any of five editor signals. selection maps the editor's state to an
 * item tag, and choose maps a picked tag back to setModel and setIsCustomModel calls.
 */
#include "ui/agents/ModelRowView.h"

#include "model/Connector.h"
#include "ui/agents/AgentEditorViewModel.h"
#include "ui/common/ThemeColors.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>

ModelRowView::ModelRowView(AgentEditorViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("modelRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_caption = new QLabel(tr("Model"), this);
    QFont subheadline = m_caption->font();
    subheadline.setPixelSize(13);
    m_caption->setFont(subheadline);
    QPalette secondary = m_caption->palette();
    secondary.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
    m_caption->setPalette(secondary);
    row->addWidget(m_caption);

    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("modelPicker"));
    row->addWidget(m_picker, 1);

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("modelProgress"));
    auto *progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    auto *bar = new QProgressBar(m_progress);
    // A range of 0 to 0 turns the bar into a busy indicator with no fixed progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 8);
    progressRow->addWidget(bar);
    auto *fetching = new QLabel(tr("モデル一覧を取得中..."), m_progress);
    QFont caption = fetching->font();
    caption.setPixelSize(11);
    fetching->setFont(caption);
    fetching->setPalette(secondary);
    progressRow->addWidget(fetching);
    progressRow->addStretch(1);
    row->addWidget(m_progress, 1);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("modelIdField"));
    m_field->setPlaceholderText(tr("Model ID"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_field->setFont(mono);
    row->addWidget(m_field, 1);

    connect(m_picker, &QComboBox::activated, this,
        [this](int index) { choose(m_picker->itemData(index).toString()); });
    // Typed text goes straight to the editor's model. textEdited does not fire for setText, so
    // refresh writing the field does not loop back into the editor.
    connect(m_field, &QLineEdit::textEdited, &m_model, &AgentEditorViewModel::setModel);
    // Any one of these signals leads to a full rebuild of the picker and the visibility of the
    // controls.
    for (auto signal : {&AgentEditorViewModel::modelChanged, &AgentEditorViewModel::connectorChanged,
             &AgentEditorViewModel::dynamicModelsChanged, &AgentEditorViewModel::isFetchingModelsChanged,
             &AgentEditorViewModel::isCustomModelChanged})
        connect(&m_model, signal, this, &ModelRowView::refresh);
    refresh();
}

QList<ConnectorModel> ModelRowView::listedModels() const
{
    // A non-empty fetched list replaces the connector's built-in list entirely.
    if (!m_model.dynamicModels().isEmpty())
        return m_model.dynamicModels();
    return Connector::defaultModels(m_model.connector());
}

QString ModelRowView::selection() const
{
    // The custom flag wins even when the model text matches an id in the list.
    if (m_model.isCustomModel())
        return QLatin1String(kCustomTag);
    const QString model = m_model.model();
    // An empty model, when not custom, shows as "Default".
    if (model.isEmpty())
        return QLatin1String(kDefaultTag);
    for (const ConnectorModel &entry : listedModels()) {
        if (entry.id == model)
            return model;
    }
    // A model id that is not in the list, such as one typed earlier or one from another connector,
    // selects "Custom...".
    return QLatin1String(kCustomTag);
}

void ModelRowView::choose(const QString &tag)
{
    // When the setters emit their change signals, refresh runs between the two calls. Custom sets
    // the flag before clearing the model so that the refresh in between already reports Custom
    // rather than Default.
    if (tag == QLatin1String(kDefaultTag)) {
        m_model.setModel(QString());
        m_model.setIsCustomModel(false);
    } else if (tag == QLatin1String(kCustomTag)) {
        m_model.setIsCustomModel(true);
        m_model.setModel(QString());
    } else if (!tag.isEmpty()) {
        m_model.setModel(tag);
        m_model.setIsCustomModel(false);
    }
}

void ModelRowView::refresh()
{
    const QList<ConnectorModel> models = listedModels();
    const bool listed = !models.isEmpty();
    {
        // Signals are blocked so that rebuilding the picker sends no index-change signals.
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        if (listed) {
            m_picker->addItem(tr("Default"), QLatin1String(kDefaultTag));
            m_picker->insertSeparator(m_picker->count());
            for (const ConnectorModel &entry : models)
                m_picker->addItem(entry.displayName, entry.id);
            m_picker->insertSeparator(m_picker->count());
            m_picker->addItem(tr("Custom..."), QLatin1String(kCustomTag));
            m_picker->setCurrentIndex(m_picker->findData(selection()));
        }
    }
    m_picker->setVisible(listed);
    // With nothing listed, the row shows the progress line while a fetch runs and the field
    // otherwise. With a list, the picker is shown and the field appears beside it only for a
    // custom model.
    m_progress->setVisible(!listed && m_model.isFetchingModels());
    m_field->setVisible(listed ? m_model.isCustomModel() : !m_model.isFetchingModels());
    // The field is written only when its text differs from the model. Each edit updates the model,
    // which refreshes this row, so rewriting the same text while typing is avoided.
    if (m_field->text() != m_model.model())
        m_field->setText(m_model.model());
}
