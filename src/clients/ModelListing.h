#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QList>

#include <optional>

// How a vendor's model list is read. Leniently an answer without its list member is an empty
// list (callers fall back to built-in lists); strictly it is no model list and throws, for a
// caller that must tell a working API from a page that merely answered.
enum class ModelListing { lenient, strict };

// The entries under `key`: absent when lenient and missing; JsonCodingError when strict and
// missing, or when the member is not an array of objects.
std::optional<QList<QJsonObject>> modelEntries(
    const QJsonObject &root, QLatin1String key, ModelListing listing);
