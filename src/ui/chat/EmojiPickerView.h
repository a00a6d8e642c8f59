#pragma once

#include <QWidget>

class QToolButton;

// The grid of reaction emoji: every ReactionEmoji in declaration order, `columns` per row.
// Pressing one emits selected with its stored text; the picker keeps no state and does not
// close itself.
class EmojiPickerView : public QWidget
{
    Q_OBJECT

public:
    EmojiPickerView(int columns, int columnWidth, int spacing, QWidget *parent = nullptr);

    const QList<QToolButton *> &buttons() const { return m_buttons; }

Q_SIGNALS:
    void selected(const QString &emoji);

private:
    QList<QToolButton *> m_buttons;
};
