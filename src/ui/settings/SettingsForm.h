#pragma once

#include <QScrollArea>

class QVBoxLayout;
class SettingsSection;

// A settings tab: one scrolling form in the grouped style, made of sections top to bottom.
class SettingsForm : public QScrollArea
{
    Q_OBJECT

public:
    explicit SettingsForm(QWidget *parent = nullptr);

    // A new section at the end. With a title, a header of that text (after the symbol when
    // `symbol` is not empty, and with a help button when `help` is not empty) stands above it.
    SettingsSection *addSection(
        const QString &title = {}, const QString &help = {}, const QString &symbol = {});
    // The header standing above `section`, or null when it has none.
    QWidget *header(SettingsSection *section) const;
    // The first section of the tabs of per-session defaults: the DefaultsNote alone.
    void addDefaultsNote();
    QWidget *content() const { return m_content; }

private:
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};
