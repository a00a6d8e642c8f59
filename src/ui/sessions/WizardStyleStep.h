#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class SessionCreationWizardViewModel;
class HelpButton;
class SettingStepper;
class WizardChoiceCard;

// The wizard's third step: the settings preset cards, the box saying how the chosen settings
// differ from the inherited ones, and the collapsible "カスタマイズ" panel with single settings.
// Everything edits the model's overrides only; nothing is stored before the session is created.
class WizardStyleStep : public QWidget
{
    Q_OBJECT

public:
    enum class Box { None, Defaults, Differences };

    explicit WizardStyleStep(SessionCreationWizardViewModel &model, QWidget *parent = nullptr);

    // The preset the overrides match, or "custom".
    QString currentPresetId() const;

    const QList<WizardChoiceCard *> &presetCards() const { return m_cards; }
    Box box() const;
    QWidget *defaultsBox() const { return m_defaultsBox; }
    QWidget *differenceBox() const { return m_diffBox; }
    QLabel *differenceHeader() const { return m_diffHeader; }
    // "label|default|current" per row of the difference list, in order.
    QStringList differenceRows() const;

    QToolButton *customizeButton() const { return m_customize; }
    QWidget *customizationPanel() const { return m_panel; }
    QLineEdit *userNameField() const { return m_userName; }
    QCheckBox *toggle(const QString &key) const;
    SettingStepper *stepper(const QString &key) const;
    QLineEdit *numberField(const QString &key) const;
    HelpButton *helpButton(const QString &key) const;

    // Re-reads the model.
    void refresh();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Row;

    void buildPanel();
    QWidget *section(const QString &title, QVBoxLayout *&rows);
    void addToggle(QVBoxLayout *rows, const QString &label, const QString &key, bool fallback);
    void addStepper(QVBoxLayout *rows, const QString &label, const QString &key, qint64 fallback,
        qint64 lower, qint64 upper, qint64 step);
    void addNumberField(QVBoxLayout *rows, const QString &label, const QString &key, const QString &unit);
    void rebuildDifferences();
    void restyle();

    SessionCreationWizardViewModel &m_model;
    QList<WizardChoiceCard *> m_cards;
    QLabel *m_presetCaption = nullptr;
    QWidget *m_defaultsBox = nullptr;
    QLabel *m_defaultsSymbol = nullptr;
    QLabel *m_defaultsText = nullptr;
    QWidget *m_diffBox = nullptr;
    QVBoxLayout *m_diffRows = nullptr;
    QLabel *m_diffHeader = nullptr;
    QLabel *m_diffSymbol = nullptr;
    QToolButton *m_customize = nullptr;
    QWidget *m_panel = nullptr;
    QLineEdit *m_userName = nullptr;
    QList<QLabel *> m_sectionHeaders;
    QList<QLabel *> m_secondaryLabels;
    QHash<QString, QCheckBox *> m_toggles;
    QHash<QString, bool> m_toggleDefaults;
    QHash<QString, SettingStepper *> m_steppers;
    QHash<QString, qint64> m_stepperDefaults;
    QHash<QString, QLineEdit *> m_numberFields;
    QHash<QString, HelpButton *> m_helpButtons;
};
