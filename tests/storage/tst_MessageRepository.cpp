/*
 * Exercises MessageRepository against a fresh StorageFixture database built inside each test
 * function. It checks that messages written through the repository or the fixture read back field
 * for field, in created_at order, with insertion order breaking ties. Several tests derive their
 * expected answer from another read instead of from constants: the batched whole-session load is
 * compared with a row-by-row load, the bounded recent read with the tail of the whole read, and
 * the read since a mark with rows of the whole read. Search is driven by a table of queries over
 * fixed texts, with copies in a second session that must never match. Raw SQL through f.db()
 * plants rows the repository would not write, to test how decoding falls back.
 */
#include "storage/MessageRepository.h"
#include "support/StorageFixture.h"

#include <QTest>

namespace {

// The session under test; kOther holds rows that reads scoped to kSession must leave out.
const QString kSession = QStringLiteral("S");
const QString kOther = QStringLiteral("O");

// Reduces messages to their ids in list order, so order checks compare short lists and a failure
// shows which id moved.
QStringList idsOf(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &m : messages)
        ids.append(m.id);
    return ids;
}

} // namespace

class TestMessageRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Writes one fully populated message through insert() and one bare message through the
    // fixture, then checks that both come back in created_at order and that the full one equals
    // what was written.
    void roundTrip()
    {
        StorageFixture f;
        f.addSession(kSession);
        // Agent A exists so that M1's agentId names a stored agent.
        f.addAgent(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("2026-01-01T00:00:00Z"));

        Message message;
        message.id = QStringLiteral("M1");
        message.sessionId = kSession;
        message.role = MessageRole::Agent;
        message.agentId = QStringLiteral("A");
        // The emoji lies outside the Basic Multilingual Plane, so the text holds a surrogate pair
        // that must survive storage unchanged.
        message.content = QStringLiteral("Hello \U0001F916 world");
        message.metadata.tokenEstimate = 12;
        message.metadata.skipReactions = false;
        message.createdAt = QStringLiteral("2026-01-01T10:00:00Z");
        f.manager().messages().insert(message);
        f.addMessage(QStringLiteral("M2"), kSession, MessageRole::User, QStringLiteral("plain"),
            QStringLiteral("2026-01-01T10:00:01Z"));

        const QList<Message> loaded = f.manager().messages().fetchMessages(kSession);
        QCOMPARE(loaded.size(), 2);
        // Whole-value comparison: id, role, agent, content, metadata and timestamp must all match
        // what was inserted.
        QCOMPARE(loaded.at(0), message);
        QVERIFY(loaded.at(1).attachments.isEmpty());
        // M2 was added without an author, so agentId reads back empty.
        QVERIFY(!loaded.at(1).agentId);

        const auto stored
            = f.db().queryFirst(QStringLiteral("SELECT metadata FROM messages WHERE id = 'M2'"));
        // The fixture's bare message stores its metadata column as the empty JSON object, not
        // NULL.
        QCOMPARE(Row::text(*stored, QStringLiteral("metadata")), QStringLiteral("{}"));

        // A duplicate id, or an unknown session, is the database's error.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.manager().messages().insert(message));
        // With a fresh id, the unknown session is the only thing the second insert can fail on.
        message.id = QStringLiteral("M3");
        message.sessionId = QStringLiteral("no-such-session");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.manager().messages().insert(message));
    }

    void badRowsFallBack()
    {
        StorageFixture f;
        f.addSession(kSession);
        // Rows planted by raw SQL: NULL metadata, text that is not JSON, and JSON whose
        // tokenEstimate is a string. Each must decode to default metadata.
        f.db().execute(QStringLiteral(
            "INSERT INTO messages (id, session_id, role, content, metadata, created_at) VALUES "
            "('n', 'S', 'agent', 'a', NULL, '2026-01-01T10:00:00Z'), "
            "('j', 'S', 'agent', 'b', 'not json', '2026-01-01T10:00:01Z'), "
            "('t', 'S', 'agent', 'c', '{\"tokenEstimate\":\"7\"}', '2026-01-01T10:00:02Z')"));
        for (const Message &m : f.manager().messages().fetchMessages(kSession))
            QCOMPARE(m.metadata, MessageMetadata {});

        SQLiteRow row; // a role the table would refuse, and no other columns at all
        row.insert(QStringLiteral("role"), SQLiteValue::text(QStringLiteral("bot")));
        // messageWithoutChildren reads only the given row, so missing columns decode to empty
        // values, and the unrecognised role bot falls back to System.
        const Message m = MessageRepository::messageWithoutChildren(row);
        QCOMPARE(m.role, MessageRole(MessageRole::System));
        QCOMPARE(m.id, QString());
        QVERIFY(!m.agentId);
        // Even an entirely empty row decodes, again with the System role.
        QCOMPARE(MessageRepository::messageWithoutChildren({}).role, MessageRole(MessageRole::System));
    }

    void equalTimesKeepInsertionOrder()
    {
        StorageFixture f;
        f.addSession(kSession);
        const QString same = QStringLiteral("2026-01-01T10:00:00Z");
        // Ids that sort against insertion order, inserted around an earlier and a later message.
        f.addMessage(QStringLiteral("later"), kSession, MessageRole::User, QStringLiteral("x"),
            QStringLiteral("2026-01-01T10:00:01Z"));
        for (const char *id : {"E", "D", "C", "B", "A"})
            f.addMessage(QString::fromLatin1(id), kSession, MessageRole::User, QStringLiteral("tie"), same);
        f.addMessage(QStringLiteral("earlier"), kSession, MessageRole::User, QStringLiteral("x"),
            QStringLiteral("2026-01-01T09:59:59Z"));
        const QStringList expected {QStringLiteral("earlier"), QStringLiteral("E"), QStringLiteral("D"),
            QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("later")};
        // Expected order: earlier (09:59:59), then the five ties as inserted, then later
        // (10:00:01), even though later was inserted first and earlier last.
        QCOMPARE(idsOf(f.manager().messages().fetchMessages(kSession)), expected);
        // Only the five tie texts match, so search must keep the same tie order: expected.mid(1,
        // 5) is E, D, C, B, A.
        QCOMPARE(idsOf(f.manager().messages().search(kSession, QStringLiteral("tie"))), expected.mid(1, 5));
    }

    // Six kSession messages with a mix of reactions and attachments are loaded twice, once by
    // fetchMessages and once row by row through message(row). Both loads must agree, including the
    // order of the children.
    void batchedLoadEqualsPerMessageLoad()
    {
        StorageFixture f;
        f.addSession(kSession);
        f.addSession(kOther);
        f.addAgent(QStringLiteral("A1"), QStringLiteral("One"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addAgent(QStringLiteral("A2"), QStringLiteral("Two"), QStringLiteral("2026-01-01T00:00:01Z"));
        ReactionRepository &reactions = f.manager().reactions();
        for (int i = 0; i < 6; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            f.addMessage(id, kSession, MessageRole::Agent, QStringLiteral("text %1").arg(i),
                QStringLiteral("2026-01-01T10:00:0%1Z").arg(5 - i));
            // m0, m2 and m4 each get three reactions: two at 11:00 from A1 and A2, and one without
            // an agent at 10:30, which sorts first.
            if (i % 2 == 0) {
                // Equal reaction times: the tie order must match too.
                reactions.upsert({id + QStringLiteral("-r1"), id, QStringLiteral("A1"), QStringLiteral("a"),
                    QStringLiteral("2026-01-01T11:00:00Z")});
                reactions.upsert({id + QStringLiteral("-r2"), id, QStringLiteral("A2"), QStringLiteral("b"),
                    QStringLiteral("2026-01-01T11:00:00Z")});
                reactions.upsert({id + QStringLiteral("-r0"), id, std::nullopt, QStringLiteral("c"),
                    QStringLiteral("2026-01-01T10:30:00Z")});
            }
            // m0 and m3 each get two attachments with equal times, with a2 inserted before a1.
            if (i % 3 == 0) {
                f.addAttachment(id + QStringLiteral("-a2"), id, QStringLiteral("2026-01-01T10:00:09Z"));
                f.addAttachment(id + QStringLiteral("-a1"), id, QStringLiteral("2026-01-01T10:00:09Z"));
            }
        }
        // A message and a reaction in kOther must not attach to any kSession message.
        f.addMessage(QStringLiteral("o"), kOther, MessageRole::Agent, QStringLiteral("text"));
        reactions.upsert({QStringLiteral("o-r"), QStringLiteral("o"), QStringLiteral("A1"),
            QStringLiteral("a"), QStringLiteral("2026-01-01T11:00:00Z")});
        // Clearing mime_type and file_size on m0-a1 checks the fallbacks that are read back:
        // application/octet-stream and 0.
        f.db().execute(QStringLiteral("UPDATE message_attachments SET mime_type = NULL, file_size = NULL "
                                      "WHERE id = 'm0-a1'"));

        MessageRepository &messages = f.manager().messages();
        QList<Message> oneByOne;
        // Reference result: one message() call per row, ordered by created_at then rowid, which is
        // the order fetchMessages has to match.
        for (const SQLiteRow &row : f.db().query(
                 QStringLiteral("SELECT * FROM messages WHERE session_id = ? ORDER BY created_at, rowid"),
                 {SQLiteValue::text(kSession)}))
            oneByOne.append(messages.message(row));

        const QList<Message> batched = messages.fetchMessages(kSession);
        QCOMPARE(batched, oneByOne);
        QCOMPARE(batched.size(), 6);
        const Message &m0 = batched.last();
        QCOMPARE(m0.id, QStringLiteral("m0"));
        QCOMPARE(m0.reactions.size(), 3);
        QCOMPARE(m0.reactions.at(0).emoji, QStringLiteral("c"));
        QCOMPARE(m0.reactions.at(1).agentId, QStringLiteral("A1"));
        QCOMPARE(m0.attachments.size(), 2);
        // Attachments keep insertion order: a2 was added first, though a1 sorts before it by id.
        QCOMPARE(m0.attachments.at(0).id, QStringLiteral("m0-a2"));
        QCOMPARE(m0.attachments.at(1).mimeType, QStringLiteral("application/octet-stream"));
        QCOMPARE(m0.attachments.at(1).fileSize, 0);
        QVERIFY(batched.at(0).reactions.isEmpty()); // m5

        // Every kSession message contains text, so search must return exactly the batched load,
        // children included.
        const QList<Message> hits = messages.search(kSession, QStringLiteral("text"));
        QCOMPARE(hits, batched);
    }

    void countConversationMessages()
    {
        StorageFixture f;
        f.addSession(kSession);
        f.addSession(kOther);
        f.addMessage(QStringLiteral("s1"), kSession, MessageRole::System, QStringLiteral("joined"));
        // A system message alone counts as no conversation.
        QCOMPARE(f.manager().messages().countConversationMessages(kSession), 0);
        int n = 0;
        for (MessageRole role : MessageRole::allCases())
            f.addMessage(QStringLiteral("x%1").arg(n++), kSession, role, QStringLiteral("x"));
        f.addMessage(QStringLiteral("o"), kOther, MessageRole::User, QStringLiteral("x"));
        // One message for each role in MessageRole::allCases() gives 3, so System is not among the
        // counted roles, and kOther's user message is excluded.
        QCOMPARE(f.manager().messages().countConversationMessages(kSession), 3);
    }

    // The bounded read must give exactly the tail of the whole-session read, filtered by role.
    void recentMessagesEqualTheWholeSessionTail_data()
    {
        // Each row names a limit and the roles to keep.
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("roleNames");

        const QStringList conversation {
            QStringLiteral("user"), QStringLiteral("agent"), QStringLiteral("autonomous")};
        QTest::newRow("few of many") << 4 << conversation;
        QTest::newRow("more than there are") << 100 << conversation;
        QTest::newRow("one role") << 2 << QStringList {QStringLiteral("system")};
        QTest::newRow("every role") << 7
                                    << QStringList {QStringLiteral("user"), QStringLiteral("agent"),
                                           QStringLiteral("system"), QStringLiteral("facilitator_internal"),
                                           QStringLiteral("autonomous"), QStringLiteral("reaction")};
        // Edge rows: a zero limit must return nothing, and an empty role list matches no message.
        QTest::newRow("zero limit") << 0 << conversation;
        QTest::newRow("no roles") << 5 << QStringList {};
    }

    void recentMessagesEqualTheWholeSessionTail()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, roleNames);
        QList<MessageRole> roles;
        // Dereferenced without a check, so every name in the data rows must be a raw role value
        // that fromRawValue accepts.
        for (const QString &name : roleNames)
            roles.append(*MessageRole::fromRawValue(name));

        StorageFixture f;
        f.addSession(kSession);
        f.addSession(kOther);
        const QList<MessageRole> all = MessageRole::allCases();
        // 24 messages at two per second: the seconds field is i / 2 zero-padded, so m0 and m1
        // share 10:00:00 and m22 and m23 share 10:00:11. Roles are picked by (i * 5) modulo the
        // number of roles.
        for (int i = 0; i < 24; ++i) {
            // Pairs share a second, so insertion order has to break the tie.
            const QString time = QStringLiteral("2026-01-01T10:00:%1Z").arg(i / 2, 2, 10, QLatin1Char('0'));
            f.addMessage(QStringLiteral("m%1").arg(i), kSession, all.at((i * 5) % all.size()),
                QStringLiteral("x"), time);
        }
        // The kOther row is a year newer, so a read that ignored the session would put it at the
        // tail.
        f.addMessage(QStringLiteral("other"), kOther, MessageRole::User, QStringLiteral("x"),
            QStringLiteral("2027-01-01T00:00:00Z"));

        QList<Message> expected;
        for (const Message &m : f.manager().messages().fetchMessages(kSession)) {
            if (roles.contains(m.role)) {
                // The recent read is compared without reactions and attachments, so they are
                // stripped from the reference copy.
                Message bare = m;
                bare.reactions.clear();
                bare.attachments.clear();
                expected.append(bare);
            }
        }
        // Keeps the last limit entries: with 10 matches and limit 4 this is mid(6), and a limit
        // above the count clamps the start to 0 and keeps them all.
        expected = expected.mid(std::max<qsizetype>(0, expected.size() - std::max(limit, 0)));
        if (limit == 0)
            expected.clear();

        // Ids are compared first, so an order mismatch shows readable lists before the full
        // comparison.
        QCOMPARE(idsOf(f.manager().messages().fetchRecentMessages(kSession, limit, roles)), idsOf(expected));
        QCOMPARE(f.manager().messages().fetchRecentMessages(kSession, limit, roles), expected);
        int count = 0;
        for (const Message &m : f.manager().messages().fetchMessages(kSession))
            count += roles.contains(m.role) ? 1 : 0;
        // countMessages must count every matching message in the session, not just the recent
        // tail.
        QCOMPARE(f.manager().messages().countMessages(kSession, roles), count);
    }

    // Each row pairs a query with the kSession ids it must find, in returned order. Together the
    // rows fix the rules: case is ignored, every word must occur in any order, only the last word
    // matches as a prefix, OR and NOT are plain words, and quotes, colons, stars, percent and
    // underscore act as no query syntax. Japanese text matches inside a run without spaces.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        const auto ids = [](std::initializer_list<const char *> list) {
            QStringList out;
            for (const char *id : list)
                out.append(QString::fromLatin1(id));
            return out;
        };
        // A query of only blanks, including the ideographic space U+3000 and a newline, finds
        // nothing.
        QTest::newRow("blanks only") << QStringLiteral(" \u3000\n ") << QStringList();
        QTest::newRow("capitalised word found in lower case") << QStringLiteral("please") << ids({"mail"});
        QTest::newRow("last word is a prefix") << QStringLiteral("templ") << ids({"cpp"});
        QTest::newRow("earlier words are whole words") << QStringLiteral("templ love") << QStringList();
        QTest::newRow("all words must occur, any order") << QStringLiteral("today send") << ids({"mail"});
        QTest::newRow("one word missing") << QStringLiteral("send dogs") << QStringList();
        QTest::newRow("trailing blank") << QStringLiteral("send ") << ids({"mail"});
        QTest::newRow("hyphenated") << QStringLiteral("e-mail") << ids({"mail"});
        QTest::newRow("hyphenated upper case") << QStringLiteral("E-MAIL") << ids({"mail"});
        // Without the hyphen the word no longer matches E-mail; as the last word, it is a prefix
        // of Emailing.
        QTest::newRow("hyphen dropped is another word") << QStringLiteral("email") << ids({"emailing"});
        QTest::newRow("c++") << QStringLiteral("c++") << ids({"cpp"});
        QTest::newRow("c++ with a second word") << QStringLiteral("c++ templates") << ids({"cpp"});
        QTest::newRow("apostrophe") << QStringLiteral("don't") << ids({"quote"});
        QTest::newRow("open bracket") << QStringLiteral("(x") << ids({"quote"});
        QTest::newRow("operator word is a word") << QStringLiteral("OR") << ids({"or"});
        QTest::newRow("operator between words") << QStringLiteral("dogs OR birds") << ids({"or"});
        // NOT is searched as a word, and no text contains it.
        QTest::newRow("NOT is a word too") << QStringLiteral("dogs NOT") << QStringList();
        QTest::newRow("unbalanced quote") << QStringLiteral("\"send") << ids({"mail"});
        QTest::newRow("lone quote") << QStringLiteral("\"") << QStringList();
        QTest::newRow("column filter syntax") << QStringLiteral("content:send") << QStringList();
        // With the star no message matches, so the star is not read as a wildcard after send.
        QTest::newRow("lone star") << QStringLiteral("send *") << QStringList();
        QTest::newRow("underscore word") << QStringLiteral("sure_thing") << ids({"percent"});
        QTest::newRow("percent sign is literal") << QStringLiteral("%") << ids({"percent"});
        // Percent and underscore match as characters, not wildcards: _ finds only the text that
        // contains an underscore.
        QTest::newRow("underscore is literal") << QStringLiteral("_") << ids({"percent"});
        QTest::newRow("backslash is literal") << QStringLiteral("\\") << ids({"path"});
        QTest::newRow("Japanese word inside a sentence") << QStringLiteral("天気") << ids({"ja"});
        QTest::newRow("Japanese run start") << QStringLiteral("今日は") << ids({"ja"});
        QTest::newRow("katakana with latin") << QStringLiteral("タワー tokyo") << ids({"tower"});
        QTest::newRow("latin then kanji") << QStringLiteral("TOKYO 東京") << ids({"tower"});
        QTest::newRow("Japanese word absent here") << QStringLiteral("大阪") << QStringList();
        // The ideographic space splits the query into two words, and both occur in the tower text.
        QTest::newRow("full-width blank separates") << QStringLiteral("東京\u3000行き") << ids({"tower"});
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);

        StorageFixture f;
        f.addSession(kSession);
        f.addSession(kOther);
        // Messages go through the fixture with no explicit time, all as agent messages.
        const auto add = [&](const char *id, const QString &session, const QString &content) {
            f.addMessage(QString::fromLatin1(id), session, MessageRole::Agent, content);
        };
        add("mail", kSession, QStringLiteral("Please send the E-mail today"));
        add("cpp", kSession, QStringLiteral("I love C++ templates"));
        add("quote", kSession, QStringLiteral("I don't know (x + y)"));
        add("or", kSession, QStringLiteral("Dogs OR birds"));
        add("ja", kSession, QStringLiteral("今日は良い天気ですね"));
        add("emailing", kSession, QStringLiteral("Emailing is fun"));
        add("percent", kSession, QStringLiteral("100% sure_thing"));
        add("tower", kSession, QStringLiteral("東京タワーに行きました Tokyo"));
        add("path", kSession, QStringLiteral("see D:\\temp"));
        // The same texts in another session must never show up.
        add("o-mail", kOther, QStringLiteral("Please send the E-mail today"));
        add("o-ja", kOther, QStringLiteral("今日は良い天気ですね"));
        add("o-or", kOther, QStringLiteral("Dogs OR birds"));
        // The kOther copy adds a backslash, so the backslash row would reveal a result leaking
        // across sessions.
        add("o-percent", kOther, QStringLiteral("100% sure_thing \\"));

        QCOMPARE(idsOf(f.manager().messages().search(kSession, query)), expected);
    }

    // Whatever was stored after the mark comes back in fetchMessages' order, with its children,
    // and nothing from before it: the rows the whole-session read would add.
    void messagesSinceAMarkAreExactlyTheNewRows()
    {
        StorageFixture f;
        f.addSession(kSession);
        f.addSession(kOther);
        for (int i = 0; i < 5; ++i)
            f.addMessage(QStringLiteral("old%1").arg(i), kSession, MessageRole::User, QStringLiteral("x"),
                QStringLiteral("2026-01-01T10:00:0%1Z").arg(i));
        auto &messages = f.manager().messages();
        // The mark is taken after five old rows, and its createdAt is the newest of them.
        const MessageRepository::Mark mark = messages.mark(kSession);
        QCOMPARE(mark.createdAt, QStringLiteral("2026-01-01T10:00:04Z"));
        // Right after marking, nothing counts as new.
        QVERIFY(messages.fetchMessagesSince(kSession, mark).messages.isEmpty());

        // The same second as the newest old row, a later one, one stamped before the mark (a
        // clock set back) and one of another session.
        f.addMessage(QStringLiteral("tie"), kSession, MessageRole::Agent, QStringLiteral("x"),
            QStringLiteral("2026-01-01T10:00:04Z"));
        f.addMessage(QStringLiteral("later"), kSession, MessageRole::Agent, QStringLiteral("x"),
            QStringLiteral("2026-01-01T10:00:09Z"));
        f.addMessage(QStringLiteral("backdated"), kSession, MessageRole::Agent, QStringLiteral("x"),
            QStringLiteral("2026-01-01T09:00:00Z"));
        f.addMessage(QStringLiteral("elsewhere"), kOther, MessageRole::User, QStringLiteral("x"),
            QStringLiteral("2026-01-01T10:00:05Z"));
        f.addAttachment(QStringLiteral("att"), QStringLiteral("later"), QStringLiteral("2026-01-01T10:00:09Z"));
        // Children added after their messages were stored must still come back with them.
        f.manager().reactions().toggleUserReaction(QStringLiteral("tie"), QStringLiteral("👍"));

        const MessageRepository::MarkedMessages since = messages.fetchMessagesSince(kSession, mark);
        // The backdated row is included although it is stamped an hour before the mark, so the
        // mark does not select by time alone. Results are ordered by created_at, like
        // fetchMessages.
        QCOMPARE(idsOf(since.messages),
            (QStringList {QStringLiteral("backdated"), QStringLiteral("tie"), QStringLiteral("later")}));
        const QList<Message> whole = messages.fetchMessages(kSession);
        for (const Message &message : since.messages)
            QCOMPARE(message, whole.at(idsOf(whole).indexOf(message.id)));
        QCOMPARE(since.messages.at(1).reactions.size(), 1);
        QCOMPARE(since.messages.at(2).attachments.size(), 1);
        // The read's own mark: nothing is new after it.
        QCOMPARE(since.mark, messages.mark(kSession));
        QVERIFY(messages.fetchMessagesSince(kSession, since.mark).messages.isEmpty());

        // An empty session's mark covers nothing of it.
        const MessageRepository::Mark empty = messages.mark(QStringLiteral("none"));
        QVERIFY(empty.createdAt.isEmpty());
        // fetchMessagesMarked returns the whole session: all 8 kSession rows, the five old ones
        // plus tie, later and backdated.
        QCOMPARE(messages.fetchMessagesMarked(kSession).messages.size(), whole.size());
    }

    void removeDeletesTheRowAndItsChildren()
    {
        StorageFixture f;
        f.addSession(kSession);
        f.addMessage(QStringLiteral("m1"), kSession, MessageRole::User, QStringLiteral("findme"));
        f.addAttachment(QStringLiteral("att"), QStringLiteral("m1"), QStringLiteral("2026-01-01T10:00:00Z"));
        f.manager().messages().remove(QStringLiteral("m1"));
        // Removing an unknown id passes without an exception.
        f.manager().messages().remove(QStringLiteral("unknown"));
        QVERIFY(f.manager().messages().fetchMessages(kSession).isEmpty());
        // The removed text is no longer found by search.
        QVERIFY(f.manager().messages().search(kSession, QStringLiteral("findme")).isEmpty());
        // The removed message's attachments are gone from their table too.
        QCOMPARE(f.db().queryFirst(QStringLiteral("SELECT COUNT(*) AS n FROM message_attachments"))
                     ->value(QStringLiteral("n"))
                     .asInteger(),
            0);
    }
};

// Runs the test class under a console application object, with no GUI.
QTEST_GUILESS_MAIN(TestMessageRepository)
#include "tst_MessageRepository.moc"
