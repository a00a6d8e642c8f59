#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;

// A pipe table: a tinted header row and data rows tinted every second row, in a frame with
// rounded corners that scrolls sideways when wider than the bubble. Each row is as wide as its
// own cells (at least 60 px each); short rows show fewer cells. Cell texts are shown as
// written and can be selected.
class TableBlockView : public QWidget
{
    Q_OBJECT

public:
    TableBlockView(const QStringList &headers, const QList<QStringList> &rows, QWidget *parent = nullptr);

    // The cell labels, the header row first.
    const QList<QList<QLabel *>> &cells() const { return m_cells; }
    // The row widgets, the header row first; a row's background says its tint.
    const QList<QWidget *> &rowWidgets() const { return m_rows; }

private:
    QList<QList<QLabel *>> m_cells;
    QList<QWidget *> m_rows;
};
