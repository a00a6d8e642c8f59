#pragma once

#include "model/Agent.h"
#include "ui/chat/CompletionCandidate.h"
#include "ui/chat/SlashCommand.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The composer's completion state without widgets: the @mention list (members, the
// facilitator entry, workspace files) and the slash-command list, the text-change handling
// that opens and closes them, the keys that move through them and the choices that rewrite
// the text. The composer owns the text; operations that change it return the new text, and the
// composer runs updateMentionState again when it applies it, as for any other change.
//
// File search: updateMentionState asks for one by returning a FileSearch. The composer waits
// its pause (150 ms), then continues only while isFileSearchCurrent(generation); every later
// change of the text or close of the list cancels by moving the generation on. A search past
// its pause stores its result with setFileCandidates even when cancelled afterwards.
class CompletionState
{
public:
    struct FileSearch
    {
        quint64 generation = 0;
        QString query; // the word after the "@"
    };

    struct SearchFolder
    {
        QString path;
        QString source; // shown in the row: "workspace" or the folder with "~" for the home folder
    };

    struct FileChoice
    {
        std::optional<QString> newText; // absent: the text stays
        std::optional<QString> attachPath; // a file to attach
    };

    // Positions of the "@" and the end of the word after it, in UTF-16 units of the text.
    struct Range
    {
        qsizetype start = 0;
        qsizetype end = 0;
        bool operator==(const Range &) const = default;
    };

    // The stretch of the text around the caret: all that the text-change handling reads, so a
    // change costs the same in a long text as in a short one. A mention must lie within it (an
    // "@" further back, or a word running past its end, opens nothing), and the slash list
    // needs the whole text in it.
    struct Near
    {
        static constexpr qsizetype kReach = 1024; // UTF-16 units before and after the caret
        QString text; // line breaks as "\n"
        qsizetype start = 0; // where `text` begins in the whole text
        qsizetype length = 0; // of the whole text
        qsizetype caret = 0; // in the whole text
        bool operator==(const Near &) const = default;

        // The stretch of `whole` around `caret` (clamped to the text).
        static Near of(const QString &whole, qsizetype caret);
        // Where the stretch around `caret` lies in a text of `length`, its text left to fill:
        // from `start` to `start + 2 * kReach`, clamped to the text.
        static Near around(qsizetype length, qsizetype caret);
    };

    // --- text changes -----------------------------------------------------------------------

    // Runs on every change of the text. Closes the slash list, finds the "@" the caret is in and
    // opens or closes the mention list. A text that starts with "/" and holds no white space
    // then opens the slash list filtered by the text after the "/".
    //
    // `caret` is the editor's caret in the new text (UTF-16 position) when the user typed,
    // pasted or deleted. Without it (the text was set by a choice or emptied after sending)
    // the caret is taken to be where the old and new texts stop agreeing, which lags one
    // character behind a typed one.
    std::optional<FileSearch> updateMentionState(
        const QString &oldText, const QString &newText, std::optional<qsizetype> caret = std::nullopt);
    // The same for a change the caret is known for, reading only the stretch around it.
    std::optional<FileSearch> updateMentionState(const Near &near);

    // --- lists ------------------------------------------------------------------------------

    // The facilitator entry (when a member is the facilitator and the filter allows it), the
    // members whose names contain the filter, then the file candidates of the last search.
    QList<CompletionCandidate> mentionCandidates(const QList<Agent> &agents) const;
    // Commands whose command or description contains the slash filter, in table order.
    QList<SlashCommand> filteredSlashCommands() const;

    // "Shown" means the flag is set and the list has rows.
    bool isMentionListShown(const QList<Agent> &agents) const;
    bool isSlashListShown() const;

    // --- file search ------------------------------------------------------------------------

    bool isFileSearchCurrent(quint64 generation) const { return generation == m_searchGeneration; }
    // The folders to list, in order: the session's workspace, then its additional directories.
    // `additionalDirectoryPaths` are the paths of the session's own "cli.additionalDirectories"
    // value, already decoded by the caller.
    static QList<SearchFolder> fileSearchFolders(
        const QString &workspacePath, const QStringList &additionalDirectoryPaths, const QString &homePath);
    // A listed folder as shown in a row: the home folder at its start written "~".
    static QString folderSource(const QString &folderPath, const QString &homePath);
    // From the entries of all listed folders in order: those whose name contains the query,
    // each identity once (first wins), at most 15.
    static QList<CompletionCandidate> filterFileCandidates(
        const QString &query, const QList<CompletionCandidate> &listed);
    void setFileCandidates(const QList<CompletionCandidate> &candidates) { m_fileCandidates = candidates; }

    // --- keys -------------------------------------------------------------------------------

    // Up and Down act on the slash list when shown, else on the mention list when shown; they
    // do not wrap. Escape closes the slash list, else the mention list (cancelling the search).
    // Each returns whether the key was used.
    bool moveUp(const QList<Agent> &agents);
    bool moveDown(const QList<Agent> &agents);
    bool escape();
    // What Return (or Tab for the mention list) chooses: the row at the index, or the last row.
    std::optional<SlashCommand> highlightedSlashCommand() const;
    std::optional<CompletionCandidate> highlightedCandidate(const QList<Agent> &agents) const;

    // --- choices ----------------------------------------------------------------------------

    // Writes "@", the name and one space over the active range; nothing without a range.
    std::optional<QString> selectMention(const QString &text, const QString &name);
    // A file: removes the range (if any) and attaches the file. A folder: writes "@", its path
    // and "/" over the range and keeps the list open; nothing without a range.
    FileChoice selectFileCandidate(const QString &text, const CompletionCandidate &candidate);
    // Replaces the whole text with the command and one space.
    QString selectSlashCommand(const QString &command);

    // --- state ------------------------------------------------------------------------------

    bool showMentionList() const { return m_showMentionList; }
    const QString &mentionFilter() const { return m_mentionFilter; }
    int mentionIndex() const { return m_mentionIndex; }
    std::optional<Range> activeMentionRange() const { return m_activeMentionRange; }
    bool showSlashList() const { return m_showSlashList; }
    const QString &slashFilter() const { return m_slashFilter; }
    int slashIndex() const { return m_slashIndex; }
    const QList<CompletionCandidate> &fileCandidates() const { return m_fileCandidates; }

private:
    void closeMentionList();

    bool m_showMentionList = false;
    QString m_mentionFilter;
    int m_mentionIndex = 0;
    std::optional<Range> m_activeMentionRange;
    bool m_showSlashList = false;
    QString m_slashFilter;
    int m_slashIndex = 0;
    QList<CompletionCandidate> m_fileCandidates;
    quint64 m_searchGeneration = 0;
};
