#pragma once

#include "model/TraitPreset.h"

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QGridLayout;
class QScrollArea;

// The persona preset popover's content: the six categories on the left and, on the right, a
// two-column grid of the chosen category's presets (label and description). Choosing a
// category only filters; choosing a preset reports it.
class PersonaPresetPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 320;

    explicit PersonaPresetPicker(const QString &category, QWidget *parent = nullptr);

    const QString &category() const { return m_category; }
    void selectCategory(const QString &category);

    QList<QAbstractButton *> categoryButtons() const { return m_categoryButtons; }
    // The preset cards now shown, in order.
    QList<QAbstractButton *> presetButtons() const { return m_presetButtons; }

Q_SIGNALS:
    void categoryChanged(const QString &category);
    void presetChosen(const TraitPreset &preset);

private:
    void rebuildGrid();
    void restyleCategories();

    QString m_category;
    QList<QAbstractButton *> m_categoryButtons;
    QList<QAbstractButton *> m_presetButtons;
    QWidget *m_grid = nullptr;
    QScrollArea *m_scroll = nullptr;
};
