/*
 * Builds the hover window for one workspace file and keeps it beside its row. The constructor lays
 * out the header and one body per Content kind. showBeside records the row's global rectangle, the
 * screen area and the layout direction, and place computes the position from them. Every later
 * resize re-runs place with those stored values, including the queued adjustSize set off by the
 * text view's own resizes. restyle recolours the parts it finds by object name, both at
 * construction and on each colour-scheme change.
 */
#include "ui/panels/FilePreviewPopover.h"
#include "ui/common/ThemeColors.h"

#include "ui/chat/ChatStyle.h"
#include "ui/chat/FileDisplay.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Icons.h"
#include "ui/common/ViewParts.h"
#include "ui/panels/OutputTextView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The picture clipped to a rounded rectangle (radius 4).
QPixmap rounded(const QImage &image)
{
    // The pixmap has the image's device pixels and ratio, so painting in logical units covers it
    // exactly. A 640×480 image at ratio 2 is drawn into a 320×240 logical rectangle, and the
    // radius 4 is logical too.
    QPixmap pixmap(image.size());
    pixmap.setDevicePixelRatio(image.devicePixelRatio());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), logical), 4, 4);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(QPointF(0, 0), logical), image);
    return pixmap;
}

} // namespace

FilePreviewPopover::FilePreviewPopover(
    const WorkspaceFile &file, const FilePreview::Content &content, QWidget *parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_file(file)
    , m_kind(content.kind)
{
    setObjectName(QStringLiteral("filePreview"));
    // Because it is shown without activation, the keyboard focus stays with the panel underneath.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Only the width is fixed; the height comes from the body through adjustSize.
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *name = new ElidedLabel(file.fileName, this);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(ChatStyle::font(12, QFont::DemiBold));
    // The stretch goes to the name, which elides, so the size label keeps its full text while the
    // name is shortened.
    header->addWidget(name, 1);
    auto *size = new QLabel(FileDisplay::formatFileSize(file.fileSize), this);
    size->setObjectName(QStringLiteral("size"));
    size->setFont(ChatStyle::font(10));
    header->addWidget(size);
    column->addLayout(header);
    column->addWidget(ViewParts::divider(this));

    switch (content.kind) {
    case FilePreview::Content::Kind::Image: {
        auto *picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("image"));
        picture->setPixmap(rounded(content.image));
        picture->setAlignment(Qt::AlignCenter);
        column->addWidget(picture);
        break;
    }
    case FilePreview::Content::Kind::Text: {
        auto *text = new OutputTextView(content.shownText(), false, 10, 0, 0, this);
        text->setObjectName(QStringLiteral("text"));
        text->setBoxed(false);
        text->setMaximumContentHeight(kTextHeight);
        // The text's height settles once it has its width: the window follows it.
        text->installEventFilter(this);
        column->addWidget(text);
        break;
    }
    case FilePreview::Content::Kind::Unreadable: {
        auto *note = new QLabel(tr("ファイルを読み込めません"), this);
        note->setObjectName(QStringLiteral("unreadable"));
        note->setFont(ChatStyle::font(11));
        column->addWidget(note);
        break;
    }
    case FilePreview::Content::Kind::Unsupported: {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("unsupported"));
        // The document symbol is set in restyle, which finds the label by its object name.
        row->setFixedHeight(60);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *symbol = new QLabel(row);
        symbol->setObjectName(QStringLiteral("symbol"));
        line->addWidget(symbol);
        auto *note = new QLabel(tr("プレビューを表示できません"), row);
        note->setObjectName(QStringLiteral("note"));
        note->setFont(ChatStyle::font(11));
        line->addWidget(note);
        line->addStretch(1);
        column->addWidget(row);
        break;
    }
    }
    // This runs last so that the children it looks up by name already exist.
    restyle();
}

QRect FilePreviewPopover::place(const QRect &row, const QSize &size, const QRect &available, bool rightToLeft)
{
    // `after` starts one pixel past the row, since QRect::right() is the last pixel inside it.
    // With a row spanning x 500 to 699 and a 350-wide popover, before is 144 and after is 706.
    const int before = row.left() - kGap - size.width();
    const int after = row.right() + 1 + kGap;
    const bool roomBefore = before >= available.left();
    const bool roomAfter = after + size.width() - 1 <= available.right();
    // The preferred side is the one before the row in the reading direction. The other side is
    // taken only when it has room and the preferred one does not; when neither has room, the clamp
    // below pulls the preferred side in.
    int x = rightToLeft ? (roomAfter || !roomBefore ? after : before)
                        : (roomBefore || !roomAfter ? before : after);
    // qMax keeps the bounds ordered when the popover is wider or taller than the area, which then
    // puts it at the area's left or top edge.
    x = qBound(available.left(), x, qMax(available.left(), available.right() + 1 - size.width()));
    int y = row.center().y() - size.height() / 2;
    y = qBound(available.top(), y, qMax(available.top(), available.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

void FilePreviewPopover::showBeside(QWidget *row)
{
    m_anchor = QRect(row->mapToGlobal(QPoint(0, 0)), row->size());
    QScreen *screen = row->screen();
    // Without a screen, a 4096-pixel square starting at the row's corner gives the clamps their
    // bounds.
    m_available = screen ? screen->availableGeometry() : QRect(m_anchor.topLeft(), QSize(4096, 4096));
    m_rightToLeft = row->layoutDirection() == Qt::RightToLeft;
    // Sizing first makes size() the final size that place works with.
    adjustSize();
    move(place(m_anchor, size(), m_available, m_rightToLeft).topLeft());
    show();
}

bool FilePreviewPopover::eventFilter(QObject *watched, QEvent *event)
{
    // The call is queued so the window resizes only after the text view has finished its own
    // resize. It happens only while the popover is visible, and the event is passed on unconsumed.
    if (event->type() == QEvent::Resize && isVisible())
        QMetaObject::invokeMethod(this, &QWidget::adjustSize, Qt::QueuedConnection);
    return QFrame::eventFilter(watched, event);
}

void FilePreviewPopover::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // m_anchor stays invalid until showBeside, so resizes during construction do not move the
    // window.
    if (m_anchor.isValid())
        move(place(m_anchor, size(), m_available, m_rightToLeft).topLeft());
}

void FilePreviewPopover::restyle()
{
    setStyleSheet(QStringLiteral("FilePreviewPopover { background-color: %1; border: 1px solid %2; }")
                      .arg(ViewParts::styleColor(ChatStyle::color(ColorToken::Surface)),
                          ViewParts::styleColor(ChatStyle::color(ColorToken::Separator))));
    if (auto *name = findChild<QWidget *>(QStringLiteral("name")))
        ChatStyle::setTextColor(name, ChatStyle::color(ColorToken::Text));
    if (auto *size = findChild<QWidget *>(QStringLiteral("size")))
        ChatStyle::setTextColor(size, ChatStyle::color(ColorToken::SecondaryText));
    for (const char *note : {"unreadable", "note"}) {
        if (auto *label = findChild<QWidget *>(QLatin1String(note)))
            ChatStyle::setTextColor(label, ChatStyle::color(ColorToken::SecondaryText));
    }
    // The symbol is redrawn in the secondary text colour at the current device pixel ratio.
    if (auto *symbol = findChild<QLabel *>(QStringLiteral("symbol")))
        symbol->setPixmap(Icons::icon(QStringLiteral("doc"), ColorToken::SecondaryText)
                              .pixmap(QSize(24, 24), devicePixelRatioF()));
}

void FilePreviewPopover::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
}
