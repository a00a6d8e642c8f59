#pragma once

#include "model/AgentAvatar.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QFileDialog>
#include <QHash>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class AvatarView;
class QAbstractButton;
class QPushButton;
class QToolButton;

// The sheet in which an agent gets one of the preset avatars or an image of the user's: the
// current avatar large, the presets in a grid of six columns, the upload button and "Done".
// Choosing a preset takes effect at once and keeps the sheet open; there is no cancel that
// restores the earlier avatar. Window-modal, opened with open().
//
// Upload: with an upload action set, the button calls it once and closes the sheet (the
// presenter hands over to the image editor). Without one, the sheet asks for a PNG or JPEG file
// itself and imports it off the GUI thread; a refused or unwritable file shows its warning and
// leaves the avatar as it was.
class AvatarPickerSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 400;

    explicit AvatarPickerSheet(AgentAvatar avatar, QWidget *parent = nullptr);

    const AgentAvatar &avatar() const { return m_avatar; }
    // Shows `avatar` as the current choice; emits avatarChanged when it differs.
    void setAvatar(const AgentAvatar &avatar);
    void setUploadAction(std::function<void()> action);

    AvatarView *currentAvatarView() const { return m_current; }
    QAbstractButton *presetButton(const QString &id) const { return m_presets.value(id); }
    QPushButton *uploadButton() const { return m_upload; }
    QPushButton *doneButton() const { return m_done; }
    QToolButton *closeButton() const { return m_close; }
    // The open file dialog and the open warning; null when none is shown.
    QFileDialog *fileDialog() const { return m_fileDialog; }
    QMessageBox *warning() const { return m_warning; }

Q_SIGNALS:
    void avatarChanged(const AgentAvatar &avatar);
    // A picked file's import has ended, with or without a new avatar.
    void importFinished(bool imported);

private:
    void upload();
    void askForFile();
    QCoro::Task<> importFile(QString path);
    void showWarning(const QString &text);

    AgentAvatar m_avatar;
    std::function<void()> m_uploadAction;
    AvatarView *m_current = nullptr;
    QHash<QString, QAbstractButton *> m_presets;
    QPushButton *m_upload = nullptr;
    QPushButton *m_done = nullptr;
    QToolButton *m_close = nullptr;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QMessageBox> m_warning;
};
