#pragma once

#include <QWidget>

// The one settings window: non-modal, beside the main window, with the content the settings
// screens provide. Deleted when closed, so the next opening starts from fresh view models.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 560;
    static constexpr int kMinimumHeight = 460;

    // `content` may be null; the window takes ownership of it.
    explicit SettingsWindow(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

    // Where a window of `size` goes: centred on `over`, then moved (and, if need be, shrunk)
    // to lie wholly inside `available`, the screen's usable area.
    static QRect placement(const QSize &size, const QRect &over, const QRect &available);

private:
    QWidget *m_content = nullptr;
};
