#pragma once

#include "model/Message.h"
#include "model/Session.h"
#include "ui/export/ExportServices.h"

#include <QDialog>
#include <QPointer>

class ExportSheetViewModel;
class FormatButton;
class QButtonGroup;
class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QTextDocument;
class QToolButton;
class QWidget;

// The sheet that exports the open conversation: the three formats as buttons, a preview of the
// chosen document with its character count, copying it to the clipboard and saving it to a
// file chosen in the desktop's save dialog. Window-modal over its parent's window, fixed in
// size and deleted when closed; Escape, "閉じる" and the header's close button close it and
// Ctrl+S saves. The first document (minutes) is generated when the sheet is first shown.
class ExportSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 520;

    // `services` clock and toasts must be set and outlive the sheet's writes.
    ExportSheet(const Session &session, const QList<Message> &messages, ExportServices services,
        QWidget *parent = nullptr);
    ~ExportSheet() override;

    // A new sheet over `parent`'s window, opened at once.
    static ExportSheet *present(
        const Session &session, const QList<Message> &messages, ExportServices services, QWidget *parent);

    ExportSheetViewModel &model() const { return *m_model; }
    FormatButton *formatButton(int index) const;
    QLabel *descriptionLabel() const { return m_description; }
    QLabel *countLabel() const { return m_count; }
    QPlainTextEdit *preview() const { return m_preview; }
    QProgressBar *progressBar() const { return m_progress; }
    QWidget *errorRow() const { return m_errorRow; }
    QLabel *errorLabel() const { return m_errorText; }
    QToolButton *errorCloseButton() const { return m_errorClose; }
    QToolButton *closeButton() const { return m_close; }
    QPushButton *dismissButton() const { return m_dismiss; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *saveButton() const { return m_save; }
    // The open save dialog, if any.
    QFileDialog *saveDialog() const;
    // The preview's text is laid out into its document on a worker; the progress bar stays
    // until it is shown.
    bool isBuildingPreview() const { return m_previewPending; }

    // What the save button and Ctrl+S do: the save dialog for the document shown now.
    void saveToFile();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildFormats();
    QWidget *buildPreview();
    QWidget *buildErrorRow();
    QWidget *buildFooter();
    void showFormat();
    void showDocument();
    void showPreview(quint64 generation, QTextDocument *document);
    void showBusy();
    void showCopied();
    void showError();

    ExportSheetViewModel *m_model = nullptr;
    QButtonGroup *m_formats = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_previewStack = nullptr;
    QPlainTextEdit *m_preview = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QToolButton *m_errorClose = nullptr;
    QToolButton *m_close = nullptr;
    QPushButton *m_dismiss = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_save = nullptr;
    QShortcut *m_saveShortcut = nullptr;
    QPointer<QFileDialog> m_saveDialog;
    quint64 m_previewGeneration = 0;
    bool m_previewPending = false;
};
