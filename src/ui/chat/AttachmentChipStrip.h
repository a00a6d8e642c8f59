#pragma once

#include "model/PendingAttachment.h"

#include <QList>
#include <QScrollArea>

class QHBoxLayout;
class QToolButton;

// The composer's row of attachments waiting to be sent: one chip per attachment (its preview
// or a document symbol, its name and a remove button), scrolling sideways without scroll bars
// when the chips are wider than the composer. Hidden while there is none.
class AttachmentChipStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit AttachmentChipStrip(QWidget *parent = nullptr);

    void setAttachments(const QList<PendingAttachment> &attachments);

    int chipCount() const { return int(m_chips.size()); }
    QWidget *chip(int index) const { return m_chips.value(index); }
    // The remove button of the chip at `index`.
    QToolButton *removeButton(int index) const;
    // The chip at `index` shows a preview picture (not the document symbol).
    bool showsThumbnail(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void removeRequested(const QString &attachmentId);

private:
    QWidget *makeChip(const PendingAttachment &attachment);

    QWidget *m_row = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_chips;
};
