#pragma once

#include <QFile>
#include <QString>

// The text of a file under tests/fixtures (COLLOQUIN_FIXTURES_DIR); empty when it is missing,
// which the comparing test then reports.
inline QString fixtureText(const QString &relativePath)
{
    QFile file(QStringLiteral(COLLOQUIN_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
