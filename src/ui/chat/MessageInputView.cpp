/*
 * Composer under the chat: a text field with attach, send and stop buttons, slash-command and
 * mention completion lists, and a strip of pending attachments. Editor changes flow into
 * CompletionState, which decides which list shows and may start a file search. runFileSearch waits
 * a short pause, scans folders asynchronously, and stores rows only if it is still the newest
 * search of the same session. Attachments are not held here: every add or remove rewrites
 * ChatViewModel's pending list, whose change signal refreshes the strip and the send button, and
 * thumbnails are decoded off the UI thread and patched in by id.
 */
#include "ui/chat/MessageInputView.h"

#include "app/ChatViewModel.h"
#include "app/TutorialTargetRegistry.h"
#include "common/Detach.h"
#include "common/Id.h"
#include "common/Logging.h"
#include "common/Sleeper.h"
#include "connectors/WorkspaceManager.h"
#include "ui/chat/AttachmentChipStrip.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/CompletionListView.h"
#include "ui/chat/ComposerImages.h"
#include "ui/chat/ComposerTextEdit.h"
#include "ui/common/Icons.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

COLLOQUIN_LOG(lcMessageInput, "MessageInputView")

namespace {

// A new search waits this long before scanning, so a quick later change can make it stale before
// any disk work starts.
constexpr std::chrono::milliseconds kFileSearchPause {150};

// The production pause; one for the process, so a pause outlives the composer that started it.
Sleeper &timerSleeper()
{
    // A function-local static, so every composer shares one sleeper that lives until the process
    // ends.
    static TimerSleeper sleeper;
    return sleeper;
}

// Shared setup for the attach, send and stop buttons: a flat button with a tinted symbol at the
// given size.
QToolButton *symbolButton(const QString &name, ColorToken colour, int size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(name, colour));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Both the main Return key and the keypad Enter key count.
bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

MessageInputView::MessageInputView(ChatViewModel &chat, ComposerEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_environment(std::move(environment))
    , m_workspace(std::make_shared<WorkspaceManager>(m_environment.workspaceRoot))
{
    setObjectName(QStringLiteral("messageInput"));
    setAcceptDrops(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_slashList = new CompletionListView(this);
    m_slashList->setObjectName(QStringLiteral("slashList"));
    m_mentionList = new CompletionListView(this);
    m_mentionList->setObjectName(QStringLiteral("mentionList"));
    m_strip = new AttachmentChipStrip(this);
    column->addWidget(m_slashList);
    column->addWidget(m_mentionList);
    column->addWidget(m_strip);

    m_inputRow = new QWidget(this);
    m_inputRow->setObjectName(QStringLiteral("messageInputRow"));
    auto *row = new QHBoxLayout(m_inputRow);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_attach = symbolButton(QStringLiteral("paperclip"), ColorToken::SecondaryText, 16, m_inputRow);
    m_attach->setObjectName(QStringLiteral("attachButton"));
    m_attach->setToolTip(tr("Attach file"));
    m_editor = new ComposerTextEdit(m_inputRow);
    m_editor->setPlaceholderText(tr("Type a message..."));
    // The filter lets handleKey see the editor's keys before the editor does.
    m_editor->installEventFilter(this);
    m_send = symbolButton(QStringLiteral("arrow.up.circle.fill"), ColorToken::Accent, 20, m_inputRow);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setToolTip(tr("Send"));
    m_stop = symbolButton(QStringLiteral("stop.circle.fill"), ColorToken::Red, 20, m_inputRow);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setToolTip(tr("Stop"));
    row->addWidget(m_attach, 0, Qt::AlignVCenter);
    row->addWidget(m_editor, 1, Qt::AlignVCenter);
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    row->addWidget(m_stop, 0, Qt::AlignVCenter);
    column->addWidget(m_inputRow);

    // Typed text drives completion. Pasted or dropped images and files become attachments.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &MessageInputView::onTextChanged);
    connect(m_editor, &ComposerTextEdit::imagePasted, this,
        [this](const QByteArray &png) { addImageAttachment(png, QStringLiteral("Pasted Image.png")); });
    connect(m_editor, &ComposerTextEdit::attachmentsDropped, this, &MessageInputView::handleDrop);
    connect(m_attach, &QToolButton::clicked, this, &MessageInputView::openFilePanel);
    connect(m_send, &QToolButton::clicked, this, &MessageInputView::sendRequested);
    connect(m_stop, &QToolButton::clicked, this, &MessageInputView::cancelRequested);
    connect(m_mentionList, &CompletionListView::rowChosen, this, &MessageInputView::chooseCandidate);
    connect(m_slashList, &CompletionListView::rowChosen, this, &MessageInputView::chooseSlashCommand);
    connect(m_strip, &AttachmentChipStrip::removeRequested, this, &MessageInputView::removeAttachment);
    // The strip and the send button follow the view model's pending list, whoever changes it.
    connect(&m_chat, &ChatViewModel::pendingAttachmentsChanged, this, [this] {
        m_strip->setAttachments(m_chat.pendingAttachments());
        updateButtons();
    });
    connect(&m_chat, &ChatViewModel::isLoadingChanged, this, &MessageInputView::updateButtons);

    // Initial sync with attachments that were already pending when the view was created.
    m_strip->setAttachments(m_chat.pendingAttachments());
    updateButtons();
}

MessageInputView::~MessageInputView() = default;

void MessageInputView::setSession(const Session &session)
{
    // File candidates are cleared only when the session changes. Setting the same session again
    // keeps them.
    if (session.id != m_sessionId)
        m_completion.setFileCandidates({});
    m_agents = session.agents;
    m_sessionId = session.id;
    refreshLists();
}

QString MessageInputView::text() const
{
    return m_editor->messageText();
}

void MessageInputView::setText(const QString &text)
{
    const QString oldText = m_editor->toPlainText();
    // m_settingText makes onTextChanged skip programmatic edits; afterTextSet updates the
    // completion instead.
    m_settingText = true;
    m_editor->setMessageText(text);
    m_settingText = false;
    // The caret goes to the end after a programmatic set, so typing continues after the new text.
    m_editor->moveCursor(QTextCursor::End);
    afterTextSet(oldText);
}

void MessageInputView::applyText(const QString &text)
{
    // Only what the choice changed is replaced: soft breaks of long lines elsewhere stay.
    const QString oldText = m_editor->toPlainText();
    m_settingText = true;
    m_editor->replaceChanged(oldText, text);
    m_settingText = false;
    m_editor->moveCursor(QTextCursor::End);
    afterTextSet(oldText);
}

void MessageInputView::afterTextSet(const QString &oldText)
{
    // A set text has no caret of the user's: the completion estimates where the change is.
    const QString newText = m_editor->toPlainText();
    // No change in the text means no completion update.
    if (newText == oldText)
        return;
    // Resetting the last stretch means the next typed change is never compared with the stretch
    // from before the set.
    m_lastNear.reset();
    afterTextChange(m_completion.updateMentionState(oldText, newText));
}

void MessageInputView::onTextChanged()
{
    if (m_settingText)
        return;
    // Only the stretch around the caret decides the lists. When it is as it was (only the
    // composition changed, or text far from the caret), there is nothing new for the
    // completion, which sees committed text only.
    CompletionState::Near near
        = CompletionState::Near::around(m_editor->textLength(), m_editor->textCursor().position());
    near.text = m_editor->textBetween(near.start, near.caret + CompletionState::Near::kReach);
    if (near == m_lastNear) {
        updateButtons();
        return;
    }
    m_lastNear = near;
    afterTextChange(m_completion.updateMentionState(near));
}

void MessageInputView::afterTextChange(const std::optional<CompletionState::FileSearch> &search)
{
    // The search is detached and checks on its own whether it is still current.
    if (search)
        detach(runFileSearch(*search, m_sessionId), lcMessageInput(), QStringLiteral("file search"));
    refreshLists();
    updateButtons();
}

void MessageInputView::refreshLists()
{
    if (m_completion.isSlashListShown())
        m_slashList->setCommands(m_completion.filteredSlashCommands(), m_completion.slashIndex());
    else
        m_slashList->hide();
    if (m_completion.isMentionListShown(m_agents))
        m_mentionList->setCandidates(m_completion.mentionCandidates(m_agents), m_completion.mentionIndex());
    else
        m_mentionList->hide();
}

void MessageInputView::updateButtons()
{
    // Send and stop swap places while loading. Send is enabled with text or with at least one
    // pending attachment.
    const bool loading = m_chat.isLoading();
    m_send->setVisible(!loading);
    m_stop->setVisible(loading);
    m_send->setEnabled(m_editor->holdsText() || !m_chat.pendingAttachments().isEmpty());
}

void MessageInputView::submitInput()
{
    // Return first picks the highlighted entry of an open list, slash commands before mentions.
    if (m_completion.isSlashListShown()) {
        chooseSlashCommand(m_completion.slashIndex());
        return;
    }
    if (m_completion.isMentionListShown(m_agents)) {
        chooseCandidate(m_completion.mentionIndex());
        return;
    }
    // Return never sends attachments alone, nor while a message is being processed.
    if (m_editor->holdsText() && !m_chat.isLoading())
        Q_EMIT sendRequested();
}

void MessageInputView::chooseCandidate(int index)
{
    const QList<CompletionCandidate> candidates = m_completion.mentionCandidates(m_agents);
    if (candidates.isEmpty())
        return;
    // The index is clamped to the list, so 7 with three candidates picks the last one and -1 picks
    // the first.
    const CompletionCandidate candidate = candidates.at(std::clamp(index, 0, int(candidates.size()) - 1));
    if (candidate.kind == CompletionCandidate::Kind::Agent) {
        // The completion's positions are those of the field's text, soft breaks included.
        if (const auto newText = m_completion.selectMention(m_editor->toPlainText(), candidate.name))
            applyText(*newText);
        refreshLists();
        return;
    }
    // A file choice may rewrite the text, add an attachment, or both.
    const CompletionState::FileChoice choice
        = m_completion.selectFileCandidate(m_editor->toPlainText(), candidate);
    if (choice.newText)
        applyText(*choice.newText);
    if (choice.attachPath)
        addAttachment(*choice.attachPath);
    refreshLists();
}

void MessageInputView::chooseSlashCommand(int index)
{
    const QList<SlashCommand> commands = m_completion.filteredSlashCommands();
    if (commands.isEmpty())
        return;
    const SlashCommand command = commands.at(std::clamp(index, 0, int(commands.size()) - 1));
    // The chosen command replaces the text through applyText, so only the changed part of the
    // field is replaced.
    applyText(m_completion.selectSlashCommand(command.command));
    refreshLists();
}

bool MessageInputView::handleKey(QKeyEvent *event)
{
    const int key = event->key();
    // Returning true filters a key out of the editor. While composing, Return commits the
    // composition, and Up, Down, Tab, Backtab and Escape are filtered; all other keys reach the
    // editor.
    if (m_editor->isComposing()) {
        // The input method's keys while it composes; Return only commits what is composed.
        if (isReturn(key)) {
            m_editor->commitComposition();
            return true;
        }
        return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Tab || key == Qt::Key_Backtab
            || key == Qt::Key_Escape;
    }
    if (isReturn(key)) {
        // Shift+Return inserts a line break through the editor.
        if (event->modifiers() & Qt::ShiftModifier) {
            // A line break where the caret is, replacing any selection, as every editor does.
            m_editor->insertMessageText(QStringLiteral("\n"));
            return true;
        }
        // Plain Return is always consumed, even when submitInput sends nothing.
        submitInput();
        return true;
    }
    switch (key) {
    case Qt::Key_Up:
        // Without a list to move in, the key goes back to the editor, where it moves the caret.
        if (!m_completion.moveUp(m_agents))
            return false;
        refreshLists();
        return true;
    case Qt::Key_Down:
        if (!m_completion.moveDown(m_agents))
            return false;
        refreshLists();
        return true;
    case Qt::Key_Tab:
        // Tab picks a mention only while the mention list is shown; otherwise the editor handles
        // Tab.
        if (!m_completion.isMentionListShown(m_agents))
            return false;
        chooseCandidate(m_completion.mentionIndex());
        return true;
    case Qt::Key_Escape:
        // Escape is consumed only when the completion had something to close.
        if (!m_completion.escape())
            return false;
        refreshLists();
        return true;
    default:
        return false;
    }
}

bool MessageInputView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the editor's events are handled here; everything else goes to QWidget.
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress)
            return handleKey(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::ShortcutOverride) {
            // Escape closes a list (or belongs to the input method) before any window shortcut.
            auto *key = static_cast<QKeyEvent *>(event);
            // Accepting ShortcutOverride makes Qt deliver Escape to the editor as a key press,
            // which then reaches handleKey, instead of firing a window shortcut.
            if (key->key() == Qt::Key_Escape
                && (m_editor->isComposing() || m_completion.showSlashList()
                    || m_completion.showMentionList())) {
                event->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Attachments ---------------------------------------------------------------------------

void MessageInputView::appendAttachment(const PendingAttachment &attachment)
{
    // The list is copied, appended to and written back whole, so the view model's change signal
    // fires once.
    QList<PendingAttachment> attachments = m_chat.pendingAttachments();
    attachments.append(attachment);
    m_chat.setPendingAttachments(attachments);
}

void MessageInputView::makeThumbnail(
    const QString &attachmentId, std::function<std::optional<QByteArray>()> decode)
{
    // Decoding runs on Qt's thread pool. The continuation runs on this object's thread, so it can
    // touch the view model.
    QtConcurrent::run(std::move(decode))
        .then(this, [this, attachmentId](std::optional<QByteArray> thumbnail) {
            // A failed decode leaves the attachment without a thumbnail.
            if (!thumbnail)
                return;
            QList<PendingAttachment> attachments = m_chat.pendingAttachments();
            // The attachment is found again by id, because the list may have changed meanwhile. A
            // removed attachment simply gets no thumbnail.
            for (PendingAttachment &attachment : attachments) {
                if (attachment.id == attachmentId) {
                    attachment.thumbnail = std::move(thumbnail);
                    m_chat.setPendingAttachments(attachments);
                    return;
                }
            }
        });
}

void MessageInputView::addAttachment(const QString &filePath)
{
    PendingAttachment attachment;
    // A fresh id identifies the attachment for thumbnail patching and removal.
    attachment.id = newId();
    attachment.fileName = QFileInfo(filePath).fileName();
    attachment.filePath = filePath;
    appendAttachment(attachment);
    // The path is captured by value, so the worker does not depend on the caller's string.
    makeThumbnail(attachment.id, [filePath] { return ComposerImages::thumbnailOfFile(filePath); });
}

void MessageInputView::addImageAttachment(const QByteArray &png, const QString &fileName)
{
    PendingAttachment attachment;
    attachment.id = newId();
    attachment.fileName = fileName;
    attachment.imageData = png;
    appendAttachment(attachment);
    // The PNG bytes are captured by value into the worker lambda.
    makeThumbnail(attachment.id, [png] { return ComposerImages::thumbnailOfImageData(png); });
}

void MessageInputView::removeAttachment(const QString &attachmentId)
{
    QList<PendingAttachment> attachments = m_chat.pendingAttachments();
    // Every entry with this id is removed; an unknown id leaves the list unchanged.
    attachments.removeIf([&](const PendingAttachment &a) { return a.id == attachmentId; });
    m_chat.setPendingAttachments(attachments);
}

void MessageInputView::handleDrop(const QMimeData *data)
{
    if (!data)
        return;
    // Local files take precedence: if any URL is a local file, image data in the same drop is
    // ignored.
    bool addedFile = false;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        addAttachment(url.toLocalFile());
        addedFile = true;
    }
    if (addedFile)
        return;
    // Only when no local file was added does the drop fall back to image data.
    if (const auto png = ComposerImages::pngFrom(*data))
        addImageAttachment(*png, QStringLiteral("Dropped Image.png"));
}

void MessageInputView::openFilePanel()
{
    // Only one panel exists at a time, and a second click raises it.
    if (m_filePanel) {
        m_filePanel->raise();
        return;
    }
    auto *panel = new QFileDialog(window(), tr("Attach file"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // The panel is modal to its window only, and open() does not block. The chosen files arrive
    // through filesSelected.
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        for (const QString &file : files)
            addAttachment(file);
    });
    m_filePanel = panel;
    panel->open();
}

QFileDialog *MessageInputView::filePanel() const
{
    return m_filePanel;
}

void MessageInputView::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags are accepted only when they carry something attachable, so other drops never reach
    // dropEvent.
    if (ComposerTextEdit::holdsAttachments(event->mimeData()))
        event->acceptProposedAction();
}

void MessageInputView::dragMoveEvent(QDragMoveEvent *event)
{
    if (ComposerTextEdit::holdsAttachments(event->mimeData()))
        event->acceptProposedAction();
}

void MessageInputView::dropEvent(QDropEvent *event)
{
    // The drop is checked again before it is handled.
    if (!ComposerTextEdit::holdsAttachments(event->mimeData()))
        return;
    event->acceptProposedAction();
    handleDrop(event->mimeData());
}

void MessageInputView::registerTutorialTarget(TutorialTargetRegistry &registry)
{
    // Registers the input row, not the whole composer, as the tutorial target.
    registry.registerTarget(TutorialTarget::MessageInput, m_inputRow);
}

// --- File completion -----------------------------------------------------------------------

QStringList MessageInputView::additionalDirectoryPaths() const
{
    // Without a session there are no additional folders.
    return m_sessionId.isEmpty() ? QStringList() : m_chat.additionalDirectoryPaths(m_sessionId);
}

QCoro::Task<> MessageInputView::runFileSearch(CompletionState::FileSearch search, QString sessionId)
{
    // The QPointer detects whether the view was destroyed across any co_await.
    QPointer<MessageInputView> self(this);
    // The environment's sleeper is used when given, otherwise the shared timer sleeper.
    Sleeper &sleeper = m_environment.sleeper ? *m_environment.sleeper : timerSleeper();
    co_await sleeper.sleep(kFileSearchPause);
    // After the pause, the search ends if the view is gone, the completion reports its generation
    // as no longer current, or the session changed. For example, if two keystrokes inside the
    // pause start generations 4 and 5, search 4 wakes, is no longer current, and quits.
    if (!self || !m_completion.isFileSearchCurrent(search.generation) || m_sessionId != sessionId)
        co_return;
    // Past its pause the search stores its rows even when a later change cancels it.
    const std::shared_ptr<WorkspaceManager> workspace = m_workspace;
    const QList<CompletionState::SearchFolder> folders
        = CompletionState::fileSearchFolders(m_environment.workspaceRoot + QLatin1Char('/') + sessionId,
            additionalDirectoryPaths(), m_environment.homePath);
    QList<CompletionCandidate> listed;
    for (const CompletionState::SearchFolder &folder : folders) {
        const QList<WorkspaceFile> files = co_await workspace->scanDirectory(folder.path);
        // The view can be destroyed while a folder is scanned, so it is checked after each one.
        if (!self)
            co_return;
        for (const WorkspaceFile &file : files)
            listed.append(
                CompletionCandidate::file(file.fileName, file.filePath, file.isDirectory, folder.source));
    }
    // Another session's files never show in this one's list, and a search that started earlier
    // never replaces the rows of a later one that finished first.
    if (m_sessionId != sessionId || search.generation <= m_storedSearchGeneration)
        co_return;
    // Recording the generation lets a slower, older search that finishes later be dropped by the
    // check above.
    m_storedSearchGeneration = search.generation;
    // Only candidates matching the search's query are stored.
    m_completion.setFileCandidates(CompletionState::filterFileCandidates(search.query, listed));
    refreshLists();
    // The signal fires only after the rows were stored and the lists refreshed.
    Q_EMIT fileSearchFinished();
}
