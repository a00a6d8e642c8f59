#pragma once

#include "model/Session.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The small form that retitles and re-describes a session. It only reports: `onSave` gets the
// title and the description as typed (the caller trims what it wants), `onCancel` nothing. Save
// stays disabled while the title is blank. Escape cancels; Return saves from the title field,
// while in the description it makes a line break.
class SessionEditSheet : public QDialog
{
    Q_OBJECT

public:
    using SaveAction = std::function<void(const QString &title, const QString &description)>;
    using CancelAction = std::function<void()>;

    static constexpr int kWidth = 360;

    SessionEditSheet(
        const Session &session, SaveAction onSave, CancelAction onCancel, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *descriptionEditor() const { return m_description; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void save();
    void restyle();

    SaveAction m_onSave;
    CancelAction m_onCancel;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_finished = false;
};
