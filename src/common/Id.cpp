/*
 * Ids come from random Qt UUIDs, braces dropped, upper-cased.
 */
#include "common/Id.h"

#include <QUuid>

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
