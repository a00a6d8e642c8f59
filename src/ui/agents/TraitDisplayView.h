#pragma once

#include "model/TraitSelection.h"

#include <QStringList>
#include <QWidget>

class QLabel;

// The traits of an existing agent, read only: one chip "caption: value" per set trait in the
// fixed trait order, wrapped into centred lines, or "未設定" when none is set.
class TraitDisplayView : public QWidget
{
    Q_OBJECT

public:
    explicit TraitDisplayView(const TraitSelection &traits, QWidget *parent = nullptr);

    // The seven trait captions in display order ("口調" ... "表現").
    static QStringList captions();
    // The chip texts of `traits`, in display order.
    static QStringList chipTexts(const TraitSelection &traits);

    void setTraits(const TraitSelection &traits);
    const TraitSelection &traits() const { return m_traits; }
    // The chip labels now shown (empty when the empty text is shown).
    QList<QLabel *> chips() const;
    QLabel *emptyLabel() const { return m_empty; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    TraitSelection m_traits;
    QWidget *m_chips = nullptr;
    QLabel *m_empty = nullptr;
};
