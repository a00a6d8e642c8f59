#pragma once

#include "ui/chat/ChatEnvironment.h"

#include <QStringList>
#include <QWidget>

// A message's text as formatted content: one view per block of parseBlocks, top to bottom,
// 6 px apart. Paragraphs, headings and quotes render inline Markdown with the mentions of
// `agentNames`; code and tables show their text as written. A text of blank lines shows
// nothing.
class MarkdownContentView : public QWidget
{
    Q_OBJECT

public:
    MarkdownContentView(const QString &content, const QStringList &agentNames,
        const ChatEnvironment &environment, QWidget *parent = nullptr);

    // The block views in order (rules included).
    const QList<QWidget *> &blockViews() const { return m_blocks; }

private:
    QList<QWidget *> m_blocks;
};
