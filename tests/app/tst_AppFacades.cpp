// The small app-wide services: analytics, updates, toasts, tutorial targets.
#include "ChatFixture.h"
#include "app/LoggingAnalyticsClient.h"
#include "app/ToastManager.h"
#include "app/TutorialTargetRegistry.h"
#include "app/UpdateManager.h"

#include <QSignalSpy>
#include <QTest>

// Each slot builds its own storage, clients and managers, so no slot depends on state left behind
// by another.
class TestAppFacades : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a stored opt-out value with whether analytics should start. Only the exact
    // lowercase "true" opts out: a missing row, "TRUE" and "false" all leave analytics running.
    void analyticsStartsUnlessOptedOut_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("started");
        QTest::newRow("no row") << std::optional<QString>() << true;
        QTest::newRow("true") << std::optional<QString>(QStringLiteral("true")) << false;
        QTest::newRow("TRUE") << std::optional<QString>(QStringLiteral("TRUE")) << true;
        QTest::newRow("false") << std::optional<QString>(QStringLiteral("false")) << true;
    }

    void analyticsStartsUnlessOptedOut()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, started);
        StorageFixture storage;
        // In the "no row" case the row is deleted outright, so the manager reads nothing for the
        // key whatever the fixture stored there.
        if (stored)
            storage.manager().settings().set(QStringLiteral("analytics.optedOut"), *stored);
        else
            storage.db().execute(QStringLiteral("DELETE FROM settings WHERE key = 'analytics.optedOut'"));
        RecordingAnalyticsClient client;
        AnalyticsManager analytics(storage.manager().settings(), client);
        // Initialized and opted-out are always opposites, and a tracked event reaches the client
        // only when started: one recorded event for started rows, none otherwise.
        QCOMPARE(analytics.isInitialized(), started);
        QCOMPARE(analytics.isOptedOut(), !started);
        analytics.track(AnalyticsManager::Event::AppLaunched);
        QCOMPARE(client.events.size(), started ? 1 : 0);
    }

    void optingOutAndInAgain()
    {
        StorageFixture storage;
        RecordingAnalyticsClient client;
        AnalyticsManager analytics(storage.manager().settings(), client);
        analytics.setOptedOut(true);
        QCOMPARE(
            storage.manager().settings().get(QStringLiteral("analytics.optedOut")), QStringLiteral("true"));
        // Opting out stores the string "true", stops the client once and leaves the manager
        // uninitialized, so the next tracked event is dropped.
        QCOMPARE(client.stops, 1);
        QVERIFY(!analytics.isInitialized());
        analytics.track(AnalyticsManager::Event::MessageSent);
        QVERIFY(client.events.isEmpty());

        analytics.setOptedOut(false);
        QCOMPARE(
            storage.manager().settings().get(QStringLiteral("analytics.optedOut")), QStringLiteral("false"));
        // Two starts in all: one from construction, since a fresh fixture stores no opt-out, and
        // one from opting back in.
        QCOMPARE(client.starts, 2);
        analytics.track(
            AnalyticsManager::Event::ConnectorEnabled, {{QStringLiteral("connector"), QStringLiteral("C1")}});
        QCOMPARE(client.events.size(), 1);
        // The event's enum is turned into its dotted name ("connector.enabled"), and the property
        // map reaches the client unchanged.
        QCOMPARE(client.events.first().first, QStringLiteral("connector.enabled"));
        QCOMPARE(client.events.first().second.value(QStringLiteral("connector")), QStringLiteral("C1"));

        // An unwritable setting still changes the choice for this run.
        storage.db().execute(QStringLiteral("DROP TABLE settings"));
        analytics.setOptedOut(true);
        QVERIFY(analytics.isOptedOut());
    }

    void eventNames()
    {
        // Event names follow an "area.action" pattern with a lower camel-case action, as these
        // three cases show.
        QCOMPARE(AnalyticsManager::eventName(AnalyticsManager::Event::UpdateCheckManual),
            QStringLiteral("update.checkManual"));
        QCOMPARE(AnalyticsManager::eventName(AnalyticsManager::Event::OnboardingCompleted),
            QStringLiteral("onboarding.completed"));
        QCOMPARE(AnalyticsManager::eventName(AnalyticsManager::Event::SessionDeleted),
            QStringLiteral("session.deleted"));
    }

    void theLinuxClientOnlyLogs()
    {
        // The logging client sends nothing anywhere; each call only writes a debug line under its
        // logging category.
        LoggingAnalyticsClient client;
        // The message is registered before it can be emitted; QTest fails the slot if it never
        // arrives. The text shows the format "event <name> {key=value}".
        QTest::ignoreMessage(QtDebugMsg, "event message.sent {a=1}");
        // Debug output for the category is off by default, so the rule turns it on before the
        // client is used.
        QLoggingCategory::setFilterRules(QStringLiteral("colloquin.Analytics.debug=true"));
        client.start(QStringLiteral("id"));
        client.send(QStringLiteral("message.sent"), {{QStringLiteral("a"), QStringLiteral("1")}});
        client.stop();
        // An empty rule set restores the default filtering for the slots that run after this one.
        QLoggingCategory::setFilterRules(QString());
    }

    void updatesOfferNothing()
    {
        // The update manager offers nothing: it is never available, cannot check, and ignores the
        // request to check automatically.
        UpdateManager updates;
        QVERIFY(!updates.isAvailable());
        QVERIFY(!updates.canCheckForUpdates());
        updates.setAutomaticallyChecksForUpdates(true);
        QVERIFY(!updates.automaticallyChecksForUpdates());
        // Called only to show that it returns without failing.
        updates.checkForUpdates();
    }

    void toastsShowAtOnceOrQueue()
    {
        // Each toast stays current for 60 ms before the next one in the queue takes its place.
        ToastManager toasts(std::chrono::milliseconds(60));
        QSignalSpy changed(&toasts, &ToastManager::currentToastChanged);
        toasts.show(QStringLiteral("info.circle"), QStringLiteral("one"));
        QCOMPARE(toasts.currentToast()->message, QStringLiteral("one"));
        toasts.show(QStringLiteral("checkmark"), QStringLiteral("two"), ToastManager::ToastType::Success);
        // A second toast arriving while one is shown waits in the queue rather than replacing it.
        QCOMPARE(toasts.currentToast()->message, QStringLiteral("one"));
        QCOMPARE(toasts.queue().size(), 1);
        QTRY_COMPARE(
            toasts.currentToast() ? toasts.currentToast()->message : QString(), QStringLiteral("two"));
        QTRY_VERIFY(!toasts.currentToast());
        // Three changes: "one" shown, then "two", then none once the queue is empty.
        QCOMPARE(changed.size(), 3);

        // Storing the same toast again replaces it silently.
        toasts.show(QStringLiteral("x"), QStringLiteral("three"));
        auto same = *toasts.currentToast();
        same.message = QStringLiteral("renamed");
        toasts.setCurrentToast(same);
        // The replacement still emits one change (3 to 4) and does not go through the queue.
        QCOMPARE(changed.size(), 4);
        QCOMPARE(toasts.currentToast()->message, QStringLiteral("renamed"));
    }

    void tutorialTargetsFollowTheirObjects()
    {
        // The registry keeps one object per target and drops an entry when its object is
        // destroyed.
        TutorialTargetRegistry registry;
        QSignalSpy changed(&registry, &TutorialTargetRegistry::targetsChanged);
        auto input = std::make_unique<QObject>();
        QObject list;
        registry.registerTarget(TutorialTarget::MessageInput, input.get());
        registry.registerTarget(TutorialTarget::AgentList, &list);
        QCOMPARE(registry.targets().size(), 2);
        // Destroying the object removes its entry without an explicit unregister call.
        input.reset();
        QCOMPARE(registry.targets().size(), 1);
        QVERIFY(!registry.target(TutorialTarget::MessageInput));
        QObject stranger;
        // Unregistering with a different object leaves the entry: only the registered object can
        // remove it.
        registry.unregisterTarget(TutorialTarget::AgentList, &stranger);
        QCOMPARE(registry.target(TutorialTarget::AgentList), &list);
        registry.unregisterTarget(TutorialTarget::AgentList, &list);
        QVERIFY(registry.targets().isEmpty());
        // Four changes: two registrations, the destruction and the final unregister; the
        // stranger's call emits none.
        QCOMPARE(changed.size(), 4);
        // Raw values are the lower camel-case names, and fromRawValue maps them back to the enum.
        QCOMPARE(TutorialTargets::rawValue(TutorialTarget::AddSession), QStringLiteral("addSession"));
        QCOMPARE(TutorialTargets::fromRawValue(QStringLiteral("addAgent")), TutorialTarget::AddAgent);
    }
};

// Runs under a QCoreApplication, since no slot needs widgets.
QTEST_GUILESS_MAIN(TestAppFacades)
#include "tst_AppFacades.moc"
