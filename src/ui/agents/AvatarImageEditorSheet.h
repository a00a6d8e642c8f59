#pragma once

#include "model/AgentAvatar.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>

class AvatarCropArea;
class QPushButton;
class QSlider;
class QToolButton;

// Turns an image of the user's into a custom avatar: right after it is shown the sheet asks for
// a PNG or JPEG file, then shows it under the circular mask to be moved by dragging and sized
// with the slider (0.5 to 4). "適用" writes what shows inside the circle as a 256 × 256 PNG into
// the avatars folder and hands back the custom avatar of that name; the sheet then closes.
// Window-modal, opened with open().
//
// Ends: applied (avatarChanged, accepted); Cancel, Escape, the close button or a cancelled file
// dialog (nothing changed). A file that cannot be read or is over the size cap warns and, once
// the warning is dismissed, closes the sheet. A failed write warns and keeps the sheet open
// with the avatar unchanged, so the user can try again or cancel.
class AvatarImageEditorSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 460;
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 4.0;

    explicit AvatarImageEditorSheet(AgentAvatar avatar, QWidget *parent = nullptr);

    const AgentAvatar &avatar() const { return m_avatar; }

    AvatarCropArea *cropArea() const { return m_area; }
    QSlider *scaleSlider() const { return m_slider; }
    double scale() const;
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    QToolButton *closeButton() const { return m_close; }
    // The open file dialog and the open warning; null when none is shown.
    QFileDialog *fileDialog() const { return m_fileDialog; }
    QMessageBox *warning() const { return m_warning; }

    // Renders, writes and hands back the avatar (the apply button's action).
    void apply();

Q_SIGNALS:
    void avatarChanged(const AgentAvatar &avatar);
    // The picked file has been read (or refused).
    void sourceLoaded(bool loaded);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void askForFile();
    QCoro::Task<> loadSource(QString path);
    void showWarning(const QString &text, bool closeAfter);

    AgentAvatar m_avatar;
    bool m_asked = false;
    AvatarCropArea *m_area = nullptr;
    QSlider *m_slider = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
    QToolButton *m_close = nullptr;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QMessageBox> m_warning;
};
