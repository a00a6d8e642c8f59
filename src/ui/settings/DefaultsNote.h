#pragma once

#include "ui/common/ToneLabel.h"

// The first section of the chat, facilitator and advanced tabs: their values are the defaults
// every new session starts from, which a session may override.
class DefaultsNote : public ToneLabel
{
    Q_OBJECT

public:
    explicit DefaultsNote(QWidget *parent = nullptr);
};
