#pragma once

#include "app/AnalyticsManager.h"
#include "storage/AgentRepository.h"
#include "storage/SettingsRepository.h"
#include "support/FakeOnDeviceModel.h"
#include "ui/AgentWizardFixture.h"
#include "ui/SessionTestDoubles.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QHash>
#include <QPair>

#include <memory>

// Answers each introduction request at once from a script keyed by connector and model ("default"
// for none): a text, or a failure with that description. An unscripted pair fails. Records
// every agent it was asked with.
class ScriptedGenerator final : public IntroductionGenerator
{
public:
    QCoro::Task<QString> generateIntroduction(Agent agent) override
    {
        asked.append(agent);
        const QString key = agent.connector + QLatin1Char('/') + agent.model.value_or(QStringLiteral("default"));
        const auto found = script.constFind(key);
        if (found == script.cend() || !found->first)
            throw FakeIntroductionError(found == script.cend() ? QStringLiteral("unscripted") : found->second);
        co_return found->second;
    }

    void answer(const QString &key, const QString &text) { script.insert(key, {true, text}); }
    void fail(const QString &key, const QString &description) { script.insert(key, {false, description}); }

    // connector/model -> (succeeds, text or failure description)
    QHash<QString, QPair<bool, QString>> script;
    QList<Agent> asked;
};

// An onboarding wizard state over the agent wizard's fixture (real database and sandbox, fake
// probe, seeded chance, fixed clock), analytics recorded, introductions from a script unless the
// gated generator is asked for.
struct OnboardingFixture : AgentWizardFixture
{
    OnboardingFixture()
        : scripted(std::make_shared<ScriptedGenerator>())
    {
        analytics = std::make_unique<AnalyticsManager>(storage.manager().settings(), analyticsClient);
        // As on this platform; tests that need the model say so.
        onDevice.available = false;
    }

    OnboardingWizardViewModel::Services onboardingServices(bool gatedIntroductions = false)
    {
        OnboardingWizardViewModel::Services out;
        out.storage = &storage.manager();
        out.probe = probe;
        out.introductions = gatedIntroductions ? std::shared_ptr<IntroductionGenerator>(generator)
                                               : std::shared_ptr<IntroductionGenerator>(scripted);
        out.fetchModels = [this](Connector connector) { return listModels(connector); };
        out.random = random;
        out.clock = clock;
        out.analytics = analytics.get();
        out.onDeviceModel = &onDevice;
        out.sandbox = &sandbox;
        out.namePoolLocale = QLocale(QLocale::English);
        return out;
    }

    std::unique_ptr<OnboardingWizardViewModel> vm(bool gatedIntroductions = false)
    {
        return std::make_unique<OnboardingWizardViewModel>(onboardingServices(gatedIntroductions));
    }

    // The model list a server gives: from `models` by command; a command without an entry throws.
    QCoro::Task<QList<ConnectorModel>> listModels(Connector connector)
    {
        listed.append(connector.command);
        if (!models.contains(connector.command))
            throw FakeIntroductionError(QStringLiteral("server down"));
        co_return models.value(connector.command);
    }

    int count(const QString &table, const QString &where = QStringLiteral("1"))
    {
        const auto row = storage.db().queryFirst(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where));
        return row ? int(row->cbegin()->asInteger().value_or(-1)) : -1;
    }

    std::optional<QString> setting(const QString &key) { return storage.manager().settings().get(key); }

    // Every insert into the table fails from now on.
    void failInserts(const QString &table)
    {
        storage.db().execute(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 BEGIN "
                                            "SELECT RAISE(ABORT, 'refused by test'); END")
                                 .arg(table));
    }

    std::shared_ptr<ScriptedGenerator> scripted;
    QHash<QString, QList<ConnectorModel>> models;
    QStringList listed;
    FakeOnDeviceModel onDevice;
    RecordingAnalyticsClient analyticsClient;
    std::unique_ptr<AnalyticsManager> analytics;
};
