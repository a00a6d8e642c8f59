#pragma once

#include "ui/common/ThemedLabel.h"

// The first section of the chat, facilitator and advanced tabs: their values are the defaults
// every new session starts from, which a session may override.
class DefaultsNote : public ThemedLabel
{
    Q_OBJECT

public:
    explicit DefaultsNote(QWidget *parent = nullptr);
};
