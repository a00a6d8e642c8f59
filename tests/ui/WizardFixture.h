#pragma once

#include "app/AnalyticsManager.h"
#include "app/AppViewModel.h"
#include "connectors/ProcessManager.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseManager.h"
#include "support/StorageFixture.h"
#include "ui/SessionTestDoubles.h"
#include "ui/sessions/SessionCreationWizardView.h"
#include "ui/sessions/SessionCreationWizardViewModel.h"
#include "ui/sessions/SessionListViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

// A creation wizard over a real database, opened as a sheet of a window. Agents are stored
// rows unless added with `offerUnstored`.
struct WizardFixture
{
    WizardFixture()
    {
        analytics = std::make_unique<AnalyticsManager>(storage.manager().settings(), client);
        app = std::make_unique<AppViewModel>(storage.manager());
        list = std::make_unique<SessionListViewModel>(*app, *analytics, processes, runner);
        window.resize(700, 640);
    }

    Agent addAgent(
        const QString &id, const QString &name, const QString &connector = QStringLiteral("claude"))
    {
        Agent agent;
        agent.id = id;
        agent.name = name;
        agent.connector = connector;
        agent.persona = name + QStringLiteral("のペルソナ");
        agent.createdAt = QStringLiteral("2026-01-0%1 00:00:00").arg(agents.size() + 1);
        storage.manager().agents().insert(agent);
        agents.append(agent);
        return agent;
    }

    // An agent the wizard offers but the database does not hold: creating with it fails.
    void offerUnstored(const QString &id, const QString &name)
    {
        Agent agent;
        agent.id = id;
        agent.name = name;
        agent.connector = QStringLiteral("claude");
        agents.append(agent);
    }

    static void writeCredential(const QString &relativePath, const QByteArray &content)
    {
        const QString path = AppPaths::dataFolder() + QStringLiteral("/.agentshome/") + relativePath;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    SessionCreationWizardView *open()
    {
        window.show();
        wizard = new SessionCreationWizardView(
            storage.manager(), *list, agents, [this](const QString &id) { created.append(id); }, &window);
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        wizard->open();
        // The steps do not need the focus; a window system that withholds it changes nothing.
        (void)QTest::qWaitForWindowActive(wizard);
        return wizard;
    }

    // Text as an input method commits it (how Japanese text reaches a field).
    static void type(QWidget *target, const QString &text)
    {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(target, &commit);
    }

    // A key pressed while `target` has the focus.
    static void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    int count(const QString &table)
    {
        const auto row = storage.db().queryFirst(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        return row ? int(row->cbegin()->asInteger().value_or(-1)) : -1;
    }

    StorageFixture storage;
    QTemporaryDir notes;
    ProcessManager processes {std::chrono::milliseconds(200)};
    NotesOnlyRunner runner {notes.path()};
    RecordingAnalyticsClient client;
    std::unique_ptr<AnalyticsManager> analytics;
    std::unique_ptr<AppViewModel> app;
    std::unique_ptr<SessionListViewModel> list;
    QList<Agent> agents;
    QStringList created;
    QWidget window;
    QPointer<SessionCreationWizardView> wizard;
};
