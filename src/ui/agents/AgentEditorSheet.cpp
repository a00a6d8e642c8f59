/*
 * Drives the agent editor dialog. The constructor builds the fixed chrome: a title row, a
 * scrolling form area, and a footer with Cancel, the save error, a busy indicator and Save. It
 * also creates an AgentEditorViewModel that holds the working copy. rebuildForm swaps the form
 * between the edit and new-agent layouts whenever the view model's editing state changes. The
 * first show runs loadInitialState once, loading the stored agent before the rule that clears the
 * model on a connector change is switched on. Save goes either straight to save() or through
 * testAndSave(), which awaits a connection test first; both write through the AgentListViewModel
 * and end with accept(). The m_closed flag, raised by done() and the destructor, is checked after
 * every await and timer so nothing runs or writes once the sheet is closing.
 */
#include "ui/agents/AgentEditorSheet.h"

#include "common/Detach.h"
#include "common/Logging.h"
#include "model/Connector.h"
#include "model/PersonaPresets.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/ConnectorPickerBox.h"
#include "ui/agents/PersonaPresetPicker.h"
#include "ui/common/Icons.h"
#include "ui/common/PopoverHost.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Defines the log category that detached tasks in this file report into; the layouts file declares
// the same one.
COLLOQUIN_LOG(lcAgentEditorSheet, "AgentEditorSheet")

AgentEditorSheet::AgentEditorSheet(
    AgentListViewModel &list, std::optional<Agent> editing, Dependencies dependencies, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_editing(std::move(editing))
    , m_reloadApp(std::move(dependencies.reloadApp))
    , m_manageConnectors(std::move(dependencies.manageConnectors))
    , m_selectedPresetCategory(PersonaPresets::categories().value(0))
{
    setObjectName(QStringLiteral("agentEditorSheet"));
    // Window-modal: it blocks only its parent window while open, which matches showing it with
    // open() instead of a nested exec() loop.
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    // The view model is a QObject child of the sheet, so it lives exactly as long as the sheet.
    // The test, model fetcher and avatar importer move into it here; reloadApp and
    // manageConnectors were already moved out in the initializer list.
    m_editor = new AgentEditorViewModel(std::move(dependencies.test), std::move(dependencies.fetchModels),
        std::move(dependencies.importAvatar), this);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 12, 16, 12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    QFont headline = m_title->font();
    headline.setPixelSize(15);
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    QToolButton *close = ViewParts::closeButton(this);
    close->setToolTip(tr("Cancel"));
    connect(close, &QToolButton::clicked, this, &AgentEditorSheet::reject);
    m_close = close;
    titleRow->addWidget(close);
    stack->addLayout(titleRow);
    stack->addWidget(ViewParts::divider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("editorScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar is always on, so the form's width stays the same whether or not its content
    // overflows the 600-pixel sheet.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stack->addWidget(m_scroll, 1);
    stack->addWidget(ViewParts::divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Not auto-default, so Return never activates Cancel; Save below is the one default button.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &AgentEditorSheet::reject);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    m_saveErrorLabel = new QLabel(this);
    m_saveErrorLabel->setObjectName(QStringLiteral("saveError"));
    m_saveErrorLabel->setTextFormat(Qt::PlainText);
    m_saveErrorLabel->setWordWrap(true);
    QFont caption = m_saveErrorLabel->font();
    caption.setPixelSize(11);
    m_saveErrorLabel->setFont(caption);
    // At most two lines.
    m_saveErrorLabel->setMaximumHeight(QFontMetrics(caption).lineSpacing() * 2 + 2);
    // A width cap so a long message wraps within its two lines instead of pushing Save out of the
    // footer.
    m_saveErrorLabel->setMaximumWidth(260);
    // The error is drawn in the theme's red, read once here at construction.
    QPalette red = m_saveErrorLabel->palette();
    red.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::Red));
    m_saveErrorLabel->setPalette(red);
    m_saveErrorLabel->hide();
    footer->addWidget(m_saveErrorLabel);
    auto *saving = new QProgressBar(this);
    saving->setObjectName(QStringLiteral("savingIndicator"));
    // A 0..0 range turns the bar into a busy animation with no percentage. setIsSaving shows it
    // only while an edit-layout save is testing.
    saving->setRange(0, 0);
    saving->setTextVisible(false);
    saving->setFixedSize(32, 8);
    saving->hide();
    m_saving = saving;
    footer->addWidget(saving);
    m_save = new QPushButton(tr("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The default-button shortcut can reach here too; the button's state is the gate.
        if (!m_save->isEnabled() || m_closed)
            return;
        // The edit layout always tests before writing. The new-agent layout writes directly,
        // relying on canSave having enabled the button.
        if (m_editor->isEditing())
            detach(testAndSave(), lcAgentEditorSheet(), QStringLiteral("Saving an agent"));
        else
            save();
    });
    footer->addWidget(m_save);
    stack->addLayout(footer);

    // A connector change after the sheet appeared clears the model; any connector or model
    // change makes the last test result stale.
    connect(m_editor, &AgentEditorViewModel::connectorChanged, this, [this] {
        // The flag is down while loadInitialState loads the stored agent, so that connector keeps
        // its stored model. After loading, a user's connector switch starts from an empty,
        // non-custom model.
        if (m_connectorChangeEnabled) {
            m_editor->setModel(QString());
            m_editor->setIsCustomModel(false);
        }
        m_editor->setTestResult(std::nullopt);
        // The model list is refetched for the new connector, then the model section is shown or
        // hidden for it.
        m_editor->loadModels(m_list.connectors());
        followConnector();
    });
    connect(m_editor, &AgentEditorViewModel::modelChanged, this,
        [this] { m_editor->setTestResult(std::nullopt); });
    // Connected before the Save-button loop below, so for isEditingChanged rebuildForm runs first
    // and updateSaveButton then works on the new form.
    connect(m_editor, &AgentEditorViewModel::isEditingChanged, this, &AgentEditorSheet::rebuildForm);
    for (auto signal : {&AgentEditorViewModel::nameChanged, &AgentEditorViewModel::testResultChanged,
             &AgentEditorViewModel::isEditingChanged})
        connect(m_editor, signal, this, &AgentEditorSheet::updateSaveButton);
    // The first form reflects the view model as constructed; load() at the first show may flip
    // isEditing, which rebuilds it.
    rebuildForm();
}

AgentEditorSheet::~AgentEditorSheet()
{
    // The working copy goes with the sheet: a test still running is stopped, its result dropped.
    m_closed = true;
    // m_closed is raised before the test is abandoned, so testAndSave, if it resumes, returns
    // without writing.
    if (m_editor->isTesting())
        m_editor->abandonTest();
}

// Qt sends a show event each time the dialog is shown, also after a hide; m_appeared limits the
// initial load to the first one.
void AgentEditorSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_appeared)
        loadInitialState();
}

void AgentEditorSheet::loadInitialState()
{
    // The guard is repeated here because this method is public and may be called directly, before
    // or after the first show.
    if (m_appeared)
        return;
    m_appeared = true;
    // The list view model is refreshed before the working copy is built, so connectors() below
    // reads current data.
    m_list.loadAgents();
    // The connector that loading sets must not clear the loaded model: the flag stays down
    // until loading is over (it still clears the test result and reloads the models).
    m_editor->load(m_editing);
    // A new agent starts on the first connector the picker offers when the default one is not
    // there: the box and the model list then show a connector this installation has.
    const QStringList offered = ConnectorPickerBox::offeredCommands(m_list.connectors());
    // A new agent whose connector is not among the offered commands takes the first offered one.
    // This step needs the offered list to be non-empty.
    if (!m_editor->isEditing() && !offered.contains(m_editor->connector()))
        m_editor->setConnector(offered.first());
    const QString model = m_editor->model();
    if (!model.isEmpty()) {
        // A stored model id that matches no built-in id of the chosen connector is flagged as
        // custom; an empty model is left unflagged.
        bool builtIn = false;
        for (const ConnectorModel &entry : Connector::defaultModels(m_editor->connector()))
            builtIn = builtIn || entry.id == model;
        if (!builtIn)
            m_editor->setIsCustomModel(true);
    }
    // Loaded here as well, because the fallback connector above is set only in some cases and the
    // stored one raises no change.
    m_editor->loadModels(m_list.connectors());
    // Raised only after load() and the fallback connector, so neither of those connector changes
    // cleared the model.
    m_connectorChangeEnabled = true;
    // The connectors changed (set up, detected or removed meanwhile): the model list follows
    // the chosen connector as it is stored now.
    connect(&m_list, &AgentListViewModel::connectorsChanged, this,
        [this] { m_editor->loadModels(m_list.connectors()); });
}

bool AgentEditorSheet::save()
{
    // A closed sheet writes nothing, even if a late caller reaches here.
    if (m_closed)
        return false;
    // The record is built once and goes to updateAgent or createAgent according to the editing
    // state; an empty returned string means the write succeeded.
    const Agent agent = m_editor->buildAgent();
    const QString error = m_editor->isEditing() ? m_list.updateAgent(agent) : m_list.createAgent(agent);
    if (!error.isEmpty()) {
        setSaveError(error);
        return false;
    }
    // reloadApp is optional; when given, it refreshes the app's data before the dialog closes.
    if (m_reloadApp)
        m_reloadApp();
    accept();
    return true;
}

QCoro::Task<> AgentEditorSheet::testAndSave()
{
    // A second press while a test-and-save is running is ignored; m_isSaving also keeps the edit
    // layout's Save disabled meanwhile.
    if (m_isSaving || m_closed)
        co_return;
    // A QPointer, because the sheet may be deleted while the coroutine is suspended and a bare
    // this would then dangle.
    QPointer<AgentEditorSheet> self(this);
    setIsSaving(true);
    // A previous attempt's error is cleared before the new one starts.
    setSaveError(std::nullopt);
    QCoro::Task<> test = m_editor->testConnection();
    co_await std::move(test);
    // Closed meanwhile: the save is abandoned and nothing is written.
    if (!self || m_closed)
        co_return;
    // Read after the await. A missing result gets a fixed message, a failed one shows its own
    // error, and only a success leads to save().
    const std::optional<AgentTestResult> result = m_editor->testResult();
    // The indicator goes off before save(), so a failed write shows its error with Save enabled
    // again.
    setIsSaving(false);
    if (!result)
        setSaveError(tr("接続テストに失敗しました"));
    else if (!result->success)
        setSaveError(result->error);
    else
        save();
}

void AgentEditorSheet::done(int result)
{
    // The close-down runs once, whichever path (accept, reject, Escape) reaches done; later calls
    // only forward to QDialog.
    if (!m_closed) {
        m_closed = true;
        if (m_editor->isTesting())
            m_editor->abandonTest();
        // The popover and the child sheets are held in QPointers, so one already deleted is
        // skipped here.
        if (m_presetPopover)
            m_presetPopover->close();
        if (m_avatarPicker)
            m_avatarPicker->close();
        if (m_imageEditor)
            m_imageEditor->close();
    }
    QDialog::done(result);
}

void AgentEditorSheet::setIsSaving(bool saving)
{
    m_isSaving = saving;
    // The indicator appears only in the edit layout, where Save runs the test; the new-agent
    // layout shows its own test indicator.
    m_saving->setVisible(saving && m_editor->isEditing());
    updateSaveButton();
}

void AgentEditorSheet::setSaveError(const std::optional<QString> &error)
{
    // nullopt hides the label; any value, even an empty string, shows it.
    m_saveError = error;
    m_saveErrorLabel->setText(error.value_or(QString()));
    m_saveErrorLabel->setToolTip(error.value_or(QString()));
    m_saveErrorLabel->setVisible(error.has_value());
}

void AgentEditorSheet::updateSaveButton()
{
    // The title is refreshed here too, because isEditingChanged reaches this method.
    m_title->setText(m_editor->isEditing() ? tr("Edit Agent") : tr("New Agent"));
    // Edit layout: a non-empty name and no save in progress. New-agent layout: whatever the view
    // model's canSave decides.
    if (m_editor->isEditing())
        m_save->setEnabled(!m_editor->name().isEmpty() && !m_isSaving);
    else
        m_save->setEnabled(m_editor->canSave());
}

void AgentEditorSheet::switchToImageEditor()
{
    // The picker closes itself right after calling this.
    QPointer<AgentEditorSheet> self(this);
    // Deferred by kHandOverMs so the picker can finish closing before another window-modal sheet
    // opens over the same parent. self and m_closed are checked because the sheet may be gone or
    // closed by then.
    QTimer::singleShot(kHandOverMs, this, [self] {
        if (self && !self->m_closed)
            self->openImageEditor();
    });
}

void AgentEditorSheet::openImageEditor()
{
    // At most one image editor at a time; m_imageEditor turns null again once the editor deletes
    // itself on close.
    if (m_imageEditor)
        return;
    // It asks for the image file itself once shown; a crop it applies becomes the working
    // copy's avatar (stored only with Save).
    auto *editor = new AvatarImageEditorSheet(m_editor->avatar(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // A new avatar goes straight into the working copy; nothing is persisted until Save.
    connect(editor, &AvatarImageEditorSheet::avatarChanged, m_editor, &AgentEditorViewModel::setAvatar);
    m_imageEditor = editor;
    editor->open();
}

void AgentEditorSheet::openAvatarPicker()
{
    // At most one picker at a time, and none once the sheet is closing.
    if (m_avatarPicker || m_closed)
        return;
    auto *picker = new AvatarPickerSheet(m_editor->avatar(), this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &AvatarPickerSheet::avatarChanged, m_editor, &AgentEditorViewModel::setAvatar);
    // The picker's upload action hands over to the image editor through the delayed switch.
    picker->setUploadAction([this] { switchToImageEditor(); });
    m_avatarPicker = picker;
    picker->open();
}

void AgentEditorSheet::openPresetPopover()
{
    // A visible popover is left as it is. One that closed has scheduled its own deletion, so a
    // fresh one is built.
    if (showPresetPopover())
        return;
    // The picker opens on the category last chosen in this sheet, initially the first one
    // PersonaPresets lists.
    auto *picker = new PersonaPresetPicker(m_selectedPresetCategory);
    auto *host = new PopoverHost(picker, this);
    host->setObjectName(QStringLiteral("presetPopover"));
    connect(picker, &PersonaPresetPicker::categoryChanged, this,
        [this](const QString &category) { m_selectedPresetCategory = category; });
    // The host is the context, so this connection ends with it. Choosing a preset applies it to
    // the working copy and closes the popover.
    connect(picker, &PersonaPresetPicker::presetChosen, host, [this, host](const TraitPreset &preset) {
        m_editor->applyPreset(preset);
        host->close();
    });
    connect(host, &PopoverHost::closed, host, &QObject::deleteLater);
    m_presetPopover = host;
    // Anchored at the new-agent layout's preset button; the edit layout has none, so the sheet
    // itself is the anchor there.
    QWidget *anchor = m_form ? m_form->findChild<QWidget *>(QStringLiteral("presetButton")) : nullptr;
    host->popUp(anchor ? anchor : this);
}

PersonaPresetPicker *AgentEditorSheet::presetPicker() const
{
    // Null when no popover is open or it has been deleted; the cast also yields null if its
    // content is of another type.
    return m_presetPopover ? qobject_cast<PersonaPresetPicker *>(m_presetPopover->content()) : nullptr;
}

void AgentEditorSheet::chooseAvatarImage()
{
    auto *dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("avatarFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // One existing file only, filtered to PNG and JPEG by MIME type.
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg")});
    // The import runs detached; a failure is logged under this file's category.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            detach(
                uploadChosenImage(path), lcAgentEditorSheet(), QStringLiteral("Importing an avatar image"));
    });
    dialog->open();
}

QCoro::Task<> AgentEditorSheet::uploadChosenImage(QString path)
{
    QPointer<AgentEditorSheet> self(this);
    // The import yields a warning text, empty when there is nothing to report; it is shown only
    // while the sheet is still open.
    QCoro::Task<QString> upload = m_editor->uploadAvatarImage(path);
    const QString warning = co_await std::move(upload);
    if (!self || m_closed || warning.isEmpty())
        co_return;
    warn(warning);
}

void AgentEditorSheet::warn(const QString &text)
{
    // open() with window modality and delete-on-close, so no nested event loop runs inside the
    // coroutine that calls warn.
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("avatarWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void AgentEditorSheet::rebuildForm()
{
    // The old content (and every binding it holds) goes with the widget.
    m_modelSection = nullptr;
    // Builders set m_modelSection anew. setWidget then deletes the previous form, and with it
    // every connection whose context was one of its widgets.
    m_form = m_editor->isEditing() ? buildEditLayout() : buildNewAgentLayout();
    m_form->setObjectName(
        m_editor->isEditing() ? QStringLiteral("editLayout") : QStringLiteral("newAgentLayout"));
    m_scroll->setWidget(m_form);
    // Only Save answers Return; every other push button of the form stays out of it.
    for (QPushButton *button : m_form->findChildren<QPushButton *>())
        button->setAutoDefault(false);
    // Called after setWidget so the new layout's model section is shown or hidden for the current
    // connector.
    followConnector();
    updateSaveButton();
    // Reapplies the saving indicator's visibility for the layout now shown.
    setIsSaving(m_isSaving);
}

void AgentEditorSheet::followConnector()
{
    // The section is hidden for the apple-intelligence connector and shown for every other; a null
    // section is skipped.
    if (m_modelSection)
        m_modelSection->setVisible(m_editor->connector() != QLatin1String("apple-intelligence"));
}
