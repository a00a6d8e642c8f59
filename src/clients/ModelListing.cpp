/*
 * Picks the strict or lenient array reader, so strict listing throws where lenient listing returns
 * absent.
 */
#include "clients/ModelListing.h"

#include "clients/JsonReading.h"

std::optional<QList<QJsonObject>> modelEntries(
    const QJsonObject &root, QLatin1String key, ModelListing listing)
{
    if (listing == ModelListing::strict)
        return JsonReading::requiredObjectArray(root, key);
    return JsonReading::optionalObjectArray(root, key);
}
