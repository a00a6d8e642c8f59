// The quick start: three agents drawn at random, stored with their self-introductions, and a
// first session with all of them.
#include "common/Clock.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Logging.h"
#include "common/RandomSource.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "model/AgentAvatar.h"
#include "model/PersonaPresets.h"
#include "storage/AgentRepository.h"
#include "storage/DatabaseManager.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QPointer>

COLLOQUIN_DECLARE_LOG(lcOnboardingWizardVM)

namespace {

constexpr int kCandidateCount = 3;
// The text stored in introGenerationErrors for an agent whose introductions all failed.
constexpr char kIntroductionFailed[] = "All retry attempts failed";

} // namespace

void OnboardingWizardViewModel::startQuickStart()
{
    RandomSource &random = *m_services.random;
    // Pool names whose key matches the trimmed user name are dropped, so no candidate shares the
    // user's name.
    const QString userKey = AgentCreationWizardViewModel::nameKey(Text::trimmed(m_userName));
    QStringList names;
    for (const QString &name : agentNamePool(m_services.namePoolLocale)) {
        if (AgentCreationWizardViewModel::nameKey(name) != userKey)
            names.append(name);
    }
    // Each list is shuffled on its own, and candidate i takes entry i mod size. With only two
    // names left, candidates 0, 1 and 2 get names[0], names[1] and names[0].
    random.shuffleList(names);
    QList<TraitPreset> presets = PersonaPresets::all();
    random.shuffleList(presets);
    QStringList avatars;
    for (const AgentAvatar::Preset &preset : AgentAvatar::presets())
        avatars.append(preset.name);
    random.shuffleList(avatars);
    QList<Connector> connectors = usableStoredConnectors();
    random.shuffleList(connectors);

    QList<Agent> candidates;
    for (int i = 0; i < kCandidateCount; ++i) {
        Agent agent;
        agent.id = newId();
        // An empty pool gives every candidate the same translated generic name.
        agent.name = names.isEmpty() ? tr("エージェント") : names.at(i % names.size());
        if (!presets.isEmpty()) {
            const TraitPreset &preset = presets.at(i % presets.size());
            agent.persona = preset.persona;
            agent.traits = preset.traits;
            agent.personaName = preset.label;
            agent.presetId = preset.id;
        }
        if (!avatars.isEmpty())
            agent.avatar = AgentAvatar::preset(avatars.at(i % avatars.size()));
        // No usable stored connector: every candidate gets fallbackCommand.
        if (connectors.isEmpty()) {
            agent.connector = fallbackCommand();
        } else {
            const Connector &connector = connectors.at(i % connectors.size());
            agent.connector = connector.command;
            // Only API connectors get a model: the first one in their built-in list. Without a
            // list the model stays unset.
            if (connector.connectorType == ConnectorType::api) {
                const QList<ConnectorModel> &models = Connector::defaultModels(connector.command);
                if (!models.isEmpty())
                    agent.model = models.first().id;
            }
        }
        agent.createdAt = TimeFormat::toIso(m_services.clock->now());
        candidates.append(agent);
    }
    setQuickStartCandidates(candidates);
}

void OnboardingWizardViewModel::startQuickStartCreation()
{
    setCurrentStep(Step::quickStartProgress);
    detach(runQuickStartCreation(), lcOnboardingWizardVM(), QStringLiteral("Creating the quick-start agents"));
}

QCoro::Task<> OnboardingWizardViewModel::runQuickStartCreation()
{
    // The wizard may be deleted while the coroutine is suspended. The guard is checked after each
    // co_await before any member is touched.
    QPointer<OnboardingWizardViewModel> self(this);
    // In stored order, not shuffled: the introductions' fallbacks.
    const QList<Connector> connectors = usableStoredConnectors();
    QList<Agent> kept;
    for (const Agent &candidate : std::as_const(m_quickStartCandidates)) {
        try {
            // Each candidate is inserted on its own. A failure is logged and that candidate is
            // skipped, so `kept` may hold fewer than three and the progress total counts only the
            // stored agents.
            dbManager().agents().insert(candidate);
            kept.append(candidate);
        } catch (const std::exception &error) {
            qCCritical(lcOnboardingWizardVM).noquote()
                << QStringLiteral("Failed to create quick-start agent: %1").arg(Error::describe(error));
        }
    }
    // The stored agents are shown before any introduction starts; the introductions then replace
    // them one by one.
    setCreatedAgents(kept);
    setQuickStartAgentsCreated(true);
    setIntroGenerationTotal(int(kept.size()));
    setIntroGenerationCurrent(0);

    // m_abandoned lets attempts still pending know the wizard is gone, so they start no further
    // tries.
    const IntroductionServices services {
        m_services.introductions, m_services.fetchModels, m_services.random, m_abandoned};
    for (qsizetype i = 0; i < kept.size(); ++i) {
        QCoro::Task<IntroductionOutcome> attempt
            = generateIntroductionWithFallback(kept.at(i), connectors, services);
        // The agents are handled one at a time: one introduction finishes before the next starts,
        // which keeps the progress counter in step.
        IntroductionOutcome outcome = co_await std::move(attempt);
        if (!self)
            co_return;
        Agent record = outcome.agent;
        if (outcome.introduction) {
            record.introduction = outcome.introduction;
        } else {
            IntroductionErrors errors = m_introGenerationErrors;
            // The error is keyed by agent id, so a screen can mark the exact agent that got no
            // introduction.
            errors.insert(record.id, QString::fromLatin1(kIntroductionFailed));
            setIntroGenerationErrors(errors);
        }
        try {
            dbManager().agents().update(record);
        } catch (const std::exception &error) {
            // The list shows the new record all the same; the stored agent keeps its old form.
            qCWarning(lcOnboardingWizardVM).noquote()
                << QStringLiteral("Failed to update quick-start agent: %1").arg(Error::describe(error));
        }
        // The list may have shrunk while suspended, for example through removeCreatedAgent. The
        // update is then skipped instead of writing past the end.
        if (i < m_createdAgents.size()) {
            m_createdAgents[i] = record;
            Q_EMIT createdAgentsChanged();
        }
        setIntroGenerationCurrent(int(i + 1));
    }
    // The session is stored with whatever agents the list holds now, after all introductions are
    // done.
    createQuickStartSession();
    // The wizard moves to done even when storing the session failed. In that case the session
    // flags stay false.
    setCurrentStep(Step::done);
}

void OnboardingWizardViewModel::createQuickStartSession()
{
    const QString title = tr("はじめてのチャット");
    // storeSession logs the failure and gives no id, so the id, title and flag are only set on
    // success.
    if (const std::optional<QString> id
        = storeSession(title, SessionPurpose::FreeChat, "Failed to create quick-start session: %1")) {
        setCreatedSessionId(id);
        setCreatedSessionTitle(title);
        setQuickStartSessionCreated(true);
    }
}
