/*
 * Exercises CompletionState, the state behind the composer's @-mention and slash-command lists,
 * through its public calls. Most tests first feed text with updateMentionState, which decides
 * whether a mention or slash list is flagged and, while a mention is active, returns a search
 * request with a query and a generation. Later calls such as mentionCandidates, moveUp, moveDown,
 * escape and the select methods then read or change that state. The static helpers for filtering
 * files, labelling folders and building the search folder list are tested on their own. Small
 * builders create agents, file candidates and a state that has just typed a given text.
 */
#include "ui/chat/CompletionState.h"

#include <QTest>

namespace {

// Builds a member with only id, name and facilitator flag set; every other field keeps Agent's
// defaults.
Agent agent(const QString &id, const QString &name, bool facilitator = false)
{
    Agent a;
    a.id = id;
    a.name = name;
    a.isFacilitator = facilitator;
    return a;
}

// Alice, Bob and the facilitator Aldo, in this order.
QList<Agent> members()
{
    return {agent(QStringLiteral("alice"), QStringLiteral("Alice")),
        agent(QStringLiteral("bob"), QStringLiteral("Bob")),
        agent(QStringLiteral("aldo"), QStringLiteral("Aldo"), true)};
}

// Identity strings are what the assertions compare, such as agent-alice for a member and
// file-/ws/a.md for a file, so an ordering check becomes one list comparison.
QStringList identities(const QList<CompletionCandidate> &candidates)
{
    QStringList ids;
    for (const CompletionCandidate &candidate : candidates)
        ids.append(candidate.identity());
    return ids;
}

QStringList commandNames(const QList<SlashCommand> &commands)
{
    QStringList names;
    for (const SlashCommand &command : commands)
        names.append(command.command);
    return names;
}

// The path is folder + '/' + name, so folder /ws and name a.md give /ws/a.md; false marks the
// entry as a file, while selectFolder passes true for a folder.
CompletionCandidate fileEntry(const QString &folder, const QString &name, const QString &source)
{
    return CompletionCandidate::file(name, folder + QLatin1Char('/') + name, false, source);
}

// Types a whole text into an empty composer, caret at the end.
CompletionState typed(const QString &text)
{
    CompletionState state;
    state.updateMentionState(QString(), text, text.size());
    return state;
}

} // namespace

class TestCompletionState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textChange_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<int>("caret"); // -1: estimated from the texts
        QTest::addColumn<bool>("mentionShown");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rangeStart"); // -1: no range
        QTest::addColumn<int>("rangeEnd");
        QTest::addColumn<bool>("slashShown");
        QTest::addColumn<QString>("slashFilter");

        // The estimated caret gives the same result as the explicit caret 7 in the next row: the
        // range runs from the '@' at index 6 to the caret.
        QTest::newRow("typing @ at the end, estimated caret")
            << "hello "
            << "hello @" << -1 << true << "" << 6 << 7 << false << "";
        QTest::newRow("typing @ at the end") << "hello "
                                             << "hello @" << 7 << true << "" << 6 << 7 << false << "";
        QTest::newRow("word grows") << "hello @a"
                                    << "hello @al" << 9 << true << "al" << 6 << 9 << false << "";
        // A mention may start in the middle of a word: the '@' at index 4 opens the range 4 to 9,
        // and the filter is the text after it.
        QTest::newRow("at inside a word") << "name"
                                          << "name@host" << 9 << true << "host" << 4 << 9 << false << "";
        QTest::newRow("space after the word closes")
            << "@Ali"
            << "@Ali " << 5 << false << "" << -1 << -1 << false << "";
        // Without a caret the space is not yet counted, so the list stays open with filter Ali and
        // range 0 to 4; in the row above, caret 5 lies past the space and closes the list.
        QTest::newRow("estimated caret lags one character")
            << "@Ali"
            << "@Ali " << -1 << true << "Ali" << 0 << 4 << false << "";
        QTest::newRow("deleting back to the bare @") << "@A"
                                                     << "@" << 1 << true << "" << 0 << 1 << false << "";
        // The caret decides which mention is active: at 4 it is inside the first mention, so the
        // later @x is ignored.
        QTest::newRow("editing an earlier mention")
            << "@Bo hi @x"
            << "@Bob hi @x" << 4 << true << "Bob" << 0 << 4 << false << "";
        QTest::newRow("line break stops the search")
            << "@Al\n"
            << "@Al\nx" << 5 << false << "" << -1 << -1 << false << "";
        QTest::newRow("ideographic space stops the search")
            << "@太郎\u3000"
            << "@太郎\u3000よ" << 5 << false << "" << -1 << -1 << false << "";
        // The word ends at the ideographic space, so the filter holds only the two characters
        // before it and the range stops at 3.
        QTest::newRow("word ends at ideographic space")
            << "@太\u3000よ"
            << "@太郎\u3000よ" << 3 << true << "太郎" << 0 << 3 << false << "";
        QTest::newRow("emptied text") << "@Al"
                                      << "" << -1 << false << "" << -1 << -1 << false << "";
        // The emoji is a surrogate pair of two UTF-16 units, so the '@' sits at index 2 and the
        // range is 2 to 3.
        QTest::newRow("emoji before the @") << "\U0001F44D"
                                            << "\U0001F44D@" << 3 << true << "" << 2 << 3 << false << "";
        // The slash list needs '/' as the first character and no space or line break anywhere in
        // the text; its filter is everything after the slash.
        QTest::newRow("slash opens the command list")
            << "/a"
            << "/ag" << 3 << false << "" << -1 << -1 << true << "ag";
        QTest::newRow("bare slash") << ""
                                    << "/" << 1 << false << "" << -1 << -1 << true << "";
        QTest::newRow("slash text with a space") << "/ask"
                                                 << "/ask " << 5 << false << "" << -1 << -1 << false << "";
        QTest::newRow("slash text with a line break") << "/ask"
                                                      << "/ask\n"
                                                      << 5 << false << "" << -1 << -1 << false << "";
        QTest::newRow("slash later in the text") << "a"
                                                 << "a/b" << 3 << false << "" << -1 << -1 << false << "";
        // Both lists can be flagged at once: the slash filter keeps the whole tail ask@a, while
        // the mention covers only @a, from 4 to 6.
        QTest::newRow("slash text and a mention")
            << "/ask@"
            << "/ask@a" << 6 << true << "a" << 4 << 6 << true << "ask@a";
    }
    void textChange()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(int, caret);
        QFETCH(bool, mentionShown);
        QFETCH(QString, filter);
        QFETCH(int, rangeStart);
        QFETCH(int, rangeEnd);
        QFETCH(bool, slashShown);
        QFETCH(QString, slashFilter);

        CompletionState state;
        // A -1 in the data is passed as std::nullopt, so the state estimates the caret from the
        // two texts.
        const auto search = state.updateMentionState(
            oldText, newText, caret < 0 ? std::nullopt : std::optional<qsizetype>(caret));
        QCOMPARE(state.showMentionList(), mentionShown);
        // A search request comes back exactly when the mention list is shown, and its generation
        // must be the current one.
        QCOMPARE(search.has_value(), mentionShown);
        if (mentionShown) {
            QCOMPARE(state.mentionFilter(), filter);
            QCOMPARE(search->query, filter);
            QVERIFY(state.isFileSearchCurrent(search->generation));
        }
        const auto range = state.activeMentionRange();
        QCOMPARE(range.has_value(), rangeStart >= 0);
        if (range)
            QCOMPARE(*range, (CompletionState::Range {rangeStart, rangeEnd}));
        QCOMPARE(state.showSlashList(), slashShown);
        if (slashShown) {
            QCOMPARE(state.slashFilter(), slashFilter);
            // Each row also checks that a text change leaves the slash selection on its first row.
            QCOMPARE(state.slashIndex(), 0);
        }
    }

    void candidates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // An empty filter puts a synthetic facilitator entry first, then every member in the given
        // order, including the facilitator member itself.
        QTest::newRow("empty filter: facilitator entry, then every member") << QStringLiteral(
            "@") << QStringList {"agent-__facilitator__", "agent-alice", "agent-bob", "agent-aldo"};
        QTest::newRow("filter by name, facilitator entry left out")
            << QStringLiteral("hello @al") << QStringList {"agent-alice", "agent-aldo"};
        QTest::newRow("case-insensitive") << QStringLiteral("@BO") << QStringList {"agent-bob"};
        // The facilitator entry matches on its role name, which no member name contains, so it
        // appears alone.
        QTest::newRow("facilitator role name")
            << QStringLiteral("@ファシ") << QStringList {"agent-__facilitator__"};
        QTest::newRow("nothing matches") << QStringLiteral("@zed") << QStringList {};
    }
    void candidates()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const CompletionState state = typed(text);
        const auto candidates = state.mentionCandidates(members());
        QCOMPARE(identities(candidates), expected);
        // isMentionListShown is false whenever no candidate is left, even though the mention
        // itself is active.
        QCOMPARE(state.isMentionListShown(members()), !expected.isEmpty());
        // The synthetic entry carries the role name but points at the facilitator member, here
        // aldo.
        if (!candidates.isEmpty() && candidates.first().isFacilitator) {
            QCOMPARE(candidates.first().name, QStringLiteral("ファシリテーター"));
            QCOMPARE(candidates.first().agent->id, QStringLiteral("aldo"));
        }
    }

    // With no facilitator among the members, no synthetic entry is added, even for an empty
    // filter.
    void noFacilitatorNoEntry()
    {
        const CompletionState state = typed(QStringLiteral("@"));
        QCOMPARE(identities(state.mentionCandidates({agent(QStringLiteral("bob"), QStringLiteral("Bob"))})),
            QStringList {"agent-bob"});
    }

    // File rows are set once during the @a search and still appear after the text grows to @al,
    // placed after the members that match.
    void fileCandidatesFollowMembersAndStayUntilReplaced()
    {
        CompletionState state = typed(QStringLiteral("@a"));
        state.setFileCandidates(
            {fileEntry(QStringLiteral("/ws"), QStringLiteral("a.md"), QStringLiteral("workspace"))});
        state.updateMentionState(QStringLiteral("@a"), QStringLiteral("@al"), 3);
        QCOMPARE(identities(state.mentionCandidates(members())),
            (QStringList {"agent-alice", "agent-aldo", "file-/ws/a.md"}));
        // No "@" any more: the list closes and the old search's rows go.
        state.updateMentionState(QStringLiteral("@al"), QStringLiteral("@al "), 4);
        QVERIFY(state.fileCandidates().isEmpty());
    }

    // Twenty-four entries go in. With query rep the result is capped at 15: the workspace
    // report.md, then REPORT-0 to REPORT-13. The /ws duplicate is dropped, and x.md is left out
    // because it matches only through its folder.
    void fileFiltering()
    {
        QList<CompletionCandidate> listed;
        listed.append(
            fileEntry(QStringLiteral("/ws"), QStringLiteral("report.md"), QStringLiteral("workspace")));
        listed.append(
            fileEntry(QStringLiteral("/ws"), QStringLiteral("notes.txt"), QStringLiteral("workspace")));
        // The same path listed again through an additional directory: the workspace row wins.
        listed.append(fileEntry(QStringLiteral("/ws"), QStringLiteral("report.md"), QStringLiteral("/ws")));
        // The query is matched against names only, never the folder.
        listed.append(
            fileEntry(QStringLiteral("/home/u/Report"), QStringLiteral("x.md"), QStringLiteral("~/Report")));
        for (int i = 0; i < 20; ++i)
            listed.append(fileEntry(
                QStringLiteral("/extra"), QStringLiteral("REPORT-%1.md").arg(i), QStringLiteral("/extra")));

        const auto kept = CompletionState::filterFileCandidates(QStringLiteral("rep"), listed);
        QCOMPARE(kept.size(), 15);
        QCOMPARE(kept.at(0).path, QStringLiteral("/ws/report.md"));
        QCOMPARE(kept.at(0).source, QStringLiteral("workspace"));
        QCOMPARE(kept.at(1).name, QStringLiteral("REPORT-0.md"));
        QCOMPARE(kept.last().name, QStringLiteral("REPORT-13.md"));

        // With an empty query nothing is filtered by name, but the duplicate path is still
        // removed, leaving three rows in listing order.
        const auto all = CompletionState::filterFileCandidates(QString(), listed.mid(0, 4));
        QCOMPARE(identities(all),
            (QStringList {"file-/ws/report.md", "file-/ws/notes.txt", "file-/home/u/Report/x.md"}));
    }

    // The home prefix becomes ~ only at a path component boundary. A sibling directory whose name
    // merely extends home's last component is not under home, a trailing slash on home is
    // tolerated, and an empty home leaves the path unchanged.
    void folders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("source");
        QTest::newRow("under home") << "/home/kei/src"
                                    << "/home/kei"
                                    << "~/src";
        QTest::newRow("home itself") << "/home/kei"
                                     << "/home/kei"
                                     << "~";
        QTest::newRow("home with trailing slash") << "/home/kei/src"
                                                  << "/home/kei/"
                                                  << "~/src";
        QTest::newRow("longer sibling name") << "/home/keiko/src"
                                             << "/home/kei"
                                             << "/home/keiko/src";
        QTest::newRow("elsewhere") << "/srv/data"
                                   << "/home/kei"
                                   << "/srv/data";
        QTest::newRow("no home") << "/srv/data"
                                 << ""
                                 << "/srv/data";
    }
    void folders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, home);
        QFETCH(QString, source);
        QCOMPARE(CompletionState::folderSource(folder, home), source);
    }

    // The workspace folder comes first, labelled workspace; the extra folders follow in their
    // given order with folderSource labels, so proj under home becomes ~/proj.
    void searchFolders()
    {
        const auto folders = CompletionState::fileSearchFolders(QStringLiteral("/data/sandboxes/S1"),
            {QStringLiteral("/home/kei/proj"), QStringLiteral("/srv/x")}, QStringLiteral("/home/kei"));
        QCOMPARE(folders.size(), 3);
        QCOMPARE(folders.at(0).path, QStringLiteral("/data/sandboxes/S1"));
        QCOMPARE(folders.at(0).source, QStringLiteral("workspace"));
        QCOMPARE(folders.at(1).source, QStringLiteral("~/proj"));
        QCOMPARE(folders.at(2).path, QStringLiteral("/srv/x"));
        // With no extra folders, only the workspace remains.
        QCOMPARE(CompletionState::fileSearchFolders(QStringLiteral("/w"), {}, QString()).size(), 1);
    }

    // Each mention update issues a new generation, so the results of an earlier search are stale;
    // escape also makes the latest generation stale.
    void searchGenerations()
    {
        CompletionState state;
        const auto first = state.updateMentionState(QString(), QStringLiteral("@a"), 2);
        const auto second = state.updateMentionState(QStringLiteral("@a"), QStringLiteral("@ab"), 3);
        QVERIFY(first && second);
        QVERIFY(!state.isFileSearchCurrent(first->generation));
        QVERIFY(state.isFileSearchCurrent(second->generation));
        QVERIFY(state.escape());
        QVERIFY(!state.isFileSearchCurrent(second->generation));
    }

    void slashFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("commands");
        // An empty filter lists every command in table order.
        QTest::newRow("all") << "" << commandNames(SlashCommand::allCommands());
        // Matching covers descriptions as well as command text, ignores case, and keeps the table
        // order in its results.
        QTest::newRow("description words")
            << "toggle" << QStringList {"/autonomous", "/reactions", "/workspace", "/processes"};
        QTest::newRow("case-insensitive")
            << "AGENT" << QStringList {"/ask", "/discuss", "/vote", "/agents", "/status"};
        QTest::newRow("command text") << "cl" << QStringList {"/clear"};
        QTest::newRow("nothing") << "zzz" << QStringList {};
    }
    void slashFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, commands);
        const CompletionState state = typed(QLatin1Char('/') + filter);
        QCOMPARE(commandNames(state.filteredSlashCommands()), commands);
        QCOMPARE(state.isSlashListShown(), !commands.isEmpty());
    }

    void commandTable()
    {
        const auto &all = SlashCommand::allCommands();
        // Fourteen commands; slashIndexBounds relies on this count for its last index of 13.
        QCOMPARE(all.size(), 14);
        QCOMPARE(all.first(), (SlashCommand {"/ask", "Ask a specific agent", "/ask <name> <message>"}));
        QCOMPARE(
            all.at(8), (SlashCommand {"/autonomous", "Toggle autonomous speaking", "/autonomous on|off"}));
        QCOMPARE(all.last(), (SlashCommand {"/template", "Apply session template", "/template <name>"}));
    }

    // Selection replaces the text from '@' to the caret with @, the name and one space, and leaves
    // anything after the caret. With caret 3, '@al and more' becomes '@Alice ' followed by ' and
    // more', hence the double space.
    void selectMention_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("filterAfter"); // the list shows again, filtered by the name
        QTest::newRow("member") << "hi @al"
                                << "Alice"
                                << "hi @Alice "
                                << "Alice";
        QTest::newRow("facilitator entry") << "@"
                                           << "ファシリテーター"
                                           << "@ファシリテーター "
                                           << "ファシリテーター";
        QTest::newRow("text after the word stays") << "@al and more"
                                                   << "Alice"
                                                   << "@Alice  and more"
                                                   << "Alice";
    }
    void selectMention()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, result);
        QFETCH(QString, filterAfter);

        // The caret is placed on the first space after '@', or at the end of the text when there
        // is none.
        const qsizetype caret = text.indexOf(QLatin1Char(' '), text.indexOf(QLatin1Char('@')));
        CompletionState state;
        state.updateMentionState(QString(), text, caret < 0 ? text.size() : caret);
        const auto newText = state.selectMention(text, name);
        QCOMPARE(newText, std::optional<QString>(result));
        // Selecting closes the list and drops the range, so a later selectMention needs a fresh
        // mention.
        QVERIFY(!state.showMentionList());
        QVERIFY(!state.activeMentionRange());
        // The composer applies the text, which runs the text-change handling without a caret.
        state.updateMentionState(text, *newText);
        // With the caret estimated, the trailing space is not counted, so the list reopens
        // filtered by the inserted name, as in the estimated-caret row of textChange.
        QVERIFY(state.showMentionList());
        QCOMPARE(state.mentionFilter(), filterAfter);
    }

    void selectMentionWithoutRange()
    {
        CompletionState state = typed(QStringLiteral("@al"));
        QVERIFY(state.escape()); // Escape keeps the range...
        QVERIFY(state.activeMentionRange());
        state.updateMentionState(QStringLiteral("@al"), QStringLiteral("@al x"), 5); // ...a change drops it
        // With the range gone, selectMention returns no new text.
        QCOMPARE(state.selectMention(QStringLiteral("@al x"), QStringLiteral("Alice")), std::nullopt);
    }

    void selectFile()
    {
        const auto file = CompletionCandidate::file(
            QStringLiteral("report.md"), QStringLiteral("/ws/report.md"), false, QStringLiteral("workspace"));
        CompletionState state = typed(QStringLiteral("see @rep"));
        // A file choice removes the @rep word entirely, leaving "see ", returns the path to attach
        // and closes the list.
        const auto choice = state.selectFileCandidate(QStringLiteral("see @rep"), file);
        QCOMPARE(choice.newText, std::optional<QString>(QStringLiteral("see ")));
        QCOMPARE(choice.attachPath, std::optional<QString>(QStringLiteral("/ws/report.md")));
        QVERIFY(!state.showMentionList());

        // Without a range the file is still attached and the text stays.
        const auto again = state.selectFileCandidate(QStringLiteral("see "), file);
        QCOMPARE(again.newText, std::nullopt);
        QCOMPARE(again.attachPath, std::optional<QString>(QStringLiteral("/ws/report.md")));
    }

    // A folder is not attached. Instead, the mention word is rewritten to @, the folder's path and
    // a trailing slash, and the list stays open.
    void selectFolder()
    {
        const auto folder = CompletionCandidate::file(
            QStringLiteral("src"), QStringLiteral("/ws/src"), true, QStringLiteral("workspace"));
        CompletionState state = typed(QStringLiteral("@src"));
        const auto choice = state.selectFileCandidate(QStringLiteral("@src"), folder);
        QCOMPARE(choice.newText, std::optional<QString>(QStringLiteral("@/ws/src/")));
        QCOMPARE(choice.attachPath, std::nullopt);
        QVERIFY(state.showMentionList());
        state.updateMentionState(QStringLiteral("@src"), *choice.newText);
        QCOMPARE(state.mentionFilter(), QStringLiteral("/ws/src/"));

        // A state that never saw a mention returns neither text nor path.
        CompletionState closed;
        const auto nothing = closed.selectFileCandidate(QStringLiteral("x"), folder);
        QCOMPARE(nothing.newText, std::nullopt);
        QCOMPARE(nothing.attachPath, std::nullopt);
    }

    void selectSlashCommand()
    {
        CompletionState state = typed(QStringLiteral("/di"));
        // An empty member list is enough here, since the shown slash list takes the key; the index
        // moves to 1 before the selection.
        QVERIFY(state.moveDown({}));
        // The chosen command gets a trailing space, the list closes and its index returns to 0.
        QCOMPARE(state.selectSlashCommand(QStringLiteral("/discuss")), QStringLiteral("/discuss "));
        QVERIFY(!state.showSlashList());
        QCOMPARE(state.slashIndex(), 0);
        // Applying that text keeps the list closed, because the text now contains a space.
        state.updateMentionState(QStringLiteral("/di"), QStringLiteral("/discuss "));
        QVERIFY(!state.showSlashList());
    }

    void keys()
    {
        const QList<Agent> agents = members();
        CompletionState state = typed(QStringLiteral("@"));
        // The facilitator entry plus three members gives four rows, with indexes 0 to 3.
        QCOMPARE(state.mentionCandidates(agents).size(), 4);
        // Up on the first row still counts as handled and returns true, while the index stays at
        // 0.
        QVERIFY(state.moveUp(agents));
        QCOMPARE(state.mentionIndex(), 0); // no wrap at the top
        for (int i = 0; i < 6; ++i)
            QVERIFY(state.moveDown(agents));
        QCOMPARE(state.mentionIndex(), 3); // no wrap at the bottom
        QCOMPARE(state.highlightedCandidate(agents)->identity(), QStringLiteral("agent-aldo"));

        // Fewer rows after a search leave the index past the end; the last row is chosen.
        state.setFileCandidates(
            {fileEntry(QStringLiteral("/ws"), QStringLiteral("a.md"), QStringLiteral("workspace")),
                fileEntry(QStringLiteral("/ws"), QStringLiteral("b.md"), QStringLiteral("workspace"))});
        QVERIFY(state.moveDown(agents));
        QVERIFY(state.moveDown(agents));
        // Two file rows make six rows in all, so two more moves reach index 5.
        QCOMPARE(state.mentionIndex(), 5);
        state.setFileCandidates({});
        // Clearing the files leaves index 5 against four rows; the highlight falls back to the
        // last row instead of nothing.
        QCOMPARE(state.highlightedCandidate(agents)->identity(), QStringLiteral("agent-aldo"));

        // "/ask@" sets the slash flag, but no command matches "ask@", so that list is not shown:
        // Up and Down act on the mention list, while Escape closes by the flags, slash first.
        CompletionState both = typed(QStringLiteral("/ask@"));
        QVERIFY(both.showSlashList());
        QVERIFY(!both.isSlashListShown());
        QVERIFY(both.isMentionListShown(agents));
        QVERIFY(both.moveDown(agents));
        // Down moves the mention index from 0 to 1, because the slash list, though flagged, has no
        // rows.
        QCOMPARE(both.mentionIndex(), 1);
        QVERIFY(both.escape());
        QVERIFY(!both.showSlashList());
        QVERIFY(both.showMentionList());
        QVERIFY(both.escape());
        QVERIFY(!both.showMentionList());
        QCOMPARE(both.mentionFilter(), QString()); // kept as it was
        // With both lists closed, Escape and the arrows return false, reporting the key as not
        // handled.
        QVERIFY(!both.escape());
        QVERIFY(!both.moveUp(agents));
        QVERIFY(!both.moveDown(agents));
        QCOMPARE(both.highlightedCandidate(agents), std::nullopt);

        // A shown slash list takes Up and Down.
        CompletionState slash = typed(QStringLiteral("/"));
        QVERIFY(slash.moveDown(agents));
        // Down moves the slash index from 0 to 1.
        QCOMPARE(slash.slashIndex(), 1);

        // A list whose rows are all filtered away is not shown: keys pass through.
        CompletionState empty = typed(QStringLiteral("@zzz"));
        QVERIFY(empty.showMentionList());
        // The mention flag is set but no row matches zzz, so Down is not handled and nothing is
        // highlighted.
        QVERIFY(!empty.moveDown(agents));
        QCOMPARE(empty.highlightedCandidate(agents), std::nullopt);
    }

    void slashIndexBounds()
    {
        CompletionState state = typed(QStringLiteral("/"));
        for (int i = 0; i < 20; ++i)
            state.moveDown({});
        // Twenty moves stop at 13, the last of the 14 commands, which is /template.
        QCOMPARE(state.slashIndex(), 13);
        QCOMPARE(state.highlightedSlashCommand()->command, QStringLiteral("/template"));
        // Every change of the text starts the list at its first row again.
        state.updateMentionState(QStringLiteral("/"), QStringLiteral("/te"), 3);
        QCOMPARE(state.slashIndex(), 0);
        // Under the filter te, /vote is the first matching row in table order, and the highlight
        // follows index 0.
        QCOMPARE(state.highlightedSlashCommand()->command, QStringLiteral("/vote"));
    }
};

// Nothing in these tests paints, so a non-GUI application object is enough.
QTEST_GUILESS_MAIN(TestCompletionState)
#include "tst_CompletionState.moc"
