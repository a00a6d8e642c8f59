/*
 * Qt Test cases for the chat member strip, its avatar badges, the per-member menu and the
 * add-agent popover, each built over a ChatFixture with an AppViewModel that reads the fixture's
 * storage. Tests either drive the widgets directly through setSession, createMemberMenu and action
 * triggers, or show the strip in a window and click it with QTest. They then check both the widget
 * state and what was written back to storage. Several checks depend on order: a longer session is
 * set before a shorter one, the popover is opened before the session changes, and addRequested is
 * observed before the popover host is gone.
 */
#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "ui/chat/AgentAddPopover.h"
#include "ui/chat/AgentAddRow.h"
#include "ui/chat/MemberAvatarView.h"
#include "ui/chat/MemberMenu.h"
#include "ui/chat/MemberStripView.h"
#include "ui/common/PopoverHost.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Builds an Agent whose id and name are both the given string, so a test can match it by either;
// the three flags map straight onto the facilitator, muted and vacation fields.
Agent member(const QString &name, bool facilitator, bool muted, bool vacation)
{
    Agent agent;
    agent.id = name;
    agent.name = name;
    agent.isFacilitator = facilitator;
    agent.isMuted = muted;
    agent.isOnVacation = vacation;
    return agent;
}

// Builds an in-memory session S1 with members M0 to M(n-1) in that order, none of them flagged. It
// is not written to the fixture's storage, so only the strip it is handed to sees it.
Session sessionOf(int members)
{
    Session session;
    session.id = QStringLiteral("S1");
    for (int i = 0; i < members; ++i)
        session.agents << member(QStringLiteral("M%1").arg(i), false, false, false);
    return session;
}

// Collects agent names in list order, for comparison against the expected QStringList rows.
QStringList names(const QList<Agent> &agents)
{
    QStringList result;
    for (const Agent &agent : agents)
        result << agent.name;
    return result;
}

// Reads the stored session afresh, so the result reflects what a menu action wrote rather than any
// copy the strip holds. The session must already be stored, since getSession's result is
// dereferenced directly. Returns the first facilitator's id, or nullopt when no member is flagged.
std::optional<QString> facilitatorOf(ChatFixture &f, const QString &sessionId)
{
    const Session session = *f.storage.manager().sessions().getSession(sessionId);
    for (const Agent &agent : session.agents) {
        if (agent.isFacilitator)
            return agent.id;
    }
    return std::nullopt;
}

// A strip of `session`, shown.
std::unique_ptr<MemberStripView> shownStrip(ChatFixture &f, AppViewModel &app, const Session &session)
{
    // The caller owns the strip through the unique_ptr. A failed exposure wait only warns, but
    // later mouse clicks need an exposed window to land.
    auto strip = std::make_unique<MemberStripView>(*f.vm, app);
    strip->setSession(session);
    strip->show();
    if (!QTest::qWaitForWindowExposed(strip.get()))
        qWarning("the strip was not shown");
    return strip;
}

} // namespace

// Each test builds its own ChatFixture and AppViewModel, so no state carries over from one test
// function to the next.
class TestMemberStripView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The strip shows at most five avatars and counts the rest. For example, seven members give
    // five avatars and the label "+2", which is 7 - 5; zero to five members give no label.
    void fiveAvatarsAndACountOfTheRest_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("avatars");
        QTest::addColumn<QString>("count"); // empty: no count shown
        QTest::newRow("none") << 0 << 0 << QString();
        QTest::newRow("five") << 5 << 5 << QString();
        QTest::newRow("six") << 6 << 5 << QStringLiteral("+1");
        QTest::newRow("seven") << 7 << 5 << QStringLiteral("+2");
    }
    void fiveAvatarsAndACountOfTheRest()
    {
        QFETCH(int, members);
        QFETCH(int, avatars);
        QFETCH(QString, count);
        ChatFixture f;
        AppViewModel app(f.storage.manager());
        // The strip is never shown in this test, so visibility is checked with isVisibleTo(&strip)
        // rather than isVisible.
        MemberStripView strip(*f.vm, app);
        // A shorter list after a longer one leaves no avatar behind.
        strip.setSession(sessionOf(9));
        strip.setSession(sessionOf(members));
        // Avatars follow member order: avatar i must show member Mi.
        QCOMPARE(strip.avatars().size(), avatars);
        for (int i = 0; i < avatars; ++i)
            QCOMPARE(strip.avatars()[i]->member().name, QStringLiteral("M%1").arg(i));
        QCOMPARE(strip.overflowLabel()->isVisibleTo(&strip), !count.isEmpty());
        if (!count.isEmpty())
            QCOMPARE(strip.overflowLabel()->text(), count);
        // The add button stays visible in every row, including the one with no members.
        QVERIFY(strip.addButton()->isVisibleTo(&strip));
    }

    // The badge keeps a precedence: the mute badge wins over the crown, and the moon wins over the
    // mute. Opacity drops to 0.4 whenever a member is muted or on vacation. The tooltip appends
    // suffixes in the order facilitator, muted, vacation.
    void badgeDimmingAndHelpText_data()
    {
        QTest::addColumn<bool>("facilitator");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("vacation");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<QString>("help");
        QTest::newRow("plain") << false << false << false << QString() << 1.0 << QStringLiteral("Mia");
        QTest::newRow("facilitator") << true << false << false << QStringLiteral("crown.fill") << 1.0
                                     << QStringLiteral("Mia (Facilitator)");
        QTest::newRow("muted facilitator shows the mute")
            << true << true << false << QStringLiteral("speaker.slash.fill") << 0.4
            << QStringLiteral("Mia (Facilitator) (Muted)");
        QTest::newRow("muted on vacation shows the moon")
            << false << true << true << QStringLiteral("moon.zzz.fill") << 0.4
            << QStringLiteral("Mia (Muted) (休暇中)");
        QTest::newRow("on vacation") << false << false << true << QStringLiteral("moon.zzz.fill") << 0.4
                                     << QStringLiteral("Mia (休暇中)");
    }
    void badgeDimmingAndHelpText()
    {
        QFETCH(bool, facilitator);
        QFETCH(bool, muted);
        QFETCH(bool, vacation);
        QFETCH(QString, badge);
        QFETCH(qreal, opacity);
        QFETCH(QString, help);
        // The avatar view is built alone, with no strip, from a member named Mia.
        const MemberAvatarView view(member(QStringLiteral("Mia"), facilitator, muted, vacation));
        QCOMPARE(view.badge().symbol, badge);
        QCOMPARE(view.avatarOpacity(), opacity);
        QCOMPARE(view.toolTip(), help);
    }

    void memberMenuSetsTheFacilitatorAndAsksToRemove()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        // The third argument makes A the stored facilitator, so the first menu must offer to clear
        // the role.
        const Session session = f.addSession(QStringLiteral("S1"), {a, b}, a.id);
        AppViewModel app(f.storage.manager());
        MemberStripView strip(*f.vm, app);
        strip.setSession(session);
        QSignalSpy removals(&strip, &MemberStripView::removeRequested);

        MemberMenu *first = strip.createMemberMenu(session.agents[0]);
        // The fixture names agent A "NameA", and the menu texts embed that name.
        QCOMPARE(first->facilitatorAction()->text(), QStringLiteral("ファシリテーターを解除"));
        QCOMPARE(first->muteAction()->text(), QStringLiteral("NameA をミュート"));
        QCOMPARE(first->leaveAction()->text(), QStringLiteral("NameA を退出させる"));
        QVERIFY(first->leaveAction()->isEnabled());
        // The trigger writes to storage at once. Clearing the only facilitator leaves the session
        // with none at all.
        first->facilitatorAction()->trigger();
        QCOMPARE(facilitatorOf(f, session.id), std::nullopt);

        // This menu is built from the copy of B taken before the change, where B is not
        // facilitator, so it offers to set the role.
        MemberMenu *second = strip.createMemberMenu(session.agents[1]);
        QCOMPARE(second->facilitatorAction()->text(), QStringLiteral("ファシリテーターにする"));
        // Setting B makes B the sole facilitator, because A was already cleared above.
        second->facilitatorAction()->trigger();
        QCOMPARE(facilitatorOf(f, session.id), std::optional<QString>(b.id));
        // The session list follows the stored flag.
        QTRY_VERIFY(app.sessions().size() == 1 && app.sessions()[0].agents[1].isFacilitator);

        second->leaveAction()->trigger();
        QCOMPARE(removals.size(), 1);
        // The spy can record the Agent argument only because Agent is a registered Qt metatype.
        QCOMPARE(removals[0][0].value<Agent>().id, b.id);
        // Asking is all the menu does.
        QCOMPARE(f.storage.manager().sessions().getSession(session.id)->agents.size(), 2);
    }

    void theLastMemberCannotBeAskedToLeave()
    {
        ChatFixture f;
        // The session is never stored. The strip alone decides that its single member may not be
        // removed.
        const Session session = sessionOf(1);
        AppViewModel app(f.storage.manager());
        MemberStripView strip(*f.vm, app);
        strip.setSession(session);
        MemberMenu *menu = strip.createMemberMenu(session.agents[0]);
        // The leave action stays in the menu but is disabled, rather than being left out.
        QVERIFY(menu->actions().contains(menu->leaveAction()));
        QVERIFY(!menu->leaveAction()->isEnabled());
    }

    // Offered names are the roster A, B, C minus the session's members, in roster order. With
    // every agent a member, nothing is offered.
    void popoverOffersTheAgentsOutsideTheSession_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("some members") << QStringList {"B"} << QStringList {"NameA", "NameC"};
        QTest::newRow("no members") << QStringList {} << QStringList {"NameA", "NameB", "NameC"};
        QTest::newRow("everyone is a member") << QStringList {"A", "B", "C"} << QStringList {};
    }
    void popoverOffersTheAgentsOutsideTheSession()
    {
        QFETCH(QStringList, members);
        QFETCH(QStringList, offered);
        ChatFixture f;
        QList<Agent> roster;
        for (const QString &id : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            roster << f.agent(id);
        QList<Agent> memberAgents;
        for (const QString &id : members)
            memberAgents << f.agent(id);
        // Only S1 is handed to the popover. S2 and C's vacation flag must not narrow the offer.
        const Session session = f.addSession(QStringLiteral("S1"), memberAgents);
        // Membership elsewhere does not matter; vacation does not either.
        f.addSession(QStringLiteral("S2"), roster);
        f.storage.manager().agents().setVacation(QStringLiteral("C"), true);
        AppViewModel app(f.storage.manager());

        AgentAddPopover popover(session, app);
        QStringList rows;
        for (AgentAddRow *row : popover.rows())
            rows << row->agent().name;
        QCOMPARE(rows, offered);
        // The static helper and the built rows must agree on the same list.
        QCOMPARE(names(AgentAddPopover::availableAgents(app.agents(), session)), offered);
        // The popover is never shown, so isHidden is the flag that can be checked. The label
        // carries its text even while hidden.
        QCOMPARE(!popover.emptyLabel()->isHidden(), offered.isEmpty());
        QCOMPARE(popover.emptyLabel()->text(), QStringLiteral("追加可能なエージェントがありません"));
    }

    void anOpenPopoverFollowsTheMembers()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        Session session = f.addSession(QStringLiteral("S1"), {a, b});
        AppViewModel app(f.storage.manager());
        const auto strip = shownStrip(f, app, session);
        // The click needs the exposed window that shownStrip waited for.
        QTest::mouseClick(strip->addButton(), Qt::LeftButton);
        auto *content = qobject_cast<AgentAddPopover *>(strip->addPopover()->content());
        // Both agents are already members, so the open popover starts with no rows and shows the
        // empty label.
        QVERIFY(content->rows().isEmpty());
        QVERIFY(!content->emptyLabel()->isHidden());

        // Only the local copy loses B, while storage still lists both agents. A single row for B
        // therefore shows that the open popover follows setSession, not storage.
        session.agents.removeLast();
        strip->setSession(session);
        QCOMPARE(content->rows().size(), 1);
        QCOMPARE(content->rows()[0]->agent().id, b.id);
        QVERIFY(content->emptyLabel()->isHidden());
    }

    void choosingAnAgentClosesThePopoverFirst()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        const Session session = f.addSession(QStringLiteral("S1"), {a});
        AppViewModel app(f.storage.manager());
        const auto owned = shownStrip(f, app, session);
        MemberStripView &strip = *owned;

        QTest::mouseClick(strip.addButton(), Qt::LeftButton);
        // A QPointer lets the test see when the host is destroyed.
        QPointer<PopoverHost> host = strip.addPopover();
        QVERIFY(host && host->isVisible());
        auto *content = qobject_cast<AgentAddPopover *>(host->content());
        QVERIFY(content);
        QCOMPARE(content->rows().size(), 1);

        // This starts true, so the check at the end also fails if the signal never fires.
        bool popoverOpenAtRequest = true;
        std::optional<Agent> requested;
        // The lambda records whether the host was still visible at the moment of emission.
        connect(&strip, &MemberStripView::addRequested, this, [&](const Agent &agent) {
            popoverOpenAtRequest = host && host->isVisible();
            requested = agent;
        });
        AgentAddRow *row = content->rows()[0];
        // The click lands on the row's center, so it hits the row itself.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QVERIFY(requested);
        QCOMPARE(requested->id, b.id);
        // The popover was already hidden when addRequested fired, which means it closes before the
        // request is made.
        QVERIFY(!popoverOpenAtRequest);
        // The host is destroyed only after the request, so the QPointer is polled until it turns
        // null.
        QTRY_VERIFY(!host);
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestMemberStripView)
#include "tst_MemberStripView.moc"
