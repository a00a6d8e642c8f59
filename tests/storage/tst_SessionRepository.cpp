/*
 * Tests the session model and SessionRepository. It covers the fixed purpose and style tables,
 * mentionable names, storing and updating sessions, and fallbacks for malformed rows. It also
 * covers membership with per-session mute and facilitator flags, CLI session ids, and unread
 * counts against a last-read mark. Deletion must cascade in the database and only then remove the
 * workspace, and creation must store everything or nothing. Each storage case builds a
 * StorageFixture and seeds rows through its add helpers or raw SQL on f.db(). It then reads back
 * through f.manager(), so the tests pin how the repository interprets rows it did not write
 * itself.
 */
#include "storage/SessionRepository.h"
#include "support/StorageFixture.h"

#include <QTest>

namespace {

// Records each session id it is asked to remove instead of touching files, so a test can see
// whether the manager called it.
class RecordingRemover : public SessionWorkspaceRemover
{
public:
    void removeSessionWorkspace(const QString &sessionId) noexcept override { removed.append(sessionId); }
    QStringList removed;
};

// Runs a COUNT query bound to one text parameter and reads the column aliased n. A COUNT always
// yields one row, so queryFirst always has a row to dereference.
qint64 count(SQLiteDatabase &db, const QString &sql, const QString &id)
{
    return Row::integer(*db.queryFirst(sql, {SQLiteValue::text(id)}), QStringLiteral("n"));
}

} // namespace

class TestSessionRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a purpose's index in allCases(), its raw value, label, icon name and summary.
    // It also gives the UTF-8 byte length of the purpose's system instruction. custom has an empty
    // instruction.
    void purposes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("instructionBytes");

        // Each data row is named after its raw value.
        const auto row = [](int index, const char *raw, const char *label, const char *icon,
                             const char *summary, int bytes) {
            QTest::newRow(raw) << index << QString::fromUtf8(raw) << QString::fromUtf8(label)
                               << QString::fromUtf8(icon) << QString::fromUtf8(summary) << bytes;
        };
        row(0, "free_chat", "日常会話", "bubble.left.and.bubble.right", "テーマを決めず気軽に雑談", 278);
        row(1, "discussion", "議論・ディスカッション", "person.3", "特定のテーマについて深く議論", 357);
        row(2, "brainstorm", "ブレインストーミング", "lightbulb.max", "自由にアイデアを出し合う", 356);
        row(3, "code_review", "コードレビュー", "chevron.left.forwardslash.chevron.right",
            "コードの品質や設計をレビュー", 313);
        row(4, "daily_standup", "進捗管理・スタンドアップ", "checklist", "各自の進捗報告とブロッカー共有",
            305);
        row(5, "learning", "学習・質問", "book", "技術やトピックについて学ぶ", 353);
        row(6, "creative", "創作・アイデア出し", "paintbrush", "物語・企画・デザインなどの創作", 319);
        row(7, "task", "作業・タスク実行", "hammer", "具体的なタスクを分担して実行", 370);
        row(8, "research", "調査・リサーチ", "magnifyingglass", "テーマについて調査・情報収集", 396);
        row(9, "custom", "カスタム", "square.and.pencil", "自由にシステムプロンプトを設定", 0);
    }
    void purposes()
    {
        QFETCH(int, index);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(QString, summary);
        QFETCH(int, instructionBytes);

        // Index, fromRawValue and rawValue must all agree, so the order of allCases() is part of
        // the contract.
        const SessionPurpose purpose = SessionPurpose::allCases().at(index);
        QCOMPARE(SessionPurpose::fromRawValue(raw), purpose);
        QCOMPARE(purpose.rawValue(), raw);
        QCOMPARE(purpose.displayName(), label);
        QCOMPARE(purpose.icon(), icon);
        QCOMPARE(purpose.summary(), summary);
        const QString instruction = purpose.systemInstruction();
        // The length is counted in UTF-8 bytes, so any edit to an instruction's text changes the
        // expected number.
        QCOMPARE(instruction.toUtf8().size(), instructionBytes);
        // Only non-empty instructions must start with the fixed opening phrase and must not end in
        // a newline.
        if (instructionBytes > 0) {
            QVERIFY(instruction.startsWith(QLatin1String("This session is")));
            QVERIFY(!instruction.endsWith(QLatin1Char('\n')));
        }
    }

    void purposeSpotChecks()
    {
        QCOMPARE(SessionPurpose::allCases().size(), 10);
        const QString brainstorm = SessionPurpose(SessionPurpose::Brainstorm).systemInstruction();
        // Spot checks on one instruction's content, including an em dash and its closing quoted
        // example.
        QVERIFY(brainstorm.contains(QStringLiteral("quantity \u2014 put out")));
        QVERIFY(brainstorm.endsWith(QLatin1String(R"(or "What if we also...")")));
        // fromRawValue is exact and case-sensitive: wrong case, a hyphen or an empty string yields
        // no purpose.
        for (const char *bad : {"Free_chat", "free-chat", "", "FREE_CHAT"})
            QVERIFY2(!SessionPurpose::fromRawValue(QString::fromLatin1(bad)), bad);
    }

    void styles()
    {
        const QList<ConversationStyle> &all = ConversationStyle::allCases();
        // Four styles in a fixed order. Their raw values are lower case, and a capitalised one is
        // rejected below.
        QCOMPARE(all.size(), 4);
        const QStringList raw {QStringLiteral("deep"), QStringLiteral("normal"), QStringLiteral("casual"),
            QStringLiteral("converging")};
        const QStringList labels {QStringLiteral("じっくり議論"), QStringLiteral("普通"),
            QStringLiteral("カジュアルトーク"), QStringLiteral("収束")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(all.at(i).rawValue(), raw.at(i));
            QCOMPARE(all.at(i).displayName(), labels.at(i));
            QCOMPARE(ConversationStyle::fromRawValue(raw.at(i)), all.at(i));
        }
        QVERIFY(!ConversationStyle::fromRawValue(QStringLiteral("Deep")));
    }

    void mentionableNames()
    {
        Session session;
        // A default session yields no names at all.
        QVERIFY(session.mentionableNames().isEmpty());

        for (const char *name : {"Alice", "Bob", "Carol"}) {
            Agent agent;
            agent.name = QString::fromLatin1(name);
            session.agents.append(agent);
        }
        session.agents[0].isFacilitator = true;
        session.agents[2].isFacilitator = true;
        session.userName = QStringLiteral("Bob");
        // Expected order: every agent's name, then the user's name, then a fixed facilitator
        // label. The user's name is listed even when it repeats an agent's. The label appears once
        // although two agents are facilitators.
        QCOMPARE(session.mentionableNames(),
            (QStringList {QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("Carol"),
                QStringLiteral("Bob"), QStringLiteral("ファシリテーター")}));
    }

    void roundTripAndChanges()
    {
        StorageFixture f;
        SessionRepository &sessions = f.manager().sessions();
        f.addSession(QStringLiteral("S1"), QStringLiteral("First"));
        f.addSession(QStringLiteral("S2"), QStringLiteral("Second"));
        // Backdating both sessions means any later write shows up as a newer updated_at. That puts
        // S1 first only because the updates below touch it.
        f.db().execute(QStringLiteral("UPDATE sessions SET updated_at = '2020-01-01 00:00:00'"));

        sessions.updateTitle(QStringLiteral("S1"), QStringLiteral("Renamed"));
        sessions.updateDescription(QStringLiteral("S1"), QStringLiteral("about things"));
        sessions.updateStyle(QStringLiteral("S1"), ConversationStyle::Converging);
        // Updating a missing id changes nothing and does not throw.
        sessions.updateTitle(QStringLiteral("missing"), QStringLiteral("no error"));

        const QList<Session> all = sessions.fetchAll();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).id, QStringLiteral("S1")); // most recently changed first
        const Session &s = all.at(0);
        QCOMPARE(s.title, QStringLiteral("Renamed"));
        QCOMPARE(s.description, QStringLiteral("about things"));
        QCOMPARE(s.conversationStyle, ConversationStyle(ConversationStyle::Converging));
        // The purpose was never set, so the default FreeChat reads back.
        QCOMPARE(s.purpose, SessionPurpose(SessionPurpose::FreeChat));
        // Stored times are 19 characters long, the same form as the backdated value they are
        // compared against as strings.
        QCOMPARE(s.createdAt.size(), 19);
        QVERIFY(s.updatedAt > QStringLiteral("2020-01-01 00:00:00"));
        // There is no last-read mark until markRead runs.
        QVERIFY(!s.lastReadAt);
        QCOMPARE(sessions.getSession(QStringLiteral("S1")), s);
        QVERIFY(!sessions.getSession(QStringLiteral("nope")));

        // touch by itself advances updated_at.
        sessions.touch(QStringLiteral("S2"));
        QVERIFY(sessions.getSession(QStringLiteral("S2"))->updatedAt > QStringLiteral("2020-01-01 00:00:00"));
    }

    void badRowsFallBack()
    {
        StorageFixture f;
        // A row with an unknown style, NULL purpose and description, and BLOBs where text is
        // expected. Reading it must fall back rather than throw.
        f.db().execute(
            QStringLiteral("INSERT INTO sessions (id, title, conversation_style, purpose, description, "
                           "user_name, last_read_at) VALUES ('S', 'T', 'fast', NULL, NULL, x'07', x'0C')"));
        const auto s = f.manager().sessions().getSession(QStringLiteral("S"));
        QVERIFY(s);
        // The unknown style falls back to Normal and the NULL purpose to FreeChat. The BLOB user
        // name reads as empty, and the BLOB last-read mark as absent.
        QCOMPARE(s->conversationStyle, ConversationStyle(ConversationStyle::Normal));
        QCOMPARE(s->purpose, SessionPurpose(SessionPurpose::FreeChat));
        QCOMPARE(s->description, QString());
        QCOMPARE(s->userName, QString());
        QVERIFY(!s->lastReadAt);

        f.db().execute(
            QStringLiteral("UPDATE sessions SET purpose = 'Code_review', conversation_style = 'deep'"));
        // A purpose that differs only in case is still unknown and falls back to FreeChat.
        QCOMPARE(f.manager().sessions().getSession(QStringLiteral("S"))->purpose,
            SessionPurpose(SessionPurpose::FreeChat));
    }

    void membersAndFlags()
    {
        StorageFixture f;
        SessionRepository &sessions = f.manager().sessions();
        f.addSession(QStringLiteral("S1"));
        f.addSession(QStringLiteral("S2"));
        // A-late is created with the latest time, then given global attributes through the agent
        // repository, to show which of them the membership read uses.
        Agent late = f.addAgent(
            QStringLiteral("A-late"), QStringLiteral("Late"), QStringLiteral("2026-03-01T00:00:00Z"));
        late.presetId = QStringLiteral("tech-lead");
        late.personaName = QStringLiteral("Lead");
        late.memoryEnabled = false;
        late.isFacilitator = true; // global flag, not the session's
        f.manager().agents().update(late);
        f.addAgent(
            QStringLiteral("A-early"), QStringLiteral("Early"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addAgent(QStringLiteral("A-idle"), QStringLiteral("Idle"), QStringLiteral("2026-02-01T00:00:00Z"));

        // Added latest agent first; listed by the agents' creation time.
        for (const char *id : {"A-late", "A-early", "A-idle"})
            sessions.addAgent(QStringLiteral("S1"), QString::fromLatin1(id));
        sessions.addAgent(QStringLiteral("S2"), QStringLiteral("A-late"));
        // An inactive member is left out of agents() and sessionIds().
        f.db().execute(QStringLiteral("UPDATE session_agents SET is_active = 0 WHERE agent_id = 'A-idle'"));

        // Mute and facilitator flags belong to one session: A-late is muted only in S1, as inS2
        // confirms below.
        sessions.setMuted(QStringLiteral("S1"), QStringLiteral("A-late"), true);
        sessions.setFacilitator(QStringLiteral("S1"), QStringLiteral("A-early"));
        sessions.addAgent(QStringLiteral("S1"), QStringLiteral("A-late")); // already a member: flags stay

        const QList<Agent> members = sessions.agents(QStringLiteral("S1"));
        QCOMPARE(members.size(), 2);
        // Members are ordered by the agents' creation time, not by when they joined: A-early
        // before A-late.
        QCOMPARE(members.at(0).id, QStringLiteral("A-early"));
        QCOMPARE(members.at(1).id, QStringLiteral("A-late"));
        QVERIFY(members.at(0).isFacilitator);
        QVERIFY(!members.at(0).isMuted);
        QVERIFY(members.at(1).isMuted);
        QVERIFY(!members.at(1).isFacilitator); // the global flag is not read
        // memoryEnabled comes from the agent, so the false set above shows through. The persona
        // name and preset id set above are expected back empty.
        QVERIFY(!members.at(1).memoryEnabled);
        QCOMPARE(members.at(1).personaName, QString());
        QVERIFY(!members.at(1).presetId);

        const Agent inS2 = sessions.agents(QStringLiteral("S2")).at(0);
        QVERIFY(!inS2.isMuted);

        // The list of all sessions reads every session's members at once, with the same result.
        for (const Session &session : sessions.fetchAll()) {
            // fetchAll's members must match a per-session read of the same session, in order, by
            // id and by both flags.
            const QList<Agent> own = sessions.agents(session.id);
            QCOMPARE(session.agents.size(), own.size());
            for (qsizetype i = 0; i < own.size(); ++i) {
                QCOMPARE(session.agents.at(i).id, own.at(i).id);
                QCOMPARE(session.agents.at(i).isFacilitator, own.at(i).isFacilitator);
                QCOMPARE(session.agents.at(i).isMuted, own.at(i).isMuted);
            }
        }
        // The global facilitator flag on A-late is still set when read through the agents
        // repository.
        QVERIFY(f.manager().agents().fetchAll().last().isFacilitator);

        // Only active memberships are listed. An inactive or unknown agent gives an empty list.
        QCOMPARE(sessions.sessionIds(QStringLiteral("A-late")),
            (QStringList {QStringLiteral("S1"), QStringLiteral("S2")}));
        QCOMPARE(sessions.sessionIds(QStringLiteral("A-idle")), QStringList());
        QCOMPARE(sessions.sessionIds(QStringLiteral("nobody")), QStringList());

        sessions.removeAgent(QStringLiteral("S1"), QStringLiteral("A-late"));
        // Only A-early remains, because A-idle is inactive and A-late was removed.
        QCOMPARE(sessions.agents(QStringLiteral("S1")).size(), 1);
    }

    void setFacilitatorKeepsAtMostOne()
    {
        StorageFixture f;
        SessionRepository &sessions = f.manager().sessions();
        f.addSession(QStringLiteral("S"));
        for (const char *id : {"A", "B"}) {
            f.addAgent(
                QString::fromLatin1(id), QString::fromLatin1(id), QStringLiteral("2026-01-01T00:00:00Z"));
            sessions.addAgent(QStringLiteral("S"), QString::fromLatin1(id));
        }
        // Forcing the flag on for both members builds a state that setFacilitator must repair.
        f.db().execute(QStringLiteral("UPDATE session_agents SET is_facilitator = 1"));

        // setFacilitator clears the flag on every member and sets it on the named one, so at most
        // one member carries it.
        sessions.setFacilitator(QStringLiteral("S"), QStringLiteral("B"));
        auto flags = [&] {
            QStringList on;
            for (const Agent &a : sessions.agents(QStringLiteral("S")))
                if (a.isFacilitator)
                    on.append(a.id);
            return on;
        };
        QCOMPARE(flags(), QStringList {QStringLiteral("B")});
        // A non-member id still clears everyone, leaving no facilitator.
        sessions.setFacilitator(QStringLiteral("S"), QStringLiteral("not-a-member"));
        QCOMPARE(flags(), QStringList());
        sessions.setFacilitator(QStringLiteral("S"), QStringLiteral("A"));
        // nullopt clears the flag as well.
        sessions.setFacilitator(QStringLiteral("S"), std::nullopt);
        QCOMPARE(flags(), QStringList());
    }

    void cliSessionIds()
    {
        StorageFixture f;
        SessionRepository &sessions = f.manager().sessions();
        f.addSession(QStringLiteral("S"));
        f.addAgent(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("2026-01-01T00:00:00Z"));
        // cliSessionId is empty both when there is no membership row and when the member's id
        // column is NULL.
        QVERIFY(!sessions.cliSessionId(QStringLiteral("S"), QStringLiteral("A"))); // no row
        sessions.addAgent(QStringLiteral("S"), QStringLiteral("A"));
        QVERIFY(!sessions.cliSessionId(QStringLiteral("S"), QStringLiteral("A"))); // NULL
        sessions.setCliSessionId(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("tool-1"));
        QCOMPARE(sessions.cliSessionId(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("tool-1"));
        sessions.clearCliSessionId(QStringLiteral("S"), QStringLiteral("A"));
        QVERIFY(!sessions.cliSessionId(QStringLiteral("S"), QStringLiteral("A")));

        // The facilitator's CLI id lives on the sessions row, not on any member row.
        f.db().execute(QStringLiteral("UPDATE sessions SET facilitator_cli_session_id = 'f'"));
        sessions.clearFacilitatorCliSessionId(QStringLiteral("S"));
        QVERIFY(f.db()
                    .queryFirst(QStringLiteral("SELECT facilitator_cli_session_id AS v FROM sessions"))
                    ->value(QStringLiteral("v"))
                    .isNull());
    }

    // Each row gives the last-read mark, an invalid QVariant meaning none, and how many messages
    // in S count as unread.
    void unreadCount_data()
    {
        QTest::addColumn<QVariant>("lastReadAt");
        QTest::addColumn<int>("expected");

        // Messages (ISO form): agent 09:00:00, autonomous 10:00:01, agent 10:00:00, user 11:00,
        // system 11:00, facilitator_internal 11:00, reaction 11:00.
        QTest::newRow("never opened: every agent and autonomous message") << QVariant() << 3;
        // A mark before all three counted messages leaves all three unread.
        QTest::newRow("mark before all") << QVariant(QStringLiteral("2026-01-01 08:00:00")) << 3;
        // The mark is 10:00:00 in the space form. m3 at that same second counts as read, m2 one
        // second later is unread, and m1 is older, giving 1.
        QTest::newRow("one second after counts, same second does not")
            << QVariant(QStringLiteral("2026-01-01 10:00:00")) << 1;
        // The 09:30:00 mark leaves m2 and m3 unread, giving 2.
        QTest::newRow("earlier the same day does not count")
            << QVariant(QStringLiteral("2026-01-01 09:30:00")) << 2;
        QTest::newRow("mark after all") << QVariant(QStringLiteral("2026-01-01 12:00:00")) << 0;
        // The same mark in the form with T and Z gives the same count as in the space form.
        QTest::newRow("mark in the other form") << QVariant(QStringLiteral("2026-01-01T09:30:00Z")) << 2;
    }
    void unreadCount()
    {
        QFETCH(QVariant, lastReadAt);
        QFETCH(int, expected);

        StorageFixture f;
        f.addSession(QStringLiteral("S"));
        f.addSession(QStringLiteral("Other"));
        f.addAgent(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("2026-01-01T00:00:00Z"));
        const QString a = QStringLiteral("A");
        // m2 is one second later than m3 although added first, so counting goes by time, not by
        // insertion order.
        f.addMessage(QStringLiteral("m1"), QStringLiteral("S"), MessageRole::Agent, QStringLiteral("x"),
            QStringLiteral("2026-01-01T09:00:00Z"), a);
        f.addMessage(QStringLiteral("m2"), QStringLiteral("S"), MessageRole::Autonomous, QStringLiteral("x"),
            QStringLiteral("2026-01-01T10:00:01Z"), a);
        f.addMessage(QStringLiteral("m3"), QStringLiteral("S"), MessageRole::Agent, QStringLiteral("x"),
            QStringLiteral("2026-01-01T10:00:00Z"), a);
        int n = 4;
        // Four messages of roles that never count. They are later than every mark except the last,
        // so they would show up if role filtering failed.
        for (MessageRole role :
            {MessageRole::User, MessageRole::System, MessageRole::FacilitatorInternal, MessageRole::Reaction})
            f.addMessage(QStringLiteral("m%1").arg(n++), QStringLiteral("S"), role, QStringLiteral("x"),
                QStringLiteral("2026-01-01T11:00:00Z"));
        // An agent message in another session. It must not count for S, and it gives Other its
        // unread count of 1 in fetchAll.
        f.addMessage(QStringLiteral("other"), QStringLiteral("Other"), MessageRole::Agent,
            QStringLiteral("x"), QStringLiteral("2026-01-01T11:00:00Z"), a);

        const std::optional<QString> mark
            = lastReadAt.isValid() ? std::optional<QString>(lastReadAt.toString()) : std::nullopt;
        // unreadCount takes the mark as an argument and does not read the stored one.
        QCOMPARE(f.manager().sessions().unreadCount(QStringLiteral("S"), mark), expected);

        // Storing the same mark lets getSession and fetchAll compute the count from the row, which
        // must match the direct call.
        f.db().execute(QStringLiteral("UPDATE sessions SET last_read_at = ? WHERE id = 'S'"),
            {SQLiteValue::optionalText(mark)});
        const auto session = f.manager().sessions().getSession(QStringLiteral("S"));
        QCOMPARE(session->lastReadAt, mark);
        QCOMPARE(session->unreadCount, expected);
        for (const Session &listed : f.manager().sessions().fetchAll())
            QCOMPARE(listed.unreadCount, listed.id == QLatin1String("S") ? expected : 1);
    }

    void unreadCountIgnoresAMarkThatIsNotText()
    {
        StorageFixture f;
        f.addSession(QStringLiteral("S"));
        f.addAgent(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addMessage(QStringLiteral("m1"), QStringLiteral("S"), MessageRole::Agent, QStringLiteral("x"),
            QStringLiteral("2026-01-01T09:00:00Z"), QStringLiteral("A"));
        // A BLOB in last_read_at is treated as no mark, so the single agent message counts as
        // unread.
        f.db().execute(QStringLiteral("UPDATE sessions SET last_read_at = x'32303236' WHERE id = 'S'"));
        const auto session = f.manager().sessions().getSession(QStringLiteral("S"));
        QVERIFY(!session->lastReadAt);
        QCOMPARE(session->unreadCount, f.manager().sessions().unreadCount(QStringLiteral("S"), std::nullopt));
        QCOMPARE(session->unreadCount, 1);
    }

    void deleteCascadesThenRemovesWorkspace()
    {
        StorageFixture f;
        // The remover is shared with the manager, so the test keeps a handle for reading what was
        // removed.
        auto remover = std::make_shared<RecordingRemover>();
        f.manager().setSessionWorkspaceRemover(remover);
        SessionRepository &sessions = f.manager().sessions();

        QVERIFY(!sessions.exists(QStringLiteral("S")));
        f.addSession(QStringLiteral("S"));
        f.addSession(QStringLiteral("Keep"));
        QVERIFY(sessions.exists(QStringLiteral("S")));
        f.addAgent(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("2026-01-01T00:00:00Z"));
        sessions.addAgent(QStringLiteral("S"), QStringLiteral("A"));
        f.addMessage(QStringLiteral("m1"), QStringLiteral("S"), MessageRole::Agent,
            QStringLiteral("findable words"), QStringLiteral("2026-01-01T10:00:00Z"), QStringLiteral("A"));
        f.addMessage(
            QStringLiteral("k1"), QStringLiteral("Keep"), MessageRole::User, QStringLiteral("findable too"));
        // The reaction, attachment, setting, process logs and memory give the delete a dependent
        // row in each related table.
        f.manager().reactions().toggleUserReaction(QStringLiteral("m1"), QStringLiteral("\U0001F44D"));
        f.addAttachment(QStringLiteral("att"), QStringLiteral("m1"), QStringLiteral("2026-01-01T10:00:00Z"));
        f.db().execute(
            QStringLiteral("INSERT INTO session_settings (session_id, key, value) VALUES ('S', 'k', 'v')"));
        // A log of another session that points at this session's message keeps its row.
        f.db().execute(
            QStringLiteral("INSERT INTO process_logs (id, session_id, agent_id, message_id, command, status) "
                           "VALUES ('P1', 'S', 'A', 'm1', 'claude', 'completed'), "
                           "('P2', 'Keep', 'A', 'm1', 'claude', 'completed')"));
        // The memory belongs to agent A. Deleting the session must clear only its session link.
        f.db().execute(
            QStringLiteral("INSERT INTO agent_memories (id, agent_id, session_id, category, content) "
                           "VALUES ('M', 'A', 'S', 'preference', 'tea')"));

        // A failing delete rolls back and leaves the workspace alone.
        f.db().execute(QStringLiteral("CREATE TEMP TRIGGER block BEFORE DELETE ON sessions "
                                      "BEGIN SELECT RAISE(ABORT, 'blocked'); END"));
        // The temp trigger aborts the delete of the session row, so remove throws. The remover
        // must not be called, and both process logs must still point at m1, which shows the whole
        // delete was rolled back.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, sessions.remove(QStringLiteral("S")));
        QVERIFY(remover->removed.isEmpty());
        QCOMPARE(count(f.db(), QStringLiteral("SELECT COUNT(*) AS n FROM process_logs WHERE message_id = ?"),
                     QStringLiteral("m1")),
            2);
        // Dropping the trigger lets the same remove succeed.
        f.db().execute(QStringLiteral("DROP TRIGGER block"));

        sessions.remove(QStringLiteral("S"));
        // The workspace is removed exactly once, with the session id, after the database delete
        // succeeded.
        QCOMPARE(remover->removed, QStringList {QStringLiteral("S")});
        QVERIFY(!sessions.getSession(QStringLiteral("S")));
        QVERIFY(!sessions.exists(QStringLiteral("S")));
        QVERIFY(sessions.exists(QStringLiteral("Keep")));
        const QString id = QStringLiteral("S");
        // Every table keyed by session, including the full-text index, holds no rows for S.
        for (const char *sql : {"SELECT COUNT(*) AS n FROM messages WHERE session_id = ?",
                 "SELECT COUNT(*) AS n FROM session_agents WHERE session_id = ?",
                 "SELECT COUNT(*) AS n FROM session_settings WHERE session_id = ?",
                 "SELECT COUNT(*) AS n FROM process_logs WHERE session_id = ?",
                 "SELECT COUNT(*) AS n FROM messages_fts WHERE session_id = ?"})
            QVERIFY2(count(f.db(), QString::fromLatin1(sql), id) == 0, sql);
        // Rows keyed only by message go with their message.
        QCOMPARE(count(f.db(), QStringLiteral("SELECT COUNT(*) AS n FROM reactions WHERE message_id = ?"),
                     QStringLiteral("m1")),
            0);
        QCOMPARE(count(f.db(),
                     QStringLiteral("SELECT COUNT(*) AS n FROM message_attachments WHERE message_id = ?"),
                     QStringLiteral("m1")),
            0);
        // P2 belongs to Keep, so it survives with its message link set to NULL.
        QVERIFY(f.db()
                    .queryFirst(QStringLiteral("SELECT message_id FROM process_logs WHERE id = 'P2'"))
                    ->value(QStringLiteral("message_id"))
                    .isNull());
        QVERIFY(f.db()
                    .queryFirst(QStringLiteral("SELECT session_id FROM agent_memories WHERE id = 'M'"))
                    ->value(QStringLiteral("session_id"))
                    .isNull());
        // Search finds nothing in the deleted session, while Keep's matching message is still
        // indexed.
        QVERIFY(f.manager().messages().search(QStringLiteral("S"), QStringLiteral("findable")).isEmpty());
        QCOMPARE(f.manager().messages().search(QStringLiteral("Keep"), QStringLiteral("findable")).size(), 1);
    }

    // A session, its members and its settings are stored together or not at all.
    void createStoresEverythingOrNothing()
    {
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:01Z"));
        f.addAgent(QStringLiteral("B"), QStringLiteral("Bo"), QStringLiteral("2026-01-01T00:00:02Z"));
        auto &sessions = f.manager().sessions();
        Session session;
        session.id = QStringLiteral("S");
        session.title = QStringLiteral("設計");
        session.userName = QStringLiteral("me");
        session.purpose = SessionPurpose::CodeReview;
        session.conversationStyle = ConversationStyle::Deep;
        // create takes the session, the member ids, the facilitator id and initial settings, and
        // stores them together.
        sessions.create(session, {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("B"),
            {{QStringLiteral("pacing.enabled"), QStringLiteral("false")}});
        const Session stored = *sessions.getSession(QStringLiteral("S"));
        QCOMPARE(stored.title, session.title);
        QCOMPARE(stored.purpose, SessionPurpose::CodeReview);
        QCOMPARE(stored.conversationStyle, ConversationStyle::Deep);
        QCOMPARE(stored.agents.size(), 2);
        // Only B, the named facilitator, carries the flag. Members are ordered by agent creation
        // time, A before B.
        QVERIFY(!stored.agents.at(0).isFacilitator);
        QVERIFY(stored.agents.at(1).isFacilitator);
        QCOMPARE(f.manager().sessionSettings().get(QStringLiteral("S"), QStringLiteral("pacing.enabled")),
            QStringLiteral("false"));

        // An unknown member fails the whole creation.
        session.id = QStringLiteral("T");
        // ghost is not an agent, so the call throws and nothing from it remains: no session T and
        // no settings for it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
            sessions.create(session, {QStringLiteral("A"), QStringLiteral("ghost")}, std::nullopt,
                {{QStringLiteral("pacing.enabled"), QStringLiteral("false")}}));
        QVERIFY(!sessions.exists(QStringLiteral("T")));
        QCOMPARE(count(f.db(), QStringLiteral("SELECT COUNT(*) AS n FROM session_settings WHERE session_id = ?"),
                     QStringLiteral("T")),
            0);

        sessions.setCliSessionId(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("tool-1"));
        sessions.setCliSessionId(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("tool-2"));
        // clearCliSessionIds clears the ids of every member of the session at once.
        sessions.clearCliSessionIds(QStringLiteral("S"));
        QVERIFY(!sessions.cliSessionId(QStringLiteral("S"), QStringLiteral("A")));
        QVERIFY(!sessions.cliSessionId(QStringLiteral("S"), QStringLiteral("B")));

        QVERIFY(!stored.lastReadAt);
        // markRead sets the last-read mark that was absent before.
        sessions.markRead(QStringLiteral("S"));
        QVERIFY(sessions.getSession(QStringLiteral("S"))->lastReadAt.has_value());
    }
};

QTEST_GUILESS_MAIN(TestSessionRepository)
#include "tst_SessionRepository.moc"
