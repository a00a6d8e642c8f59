#pragma once

#include "model/TraitPreset.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class AgentCreationWizardViewModel;
class AgentCreationWizardViewState;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

// One card of the preset grid: the preset's label and, below, its description on at most two
// lines. A selected card is tinted and outlined in the accent colour.
class AgentWizardPresetCard : public QAbstractButton
{
    Q_OBJECT

public:
    explicit AgentWizardPresetCard(TraitPreset preset, QWidget *parent = nullptr);

    const TraitPreset &preset() const { return m_preset; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TraitPreset m_preset;
    bool m_selected = false;
};

// The personality step: the title, the strip of the custom chip and the category chips, the
// preset grid of the selected category or the custom persona form, and the seven trait rows.
// The middle block follows only the selected category; the grid is rebuilt when it changes.
class AgentWizardPersonaStep : public QWidget
{
    Q_OBJECT

public:
    AgentWizardPersonaStep(
        AgentCreationWizardViewModel &wizard, AgentCreationWizardViewState &state, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // The custom chip first, then one per category.
    const QList<QPushButton *> &chips() const { return m_chips; }
    const QList<AgentWizardPresetCard *> &presetCards() const { return m_cards; }
    QWidget *presetGrid() const { return m_grid; }
    QWidget *customForm() const { return m_form; }
    QLineEdit *personaNameField() const { return m_personaName; }
    QPlainTextEdit *personaEditor() const { return m_persona; }
    QWidget *traitSection() const { return m_traits; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *addChip(const QString &text, const QString &value);
    void rebuildGrid();
    void refreshSelection();
    void revealSelectedChip();
    void refreshTexts();
    void restyle();
    void restyleChips();
    void tapCustomChip();

    AgentCreationWizardViewModel &m_wizard;
    AgentCreationWizardViewState &m_state;
    QLabel *m_title = nullptr;
    QScrollArea *m_strip = nullptr;
    QList<QPushButton *> m_chips;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QList<AgentWizardPresetCard *> m_cards;
    QString m_gridCategory;
    QWidget *m_form = nullptr;
    QList<QLabel *> m_captions;
    QLineEdit *m_personaName = nullptr;
    QPlainTextEdit *m_persona = nullptr;
    QWidget *m_traits = nullptr;
};
