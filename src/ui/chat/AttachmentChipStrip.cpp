/*
 * Shows a horizontal strip without scroll bars, holding one chip per pending attachment. Each chip
 * has a 32-pixel preview or a document icon, a name elided in the middle, and a remove button that
 * emits removeRequested with the attachment's id. setAttachments replaces every chip, shows the
 * strip only while some exist and asks for a new geometry. The size hints take their height from
 * the chip row, so the strip fits it exactly.
 */
#include "ui/chat/AttachmentChipStrip.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>

namespace {

// The preview square's side and the name's maximum width are both in logical pixels.
constexpr int kPreviewSide = 32;
constexpr int kNameWidth = 100;

// A chip's rounded background in the secondary colour at 10 %.
class Chip final : public QWidget
{
public:
    using QWidget::QWidget;
    // Records whether the thumbnail decoded; showsThumbnail reports it.
    bool hasThumbnail = false;
    QToolButton *remove = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, ChatStyle::color(ColorToken::SecondaryText, 0.1));
    }
};

// The preview filling a 32 × 32 square (cut, not letter-boxed), with corners of radius 4.
QPixmap previewPixmap(const QImage &image, qreal ratio)
{
    // Working in device pixels keeps the preview sharp: at ratio 2 the pixmap is 64×64 and counts
    // as 32×32 logical.
    const QSize side = QSize(kPreviewSide, kPreviewSide) * ratio;
    // Expanding fills the square and overflows on the long side. At ratio 1, a 200×100 image
    // becomes 64×32.
    const QImage filled = image.scaled(side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap pixmap(side);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kPreviewSide, kPreviewSide), 4, 4);
    painter.setClipPath(clip);
    // The origin centres the overflow, so equal amounts are cut on both sides; the 64×32 example
    // is drawn from x = -16.
    const QPointF origin(
        (kPreviewSide - filled.width() / ratio) / 2, (kPreviewSide - filled.height() / ratio) / 2);
    QImage scaled = filled;
    // The image needs the device pixel ratio set so that it is drawn at its logical size inside
    // the logical clip.
    scaled.setDevicePixelRatio(ratio);
    painter.drawImage(origin, scaled);
    return pixmap;
}

} // namespace

AttachmentChipStrip::AttachmentChipStrip(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("attachmentStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With widgetResizable on, the row stretches to the viewport's width.
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QWidget;
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(12, 6, 12, 6);
    m_layout->setSpacing(8);
    // The trailing stretch keeps the chips packed at the left; chips are always inserted before
    // it.
    m_layout->addStretch(1);
    setWidget(m_row);
    // The composer's background shows through (setWidget turned filling on).
    viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    // The strip starts hidden; setAttachments shows it once there are chips.
    hide();
}

QToolButton *AttachmentChipStrip::removeButton(int index) const
{
    // QList::value returns null for an index out of range, so a bad index gives nullptr here and
    // false below. The cast holds because makeChip creates only Chip objects.
    auto *chip = static_cast<Chip *>(m_chips.value(index));
    return chip ? chip->remove : nullptr;
}

bool AttachmentChipStrip::showsThumbnail(int index) const
{
    auto *chip = static_cast<Chip *>(m_chips.value(index));
    return chip && chip->hasThumbnail;
}

void AttachmentChipStrip::setAttachments(const QList<PendingAttachment> &attachments)
{
    for (QWidget *chip : std::as_const(m_chips)) {
        // The remove button being clicked may belong to this chip: delete it later.
        chip->hide();
        // The chip leaves the layout at once, so the layout no longer sizes it while it waits for
        // deletion.
        m_layout->removeWidget(chip);
        chip->deleteLater();
    }
    m_chips.clear();
    for (const PendingAttachment &attachment : attachments) {
        QWidget *chip = makeChip(attachment);
        // Inserting at count() - 1 places the chip before the trailing stretch.
        m_layout->insertWidget(m_layout->count() - 1, chip);
        // Shown at once so that the strip's height is right before the next layout pass.
        chip->show();
        m_chips.append(chip);
    }
    setVisible(!m_chips.isEmpty());
    // updateGeometry lets the parent layout pick up the new height from sizeHint.
    updateGeometry();
}

QWidget *AttachmentChipStrip::makeChip(const PendingAttachment &attachment)
{
    auto *chip = new Chip(m_row);
    chip->setObjectName(QStringLiteral("attachmentChip"));
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);

    auto *preview = new QLabel(chip);
    preview->setFixedSize(kPreviewSide, kPreviewSide);
    preview->setAlignment(Qt::AlignCenter);
    QImage image;
    if (attachment.thumbnail)
        image = QImage::fromData(*attachment.thumbnail);
    if (!image.isNull()) {
        // The chip's device pixel ratio at creation decides the preview's resolution.
        preview->setPixmap(previewPixmap(image, chip->devicePixelRatioF()));
        chip->hasThumbnail = true;
    } else {
        preview->setPixmap(Icons::icon(QStringLiteral("doc.fill"), ColorToken::SecondaryText).pixmap(16, 16));
    }
    layout->addWidget(preview);

    auto *name = new QLabel(chip);
    name->setTextFormat(Qt::PlainText);
    name->setFont(ChatStyle::font(11));
    // The name is elided to 100 px with the middle cut, so the extension stays visible; the
    // tooltip holds the full name.
    name->setText(name->fontMetrics().elidedText(attachment.fileName, Qt::ElideMiddle, kNameWidth));
    name->setToolTip(attachment.fileName);
    name->setMaximumWidth(kNameWidth);
    layout->addWidget(name);

    chip->remove = new QToolButton(chip);
    chip->remove->setObjectName(QStringLiteral("removeAttachment"));
    chip->remove->setAutoRaise(true);
    chip->remove->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), ColorToken::SecondaryText));
    chip->remove->setIconSize(QSize(12, 12));
    chip->remove->setToolTip(tr("Remove"));
    // The id is copied into the lambda, because the attachment reference is valid only during this
    // call.
    const QString id = attachment.id;
    connect(chip->remove, &QToolButton::clicked, this, [this, id] { Q_EMIT removeRequested(id); });
    layout->addWidget(chip->remove);
    return chip;
}

QSize AttachmentChipStrip::sizeHint() const
{
    // The width comes from the scroll area and the height from the chip row, so the strip is
    // exactly as tall as its chips plus margins.
    return {QScrollArea::sizeHint().width(), m_row->sizeHint().height()};
}

QSize AttachmentChipStrip::minimumSizeHint() const
{
    // A minimum width of 0 lets the strip shrink narrower than its chips, which the scroll area
    // then clips.
    return {0, m_row->sizeHint().height()};
}
