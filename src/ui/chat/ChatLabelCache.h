#pragma once

#include "ui/chat/ChatTextLayout.h"

#include <memory>

// Plain one-line labels of the chat (names, times, chips, button titles, short table cells),
// laid out once and shared by every row that shows the same text in the same font and colour.
// A label never changes once laid out; selections live with whoever draws it. GUI thread only.
class ChatLabelCache
{
public:
    static std::shared_ptr<ChatTextLayout> label(const QString &text, const QFont &font, const QColor &color);

    // How many labels are kept; the cache starts afresh past this.
    static constexpr int kLimit = 4096;
};
