#pragma once

#include <QWidget>

// A memory's importance as a thin bar: a pale purple track over the full width and, from the
// leading edge, a darker fill as wide as the importance (0 to 1) of that width.
class ImportanceBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 3;

    explicit ImportanceBar(double importance, QWidget *parent = nullptr);

    double importance() const { return m_importance; }
    // The fill's width at the current width; values outside 0–1 are held to the track.
    qreal fillWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_importance;
};
