#pragma once

#include "support/FakeHttpServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Compares a recorded request with a golden file in tests/fixtures/<relativePath>: a JSON
// object with "method", "path", optional "query", "headers" (name → exact value, names
// compared without regard to case), optional "absentHeaders" (names that must not be sent)
// and "body" (the JSON the body must equal, key order aside; absent for no body).
// Returns an empty text on a match, else what differs. Header-only, since only test programs
// know the fixtures folder.
inline QString goldenRequestMismatch(const RecordedRequest &request, const QString &relativePath)
{
    QFile file(QStringLiteral(COLLOQUIN_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open ") + file.fileName();
    const QJsonObject golden = QJsonDocument::fromJson(file.readAll()).object();
    QStringList problems;

    if (golden.value(QLatin1String("method")).toString().toUtf8() != request.method)
        problems << QStringLiteral("method %1").arg(QString::fromUtf8(request.method));
    if (golden.value(QLatin1String("path")).toString() != request.path)
        problems << QStringLiteral("path %1").arg(request.path);
    if (golden.value(QLatin1String("query")).toString() != request.query)
        problems << QStringLiteral("query %1").arg(request.query);

    const QJsonObject headers = golden.value(QLatin1String("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QByteArray name = it.key().toUtf8();
        if (!request.hasHeader(name))
            problems << QStringLiteral("missing header %1").arg(it.key());
        else if (request.header(name) != it.value().toString().toUtf8())
            problems
                << QStringLiteral("header %1 is %2").arg(it.key(), QString::fromUtf8(request.header(name)));
    }
    for (const QJsonValue &absent : golden.value(QLatin1String("absentHeaders")).toArray()) {
        if (request.hasHeader(absent.toString().toUtf8()))
            problems << QStringLiteral("unexpected header %1").arg(absent.toString());
    }

    const QJsonValue body = golden.value(QLatin1String("body"));
    if (body.isUndefined()) {
        if (!request.body.isEmpty())
            problems << QStringLiteral("unexpected body");
    } else {
        const QJsonDocument sent = QJsonDocument::fromJson(request.body);
        if (sent.object() != body.toObject())
            problems << QStringLiteral("body %1").arg(QString::fromUtf8(request.body));
    }
    return problems.join(QStringLiteral("; "));
}
