#pragma once

#include "model/Agent.h"
#include "model/SessionPurpose.h"
#include "ui/sessions/SessionListViewModel.h"
#include "ui/sessions/SessionSettingDiff.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class DatabaseManager;

// Everything chosen in the four-step new-session wizard. Writes nothing itself: `create`
// hands the state to the session list model. Setting rows compare with the value the session
// would inherit (the global row as read when the model was made, else the built-in default),
// so a setting set back to it leaves no override. GUI thread only; setters notify only on a
// change.
class SessionCreationWizardViewModel : public QObject
{
    Q_OBJECT

public:
    enum class Step { Purpose, Agents, Style, NameDescription };

    // Reads "onboarding.userName" and the global settings once; an unreadable database gives
    // an empty user name and the built-in defaults.
    explicit SessionCreationWizardViewModel(DatabaseManager &storage, QObject *parent = nullptr);

    Step currentStep() const { return m_currentStep; }
    void setCurrentStep(Step step);
    // Whether the current step may be left forwards.
    bool canProceed() const;
    // One step on or back; nothing at either end. Neither checks `canProceed`.
    void next();
    void back();

    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    const QString &sessionDescription() const { return m_sessionDescription; }
    void setSessionDescription(const QString &description);
    const QString &userName() const { return m_userName; }
    void setUserName(const QString &userName);

    SessionPurpose selectedPurpose() const { return m_selectedPurpose; }
    void setSelectedPurpose(SessionPurpose purpose);
    const QString &customSystemInstruction() const { return m_customSystemInstruction; }
    void setCustomSystemInstruction(const QString &instruction);

    // In selection order, without duplicates. Every change re-applies the facilitator rule:
    // no facilitator, or one no longer selected, becomes the earliest-selected agent (none when
    // nothing is selected).
    const QStringList &selectedAgentIds() const { return m_selectedAgentIds; }
    void setSelectedAgentIds(const QStringList &ids);
    // Adds the agent at the end, or removes it.
    void toggleAgent(const QString &agentId);
    void clearSelection();
    const std::optional<QString> &facilitatorId() const { return m_facilitatorId; }
    void setFacilitatorId(const std::optional<QString> &agentId);
    // The crown: clears the facilitator when it is this agent, else makes it the facilitator.
    void toggleFacilitator(const QString &agentId);

    const QHash<QString, QString> &settingsOverrides() const { return m_settingsOverrides; }
    void setSettingsOverrides(const QHash<QString, QString> &overrides);
    bool showCustomization() const { return m_showCustomization; }
    void setShowCustomization(bool show);

    // The value a key has without an override of the wizard's.
    std::optional<QString> inheritedValue(const QString &key) const;

    // The override, else the inherited value, when it is a strict decimal integer; else
    // `fallback`.
    qint64 intValue(const QString &key, qint64 fallback) const;
    // Toggle rows: the override, else the inherited value ("true" is true), else `fallback`.
    bool boolValue(const QString &key, bool fallback) const;
    void setBoolValue(const QString &key, bool value, bool fallback);
    // Stepper rows: clamps into [lower, upper] (upper first) before comparing and storing.
    void setIntValue(const QString &key, qint64 value, qint64 fallback, qint64 lower, qint64 upper);
    // Number fields: shows the override, else the inherited value, else nothing. A write keeps
    // the ASCII digits of the text; equal to the inherited value drops the override, nothing
    // left changes nothing.
    QString numericText(const QString &key) const;
    void setNumericText(const QString &key, const QString &text);

    // The overrides of preset-related keys that differ from the inherited value, sorted by
    // label.
    QList<SessionSettingDiff> settingDiffs() const;

    // Creates the session through `list`: the title or "New Chat", the members in the order of
    // `agents` (the wizard's agent list), conversation style normal, and the custom purpose's
    // trimmed instruction added to the overrides.
    SessionListViewModel::Creation create(SessionListViewModel &list, const QList<Agent> &agents) const;

Q_SIGNALS:
    void currentStepChanged();
    // Any other field changed.
    void changed();

public:
    // Whether the agent's connector is a command-line tool that is not signed in yet. An
    // unknown connector, or one that cannot be read, counts as a command-line tool.
    bool needsSignIn(const Agent &agent) const;

private:
    void setOverride(const QString &key, const QString &value);
    void removeOverride(const QString &key);
    void applyFacilitatorRule();

    DatabaseManager &m_storage;
    QHash<QString, QString> m_inherited;
    Step m_currentStep = Step::Purpose;
    QString m_title;
    QString m_sessionDescription;
    QString m_userName;
    QStringList m_selectedAgentIds;
    SessionPurpose m_selectedPurpose = SessionPurpose::FreeChat;
    QString m_customSystemInstruction;
    std::optional<QString> m_facilitatorId;
    QHash<QString, QString> m_settingsOverrides;
    bool m_showCustomization = false;
};
