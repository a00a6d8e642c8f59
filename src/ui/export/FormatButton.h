#pragma once

#include "ui/export/ExportFormat.h"

#include <QAbstractButton>

// One format choice of the export sheet: the format's symbol over its name on a rounded tile,
// tinted with the accent colour and outlined while checked. Checkable; the sheet puts the three
// in one exclusive group.
class FormatButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit FormatButton(ExportFormat format, QWidget *parent = nullptr);

    ExportFormat format() const { return m_format; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont nameFont() const;

    ExportFormat m_format;
};
