#pragma once

#include <QWidget>

// The image editor's dimming: black at 50 % over the whole widget except a clear circle of
// `cropSize` pixels centred in it. Lets every mouse event through to what lies below.
class CircularMaskOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit CircularMaskOverlay(int cropSize, QWidget *parent = nullptr);

    int cropSize() const { return m_cropSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_cropSize;
};
