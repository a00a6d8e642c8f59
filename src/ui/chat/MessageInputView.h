#pragma once

#include "model/Agent.h"
#include "model/PendingAttachment.h"
#include "model/Session.h"
#include "ui/chat/CompletionState.h"
#include "ui/chat/ComposerEnvironment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AttachmentChipStrip;
class ChatViewModel;
class CompletionListView;
class ComposerTextEdit;
class QFileDialog;
class QMimeData;
class QToolButton;
class TutorialTargetRegistry;
class WorkspaceManager;

// The composer at the bottom of the chat screen: from top to bottom the slash-command list, the
// @mention list (members, the facilitator entry, files), the strip of attachments waiting to be
// sent, and the input row (attach button, text field, send or stop button).
//
// The text lives in the field; the chat screen reads and sets it (per-session drafts are the
// chat screen's). The waiting attachments are the chat view model's `pendingAttachments`; the
// composer appends and removes them there. Sending and stopping are the chat screen's: the
// composer asks with `sendRequested` and `cancelRequested`.
//
// Keys in the field: Return sends (or chooses the highlighted completion), Shift+Return adds a
// line break at the end of the text, Up/Down move through a shown list, Tab chooses a mention,
// Escape closes a list. While the input method composes (preedit), Return, Up, Down, Tab and
// Escape are the input method's: Return only commits the composition. The completion sees
// committed text only.
class MessageInputView : public QWidget
{
    Q_OBJECT

public:
    MessageInputView(ChatViewModel &chat, ComposerEnvironment environment, QWidget *parent = nullptr);
    ~MessageInputView() override;

    // The members and id of the session shown (the completion's members, the workspace listed).
    void setSession(const Session &session);

    QString text() const;
    // Replaces the text (a draft, or empty after sending), caret at the end.
    void setText(const QString &text);

    // --- Attachments
    // A local file, with a preview for image files.
    void addAttachment(const QString &filePath);
    // Pasted or dropped image bytes (PNG) under `fileName`.
    void addImageAttachment(const QByteArray &png, const QString &fileName);
    void removeAttachment(const QString &attachmentId);
    // A drop: every local file, or, when it holds none, its image as "Dropped Image.png".
    // Anything else is skipped.
    void handleDrop(const QMimeData *data);
    // The window-modal open panel for several files of any kind.
    void openFilePanel();

    // Return's action: chooses in a shown list, else asks to send non-blank text unless a
    // message is being processed.
    void submitInput();

    // The input row is what the tutorial points at for the chat input.
    void registerTutorialTarget(TutorialTargetRegistry &registry);

    // --- Parts, for the chat screen and tests
    ComposerTextEdit *editor() const { return m_editor; }
    QToolButton *attachButton() const { return m_attach; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *stopButton() const { return m_stop; }
    QWidget *inputRow() const { return m_inputRow; }
    CompletionListView *mentionList() const { return m_mentionList; }
    CompletionListView *slashList() const { return m_slashList; }
    AttachmentChipStrip *attachmentStrip() const { return m_strip; }
    // The open panel while it is shown, else null.
    QFileDialog *filePanel() const;
    const CompletionState &completion() const { return m_completion; }

Q_SIGNALS:
    void sendRequested();
    void cancelRequested();
    // A file search stored its rows (tests wait for it).
    void fileSearchFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void onTextChanged();
    // After the completion looked at a change: the file search it asks for, the lists, the buttons.
    void afterTextChange(const std::optional<CompletionState::FileSearch> &search);
    // Puts a text chosen by a completion (the field's text with the choice made) into the
    // field, caret at the end.
    void applyText(const QString &text);
    void afterTextSet(const QString &oldText);
    void chooseCandidate(int index);
    void chooseSlashCommand(int index);
    void refreshLists();
    void updateButtons();
    void appendAttachment(const PendingAttachment &attachment);
    // Decodes the chip's preview on a worker and hands it to the attachment if it is still
    // pending then: a drop of many large photos never holds up the window.
    void makeThumbnail(const QString &attachmentId, std::function<std::optional<QByteArray>()> decode);
    QStringList additionalDirectoryPaths() const;
    QCoro::Task<> runFileSearch(CompletionState::FileSearch search, QString sessionId);

    ChatViewModel &m_chat;
    ComposerEnvironment m_environment;
    std::shared_ptr<WorkspaceManager> m_workspace;
    QList<Agent> m_agents;
    QString m_sessionId;
    CompletionState m_completion;
    quint64 m_storedSearchGeneration = 0;
    // The stretch around the caret the completion last looked at.
    std::optional<CompletionState::Near> m_lastNear;
    bool m_settingText = false;

    CompletionListView *m_slashList = nullptr;
    CompletionListView *m_mentionList = nullptr;
    AttachmentChipStrip *m_strip = nullptr;
    QWidget *m_inputRow = nullptr;
    QToolButton *m_attach = nullptr;
    ComposerTextEdit *m_editor = nullptr;
    QToolButton *m_send = nullptr;
    QToolButton *m_stop = nullptr;
    QPointer<QFileDialog> m_filePanel;
};
