/*
 * Tracks the composer's completion lists from the text alone. On each change updateMentionState
 * reads a stretch of at most 1024 UTF-16 units each side of the caret, walks grapheme clusters
 * back from the caret to an "@", records its range and filter, and returns a FileSearch tagged
 * with a new generation; closing the list moves the generation on so older searches stop counting
 * as current. The list getters rebuild candidates from the agents passed in and the stored file
 * results on every call, so stored indexes are clamped when read. The select methods return
 * rewritten text and clear the range for the composer to feed back in.
 */
#include "ui/chat/CompletionState.h"

#include "common/PathText.h"

#include <QSet>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

const QString kFacilitatorName = QStringLiteral("ファシリテーター");
constexpr qsizetype kMaxFileCandidates = 15;

// The grapheme boundaries of a text, 0 and its length included.
QList<qsizetype> boundariesOf(QStringView text)
{
    // Starting with 0 makes bounds[i] to bounds[i+1] the i-th character: "ab" gives {0, 1, 2}, an
    // empty text just {0} and so no characters.
    QList<qsizetype> bounds {0};
    if (text.isEmpty())
        return bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype next = 0;
    while ((next = finder.toNextBoundary()) != -1)
        bounds.append(next);
    return bounds;
}

// Whether `position` is a grapheme boundary of `text`, judged from a short stretch around it.
bool isBoundary(const QString &text, qsizetype position)
{
    // The ends of the text always count as boundaries.
    if (position <= 0 || position >= text.size())
        return true;
    constexpr qsizetype kReach = 64;
    const qsizetype from = std::max<qsizetype>(0, position - kReach);
    const qsizetype to = std::min(text.size(), position + kReach);
    // Only 64 units each side are searched, so the check costs the same in any length of text; the
    // position is shifted into the window.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).sliced(from, to - from));
    finder.setPosition(position - from);
    return finder.isAtBoundary();
}

// Where the old and new texts stop agreeing, as a grapheme boundary of the new text: after the
// characters they share from the start. Reads the texts up to their first difference only.
qsizetype agreedPosition(const QString &oldText, const QString &newText)
{
    // E.g. old "abc" and new "abXc": common is 3 and the first mismatch is at 2.
    const qsizetype common = std::min(oldText.size(), newText.size());
    const qsizetype differ
        = std::mismatch(oldText.cbegin(), oldText.cbegin() + common, newText.cbegin()).first
        - oldText.cbegin();
    // The character ending at the difference is shared only when it ends there in both texts.
    if (isBoundary(oldText, differ) && isBoundary(newText, differ))
        return differ;
    // Otherwise the difference falls inside a character, such as a surrogate pair or a letter with
    // a combining mark, and is moved back to the last boundary before it in the new text.
    const CompletionState::Near near = CompletionState::Near::of(newText, differ);
    const QList<qsizetype> bounds = boundariesOf(near.text);
    const auto before = std::lower_bound(bounds.cbegin(), bounds.cend(), differ - near.start);
    return before == bounds.cbegin() ? near.start : near.start + *std::prev(before);
}

bool isWhiteSpaceCharacter(QStringView character)
{
    if (character.isEmpty())
        return false;
    // A surrogate pair is decoded so white space outside the basic plane is recognised; only the
    // character's first code point is checked.
    const uint first = character.size() >= 2 && character.at(0).isHighSurrogate()
        ? QChar::surrogateToUcs4(character.at(0), character.at(1))
        : character.at(0).unicode();
    return QChar::isSpace(first);
}

bool containsIgnoringCase(const QString &haystack, const QString &needle)
{
    return haystack.contains(needle, Qt::CaseInsensitive);
}

bool holdsWhiteSpace(const QString &text)
{
    // Any white space, a line break included, keeps the slash list closed.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

} // namespace

CompletionState::Near CompletionState::Near::around(qsizetype length, qsizetype caret)
{
    Near near;
    near.length = length;
    // The window starts 1024 units before the clamped caret or at 0: length 3000 and caret 1500
    // give start 476.
    near.caret = std::clamp(caret, qsizetype(0), length);
    near.start = std::max(qsizetype(0), near.caret - kReach);
    return near;
}

CompletionState::Near CompletionState::Near::of(const QString &whole, qsizetype caret)
{
    Near near = around(whole.size(), caret);
    // The window ends 1024 units after the caret or at the end of the text, so the example above
    // spans 476 to 2524.
    const qsizetype end = std::min(whole.size(), near.caret + kReach);
    near.text = whole.mid(near.start, end - near.start);
    return near;
}

std::optional<CompletionState::FileSearch> CompletionState::updateMentionState(
    const QString &oldText, const QString &newText, std::optional<qsizetype> caret)
{
    // A given caret wins; without one the agreed position of the old and new texts is used
    // instead.
    return updateMentionState(Near::of(newText, caret ? *caret : agreedPosition(oldText, newText)));
}

std::optional<CompletionState::FileSearch> CompletionState::updateMentionState(const Near &near)
{
    // The slash list is closed first and reopened at the end only if the whole text still
    // qualifies.
    m_showSlashList = false;
    const QString &text = near.text;
    const bool beginsText = near.start == 0;
    // These tell whether the stretch reaches each end of the whole text; a mention touching a cut
    // edge is dropped below.
    const bool endsText = near.start + text.size() >= near.length;

    // The caret as a count of user-perceived characters into the stretch.
    const QList<qsizetype> bounds = boundariesOf(text);
    const qsizetype position = std::clamp(near.caret - near.start, qsizetype(0), text.size());
    // agreed is the character the caret stands before: with bounds {0, 1, 2, 3} and caret 2,
    // upper_bound lands on 3 and agreed is 2.
    const qsizetype agreed = std::upper_bound(bounds.cbegin(), bounds.cend(), position) - bounds.cbegin() - 1;
    auto characterAt = [&](qsizetype index) {
        return QStringView(text).sliced(bounds[index], bounds[index + 1] - bounds[index]);
    };
    const qsizetype characterCount = bounds.size() - 1;

    // The "@" the caret is in: step back over characters until an "@" or white space. A word
    // that runs on before the stretch is longer than any mention: nothing is looked for then.
    std::optional<qsizetype> at;
    bool decided = false;
    // The walk stops at the first "@" or white space going back; only an "@" sets `at`.
    for (qsizetype index = agreed; index > 0 && !decided; --index) {
        const QStringView passed = characterAt(index - 1);
        if (passed == u"@")
            at = index - 1;
        decided = at || isWhiteSpaceCharacter(passed);
    }
    const bool cutOff = !decided && !beginsText;
    // With nothing found behind the caret, an "@" just after it still counts, so a caret placed
    // before "@abc" opens the list.
    if (!at && !cutOff && agreed < characterCount && characterAt(agreed) == u"@")
        at = agreed;

    std::optional<FileSearch> search;
    qsizetype wordEnd = at ? *at + 1 : 0;
    if (at) {
        // The word runs to the next white space: in "hi @bob there" with "@" at character 3,
        // wordEnd stops at 7.
        while (wordEnd < characterCount && !isWhiteSpaceCharacter(characterAt(wordEnd)))
            ++wordEnd;
        // So is a word that runs on past it.
        if (wordEnd == characterCount && !endsText)
            at.reset();
    }
    if (at) {
        const qsizetype start = bounds[*at];
        const qsizetype end = bounds[wordEnd];
        // The range goes back into whole-text positions, and the filter skips the "@", so "@bob"
        // filters by "bob"; each opening starts a new search generation.
        m_activeMentionRange = Range {near.start + start, near.start + end};
        m_mentionFilter = text.mid(start + 1, end - start - 1);
        m_mentionIndex = 0;
        m_showMentionList = true;
        search = FileSearch {++m_searchGeneration, m_mentionFilter};
    } else {
        // closeMentionList also empties file results and moves the generation on, so a pending
        // search is no longer current.
        closeMentionList();
        m_activeMentionRange.reset();
    }

    // Requiring both ends means the slash list never opens for a text longer than the stretch.
    if (beginsText && endsText && text.startsWith(QLatin1Char('/')) && !holdsWhiteSpace(text)) {
        m_showSlashList = true;
        m_slashFilter = text.mid(1);
        m_slashIndex = 0;
    }
    return search;
}

void CompletionState::closeMentionList()
{
    m_showMentionList = false;
    // Dropping old results keeps a reopened list from showing files found for another query.
    m_fileCandidates.clear();
    ++m_searchGeneration;
}

QList<CompletionCandidate> CompletionState::mentionCandidates(const QList<Agent> &agents) const
{
    QList<CompletionCandidate> candidates;
    const auto facilitator = std::find_if(
        agents.cbegin(), agents.cend(), [](const Agent &agent) { return agent.isFacilitator; });
    // Only the first facilitator gets the entry; its fixed name is matched case-insensitively, and
    // an empty filter matches all.
    if (facilitator != agents.cend()
        && (m_mentionFilter.isEmpty() || containsIgnoringCase(kFacilitatorName, m_mentionFilter)))
        candidates.append(CompletionCandidate::facilitatorEntry(*facilitator));
    // The facilitator also keeps its own member row, under a different identity from the entry.
    for (const Agent &agent : agents) {
        if (m_mentionFilter.isEmpty() || containsIgnoringCase(agent.name, m_mentionFilter))
            candidates.append(CompletionCandidate::member(agent));
    }
    // File results are appended as stored, already filtered by their search.
    candidates.append(m_fileCandidates);
    return candidates;
}

QList<SlashCommand> CompletionState::filteredSlashCommands() const
{
    const QList<SlashCommand> &all = SlashCommand::allCommands();
    // An empty filter (just "/") lists every command.
    if (m_slashFilter.isEmpty())
        return all;
    QList<SlashCommand> matching;
    for (const SlashCommand &command : all) {
        if (containsIgnoringCase(command.command, m_slashFilter)
            || containsIgnoringCase(command.description, m_slashFilter))
            matching.append(command);
    }
    return matching;
}

bool CompletionState::isMentionListShown(const QList<Agent> &agents) const
{
    // The lists are rebuilt on each call, so a filter matching nothing hides a list whose flag is
    // still set.
    return m_showMentionList && !mentionCandidates(agents).isEmpty();
}

bool CompletionState::isSlashListShown() const
{
    return m_showSlashList && !filteredSlashCommands().isEmpty();
}

QList<CompletionState::SearchFolder> CompletionState::fileSearchFolders(
    const QString &workspacePath, const QStringList &additionalDirectoryPaths, const QString &homePath)
{
    // The workspace comes first, so when listings repeat a path, filterFileCandidates keeps the
    // workspace's entry.
    QList<SearchFolder> folders {{workspacePath, QStringLiteral("workspace")}};
    for (const QString &path : additionalDirectoryPaths)
        folders.append({path, folderSource(path, homePath)});
    return folders;
}

QString CompletionState::folderSource(const QString &folderPath, const QString &homePath)
{
    return PathText::abbreviatingHome(folderPath, homePath);
}

QList<CompletionCandidate> CompletionState::filterFileCandidates(
    const QString &query, const QList<CompletionCandidate> &listed)
{
    QList<CompletionCandidate> kept;
    QSet<QString> seen;
    for (const CompletionCandidate &candidate : listed) {
        // The cap is checked before each entry, so scanning stops once 15 are kept; a file's
        // identity is its path, so the first folder to list a path wins.
        if (kept.size() == kMaxFileCandidates)
            break;
        if (!query.isEmpty() && !containsIgnoringCase(candidate.name, query))
            continue;
        if (seen.contains(candidate.identity()))
            continue;
        seen.insert(candidate.identity());
        kept.append(candidate);
    }
    return kept;
}

bool CompletionState::moveUp(const QList<Agent> &agents)
{
    if (isSlashListShown()) {
        // Up stops at 0 rather than wrapping; the slash list takes the key first when both are
        // shown.
        m_slashIndex = std::max(0, m_slashIndex - 1);
        return true;
    }
    if (isMentionListShown(agents)) {
        m_mentionIndex = std::max(0, m_mentionIndex - 1);
        return true;
    }
    return false;
}

bool CompletionState::moveDown(const QList<Agent> &agents)
{
    if (isSlashListShown()) {
        // Down stops at the last row: with 4 commands the index goes no further than 3.
        m_slashIndex = std::min(int(filteredSlashCommands().size()) - 1, m_slashIndex + 1);
        return true;
    }
    if (isMentionListShown(agents)) {
        m_mentionIndex = std::min(int(mentionCandidates(agents).size()) - 1, m_mentionIndex + 1);
        return true;
    }
    return false;
}

bool CompletionState::escape()
{
    // Each press closes one list, the slash list first.
    if (m_showSlashList) {
        m_showSlashList = false;
        return true;
    }
    if (m_showMentionList) {
        // The range and the filter stay; the next change of the text decides again.
        closeMentionList();
        return true;
    }
    return false;
}

std::optional<SlashCommand> CompletionState::highlightedSlashCommand() const
{
    if (!m_showSlashList)
        return std::nullopt;
    const QList<SlashCommand> commands = filteredSlashCommands();
    if (commands.isEmpty())
        return std::nullopt;
    // The stored index may be past the end of a list that has since shrunk; clamping then picks
    // the last row.
    return commands.at(std::clamp(qsizetype(m_slashIndex), qsizetype(0), commands.size() - 1));
}

std::optional<CompletionCandidate> CompletionState::highlightedCandidate(const QList<Agent> &agents) const
{
    if (!m_showMentionList)
        return std::nullopt;
    const QList<CompletionCandidate> candidates = mentionCandidates(agents);
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.at(std::clamp(qsizetype(m_mentionIndex), qsizetype(0), candidates.size() - 1));
}

std::optional<QString> CompletionState::selectMention(const QString &text, const QString &name)
{
    if (!m_activeMentionRange)
        return std::nullopt;
    const Range range = *m_activeMentionRange;
    // Choosing closes the list and forgets the range, so a second choice before the next text
    // change returns nothing.
    m_showMentionList = false;
    m_mentionIndex = 0;
    m_activeMentionRange.reset();
    // E.g. "hi @bo" with range 3 to 6 and name "bob" gives "hi @bob ".
    return text.left(range.start) + QLatin1Char('@') + name + QLatin1Char(' ') + text.mid(range.end);
}

CompletionState::FileChoice CompletionState::selectFileCandidate(
    const QString &text, const CompletionCandidate &candidate)
{
    FileChoice choice;
    if (candidate.isDirectory) {
        // A folder writes its path and "/" over the word but leaves the list open and the range
        // set, so the next text change filters by that path.
        if (m_activeMentionRange) {
            const Range range = *m_activeMentionRange;
            choice.newText = text.left(range.start) + QLatin1Char('@') + candidate.path + QLatin1Char('/')
                + text.mid(range.end);
        }
        return choice;
    }
    if (m_activeMentionRange) {
        const Range range = *m_activeMentionRange;
        // A file's mention word is cut from the text, and the file is returned to be attached
        // instead.
        choice.newText = text.left(range.start) + text.mid(range.end);
    }
    choice.attachPath = candidate.path;
    m_showMentionList = false;
    m_mentionIndex = 0;
    m_activeMentionRange.reset();
    return choice;
}

QString CompletionState::selectSlashCommand(const QString &command)
{
    // The result replaces the whole text.
    m_showSlashList = false;
    m_slashIndex = 0;
    return command + QLatin1Char(' ');
}
