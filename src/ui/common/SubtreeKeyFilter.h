#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

// Lets a screen take the keys pressed anywhere in it before the focused child does: while `root`
// is shown, each key press aimed at `root` or one of its children goes first to the handler,
// which returns true to consume it. Keys that belong to an input-method composition (from the
// first preedit text until the composition is committed or its field loses the focus) never
// reach the handler. Owned by `root`.
class SubtreeKeyFilter : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<bool(QObject *receiver, QKeyEvent *event)>;

    SubtreeKeyFilter(QWidget *root, Handler handler);
    ~SubtreeKeyFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setFiltering(bool filtering);

    QWidget *m_root;
    Handler m_handler;
    bool m_composing = false;
    bool m_filtering = false;
};
