// A quick-start agent's self-introduction with a fallback over connectors and models.
#include "common/Error.h"
#include "common/Logging.h"
#include "common/RandomSource.h"
#include "runner/IntroductionGenerator.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

COLLOQUIN_DECLARE_LOG(lcOnboardingWizardVM)

namespace {

// At most three connectors per agent and at most three models per connector, so one agent makes at
// most nine introduction requests.
constexpr qsizetype kMaxConnectors = 3;
constexpr qsizetype kMaxModels = 3;

QString modelText(const std::optional<QString> &model)
{
    // Log text only: an unset model is shown as "default".
    return model ? *model : QStringLiteral("default");
}

// The agent as it asks through `connector` with `model`: the new agent's settings, its identity.
Agent attemptAgent(const Agent &agent, const Connector &connector, const std::optional<QString> &model)
{
    // A copy, so the caller's agent is left as it was; only the attempt carries the connector and
    // model being tried, with the per-agent options set to fixed values and any earlier
    // introduction cleared.
    Agent attempt = agent;
    attempt.connector = connector.command;
    attempt.model = model;
    attempt.isFacilitator = false;
    attempt.codexSandboxMode = QStringLiteral("workspace-write");
    attempt.geminiApprovalMode = QStringLiteral("yolo");
    attempt.effort.reset();
    attempt.isMuted = false;
    attempt.memoryEnabled = true;
    attempt.showIntermediateMessages = false;
    attempt.isOnVacation = false;
    attempt.introduction.reset();
    return attempt;
}

bool hasModel(const QList<ConnectorModel> &models, const QString &id)
{
    return std::any_of(models.cbegin(), models.cend(), [&](const ConnectorModel &model) { return model.id == id; });
}

} // namespace

// Lists the models to try on `connector` in order, or nullopt when none can be found; a nullopt
// entry asks for the connector's default model.
QCoro::Task<std::optional<QList<std::optional<QString>>>> OnboardingWizardViewModel::introductionModels(
    Agent agent, Connector connector, ModelFetcher fetchModels)
{
    using Models = QList<std::optional<QString>>;
    // Whether `connector` is the agent's own, compared by command.
    const bool own = connector.command == agent.connector;
    const QList<ConnectorModel> &builtIn = Connector::defaultModels(connector.command);
    if (connector.connectorType == ConnectorType::cli) {
        // A tool is asked once. Its own agent's model goes as it is; another connector's model
        // id goes only when this tool knows it, else the tool's default.
        if (own || (agent.model && hasModel(builtIn, *agent.model)))
            co_return Models {agent.model};
        co_return Models {std::nullopt};
    }
    Models models;
    // Example: own connector, agent model "b", built-in models a, b, c, d gives b, a, c, with b
    // first and not repeated, then cut to three.
    if (!builtIn.isEmpty()) {
        // An empty model string counts as none, so the list then follows the built-in order.
        const bool preferOwn = own && agent.model && !agent.model->isEmpty();
        if (preferOwn)
            models.append(agent.model);
        for (const ConnectorModel &model : builtIn) {
            if (!preferOwn || model.id != *agent.model)
                models.append(model.id);
        }
        co_return models.mid(0, kMaxModels);
    }
    // Reached only when the connector has no built-in models: the injected fetcher, if there is
    // one, is asked for them.
    QList<ConnectorModel> listed;
    if (fetchModels) {
        try {
            QCoro::Task<QList<ConnectorModel>> call = fetchModels(connector);
            listed = co_await std::move(call);
        } catch (const std::exception &error) {
            // Counts as an empty list; the caller logs the skip.
            qCDebug(lcOnboardingWizardVM).noquote()
                << QStringLiteral("Listing the models of %1 failed: %2").arg(connector.command, Error::describe(error));
        }
    }
    // No fetcher, a failed fetch and an empty answer all end here, and the caller then skips the
    // connector.
    if (listed.isEmpty())
        co_return std::nullopt;
    for (const ConnectorModel &model : listed.mid(0, kMaxModels))
        models.append(model.id);
    co_return models;
}

// Tries connectors and their models in turn until one introduction succeeds; the outcome holds the
// text and the agent as set up for that attempt, or no text and the unchanged agent.
QCoro::Task<OnboardingWizardViewModel::IntroductionOutcome> OnboardingWizardViewModel::generateIntroductionWithFallback(
    Agent agent, QList<Connector> connectors, IntroductionServices services)
{
    // The agent's own connector first (its first entry only), then the others in random order.
    QList<Connector> candidates;
    QList<Connector> others;
    // If the agent's own command appears more than once, only its first entry is kept; every
    // connector with another command goes into `others`.
    bool ownFound = false;
    for (const Connector &connector : std::as_const(connectors)) {
        if (connector.command != agent.connector)
            others.append(connector);
        else if (!ownFound) {
            candidates.append(connector);
            ownFound = true;
        }
    }
    // Without a random source the other connectors keep their given order.
    if (services.random)
        services.random->shuffleList(others);
    candidates.append(others);
    // The cut comes after the shuffle, so when the own connector is present it is always kept and
    // at most two others join it.
    candidates = candidates.mid(0, kMaxConnectors);

    for (const Connector &connector : std::as_const(candidates)) {
        QCoro::Task<std::optional<QList<std::optional<QString>>>> listing
            = introductionModels(agent, connector, services.fetchModels);
        const std::optional<QList<std::optional<QString>>> models = co_await std::move(listing);
        if (!models) {
            qCCritical(lcOnboardingWizardVM).noquote()
                << QStringLiteral("No models available for %1, skipping").arg(connector.command);
            continue;
        }
        for (const std::optional<QString> &model : *models) {
            // Checked before each request, so abandoning takes effect at the next attempt, not
            // during one already awaited; the outcome then has no text.
            if (services.abandoned && *services.abandoned)
                co_return IntroductionOutcome {std::nullopt, agent};
            const Agent attempt = attemptAgent(agent, connector, model);
            try {
                QCoro::Task<QString> request = services.generator->generateIntroduction(attempt);
                const QString text = co_await std::move(request);
                qCInfo(lcOnboardingWizardVM).noquote() << QStringLiteral("Intro succeeded: %1 via %2/%3")
                                                              .arg(agent.name, connector.command, modelText(model));
                // Returns the attempt agent, so the caller gets the connector and model that
                // worked.
                co_return IntroductionOutcome {text, attempt};
            } catch (const std::exception &error) {
                qCCritical(lcOnboardingWizardVM).noquote()
                    << QStringLiteral("Intro failed: %1 (%2/%3): %4")
                           .arg(agent.name, connector.command, modelText(model), Error::describe(error));
            }
        }
        qCCritical(lcOnboardingWizardVM).noquote()
            << QStringLiteral("All model attempts failed for %1").arg(connector.command);
    }
    qCCritical(lcOnboardingWizardVM).noquote()
        << QStringLiteral("All retry attempts exhausted for %1").arg(agent.name);
    co_return IntroductionOutcome {std::nullopt, agent};
}
