#pragma once

#include "ui/chat/ContentBlock.h"

#include <QList>
#include <QString>

// Cuts a chat message's text into blocks: paragraphs, fenced code, "#" headings, pipe tables,
// "> " quotes and rules. Anything else (lists, nested quotes, HTML, underlined headings) stays
// paragraph text with its markers. Never fails; pure and safe on any thread.
//
// Line ends: the text is cut at "\n" only, after one "\r" directly before each "\n" and one at
// the very end have been removed, so Windows line ends parse like Unix ones.
QList<ContentBlock> parseBlocks(const QString &text);
