#pragma once

#include <QString>

#include <optional>

// How far a run got; stored as its raw-value text ("running", "completed", "failed",
// "cancelled"), the only texts the table accepts.
enum class ProcessStatus { running, completed, failed, cancelled };

QString rawValue(ProcessStatus status);
// The status whose raw value equals `text` exactly; nothing otherwise.
std::optional<ProcessStatus> processStatusFromRawValue(const QString &text);
