#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs an action on the second click of a left-button double click over a widget (a list row),
// after the widget has had the click as usual: the event is never consumed, the first click
// acts as any single click, and a third quick click runs nothing more.
class DoubleClickFilter : public QObject
{
    Q_OBJECT

public:
    // Watches `row` and lives as its child.
    DoubleClickFilter(QWidget *row, std::function<void()> action);

    // Replaces the action, so a rebuilt row runs its latest one.
    void setAction(std::function<void()> action) { m_action = std::move(action); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_action;
};
