/*
 * Table-driven tests for three chat bubble helpers: ReactionGroup::group, which folds a message's
 * reactions into one group per emoji with chip text and a tooltip of who reacted;
 * BubbleText::formatTime, which turns a stored timestamp into a clock time in a given zone; and
 * BubbleText::mentionsUser, which looks for an at-mention of the session user. Each _data slot
 * lists rows of input and expected result. Its partner slot fetches one row, builds a Session, and
 * passes either that session or a null pointer, according to the row's withSession flag.
 */
#include "ui/chat/BubbleText.h"
#include "ui/chat/ReactionGroup.h"

#include <QTest>

// QList<Reaction> is used as a QTest data column, and addColumn and QFETCH need the element type
// registered with the meta-type system.
Q_DECLARE_METATYPE(Reaction)

namespace {

Agent member(const QString &id, const QString &name)
{
    Agent agent;
    agent.id = id;
    agent.name = name;
    return agent;
}

// Builds a reaction from fixed id strings, the given agent id and emoji, and one timestamp shared
// by every reaction, so no row's order can come from time; a nullopt agent id stands for the user.
Reaction reaction(const QString &emoji, const std::optional<QString> &agentId)
{
    return Reaction {
        QStringLiteral("R"), QStringLiteral("M"), agentId, emoji, QStringLiteral("2026-01-01T00:00:00Z")};
}

// kThumbs and kFire are written with escapes above U+FFFF, so each takes two UTF-16 units; the
// code point order row relies on this.
const QString kThumbs = QStringLiteral("\U0001F44D");
const QString kFire = QStringLiteral("\U0001F525");
const QString kHeart = QStringLiteral("\u2764\uFE0F");

// "chip|tooltip" per group, groups joined by " ; ".
QString describe(const QList<ReactionGroup> &groups)
{
    QStringList parts;
    for (const ReactionGroup &group : groups)
        parts.append(group.chipText() + QLatin1Char('|') + group.tooltip());
    return parts.join(QStringLiteral(" ; "));
}

} // namespace

class TestBubbleText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Chip text is the emoji alone for one reaction, or the emoji, a space and the count for more.
    // The tooltip lists reactors in input order. A nullopt agent gives the session's user name, or
    // You when that name is empty or there is no session; an id found in neither the members nor
    // the known map gives Unknown.
    void reactionGroups_data()
    {
        QTest::addColumn<QList<Reaction>>("reactions");
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("expected");

        const auto a = std::optional<QString>(QStringLiteral("A"));
        const auto b = std::optional<QString>(QStringLiteral("B"));
        const auto gone = std::optional<QString>(QStringLiteral("GONE"));

        QTest::newRow("none") << QList<Reaction> {} << true << QString() << QString();
        QTest::newRow("sorted by emoji text, not count or time")
            << QList<Reaction> {reaction(kFire, a), reaction(kThumbs, b), reaction(kThumbs, std::nullopt)}
            << true << QString()
            << kThumbs + QStringLiteral(" 2|Bob, You ; ") + kFire + QStringLiteral("|Alice");
        QTest::newRow("user's name from the session")
            << QList<Reaction> {reaction(kThumbs, std::nullopt)} << true << QStringLiteral("Kei")
            << kThumbs + QStringLiteral("|Kei");
        QTest::newRow("agent not a member")
            << QList<Reaction> {reaction(kThumbs, gone), reaction(kThumbs, a)} << true << QString()
            << kThumbs + QStringLiteral(" 2|Unknown, Alice");
        // LEFT is not a session member but is in the known map built in reactionGroups, so its
        // stored name is used.
        QTest::newRow("agent who left the session")
            << QList<Reaction> {reaction(kThumbs, std::optional<QString>(QStringLiteral("LEFT")))} << true
            << QString() << kThumbs + QStringLiteral("|Carol");
        QTest::newRow("no session") << QList<Reaction> {reaction(kThumbs, a), reaction(kThumbs, std::nullopt)}
                                    << false << QString() << kThumbs + QStringLiteral(" 2|Unknown, You");
        // U+E000 lies above the surrogates in UTF-16 but below U+1F44D as a code point.
        QTest::newRow("code point order")
            << QList<Reaction> {reaction(kThumbs, a), reaction(QStringLiteral("\uE000"), b),
                   reaction(kHeart, a)}
            << true << QString()
            << kHeart + QStringLiteral("|Alice ; \uE000|Bob ; ") + kThumbs + QStringLiteral("|Alice");
    }
    void reactionGroups()
    {
        QFETCH(QList<Reaction>, reactions);
        QFETCH(bool, withSession);
        QFETCH(QString, userName);
        QFETCH(QString, expected);

        Session session;
        session.userName = userName;
        session.agents = {member(QStringLiteral("A"), QStringLiteral("Alice")),
            member(QStringLiteral("B"), QStringLiteral("Bob"))};
        const QHash<QString, QString> known {{QStringLiteral("LEFT"), QStringLiteral("Carol")}};
        QCOMPARE(describe(ReactionGroup::group(reactions, withSession ? &session : nullptr, known)), expected);
    }

    // Asia/Tokyo is UTC+9 with no daylight saving. So 10:30Z gives 19:30, and 10:30+01:00 is 09:30
    // UTC and gives 18:30. The space-separated form without a zone is read as UTC, so 23:05:59
    // gives 08:05, with seconds dropped. Unparsable or empty input gives an empty string.
    void formatTime_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("iso utc") << QStringLiteral("2026-01-15T10:30:00Z") << QStringLiteral("19:30");
        QTest::newRow("iso with offset")
            << QStringLiteral("2026-01-15T10:30:00+01:00") << QStringLiteral("18:30");
        QTest::newRow("sqlite form is utc")
            << QStringLiteral("2026-01-15 23:05:59") << QStringLiteral("08:05");
        QTest::newRow("unreadable") << QStringLiteral("yesterday") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void formatTime()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, expected);
        // Passing the zone makes the result independent of the machine's local zone.
        QCOMPARE(BubbleText::formatTime(createdAt, QTimeZone("Asia/Tokyo")), expected);
    }

    // The rows expect a case-sensitive match of @ followed by the user name anywhere in the text,
    // even inside a longer word; an empty name or a null session never matches.
    void mentionsUser_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<bool>("expected");
        QTest::newRow("named") << QStringLiteral("thanks @Kei!") << QStringLiteral("Kei") << true << true;
        QTest::newRow("inside a word")
            << QStringLiteral("mail@Keiko") << QStringLiteral("Kei") << true << true;
        QTest::newRow("case differs") << QStringLiteral("@kei") << QStringLiteral("Kei") << true << false;
        QTest::newRow("name without at")
            << QStringLiteral("Kei, look") << QStringLiteral("Kei") << true << false;
        QTest::newRow("empty user name") << QStringLiteral("@ hi @") << QString() << true << false;
        QTest::newRow("no session") << QStringLiteral("@Kei") << QStringLiteral("Kei") << false << false;
    }
    void mentionsUser()
    {
        QFETCH(QString, content);
        QFETCH(QString, userName);
        QFETCH(bool, withSession);
        QFETCH(bool, expected);
        Session session;
        session.userName = userName;
        QCOMPARE(BubbleText::mentionsUser(content, withSession ? &session : nullptr), expected);
    }
};

// Runs on QCoreApplication, since nothing here builds widgets.
QTEST_GUILESS_MAIN(TestBubbleText)
#include "tst_BubbleText.moc"
