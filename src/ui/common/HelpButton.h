#pragma once

#include "ui/common/ThemeColors.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QToolButton>

class PopoverHost;

// The small "?" beside a setting's label or control, shared by the settings window and the
// sessions' settings screens. Pressing it toggles a popover with its help text, word-wrapped
// and as tall as the text needs. An empty text gets no button: the widget stays hidden.
class HelpButton : public QToolButton
{
    Q_OBJECT

public:
    // How the button and its popover look; the two windows differ only in this.
    struct Look
    {
        int iconSize = 13;
        ColorToken iconColour = ColorToken::SecondaryText;
        int textPixelSize = 12;
        int padding = 12;
        // The popover's content at most this wide, its padding included.
        int maxWidth = 280;
    };

    // The settings window's: a 13 px symbol in the secondary colour; 12 px text padded 12 px,
    // at most 280 px wide.
    static Look settingsWindowLook() { return {}; }
    // The sessions' screens': an 11 px symbol in the tertiary colour; text padded 10 px, the text
    // itself at most 240 px wide.
    static Look sessionLook() { return {11, ColorToken::TertiaryText, 12, 10, 260}; }

    explicit HelpButton(
        const QString &text, const Look &look = settingsWindowLook(), QWidget *parent = nullptr);
    // The sessions' button for a settings key: the key's entry of the help-text table.
    static HelpButton *forSettingKey(const QString &key, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    const Look &look() const { return m_look; }
    bool hasHelp() const { return !m_text.isEmpty(); }
    bool isPresented() const;
    // The open popover, or null.
    PopoverHost *popover() const;

    void setPresented(bool presented);

Q_SIGNALS:
    void presentedChanged(bool presented);

private:
    void toggle();

    QString m_text;
    Look m_look;
    QPointer<PopoverHost> m_popover;
    // The click that closes the popover (outside it, on this button) also reaches the button;
    // it must not open the popover again at once.
    QElapsedTimer m_closedAt;
};
