#pragma once

#include <QAbstractButton>

// One card of the wizard's purpose and preset grids: a symbol, a name and a one-line summary
// (elided when the column is narrow). A selected card is filled and outlined in the accent
// colour. Clicking reports through `clicked`; the card is never a default button.
class WizardChoiceCard : public QAbstractButton
{
    Q_OBJECT

public:
    WizardChoiceCard(QString id, QString symbol, QString name, QString summary, QWidget *parent = nullptr);

    const QString &id() const { return m_id; }
    const QString &symbol() const { return m_symbol; }
    const QString &name() const { return m_name; }
    const QString &summary() const { return m_summary; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    QString m_symbol;
    QString m_name;
    QString m_summary;
    bool m_selected = false;
};
