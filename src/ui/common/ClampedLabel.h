#pragma once

#include "ui/common/ThemeColors.h"

#include <QStringList>
#include <QWidget>

// Plain text wrapped to the widget's width and cut to at most `maxLines` lines, the last one
// ending in an ellipsis when text is left over; in a token colour of the current scheme, read
// when it paints. Its height follows its width (height-for-width), so a column lays it out
// exactly as high as the lines it shows.
class ClampedLabel : public QWidget
{
    Q_OBJECT

public:
    ClampedLabel(QString text, ColorToken token, int maxLines, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setAlignment(Qt::Alignment alignment);

    // The lines shown at `width`.
    QStringList lines(int width) const;
    // Whether text is left out at the current width.
    bool isClamped() const;

    // `text` wrapped at word boundaries (anywhere in a word too long for a line) to `width` in
    // `font`, at most `maxLines` lines, the last one taking the rest cut with an ellipsis;
    // `clamped`, when given, tells whether text was left out. Line breaks in `text` break lines.
    static QStringList wrapLines(
        const QString &text, const QFont &font, int width, int maxLines, bool *clamped = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ColorToken m_token;
    int m_maxLines;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
