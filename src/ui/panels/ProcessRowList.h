#pragma once

#include <QList>
#include <QWidget>

// The process monitor's rows stacked top to bottom at the list's width, each as tall as it
// asks for at that width. Placed by hand rather than by a layout, and shown only while they lie
// in (or near) the scrolling viewport: a change moves only the rows whose place changed, and
// moving a row out of sight costs nothing, so a list of hundreds stays cheap to update.
class ProcessRowList : public QWidget
{
    Q_OBJECT

public:
    // `viewport` is the scrolling area's viewport the list lies in.
    explicit ProcessRowList(QWidget *viewport, QWidget *parent = nullptr);

    const QList<QWidget *> &rows() const { return m_rows; }
    // The rows in order; they become children of the list. Rows left out are not touched.
    void setRows(const QList<QWidget *> &rows);

    // Shows the rows the viewport shows now and hides the others (after a scroll, for one).
    void updateVisibleRows();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_viewport;
    QList<QWidget *> m_rows;
};
