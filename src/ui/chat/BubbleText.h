#pragma once

#include "model/Session.h"

#include <QString>
#include <QStringView>
#include <QTimeZone>

// Texts of a message bubble that need no widget.
namespace BubbleText {

// "HH:mm" of a stored time (ISO-8601 or SQLite form, both UTC) in the given zone, the
// system's by default; empty when the text cannot be read.
QString formatTime(const QString &createdAt);
QString formatTime(const QString &createdAt, const QTimeZone &zone);

// Whether a message addresses the user: a session is given, its userName is not empty and
// the content holds "@" directly followed by that name (case-sensitive).
bool mentionsUser(QStringView content, const Session *session);

} // namespace BubbleText
