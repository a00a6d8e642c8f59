#include "ui/chat/ComposerTextEdit.h"

#include "common/Text.h"
#include "ui/chat/ComposerImages.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kMinLines = 1;
constexpr int kMaxLines = 5;
// Set on a block that continues the line of the block before it (after a soft break).
constexpr int kContinuesLine = QTextFormat::UserProperty + 1;

bool continuesLine(const QTextBlock &block)
{
    return block.blockFormat().boolProperty(kContinuesLine);
}

// A character as toPlainText() writes it: block and line separators as line breaks, no-break
// spaces as spaces.
QChar plain(QChar c)
{
    switch (c.unicode()) {
    case QChar::ParagraphSeparator:
    case QChar::LineSeparator:
    case 0xfdd0: // the start and end of a frame
    case 0xfdd1:
        return u'\n';
    case QChar::Nbsp:
        return u' ';
    default:
        return c;
    }
}

// Where the piece of a long line that starts at `start` ends: after a space in its last quarter
// when there is one, else between two user-perceived characters.
qsizetype pieceEnd(QStringView text, qsizetype start, qsizetype lineEnd)
{
    const qsizetype limit = start + ComposerTextEdit::kLongestBlock;
    if (lineEnd <= limit)
        return lineEnd;
    const qsizetype from = limit - ComposerTextEdit::kLongestBlock / 4;
    const qsizetype space = text.sliced(from, limit - from).lastIndexOf(u' ');
    if (space >= 0)
        return from + space + 1;
    const qsizetype cut = Text::graphemeBoundaryAtOrBefore(text, limit);
    return cut > start ? cut : limit;
}

} // namespace

ComposerTextEdit::ComposerTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("composer"));
    // Plain: no frame or background of its own; the composer's background shows through.
    setFrameShape(QFrame::NoFrame);
    QPalette plain = palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    setPalette(plain);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The field grows from one to five lines, then scrolls.
    connect(this, &QPlainTextEdit::blockCountChanged, this, &ComposerTextEdit::updateHeight);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &ComposerTextEdit::updateHeight);
    updateHeight();
}

bool ComposerTextEdit::holdsText() const
{
    // Character by character: a long block is never copied out.
    const QTextDocument *text = document();
    const int length = int(textLength());
    for (int i = 0; i < length; ++i) {
        if (!text->characterAt(i).isSpace())
            return true;
    }
    return false;
}

qsizetype ComposerTextEdit::textLength() const
{
    return std::max(0, document()->characterCount() - 1);
}

QString ComposerTextEdit::textBetween(qsizetype from, qsizetype to) const
{
    const qsizetype length = textLength();
    from = std::clamp<qsizetype>(from, 0, length);
    to = std::clamp<qsizetype>(to, from, length);
    // Block by block, without a cursor: a cursor would lay out the blocks it is placed in. A
    // short block is copied out at once; a long one (a line typed without a break) is read
    // character by character, each a lookup in the whole document.
    constexpr int kCopiedBlock = 4 * int(kLongestBlock);
    const QTextDocument *content = document();
    QString text(to - from, Qt::Uninitialized);
    for (QTextBlock block = content->findBlock(int(from)); block.isValid() && block.position() < to;
         block = block.next()) {
        const qsizetype position = block.position();
        const qsizetype start = std::max<qsizetype>(from, position);
        const qsizetype end = std::min<qsizetype>(to, position + block.length());
        if (block.length() > kCopiedBlock) {
            for (qsizetype i = start; i < end; ++i)
                text[i - from] = plain(content->characterAt(int(i)));
            continue;
        }
        const QString own = block.text();
        for (qsizetype i = start; i < end; ++i)
            text[i - from] = i - position < own.size() ? plain(own.at(i - position)) : QChar(u'\n');
    }
    return text;
}

QString ComposerTextEdit::messageText() const
{
    return messageText(0, textLength());
}

QString ComposerTextEdit::messageText(qsizetype from, qsizetype to) const
{
    QString text;
    text.reserve(to - from);
    for (QTextBlock block = document()->findBlock(int(from)); block.isValid() && block.position() <= to;
         block = block.next()) {
        const qsizetype start = std::max<qsizetype>(from, block.position());
        const qsizetype end = std::min<qsizetype>(to, block.position() + block.length() - 1);
        // The break before this block lies in the stretch: a soft one is left out.
        if (block.position() > from && !continuesLine(block))
            text += u'\n';
        const QString own = block.text();
        for (qsizetype i = start; i < end; ++i)
            text += plain(own.at(i - block.position()));
    }
    return text;
}

void ComposerTextEdit::setMessageText(const QString &text)
{
    setPlainText(QString());
    if (text.isEmpty())
        return;
    QTextDocument *content = document();
    const bool undo = content->isUndoRedoEnabled();
    content->setUndoRedoEnabled(false);
    insertMessageText(text);
    content->setUndoRedoEnabled(undo);
}

void ComposerTextEdit::insertMessageText(const QString &text)
{
    // Every line end Qt would make a block of ("\r\n", "\r", paragraph and frame marks) is a
    // new line.
    const auto otherLineEnd = [](QChar c) {
        return c == u'\r' || c == QChar::ParagraphSeparator || c.unicode() == 0xfdd0 || c.unicode() == 0xfdd1;
    };
    QString lines = text; // shared: copied only when it has other line ends
    if (std::any_of(text.cbegin(), text.cend(), otherLineEnd)) {
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        std::replace_if(lines.begin(), lines.end(), otherLineEnd, QChar(u'\n'));
    }
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // A new line starts a block of its own; a piece of a long line continues the one before.
    // Runs of short lines go in at once, as Qt inserts them.
    QTextBlockFormat hard = cursor.blockFormat();
    hard.clearProperty(kContinuesLine);
    QTextBlockFormat soft = hard;
    soft.setProperty(kContinuesLine, true);
    const qsizetype size = lines.size();
    const auto lineEnd = [&](qsizetype from) {
        const qsizetype end = lines.indexOf(u'\n', from);
        return end < 0 ? size : end;
    };
    for (qsizetype start = 0;;) {
        qsizetype end = lineEnd(start);
        if (end - start > kLongestBlock) {
            for (qsizetype piece = start; piece < end;) {
                const qsizetype stop = pieceEnd(lines, piece, end);
                if (piece > start)
                    cursor.insertBlock(soft);
                cursor.insertText(lines.mid(piece, stop - piece));
                piece = stop;
            }
        } else {
            while (end < size && lineEnd(end + 1) - (end + 1) <= kLongestBlock)
                end = lineEnd(end + 1);
            const QString run = start == 0 && end == size ? lines : lines.mid(start, end - start);
            // The breaks Qt makes take the format of the block the cursor is in: never a soft one.
            const qsizetype firstBreak = continuesLine(cursor.block()) ? run.indexOf(u'\n') : -1;
            if (firstBreak >= 0) {
                cursor.insertText(run.left(firstBreak));
                cursor.insertBlock(hard);
                cursor.insertText(run.mid(firstBreak + 1));
            } else {
                cursor.insertText(run);
            }
        }
        if (end >= size)
            break;
        cursor.insertBlock(hard);
        start = end + 1;
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void ComposerTextEdit::replaceChanged(const QString &from, const QString &to)
{
    const qsizetype common = std::min(from.size(), to.size());
    const qsizetype prefix
        = std::mismatch(from.cbegin(), from.cbegin() + common, to.cbegin()).first - from.cbegin();
    qsizetype suffix = 0;
    while (suffix < common - prefix && from.at(from.size() - 1 - suffix) == to.at(to.size() - 1 - suffix))
        ++suffix;
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(prefix));
    cursor.setPosition(int(from.size() - suffix), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    insertMessageText(to.mid(prefix, to.size() - suffix - prefix));
}

QMimeData *ComposerTextEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(messageText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void ComposerTextEdit::commitComposition()
{
    if (!isComposing())
        return;
    QGuiApplication::inputMethod()->commit();
    if (!isComposing())
        return;
    // No input method took the request (none is running): keep what the user saw.
    QInputMethodEvent commit;
    commit.setCommitString(m_preedit);
    inputMethodEvent(&commit);
}

bool ComposerTextEdit::holdsImageData(const QMimeData *data)
{
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    const QStringList formats = data->formats();
    return std::any_of(formats.cbegin(), formats.cend(),
        [](const QString &format) { return format.startsWith(QLatin1String("image/")); });
}

bool ComposerTextEdit::holdsAttachments(const QMimeData *data)
{
    if (!data)
        return false;
    const QList<QUrl> urls = data->urls();
    if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); }))
        return true;
    return holdsImageData(data);
}

bool ComposerTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Asked whenever a paste action's state is shown: only the formats are looked at here, the
    // image is decoded when it is pasted.
    return holdsImageData(source) || source->hasText();
}

void ComposerTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (auto png = ComposerImages::pngFrom(*source)) {
        Q_EMIT imagePasted(*png);
        return;
    }
    // Plain text only: rich text from a web page must not bring its formatting along.
    if (source->hasText())
        insertMessageText(source->text());
}

void ComposerTextEdit::keyPressEvent(QKeyEvent *event)
{
    QTextCursor cursor = textCursor();
    const bool plainKey = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plainKey && !cursor.hasSelection() && !isComposing()) {
        const bool back = event->key() == Qt::Key_Backspace && cursor.atBlockStart() && continuesLine(cursor.block());
        const bool forward
            = event->key() == Qt::Key_Delete && cursor.atBlockEnd() && continuesLine(cursor.block().next());
        if (back || forward) {
            // The soft break goes too: the two blocks become one, as the line was.
            cursor.beginEditBlock();
            if (back) {
                cursor.deletePreviousChar();
                cursor.deletePreviousChar();
            } else {
                cursor.deleteChar();
                cursor.deleteChar();
            }
            cursor.endEditBlock();
            setTextCursor(cursor);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

void ComposerTextEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (holdsAttachments(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void ComposerTextEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (holdsAttachments(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void ComposerTextEdit::dropEvent(QDropEvent *event)
{
    if (holdsAttachments(event->mimeData())) {
        event->acceptProposedAction();
        Q_EMIT attachmentsDropped(event->mimeData());
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

int ComposerTextEdit::heightForLines(int lines) const
{
    const int margins = int(2 * document()->documentMargin()) + 2 * frameWidth() + contentsMargins().top()
        + contentsMargins().bottom();
    return lines * fontMetrics().lineSpacing() + margins;
}

void ComposerTextEdit::updateHeight()
{
    // Visual lines (wrapped lines count), counted only until they are more than the field shows.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines <= kMaxLines; block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int wanted = heightForLines(std::clamp(lines, kMinLines, kMaxLines));
    if (height() != wanted) {
        setFixedHeight(wanted);
        updateGeometry();
    }
    // Setting the policy lays the field out again even when it stays the same.
    const Qt::ScrollBarPolicy policy = lines > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}

QSize ComposerTextEdit::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize ComposerTextEdit::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightForLines(kMinLines)};
}
