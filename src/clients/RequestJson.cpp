/*
 * Writes an optional temperature into a request object, rejecting NaN and infinities before they
 * reach the JSON.
 */
#include "clients/RequestJson.h"

#include "clients/JsonCodingError.h"

#include <cmath>

void RequestJson::insertTemperature(QJsonObject &object, std::optional<double> temperature)
{
    if (!temperature)
        return;
    // For example, NaN or infinity throws here, while 0.0 is written normally.
    if (!std::isfinite(*temperature))
        throw JsonCodingError(
            QStringLiteral("Could not encode the request: the temperature is not a finite number"));
    object.insert(QLatin1String("temperature"), *temperature);
}
