/*
 * Holds the wizard's state: current step, purpose and custom instruction, selected agents and
 * facilitator, title, description, user name and per-session setting overrides. Step moves emit
 * currentStepChanged; the other setters emit changed, and only when the value actually changes.
 * Settings are read once at construction. Built-in defaults overlaid with the stored global
 * settings form the inherited values. The value setters drop an override once it equals the
 * inherited value, and settingDiffs lists only overrides that differ from it. create adds a custom
 * instruction to the overrides and passes the members to the session list in the caller's agent
 * order.
 */
#include "ui/sessions/SessionCreationWizardViewModel.h"

#include "common/AssignChanged.h"
#include "common/Error.h"
#include "common/Text.h"
#include "model/DefaultSettings.h"
#include "model/SessionSettingsPresets.h"
#include "common/Logging.h"
#include "connectors/SandboxManager.h"
#include "storage/DatabaseManager.h"
#include "ui/common/NumericText.h"

#include <algorithm>

COLLOQUIN_DECLARE_LOG(lcSessionWizardVM)
COLLOQUIN_LOG(lcSessionWizardVM, "SessionWizardVM")

namespace {

// Override key under which create adds a non-blank custom instruction.
const QString kCustomInstructionKey = QStringLiteral("purpose.customSystemInstruction");

// Canonical spelling of booleans for overrides. setBoolValue compares these texts with the
// inherited text literally.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

SessionCreationWizardViewModel::SessionCreationWizardViewModel(
    DatabaseManager &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_inherited(DefaultSettings::all())
{
    // The stored global settings overwrite the defaults key by key and add keys the defaults lack.
    // If reading fails midway, whatever was read before the failure is kept.
    try {
        m_userName = storage.settings().get(QStringLiteral("onboarding.userName")).value_or(QString());
        const QHash<QString, QString> global = storage.settings().getAll();
        for (auto it = global.cbegin(); it != global.cend(); ++it)
            m_inherited.insert(it.key(), it.value());
    } catch (const Error &error) {
        // A wizard that cannot read the settings starts with the built-in values.
        qCWarning(lcSessionWizardVM, "Failed to load settings: %s", qUtf8Printable(error.description()));
    }
}

bool SessionCreationWizardViewModel::needsSignIn(const Agent &agent) const
{
    // A connector that is missing or cannot be read is treated as a command-line tool when asking
    // whether it is signed in.
    ConnectorType type = ConnectorType::cli;
    try {
        if (const auto connector = m_storage.connectors().fetch(agent.connector))
            type = connector->connectorType;
    } catch (const Error &error) {
        qCWarning(lcSessionWizardVM, "Failed to read connector %s, taken as a command-line tool: %s",
            qUtf8Printable(agent.connector), qUtf8Printable(error.description()));
    }
    return !SandboxManager::isAuthenticated(agent.connector, type);
}

void SessionCreationWizardViewModel::setCurrentStep(Step step)
{
    if (assignChanged(m_currentStep, step))
        Q_EMIT currentStepChanged();
}

bool SessionCreationWizardViewModel::canProceed() const
{
    switch (m_currentStep) {
    case Step::Purpose:
        // Any purpose but Custom passes. Custom needs an instruction that is not blank after
        // trimming, so "  " blocks the step.
        return m_selectedPurpose != SessionPurpose::Custom
            || !Text::trimmed(m_customSystemInstruction).isEmpty();
    case Step::Agents:
        return !m_selectedAgentIds.isEmpty();
    case Step::Style:
    case Step::NameDescription:
        return true;
    }
    // Reached only if the step holds a value outside the four cases.
    return true;
}

void SessionCreationWizardViewModel::next()
{
    // Steps are stepped through as consecutive integer values of the enum. next stops at the last
    // step and back stops at the first.
    if (m_currentStep != Step::NameDescription)
        setCurrentStep(Step(int(m_currentStep) + 1));
}

void SessionCreationWizardViewModel::back()
{
    if (m_currentStep != Step::Purpose)
        setCurrentStep(Step(int(m_currentStep) - 1));
}

void SessionCreationWizardViewModel::setTitle(const QString &title)
{
    if (assignChanged(m_title, title))
        Q_EMIT changed();
}

void SessionCreationWizardViewModel::setSessionDescription(const QString &description)
{
    if (assignChanged(m_sessionDescription, description))
        Q_EMIT changed();
}

void SessionCreationWizardViewModel::setUserName(const QString &userName)
{
    if (assignChanged(m_userName, userName))
        Q_EMIT changed();
}

void SessionCreationWizardViewModel::setSelectedPurpose(SessionPurpose purpose)
{
    if (m_selectedPurpose == purpose)
        return;
    m_selectedPurpose = purpose;
    Q_EMIT changed();
}

void SessionCreationWizardViewModel::setCustomSystemInstruction(const QString &instruction)
{
    if (assignChanged(m_customSystemInstruction, instruction))
        Q_EMIT changed();
}

void SessionCreationWizardViewModel::setSelectedAgentIds(const QStringList &ids)
{
    // Duplicates are dropped and first occurrences kept, so [b, a, b] becomes [b, a]. The list's
    // order is the selection order, which the facilitator rule relies on.
    QStringList unique;
    for (const QString &id : ids) {
        if (!unique.contains(id))
            unique.append(id);
    }
    if (!assignChanged(m_selectedAgentIds, unique))
        return;
    // The facilitator is adjusted without its own signal, so one changed covers both the selection
    // and the facilitator.
    applyFacilitatorRule();
    Q_EMIT changed();
}

void SessionCreationWizardViewModel::toggleAgent(const QString &agentId)
{
    QStringList ids = m_selectedAgentIds;
    // Removes the agent if it is selected, else appends it. An agent selected again therefore
    // moves to the end of the selection order.
    if (!ids.removeOne(agentId))
        ids.append(agentId);
    setSelectedAgentIds(ids);
}

void SessionCreationWizardViewModel::clearSelection()
{
    setSelectedAgentIds({});
}

void SessionCreationWizardViewModel::setFacilitatorId(const std::optional<QString> &agentId)
{
    if (assignChanged(m_facilitatorId, agentId))
        Q_EMIT changed();
}

void SessionCreationWizardViewModel::toggleFacilitator(const QString &agentId)
{
    // Pressing the current facilitator clears it. With none set, the next selection change makes
    // the earliest selected agent facilitator.
    setFacilitatorId(m_facilitatorId == agentId ? std::nullopt : std::optional<QString>(agentId));
}

void SessionCreationWizardViewModel::applyFacilitatorRule()
{
    // Example: with [a, b, c] selected and b as facilitator, deselecting b leaves [a, c] and makes
    // a the facilitator. An empty selection leaves none.
    if (m_facilitatorId && m_selectedAgentIds.contains(*m_facilitatorId))
        return;
    // The earliest-selected agent still selected.
    m_facilitatorId
        = m_selectedAgentIds.isEmpty() ? std::nullopt : std::optional<QString>(m_selectedAgentIds.first());
}

void SessionCreationWizardViewModel::setSettingsOverrides(const QHash<QString, QString> &overrides)
{
    if (assignChanged(m_settingsOverrides, overrides))
        Q_EMIT changed();
}

void SessionCreationWizardViewModel::setShowCustomization(bool show)
{
    if (assignChanged(m_showCustomization, show))
        Q_EMIT changed();
}

std::optional<QString> SessionCreationWizardViewModel::inheritedValue(const QString &key) const
{
    const auto it = m_inherited.constFind(key);
    if (it == m_inherited.constEnd())
        return std::nullopt;
    return *it;
}

qint64 SessionCreationWizardViewModel::intValue(const QString &key, qint64 fallback) const
{
    // Order: override, then inherited value, then fallback. A value that does not parse falls
    // through to the next level, so an override "abc" yields the inherited number.
    if (const auto it = m_settingsOverrides.constFind(key); it != m_settingsOverrides.constEnd()) {
        if (const auto value = Text::parseInt(*it))
            return *value;
    }
    if (const auto inherited = inheritedValue(key)) {
        if (const auto value = Text::parseInt(*inherited))
            return *value;
    }
    return fallback;
}

bool SessionCreationWizardViewModel::boolValue(const QString &key, bool fallback) const
{
    // Unlike intValue, a present override decides the result even if it is not a clean boolean
    // text.
    if (const auto it = m_settingsOverrides.constFind(key); it != m_settingsOverrides.constEnd())
        return Text::parseBool(*it);
    if (const auto inherited = inheritedValue(key))
        return Text::parseBool(*inherited);
    return fallback;
}

void SessionCreationWizardViewModel::setBoolValue(const QString &key, bool value, bool fallback)
{
    const QString written = boolText(value);
    // Choosing the inherited value, or the fallback when nothing is inherited, removes the
    // override instead of storing a copy of it.
    if (written == inheritedValue(key).value_or(boolText(fallback)))
        removeOverride(key);
    else
        setOverride(key, written);
}

void SessionCreationWizardViewModel::setIntValue(
    const QString &key, qint64 value, qint64 fallback, qint64 lower, qint64 upper)
{
    // The value is clamped before being written: 500 with bounds 1 and 100 is stored as "100".
    const QString written = QString::number(std::max(std::min(value, upper), lower));
    if (written == inheritedValue(key).value_or(QString::number(fallback)))
        removeOverride(key);
    else
        setOverride(key, written);
}

QString SessionCreationWizardViewModel::numericText(const QString &key) const
{
    if (const auto it = m_settingsOverrides.constFind(key); it != m_settingsOverrides.constEnd())
        return *it;
    return inheritedValue(key).value_or(QString());
}

void SessionCreationWizardViewModel::setNumericText(const QString &key, const QString &text)
{
    const QString digits = NumericText::asciiDigits(text);
    // Only ASCII digits are kept. Text with no digits removes the override when nothing is
    // inherited; otherwise it leaves any existing override unchanged.
    if (digits == inheritedValue(key).value_or(QString()))
        removeOverride(key);
    else if (!digits.isEmpty())
        setOverride(key, digits);
}

void SessionCreationWizardViewModel::setOverride(const QString &key, const QString &value)
{
    // The contains check is needed because value() gives an empty string for a missing key, so
    // storing "" under a new key would otherwise be skipped.
    if (m_settingsOverrides.value(key) == value && m_settingsOverrides.contains(key))
        return;
    m_settingsOverrides.insert(key, value);
    Q_EMIT changed();
}

void SessionCreationWizardViewModel::removeOverride(const QString &key)
{
    if (m_settingsOverrides.remove(key))
        Q_EMIT changed();
}

QList<SessionSettingDiff> SessionCreationWizardViewModel::settingDiffs() const
{
    QList<SessionSettingDiff> diffs;
    const QHash<QString, QString> &labels = SessionSettingsPresets::shortLabels();
    for (auto it = m_settingsOverrides.cbegin(); it != m_settingsOverrides.cend(); ++it) {
        const auto label = labels.constFind(it.key());
        const auto inherited = inheritedValue(it.key());
        // Listed only when the key has a short label, an inherited value exists and the override
        // differs from it. The result is sorted by label for display.
        if (label == labels.constEnd() || !inherited || *inherited == it.value())
            continue;
        diffs.append({it.key(), *label, SessionSettingsPresets::formatSettingValue(it.key(), *inherited),
            SessionSettingsPresets::formatSettingValue(it.key(), it.value())});
    }
    std::sort(diffs.begin(), diffs.end(),
        [](const SessionSettingDiff &a, const SessionSettingDiff &b) { return a.label < b.label; });
    return diffs;
}

SessionListViewModel::Creation SessionCreationWizardViewModel::create(
    SessionListViewModel &list, const QList<Agent> &agents) const
{
    // A copy is used, so adding the instruction does not touch the model's own overrides.
    QHash<QString, QString> overrides = m_settingsOverrides;
    if (m_selectedPurpose == SessionPurpose::Custom) {
        const QString instruction = Text::trimmed(m_customSystemInstruction);
        if (!instruction.isEmpty())
            overrides.insert(kCustomInstructionKey, instruction);
    }
    QStringList members;
    // Members follow the order of the given agents, not the selection order. For example, agents
    // [x, y, z] with [z, x] selected give [x, z].
    for (const Agent &agent : agents) {
        if (m_selectedAgentIds.contains(agent.id))
            members.append(agent.id);
    }
    // An empty title is replaced by "New Chat". The style is always Normal, and the facilitator,
    // possibly none, is passed as it stands.
    return list.createSession(m_title.isEmpty() ? QStringLiteral("New Chat") : m_title, m_sessionDescription,
        m_userName, members, m_selectedPurpose, ConversationStyle::Normal, m_facilitatorId, overrides);
}
