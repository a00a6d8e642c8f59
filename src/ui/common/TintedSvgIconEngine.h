#pragma once

#include "ui/common/ThemeColors.h"

#include <QIconEngine>
#include <QString>

#include <optional>
#include <variant>

// Paints a monochrome SVG at whatever size is asked, in one colour: a fixed colour, a theme
// token, or (by default) the palette's text colour at paint time, so that icons follow a theme
// switch without being rebuilt. Disabled icons are drawn at reduced opacity.
class TintedSvgIconEngine : public QIconEngine
{
public:
    using Tint = std::variant<std::monostate, ColorToken, QColor>;

    TintedSvgIconEngine(QString resourcePath, Tint tint);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override;

    QColor colour() const;

private:
    QString m_path;
    Tint m_tint;
};
