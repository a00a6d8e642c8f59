/*
 * Checks TurnHistory's helpers: which replies count as structured JSON, and whether the windowed
 * reads through MessageRepository match the same helpers run over the whole message list. Sessions
 * are filled from a seeded random generator, so each run stores the same messages. These messages
 * mix roles, speakers, tied timestamps and repeated texts. A last test covers
 * recentMessagesFromOthers when the asking agent spoke last.
 */
#include "runner/TurnHistory.h"
#include "storage/MessageRepository.h"
#include "support/StorageFixture.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>

namespace {

const QString kSession = QStringLiteral("S1");
// A routing decision needs both action and assignees to count as structured.
const QString kRouting = QStringLiteral("{\"action\":\"assign\",\"assignees\":[\"Ann\"]}");
// An intent reply inside a json fence, carrying reaction and want_to_speak.
const QString kFencedIntent = QStringLiteral("```json\n{\"reaction\":\"👍\",\"want_to_speak\":true}\n```");

// Three agents, A, B and C, named Agent A to Agent C; the same roster is stored and passed to the
// formatters.
QList<Agent> members()
{
    QList<Agent> list;
    for (const char *id : {"A", "B", "C"}) {
        Agent agent;
        agent.id = QString::fromLatin1(id);
        agent.name = QStringLiteral("Agent ") + agent.id;
        list.append(agent);
    }
    return list;
}

// A session of `count` messages of mixed roles, speakers and contents, with ties in created_at
// (the row order then decides), structured replies and repeated texts.
void addMembers(StorageFixture &storage)
{
    for (const Agent &agent : members())
        storage.addAgent(agent.id, agent.name, QStringLiteral("2026-01-01T00:00:00Z"));
}

// The seed fixes every draw, so a failing row replays the same way. Agent appears twice in the
// role list, which weights it, and user and system messages get no agent id. Half of the contents
// are unique, while the rest repeat the routing, intent or "prompt" texts.
void fillSession(StorageFixture &storage, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const QList<MessageRole> roles {MessageRole::User, MessageRole::Agent, MessageRole::Agent,
        MessageRole::Autonomous, MessageRole::System, MessageRole::FacilitatorInternal,
        MessageRole::Reaction};
    const QStringList agents {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int i = 0; i < count; ++i) {
        const MessageRole role = roles.at(random.bounded(int(roles.size())));
        std::optional<QString> agentId;
        if (role != MessageRole::User && role != MessageRole::System)
            agentId = agents.at(random.bounded(int(agents.size())));
        QString content;
        switch (random.bounded(6)) {
        case 0:
            content = kRouting;
            break;
        case 1:
            content = kFencedIntent;
            break;
        case 2:
            content = QStringLiteral("prompt");
            break;
        default:
            content = QStringLiteral("message %1").arg(i);
        }
        // Two or three messages share each second.
        const QString createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc())
                                      .addSecs(i / 3 + random.bounded(2))
                                      .toString(Qt::ISODate);
        // Ids are zero-padded to five digits, for example M00007, so their text order follows
        // insertion.
        storage.addMessage(QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')), kSession, role, content,
            createdAt, agentId);
    }
}

} // namespace

class TestTurnHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void structuredReply_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("structured");

        QTest::newRow("routing decision") << kRouting << true;
        QTest::newRow("routing inside a fence") << "```json\n" + kRouting + "\n```" << true;
        QTest::newRow("fenced intent with text after the fence") << kFencedIntent + "\nmore" << true;
        QTest::newRow("fenced intent") << kFencedIntent << true;
        // Missing either key of a pair makes the JSON ordinary text.
        QTest::newRow("action without assignees") << "{\"action\":\"assign\"}" << false;
        QTest::newRow("reaction without want_to_speak") << "{\"reaction\":\"x\"}" << false;
        QTest::newRow("fence without an object") << "```\nplain\n```" << false;
        // Key names quoted in prose do not count.
        QTest::newRow("prose mentioning keys") << "the \"action\" and \"assignees\" keys" << false;
    }
    void structuredReply()
    {
        QFETCH(QString, content);
        QFETCH(bool, structured);
        QCOMPARE(TurnHistory::isStructuredReplyJSON(content), structured);
    }

    // The bounded reads give exactly what the whole-session reference gives.
    void boundedReadsEqualTheReference_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("empty session") << 0 << 1u;
        QTest::newRow("a few messages") << 7 << 2u;
        QTest::newRow("just over one window") << 45 << 3u;
        QTest::newRow("several pages") << 400 << 4u;
        QTest::newRow("another mix") << 160 << 5u;
    }
    void boundedReadsEqualTheReference()
    {
        QFETCH(int, count);
        QFETCH(quint32, seed);
        StorageFixture storage;
        storage.addSession(kSession);
        addMembers(storage);
        fillSession(storage, count, seed);
        MessageRepository &repository = storage.manager().messages();
        const QList<Message> all = repository.fetchMessages(kSession);
        const QList<Agent> roster = members();

        // A large and a small window: 30 leaves older messages out from 45 messages up, and 3 cuts
        // even the seven-message session.
        for (const int limit : {30, 3}) {
            const QString reference
                = TurnHistory::buildConversationContext(all, limit, roster, QStringLiteral("Mika"));
            const QString bounded = TurnHistory::formatWindow(
                TurnHistory::historyWindow(repository, kSession, limit), roster, QStringLiteral("Mika"));
            // historyWindow plus formatWindow must render the same text as
            // buildConversationContext over all the messages.
            QCOMPARE(bounded, reference);

            const QList<Message> history = TurnHistory::conversationHistory(all);
            // The reference window is the last limit entries of the filtered history, or all of it
            // when it is shorter.
            QList<Message> referenceWindow = history.mid(std::max<qsizetype>(0, history.size() - limit));
            QList<Message> window = TurnHistory::recentConversation(repository, kSession, limit);
            QCOMPARE(window.size(), referenceWindow.size());
            for (qsizetype i = 0; i < window.size(); ++i)
                QCOMPARE(window.at(i).id, referenceWindow.at(i).id);
        }
        // nobody has no messages. The prompt "prompt" equals a text stored many times, while
        // "message 3" matches at most one, so both repository and list forms meet these cases.
        for (const QString &agentId : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("nobody")}) {
            for (const QString &prompt : {QStringLiteral("prompt"), QStringLiteral("message 3")}) {
                QCOMPARE(TurnHistory::recentMessagesFromOthers(
                             repository, kSession, agentId, prompt, roster, QString()),
                    TurnHistory::recentMessagesFromOthers(all, agentId, prompt, roster, QString()));
            }
        }
    }

    void recentFromOthersWhenTheAgentSpokeLast()
    {
        StorageFixture storage;
        storage.addSession(kSession);
        addMembers(storage);
        // A and B speak, then A posts a plain message and a routing reply, so A spoke last.
        storage.addMessage("1", kSession, MessageRole::User, "hi", "2026-01-01T10:00:00Z");
        storage.addMessage(
            "2", kSession, MessageRole::Agent, "from B", "2026-01-01T10:00:01Z", QStringLiteral("B"));
        storage.addMessage(
            "3", kSession, MessageRole::Agent, "mine", "2026-01-01T10:00:02Z", QStringLiteral("A"));
        storage.addMessage(
            "4", kSession, MessageRole::Agent, kRouting, "2026-01-01T10:00:03Z", QStringLiteral("A"));
        MessageRepository &repository = storage.manager().messages();
        // Nothing from others follows A's own last messages, so the result is empty.
        QCOMPARE(TurnHistory::recentMessagesFromOthers(repository, kSession, "A", "x", members(), QString()),
            QString());
        storage.addMessage(
            "5", kSession, MessageRole::Agent, "after", "2026-01-01T10:00:04Z", QStringLiteral("C"));
        // Once C speaks after A, the text ends with C's line in the [name] said: form.
        QVERIFY(TurnHistory::recentMessagesFromOthers(repository, kSession, "A", "x", members(), QString())
                    .endsWith(QStringLiteral("[Agent C] said: after")));
    }
};

QTEST_GUILESS_MAIN(TestTurnHistory)
#include "tst_TurnHistory.moc"
