#pragma once

#include <QWidget>

// The one settings window: non-modal, beside the main window, with the content the settings
// screens provide (empty until then).
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    // `content` may be null; the window takes ownership of it.
    explicit SettingsWindow(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content = nullptr;
};
