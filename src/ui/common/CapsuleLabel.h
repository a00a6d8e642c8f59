#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

// A short one-line text on a filled rounded shape: chips, tags and badges. The shape is a
// capsule (radius half the height) unless a corner radius is given; an optional icon stands
// before the text. The text is plain and never elided; the widget is as wide as it needs.
class CapsuleLabel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCapsule = -1;

    CapsuleLabel(const QString &text, const QFont &font, const QColor &textColour, const QColor &fill,
        QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor textColour() const { return m_textColour; }
    QColor fill() const { return m_fill; }
    int cornerRadius() const { return m_radius; }

    void setPadding(int horizontal, int vertical);
    void setCornerRadius(int radius);
    // A symbol of `side` pixels before the text, `spacing` pixels from it.
    void setIcon(const QIcon &icon, int side, int spacing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_textColour;
    QColor m_fill;
    int m_horizontal = 8;
    int m_vertical = 3;
    int m_radius = kCapsule;
    QIcon m_icon;
    int m_iconSide = 0;
    int m_iconSpacing = 0;
};
