#pragma once

#include "ui/common/ThemeColors.h"

#include <QWidget>

class QLabel;

// A file as a card: symbol, name on one line and size, on a rounded tint as wide as the
// bubble. A click emits clicked.
class FileCardView : public QWidget
{
    Q_OBJECT

public:
    FileCardView(const QString &symbol, int symbolSize, ColorToken symbolColor, const QString &fileName,
        const QString &sizeText, ColorToken tint, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *sizeLabel() const { return m_size; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_symbol;
    ColorToken m_tint;
    QLabel *m_name = nullptr;
    QLabel *m_size = nullptr;
};
