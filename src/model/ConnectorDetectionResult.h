#pragma once

#include "model/DetectionStatus.h"

#include <QString>

// One row of a connector detection: the command probed (also the row's identity; a list may
// hold two rows with one id), the name shown for it and where its probe stands. Only `status`
// changes after the row is made. The agent creation and onboarding wizards keep lists of these.
struct ConnectorDetectionResult
{
    QString id;
    QString displayName;
    DetectionStatus status;

    friend bool operator==(const ConnectorDetectionResult &, const ConnectorDetectionResult &) = default;
};
