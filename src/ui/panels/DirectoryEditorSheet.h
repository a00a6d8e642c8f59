#pragma once

#include "model/AdditionalDirectoryEntry.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class ToggleSwitch;

// The editor of one additional directory's label and read-only flag: a window-modal sheet
// 380 pixels wide that opens with the entry's values and the label field focused. "保存" (or
// Return) reports the edited entry through `saved` and leaves closing to its owner; "キャンセル",
// the close button and Escape report `dismissed` and close it, dropping the edits.
class DirectoryEditorSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 380;

    explicit DirectoryEditorSheet(const AdditionalDirectoryEntry &entry, QWidget *parent = nullptr);

    const AdditionalDirectoryEntry &entry() const { return m_entry; }
    QLineEdit *labelField() const { return m_label; }
    ToggleSwitch *readOnlySwitch() const { return m_readOnly; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The entry as edited: same path, the label trimmed, the switch's flag.
    AdditionalDirectoryEntry editedEntry() const;
    void save();
    void reject() override;

Q_SIGNALS:
    void saved(const AdditionalDirectoryEntry &entry);
    void dismissed();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    AdditionalDirectoryEntry m_entry;
    QLineEdit *m_label = nullptr;
    ToggleSwitch *m_readOnly = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_dismissed = false;
};
