/*
 * Gates usage events to an analytics client behind the user's stored opt-out choice. The
 * constructor reads the choice from settings and starts the client unless opted out. setOptedOut
 * writes the new choice and stops or restarts the client. track forwards an event under its dotted
 * name only while the user is opted in and the client is started. The two flags are the shared
 * state, and each emits its change signal only when its value really changes.
 */
#include "app/AnalyticsManager.h"

#include "app/AnalyticsClient.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "storage/SettingsRepository.h"

COLLOQUIN_LOG(lcAnalytics, "Analytics")

AnalyticsManager::AnalyticsManager(
    SettingsRepository &settings, AnalyticsClient &client, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_client(client)
{
    try {
        // A missing setting leaves m_optedOut at false, so a first launch starts the client.
        if (const auto value = m_settings.get(QString::fromLatin1(kOptedOutKey)))
            m_optedOut = Text::parseBool(*value);
    } catch (const Error &error) {
        // An unreadable choice counts as not opted out.
        qCWarning(lcAnalytics, "Failed to read the opt-out choice, taken as not opted out: %s",
            qUtf8Printable(error.description()));
    }
    if (!m_optedOut)
        startAnalytics();
}

QString AnalyticsManager::eventName(Event event)
{
    switch (event) {
    case Event::AppLaunched:
        return QStringLiteral("app.launched");
    case Event::SessionCreated:
        return QStringLiteral("session.created");
    case Event::SessionDeleted:
        return QStringLiteral("session.deleted");
    case Event::AgentCreated:
        return QStringLiteral("agent.created");
    case Event::AgentDeleted:
        return QStringLiteral("agent.deleted");
    case Event::MessageSent:
        return QStringLiteral("message.sent");
    case Event::ConnectorEnabled:
        return QStringLiteral("connector.enabled");
    case Event::OnboardingCompleted:
        return QStringLiteral("onboarding.completed");
    case Event::UpdateCheckManual:
        return QStringLiteral("update.checkManual");
    }
    // Reached only by a value outside the listed enumerators; track would then send the empty name
    // as it is.
    return {};
}

void AnalyticsManager::setOptedOut(bool optedOut)
{
    // The signal fires only on a real change, but the value is stored and the client stopped or
    // started on every call, so repeating the current choice stops or starts the client again.
    if (m_optedOut != optedOut) {
        m_optedOut = optedOut;
        Q_EMIT isOptedOutChanged();
    }
    try {
        m_settings.set(
            QString::fromLatin1(kOptedOutKey), optedOut ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (const Error &error) {
        // The choice holds for this run; the next launch reads whatever is stored.
        qCWarning(lcAnalytics, "Failed to store the opt-out choice: %s", qUtf8Printable(error.description()));
    }
    if (optedOut) {
        m_client.stop();
        setInitialized(false);
        qCInfo(lcAnalytics, "Analytics opted out; client stopped");
    } else {
        startAnalytics();
        qCInfo(lcAnalytics, "Analytics opted in; client started");
    }
}

void AnalyticsManager::track(Event event, const QHash<QString, QString> &parameters)
{
    if (m_optedOut || !m_initialized)
        return;
    m_client.send(eventName(event), parameters);
}

void AnalyticsManager::startAnalytics()
{
    m_client.start(QString::fromLatin1(kAppIdentifier));
    // track checks this flag, so events are dropped until the client's start has been called.
    setInitialized(true);
}

void AnalyticsManager::setInitialized(bool initialized)
{
    if (m_initialized == initialized)
        return;
    m_initialized = initialized;
    Q_EMIT isInitializedChanged();
}
