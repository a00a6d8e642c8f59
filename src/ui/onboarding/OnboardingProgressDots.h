#pragma once

#include <QWidget>

// The onboarding sheet's progress header: a row of dots 8 pixels wide, 8 apart; dots up to the
// progress index are in the accent colour, the others in the secondary colour at 30 %.
class OnboardingProgressDots : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDot = 8;
    static constexpr int kSpacing = 8;

    explicit OnboardingProgressDots(int count, QWidget *parent = nullptr);

    int count() const { return m_count; }
    int progressIndex() const { return m_index; }
    void setProgressIndex(int index);
    // Whether dot `index` is lit.
    bool isLit(int index) const { return index <= m_index; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_index = 0;
};
