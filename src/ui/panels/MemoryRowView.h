#pragma once

#include "model/AgentMemory.h"

#include <QWidget>

#include <optional>

class QLabel;
class QMenu;

// One memory in the memory panel: a coloured category chip, whom it is about, its content cut
// after two lines, and its importance as a bar. The context menu's one entry asks for the
// memory's deletion, without a confirmation.
class MemoryRowView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kContentLines = 2;

    // `aboutName` as the panel's model works it out (nothing: no about line).
    MemoryRowView(
        const AgentMemory &memory, const std::optional<QString> &aboutName, QWidget *parent = nullptr);

    const AgentMemory &memory() const { return m_memory; }

    // The context menu, built anew: "この記憶を削除".
    QMenu *buildMenu();

    // The first `lines` lines of `text` wrapped at `width`, the last one cut with an ellipsis
    // when more text follows.
    static QString clipToLines(const QString &text, const QFont &font, int width, int lines);

Q_SIGNALS:
    void deleteRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void clipContent();

    AgentMemory m_memory;
    QLabel *m_chip = nullptr;
    QLabel *m_about = nullptr;
    QLabel *m_content = nullptr;
};
