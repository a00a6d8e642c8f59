#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class AnalyticsClient;
class SettingsRepository;

// The one way usage events reach the analytics client. Owns the user's opt-out
// ("analytics.optedOut" = "true"), starts the client at creation unless opted out, stops and
// restarts it when the choice changes, and drops every event while opted out or stopped.
// GUI thread only.
class AnalyticsManager : public QObject
{
    Q_OBJECT

public:
    enum class Event {
        AppLaunched,
        SessionCreated,
        SessionDeleted,
        AgentCreated, // in the set, but nothing sends it
        AgentDeleted,
        MessageSent,
        ConnectorEnabled, // one parameter: "connector" = the connector's id
        OnboardingCompleted,
        UpdateCheckManual,
    };

    static constexpr char kAppIdentifier[] = "6F1C2B7E-3D4A-4E8B-9C5D-2A7F0E1B3C94";
    static constexpr char kOptedOutKey[] = "analytics.optedOut";

    // Reads the stored choice; an unreadable setting counts as not opted out.
    AnalyticsManager(SettingsRepository &settings, AnalyticsClient &client, QObject *parent = nullptr);

    static QString eventName(Event event);

    bool isOptedOut() const { return m_optedOut; }
    bool isInitialized() const { return m_initialized; }

    // Stores the choice ("true"/"false"; a failed write is dropped) and stops or starts the
    // client.
    void setOptedOut(bool optedOut);

    void track(Event event, const QHash<QString, QString> &parameters = {});

Q_SIGNALS:
    void isOptedOutChanged();
    void isInitializedChanged();

private:
    void startAnalytics();
    void setInitialized(bool initialized);

    SettingsRepository &m_settings;
    AnalyticsClient &m_client;
    bool m_optedOut = false;
    bool m_initialized = false;
};
