/*
 * Tests the fixed reaction-emoji set and the reaction store. The emoji checks cover order, exact
 * code points and exact-match lookup. The store checks cover the user toggle, agent upserts that
 * keep one reaction per participant, removal with the message, and decoding of rows with wrongly
 * typed columns. Each storage case builds a fresh StorageFixture and seeds it through prepare()
 * with one session, two agents and one message, m. It then works through the ReactionRepository
 * that the fixture's manager hands out.
 */
#include "model/ReactionEmoji.h"
#include "storage/ReactionRepository.h"
#include "support/StorageFixture.h"

#include <QTest>

class TestReactionRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emojiCodePoints()
    {
        // Expected code points in the exact order that allCases() must return them. The
        // two-element entries are matched as whole sequences, so a raw value missing its second
        // code point does not match.
        const QList<QList<uint>> expected = {
            {0x1F44D},
            {0x1F44E},
            {0x1F914},
            {0x1F4A1},
            {0x274C},
            {0x1F525},
            {0x1F440},
            {0x1F602},
            {0x1F3AF},
            {0x26A1},
            {0x2764, 0xFE0F},
            {0x1F64F},
            {0x2705},
            {0x26A0, 0xFE0F},
            {0x1F680},
            {0x1F4AF},
            {0x1F91D},
            {0x1F62E},
        };
        const QList<ReactionEmoji> &all = ReactionEmoji::allCases();
        // The set is fixed at 18 entries, so adding or reordering emoji breaks both this count and
        // the index-by-index comparison below.
        QCOMPARE(all.size(), 18);
        for (int i = 0; i < all.size(); ++i) {
            // toUcs4 merges surrogate pairs into single code points, so each raw value compares as
            // a list of one or two values. The next check requires fromRawValue to map every raw
            // value back to its own case.
            QCOMPARE(all.at(i).rawValue().toUcs4(), expected.at(i));
            QCOMPARE(ReactionEmoji::fromRawValue(all.at(i).rawValue()), all.at(i));
        }
        QCOMPARE(all.first(), ReactionEmoji(ReactionEmoji::ThumbsUp));
        QCOMPARE(all.last(), ReactionEmoji(ReactionEmoji::Surprise));
        QVERIFY(!ReactionEmoji::fromRawValue(QStringLiteral("\u2764"))); // no variation selector
        // fromRawValue matches whole strings, not prefixes, so the first code point of a
        // two-element entry alone is rejected too.
        QVERIFY(!ReactionEmoji::fromRawValue(QStringLiteral("\u26A0")));
        QVERIFY(!ReactionEmoji::fromRawValue(QStringLiteral("\U0001F44D\U0001F3FB"))); // skin tone
    }

    void toggleUserReaction()
    {
        StorageFixture f;
        prepare(f);
        ReactionRepository &reactions = f.manager().reactions();
        const QString up = ReactionEmoji(ReactionEmoji::ThumbsUp).rawValue();
        const QString fire = ReactionEmoji(ReactionEmoji::Fire).rawValue();

        // The first toggle on a message with no user reaction inserts one. A null agent id marks
        // it as the user's. The id is 36 characters long, and the creation time is a UTC string
        // ending in Z.
        reactions.toggleUserReaction(QStringLiteral("m"), up);
        QList<Reaction> list = reactions.fetchReactions(QStringLiteral("m"));
        QCOMPARE(list.size(), 1);
        const Reaction first = list.first();
        QVERIFY(!first.agentId);
        QCOMPARE(first.emoji, up);
        QCOMPARE(first.id.size(), 36);
        QVERIFY(first.createdAt.endsWith(QLatin1Char('Z')));

        // Toggling a different emoji changes the emoji in place. The row keeps its id and creation
        // time, so the user still has exactly one reaction.
        reactions.toggleUserReaction(QStringLiteral("m"), fire);
        list = reactions.fetchReactions(QStringLiteral("m"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().emoji, fire);
        QCOMPARE(list.first().id, first.id);
        QCOMPARE(list.first().createdAt, first.createdAt);

        // Toggling the emoji that is already set removes the user's reaction entirely.
        reactions.toggleUserReaction(QStringLiteral("m"), fire);
        QVERIFY(reactions.fetchReactions(QStringLiteral("m")).isEmpty());
    }

    void onePerParticipant()
    {
        StorageFixture f;
        prepare(f);
        ReactionRepository &reactions = f.manager().reactions();
        const QString a1 = QStringLiteral("A1");
        // r1 and r2 share agent A1 on message m, so the second upsert hits the same participant.
        // It changes the emoji to y but keeps r1's id and its 10:00:05 creation time, and r2 is
        // never stored.
        reactions.upsert({QStringLiteral("r1"), QStringLiteral("m"), a1, QStringLiteral("x"),
            QStringLiteral("2026-01-01T10:00:05Z")});
        reactions.upsert({QStringLiteral("r2"), QStringLiteral("m"), a1, QStringLiteral("y"),
            QStringLiteral("2026-01-01T10:09:00Z")});
        reactions.upsert({QStringLiteral("r3"), QStringLiteral("m"), QStringLiteral("A2"),
            QStringLiteral("z"), QStringLiteral("2026-01-01T10:00:01Z")});
        reactions.upsert({QStringLiteral("r4"), QStringLiteral("m"), std::nullopt, QStringLiteral("u"),
            QStringLiteral("2026-01-01T10:00:03Z")});

        // Reactions come back ordered by creation time: r3 at 10:00:01, r4 at 10:00:03, then r1 at
        // 10:00:05. r1 keeps its first time, not r2's later 10:09:00.
        const QList<Reaction> expected {
            {QStringLiteral("r3"), QStringLiteral("m"), QStringLiteral("A2"), QStringLiteral("z"),
                QStringLiteral("2026-01-01T10:00:01Z")},
            {QStringLiteral("r4"), QStringLiteral("m"), std::nullopt, QStringLiteral("u"),
                QStringLiteral("2026-01-01T10:00:03Z")},
            {QStringLiteral("r1"), QStringLiteral("m"), a1, QStringLiteral("y"),
                QStringLiteral("2026-01-01T10:00:05Z")},
        };
        QCOMPARE(reactions.fetchReactions(QStringLiteral("m")), expected);

        // A user reaction through upsert has no conflict target: NULL agent ids never collide.
        reactions.upsert({QStringLiteral("r5"), QStringLiteral("m"), std::nullopt, QStringLiteral("v"),
            QStringLiteral("2026-01-01T10:00:04Z")});
        // So r5 is stored beside r4 as a second user row, and the count goes from 3 to 4.
        QCOMPARE(reactions.fetchReactions(QStringLiteral("m")).size(), 4);

        // Deleting the message directly in SQL, outside the repository, must leave no reactions
        // fetchable for it.
        f.db().execute(QStringLiteral("DELETE FROM messages WHERE id = 'm'"));
        QVERIFY(reactions.fetchReactions(QStringLiteral("m")).isEmpty());
    }

    void oddRowsDecode()
    {
        // A hand-built row with integers where text is expected. id falls back to an empty string,
        // and agent_id falls back to no agent. The absent message_id and created_at decode as
        // empty. The emoji text is kept as is, even though fromRawValue rejects this lone code
        // point.
        SQLiteRow row;
        row.insert(QStringLiteral("id"), SQLiteValue::integer(3));
        row.insert(QStringLiteral("agent_id"), SQLiteValue::integer(9));
        row.insert(QStringLiteral("emoji"), SQLiteValue::text(QStringLiteral("\u2764")));
        const Reaction r = ReactionRepository::reaction(row);
        QCOMPARE(r, (Reaction {QString(), QString(), std::nullopt, QStringLiteral("\u2764"), QString()}));
    }

private:
    // Seeds the rows the storage cases need. Session S holds message m, which the reactions point
    // at. Agents A1 and A2 exist so the upserts' agent ids refer to real agents.
    static void prepare(StorageFixture &f)
    {
        f.addSession(QStringLiteral("S"));
        f.addAgent(QStringLiteral("A1"), QStringLiteral("One"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addAgent(QStringLiteral("A2"), QStringLiteral("Two"), QStringLiteral("2026-01-01T00:00:01Z"));
        f.addMessage(QStringLiteral("m"), QStringLiteral("S"), MessageRole::Agent, QStringLiteral("hi"));
    }
};

QTEST_GUILESS_MAIN(TestReactionRepository)
#include "tst_ReactionRepository.moc"
