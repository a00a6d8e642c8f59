#pragma once

#include "ui/chat/InlineText.h"

#include <QString>
#include <QStringList>

// The inline rendering of a paragraph, heading or quote: Markdown markers removed, styles as
// ranges, links kept only where ChatLinkRule allows them for the session's workspace, and
// mentions highlighted. Pure; the views turn the ranges into fonts and colours.
InlineText renderInlineMarkdown(
    const QString &text, const QStringList &agentNames, const QString &workspacePath);

// Adds a Mention range for each mention in the text as shown (after Markdown):
// - with no names, "@" followed by anything up to the next white space (punctuation included;
//   a bare or final "@" is none);
// - with names, "@" followed by one of them, longest name first, compared exactly; an empty
//   name makes a lone "@" a mention where no other name follows. The scan resumes after a
//   mention, or right after an "@" that matched nothing.
// Mentions inside other ranges (code, emphasis) are found too; the Mention style wins there.
void highlightMentions(InlineText &text, const QStringList &agentNames);
