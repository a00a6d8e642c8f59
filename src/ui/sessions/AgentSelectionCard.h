#pragma once

#include "model/Agent.h"

#include <QColor>
#include <QWidget>

class MarqueeLabel;
class QLabel;
class QToolButton;

// One agent of the wizard's agent step: avatar with trait tags either side (shown only under
// the pointer, their space kept), name, connector chip and persona preset. A selected card is
// tinted with the connector's colour, carries a check badge, a crown that makes the agent the
// facilitator, and a scrolling line with the introduction (else the persona). A card whose
// tool is not signed in is dimmed, locked, and ignores clicks. The card only reports clicks;
// the owner updates the model and then the card's state.
class AgentSelectionCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAvatarArea = 72;
    static constexpr int kAvatarSize = 64;
    static constexpr int kTraitColumnWidth = 56;

    AgentSelectionCard(Agent agent, bool needsAuth, QColor tint, QWidget *parent = nullptr);

    const Agent &agent() const { return m_agent; }
    bool needsAuth() const { return m_needsAuth; }
    const QColor &tint() const { return m_tint; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isFacilitator() const { return m_facilitator; }
    void setFacilitator(bool facilitator);
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);

    // The display labels of the set traits: tone, role, thinking, energy on the left; values,
    // knowledge, expression on the right.
    QStringList leftTraits() const;
    QStringList rightTraits() const;
    QWidget *leftColumn() const { return m_leftColumn; }
    QWidget *rightColumn() const { return m_rightColumn; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *connectorChip() const { return m_chip; }
    QLabel *presetLabel() const { return m_preset; }
    QLabel *checkBadge() const { return m_badge; }
    QToolButton *crownButton() const { return m_crown; }
    QLabel *lockOverlay() const { return m_lock; }
    // Null when the agent has neither an introduction nor a persona.
    MarqueeLabel *marquee() const { return m_marquee; }

    // The line's text: the introduction when set (even empty), else the persona.
    static QString introductionLine(const Agent &agent);

Q_SIGNALS:
    void toggleSelectionRequested();
    void toggleFacilitatorRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void activate();
    void restyle();
    void updateCrown();
    QWidget *traitColumn(const QStringList &labels, Qt::Alignment alignment);

    Agent m_agent;
    bool m_needsAuth = false;
    QColor m_tint;
    bool m_selected = false;
    bool m_facilitator = false;
    bool m_hovering = false;
    QWidget *m_leftColumn = nullptr;
    QWidget *m_rightColumn = nullptr;
    QLabel *m_halo = nullptr;
    QLabel *m_badge = nullptr;
    QToolButton *m_crown = nullptr;
    QLabel *m_lock = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_chip = nullptr;
    QLabel *m_preset = nullptr;
    MarqueeLabel *m_marquee = nullptr;
};
