#pragma once

#include "model/Agent.h"
#include "ui/agents/AgentEditorViewModel.h"
#include "ui/agents/AvatarImageEditorSheet.h"
#include "ui/agents/AvatarPickerSheet.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AgentConnectionTest;
class AgentListViewModel;
class AvatarImageEditorSheet;
class AvatarPickerSheet;
class PersonaPresetPicker;
#include "ui/common/PopoverHost.h"
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The sheet that edits one agent, or creates one when opened without an agent. It copies the
// agent into its own editor view model when it is first shown, loads the model list for the
// chosen connector and follows connector and model changes (a connector change after the sheet
// appeared clears the model; either change clears the test result). The edit layout's Save
// tests the connection and writes only after a success; the new-agent layout's Save is enabled
// only after a successful test and inserts the agent. A failed write keeps the sheet open with
// the error in the footer. Closing abandons a pending save and stops a running test: nothing is
// written after the sheet closed. Window-modal; open it with open().
class AgentEditorSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 600;
    // The pause between closing the avatar picker and opening the image editor.
    static constexpr int kHandOverMs = 300;

    using ConnectorSetupPresenter = std::function<QDialog *(QWidget *parent, std::function<void()> closed)>;

    struct Dependencies
    {
        std::shared_ptr<AgentConnectionTest> test; // never null
        AgentEditorViewModel::ModelFetcher fetchModels;
        AgentEditorViewModel::AvatarImporter importAvatar;
        // Rereads the app-wide agents, then the sessions, after a save.
        std::function<void()> reloadApp;
        // Opens the connector set-up over `parent` and calls `closed` once it is closed; it
        // returns the sheet. Without it the new-agent layout offers no "コネクタを管理".
        ConnectorSetupPresenter manageConnectors;
    };

    AgentEditorSheet(AgentListViewModel &list, std::optional<Agent> editing, Dependencies dependencies,
        QWidget *parent = nullptr);
    ~AgentEditorSheet() override;

    AgentEditorViewModel &editorViewModel() const { return *m_editor; }

    // The appear action: fresh lists, the working copy, the custom-model flag, the model list.
    // Runs once, at the first show.
    void loadInitialState();
    bool connectorChangeEnabled() const { return m_connectorChangeEnabled; }

    // The new-agent layout's Save: writes the record built once (insert for a new agent,
    // update for an edited one), reloads the app's lists and closes; a failed write keeps the
    // sheet open with the error. True when written.
    bool save();
    // The edit layout's Save: tests the working copy, then saves on a success.
    QCoro::Task<> testAndSave();
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &saveError() const { return m_saveError; }

    // The identity header's "変更": the avatar picker over the working copy's avatar.
    void openAvatarPicker();
    // The avatar picker's upload action: closes the picker and opens the image editor
    // kHandOverMs later (unless the sheet closed meanwhile).
    void switchToImageEditor();
    bool showAvatarPicker() const { return m_avatarPicker && m_avatarPicker->isVisible(); }
    bool showAvatarImageEditor() const { return m_imageEditor && m_imageEditor->isVisible(); }
    AvatarPickerSheet *avatarPicker() const { return m_avatarPicker; }
    AvatarImageEditorSheet *imageEditor() const { return m_imageEditor; }

    void openPresetPopover();
    bool showPresetPopover() const { return m_presetPopover && m_presetPopover->isVisible(); }
    PersonaPresetPicker *presetPicker() const;
    const QString &selectedPresetCategory() const { return m_selectedPresetCategory; }

    // The new-agent layout's avatar upload: a window-modal file dialog, then the checked import.
    void chooseAvatarImage();

    QLabel *titleLabel() const { return m_title; }
    QAbstractButton *closeButton() const { return m_close; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *saveErrorLabel() const { return m_saveErrorLabel; }
    // The current layout's content.
    QWidget *form() const { return m_form; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildEditLayout();
    QWidget *buildNewAgentLayout();
    QWidget *identityHeader(QWidget *parent);
    QWidget *introductionBlock(QWidget *parent);
    QWidget *connectionTestBlock(QWidget *parent);
    QWidget *avatarBlock(QWidget *parent);
    QWidget *presetsBlock(QWidget *parent);
    void rebuildForm();
    void followConnector();
    void updateSaveButton();
    void setIsSaving(bool saving);
    void setSaveError(const std::optional<QString> &error);
    void openImageEditor();
    QCoro::Task<> uploadChosenImage(QString path);
    void warn(const QString &text);

    AgentListViewModel &m_list;
    std::optional<Agent> m_editing;
    std::function<void()> m_reloadApp;
    ConnectorSetupPresenter m_manageConnectors;
    QPointer<QDialog> m_connectorSetup;
    AgentEditorViewModel *m_editor = nullptr;

    bool m_appeared = false;
    bool m_closed = false;
    bool m_connectorChangeEnabled = false;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
    QPointer<AvatarPickerSheet> m_avatarPicker;
    QPointer<AvatarImageEditorSheet> m_imageEditor;
    QString m_selectedPresetCategory;
    QPointer<PopoverHost> m_presetPopover;

    QLabel *m_title = nullptr;
    QAbstractButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_form = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    QWidget *m_saving = nullptr;
    QLabel *m_saveErrorLabel = nullptr;
    // Shown only for connectors other than the on-device model; null in the other layout.
    QPointer<QWidget> m_modelSection;
};
