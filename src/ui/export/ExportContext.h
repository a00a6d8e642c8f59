#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

// What an export document depends on besides its records: the language its dates are written
// in, the zone they are shown in and the moment of the export. The writers read nothing of the
// system; the caller fills this in (the export sheet from the desktop's settings and its clock).
struct ExportContext
{
    QLocale locale;
    QTimeZone timeZone;
    QDateTime now;
};
