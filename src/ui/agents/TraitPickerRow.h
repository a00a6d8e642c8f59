#pragma once

#include "model/TraitSelection.h"
#include "model/Traits.h"
#include "ui/agents/TraitDisplayView.h"

#include <QLayout>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

// One trait's row of the new-agent form: its caption and one button per value. At most one
// value is selected; tapping the selected value clears it, so the row can show nothing
// selected (an exclusive button group could not). The row keeps that rule itself and reports
// each tap's outcome; the value shown is set from outside.
class TraitPickerRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCaptionWidth = 70;

    TraitPickerRow(const QString &label, const QStringList &valueNames, QWidget *parent = nullptr);

    // A row over one field of a form's traits (the editor's or the creation wizard's: any model
    // with traits(), setTraits() and traitsChanged()): it shows the field and writes each tap back
    // as a selection that differs in that field alone.
    template<TraitEnum E, typename Model>
    static TraitPickerRow *bound(const QString &label, Model &model, std::optional<E> TraitSelection::*field,
        QWidget *parent = nullptr)
    {
        QStringList names;
        for (E value : Traits::allCases<E>())
            names << Traits::displayName(value);
        auto *row = new TraitPickerRow(label, names, parent);
        const auto show = [row, &model, field] {
            const std::optional<E> value = model.traits().*field;
            row->setSelectedIndex(value ? std::optional<int>(int(*value)) : std::nullopt);
        };
        show();
        connect(&model, &Model::traitsChanged, row, show);
        connect(row, &TraitPickerRow::selectionEdited, &model, [&model, field](std::optional<int> index) {
            TraitSelection traits = model.traits();
            traits.*field = index ? std::optional<E>(E(*index)) : std::nullopt;
            model.setTraits(traits);
        });
        return row;
    }

    // The seven rows, in trait order, each under its caption, added to `layout`.
    template<typename Model> static void addBoundRows(QLayout *layout, Model &model, QWidget *parent)
    {
        const QStringList captions = TraitDisplayView::captions();
        layout->addWidget(bound(captions.at(0), model, &TraitSelection::tone, parent));
        layout->addWidget(bound(captions.at(1), model, &TraitSelection::role, parent));
        layout->addWidget(bound(captions.at(2), model, &TraitSelection::thinking, parent));
        layout->addWidget(bound(captions.at(3), model, &TraitSelection::energy, parent));
        layout->addWidget(bound(captions.at(4), model, &TraitSelection::values, parent));
        layout->addWidget(bound(captions.at(5), model, &TraitSelection::knowledge, parent));
        layout->addWidget(bound(captions.at(6), model, &TraitSelection::expression, parent));
    }

    std::optional<int> selectedIndex() const { return m_selected; }
    void setSelectedIndex(std::optional<int> index);

    QLabel *caption() const { return m_caption; }
    QAbstractButton *button(int index) const { return m_buttons.value(index); }
    int count() const { return int(m_buttons.size()); }

Q_SIGNALS:
    // A tap: the value now selected, or none when the selected value was tapped again.
    void selectionEdited(std::optional<int> index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void tap(int index);
    void restyle();

    QLabel *m_caption = nullptr;
    QList<QAbstractButton *> m_buttons;
    std::optional<int> m_selected;
};
