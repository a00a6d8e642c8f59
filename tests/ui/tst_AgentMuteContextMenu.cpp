/*
 * Checks that the agent mute menu action flips one session member's muted flag in storage and that
 * the app view model's session list catches up, first muting and then unmuting. The action is
 * built from a freshly read session each time, so its label and its effect both follow the stored
 * flag.
 */
#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "ui/chat/AgentMuteContextMenu.h"

#include <QTest>

namespace {

// Finds the session by id, then the agent within it, and returns that agent's muted flag. It
// returns nullopt when either is missing, so a comparison against false cannot pass before the
// list has loaded.
std::optional<bool> mutedInList(const AppViewModel &app, const QString &sessionId, const QString &agentId)
{
    for (const Session &session : app.sessions()) {
        if (session.id != sessionId)
            continue;
        for (const Agent &agent : session.agents) {
            if (agent.id == agentId)
                return agent.isMuted;
        }
    }
    return std::nullopt;
}

} // namespace

class TestAgentMuteContextMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void togglesTheMemberAndReloadsTheList()
    {
        ChatFixture f;
        const Agent critic = f.agent(QStringLiteral("A"));
        f.addSession(QStringLiteral("S1"), {critic});
        AppViewModel app(f.storage.manager());
        QTRY_COMPARE(mutedInList(app, QStringLiteral("S1"), critic.id), std::optional<bool>(false));

        // The action takes the stored session's agent rather than the fixture's value, so its
        // label reflects what storage holds.
        Session session = *f.storage.manager().sessions().getSession(QStringLiteral("S1"));
        AgentMuteContextMenu mute(session.agents[0], session, *f.vm, app);
        QCOMPARE(mute.text(), QStringLiteral("NameA をミュート"));
        mute.trigger();
        // The local copy is not touched by trigger, so it is read again. Storage is checked at
        // once, while the app list is polled.
        session = *f.storage.manager().sessions().getSession(QStringLiteral("S1"));
        QVERIFY(session.agents[0].isMuted);
        QTRY_COMPARE(mutedInList(app, QStringLiteral("S1"), critic.id), std::optional<bool>(true));

        // Built from the re-read session, whose agent is now muted, so the label switches to the
        // unmute wording and triggering it clears the flag.
        AgentMuteContextMenu unmute(session.agents[0], session, *f.vm, app);
        QCOMPARE(unmute.text(), QStringLiteral("NameA のミュートを解除"));
        unmute.trigger();
        QVERIFY(!f.storage.manager().sessions().getSession(QStringLiteral("S1"))->agents[0].isMuted);
        QTRY_COMPARE(mutedInList(app, QStringLiteral("S1"), critic.id), std::optional<bool>(false));
    }
};

QTEST_MAIN(TestAgentMuteContextMenu)
#include "tst_AgentMuteContextMenu.moc"
