#pragma once

#include <QAbstractButton>
#include <QColor>

// A card of the wizard that takes one tap over its whole face: its children are laid out on a
// rounded rectangle drawn in the look it is given. Clicks on children that take no mouse
// input (labels) reach the card. Never a default button: Return belongs to the wizard.
class AgentWizardTile : public QAbstractButton
{
    Q_OBJECT

public:
    struct Look
    {
        QColor fill;
        QColor border;
        qreal borderWidth = 1;
        qreal radius = 10;

        bool operator==(const Look &) const = default;
    };

    explicit AgentWizardTile(QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(const Look &look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
