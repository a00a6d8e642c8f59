#pragma once

#include <QByteArray>
#include <QPlainTextEdit>

class QMimeData;

// The composer's text field. Every paste path (keyboard, context menu, middle click) goes
// through insertFromMimeData: image data becomes `imagePasted` (PNG bytes), anything else is
// pasted as plain text. Drops of files or images are handed on as `attachmentsDropped`; other
// drops (text) edit the field as usual. It also tells whether an input-method composition is
// open, so the composer can leave the keys to the input method meanwhile. Nothing it does on a
// change reads the whole text, so a long text (a pasted log) is as quick to edit as a short one.
//
// Qt lays a paragraph out whole, in time that grows faster than its length, so a line longer
// than kLongestBlock is held as several blocks joined by soft breaks: each block after a soft
// break continues the line before it. The soft breaks are the field's own: the message text,
// copies and drags leave them out. Text the user types is not broken.
class ComposerTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr qsizetype kLongestBlock = 4096;

    explicit ComposerTextEdit(QWidget *parent = nullptr);

    // The text as the message will have it: toPlainText() without the soft breaks.
    QString messageText() const;
    // Replaces the text (like setPlainText: no undo step), breaking long lines softly.
    void setMessageText(const QString &text);
    // Inserts `text` at the cursor in place of the selection as one undo step, breaking long
    // lines softly; "\n" starts a new line.
    void insertMessageText(const QString &text);
    // Replaces the smallest stretch that turns the text `from` (toPlainText()) into `to`, as one
    // undo step; the soft breaks outside it stay.
    void replaceChanged(const QString &from, const QString &to);

    // Whether the text holds anything but white space. Reads from the start up to the first
    // such character only.
    bool holdsText() const;
    // The text from `from` to `to` (UTF-16 positions of toPlainText()), as toPlainText() has it,
    // without reading the rest of a long text.
    QString textBetween(qsizetype from, qsizetype to) const;
    // The whole text's length in UTF-16 units.
    qsizetype textLength() const;

    // A composition (preedit) of the input method is open.
    bool isComposing() const { return !m_preedit.isEmpty(); }
    const QString &preeditText() const { return m_preedit; }
    // Ends an open composition by committing its text: through the input method, or, when
    // none takes it, by inserting the shown composition as typed text.
    void commitComposition();

    // Whether the data of a drop is the composer's to attach (local files or an image).
    static bool holdsAttachments(const QMimeData *data);
    // Whether the data offers an image in some format (not yet decoded).
    static bool holdsImageData(const QMimeData *data);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void imagePasted(const QByteArray &png);
    void attachmentsDropped(const QMimeData *data);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    // Backspace and Delete next to a soft break delete the character beyond it, as they would
    // in one block.
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The message text from `from` to `to` (positions of the document).
    QString messageText(qsizetype from, qsizetype to) const;
    // Height for `lines` lines of text with the frame and document margins.
    int heightForLines(int lines) const;
    void updateHeight();

    QString m_preedit;
};
