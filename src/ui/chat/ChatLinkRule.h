#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Which links in a message may act. A link is live when its target is http or https with a
// host, mailto with an address, or a file URL whose path lies inside the session's workspace
// folder. Anything else (relative targets, other schemes, files elsewhere) is drawn as plain
// text so that a message cannot make the app open arbitrary programs or files.
namespace ChatLinkRule {

// The check made when the link is drawn: a file path is judged after "." and ".." are
// resolved on the text alone; nothing is read from disk. An empty workspace allows no file.
bool isLive(const QUrl &target, const QString &workspacePath);

// The check made when the link is clicked. For a file URL: the existing file, with symbolic
// links resolved, must still lie inside the workspace (itself resolved); the resolved path is
// what may be opened. Web and mail links pass as in isLive. Nothing when the link must not act.
struct ClickTarget
{
    QUrl url; // for web and mail links
    QString filePath; // for file links, resolved; empty otherwise
};
std::optional<ClickTarget> resolveForClick(const QUrl &target, const QString &workspacePath);

} // namespace ChatLinkRule
