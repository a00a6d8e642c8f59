#include "ui/chat/ComposerTextEdit.h"

#include "ui/chat/ComposerImages.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kMinLines = 1;
constexpr int kMaxLines = 5;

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
    QTextCursor cursor(document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // As toPlainText() writes them: block and line separators as line breaks, no-break spaces
    // as spaces.
    for (QChar &c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0: // the start and end of a frame
        case 0xfdd1:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return text;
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
        insertPlainText(source->text());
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
    setVerticalScrollBarPolicy(lines > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QSize ComposerTextEdit::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize ComposerTextEdit::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightForLines(kMinLines)};
}
