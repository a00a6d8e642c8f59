#include "clients/FoundationModelConnector.h"
#include "platform/OnDeviceModel.h"
#include "platform/OnDeviceModelError.h"
#include "platform/UnavailableOnDeviceModel.h"
#include "support/RunTask.h"

#include <QTest>

namespace {

class ModelFailure : public Error
{
public:
    QString description() const override { return QStringLiteral("guardrail"); }
};

// Answers from a script and records what each session was given.
class FakeOnDeviceModel final : public OnDeviceModel
{
public:
    struct Session final : OnDeviceModelSession
    {
        FakeOnDeviceModel *owner;
        std::optional<QString> instructions;
        QStringList prompts;

        QCoro::Task<QString> respond(QString prompt) override
        {
            prompts.append(prompt);
            owner->seen.append({instructions, prompts});
            if (owner->fail)
                throw ModelFailure();
            co_return owner->answer;
        }
    };

    QString answer;
    bool fail = false;
    QList<QPair<std::optional<QString>, QStringList>> seen;

    bool isAvailable() const override { return true; }
    std::unique_ptr<OnDeviceModelSession> makeSession(std::optional<QString> instructions) override
    {
        auto session = std::make_unique<Session>();
        session->owner = this;
        session->instructions = std::move(instructions);
        return session;
    }
};

} // namespace

class TestFoundationModelConnector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachCallHasItsOwnSession()
    {
        FakeOnDeviceModel model;
        FoundationModelConnector connector(model);
        model.answer = QStringLiteral("  raw answer \n");
        QCOMPARE(runTask(connector.respond(QStringLiteral("first"), std::nullopt)),
            QStringLiteral("  raw answer \n"));
        model.answer = QString();
        QCOMPARE(
            runTask(connector.respond(QStringLiteral("second"), QStringLiteral("Be brief."))), QString());

        QCOMPARE(model.seen.size(), 2);
        QCOMPARE(model.seen.at(0).first, std::optional<QString>());
        QCOMPARE(model.seen.at(0).second, QStringList {QStringLiteral("first")});
        // The second session knows nothing of the first exchange.
        QCOMPARE(model.seen.at(1).first, std::optional<QString>(QStringLiteral("Be brief.")));
        QCOMPARE(model.seen.at(1).second, QStringList {QStringLiteral("second")});
    }

    void modelErrorsReachTheCallerUnchanged()
    {
        FakeOnDeviceModel model;
        model.fail = true;
        FoundationModelConnector connector(model);
        QVERIFY_THROWS_EXCEPTION(ModelFailure, runTask(connector.respond(QStringLiteral("p"), std::nullopt)));
    }

    void linuxHasNoOnDeviceModel()
    {
        UnavailableOnDeviceModel model;
        FoundationModelConnector connector(model);
        QVERIFY(!connector.isAvailable());
        try {
            runTask(connector.respond(QStringLiteral("p"), std::nullopt));
            QFAIL("should fail");
        } catch (const OnDeviceModelError &error) {
            QCOMPARE(
                error.description(), QStringLiteral("The on-device model is not available on this system"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFoundationModelConnector)
#include "tst_FoundationModelConnector.moc"
