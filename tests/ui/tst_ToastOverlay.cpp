#include "app/ToastManager.h"
#include "ui/common/ToastOverlay.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestToastOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clicksPassThroughTheToast()
    {
        ToastManager toasts(std::chrono::seconds(60));
        QWidget window;
        window.resize(600, 400);
        // A button right where the pill will sit, at the bottom centre.
        auto *below = new QPushButton(QStringLiteral("below"), &window);
        below->setGeometry(0, 300, 600, 100);
        ToastOverlay overlay(toasts, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(overlay.geometry(), window.rect());
        QVERIFY(overlay.pillRect().isEmpty());

        toasts.show(QStringLiteral("checkmark.circle.fill"), QStringLiteral("保存しました"),
            ToastManager::ToastType::Success);
        QTRY_COMPARE(overlay.pillRect().bottom() + 1, window.height() - ToastOverlay::kBottomPadding);
        const QRect pill = overlay.pillRect();
        QVERIFY(pill.width() > 100);
        QVERIFY(qAbs(pill.center().x() - window.width() / 2) <= 1);

        // The overlay lies on top, yet the click lands on the button under the pill.
        QCOMPARE(window.childAt(pill.center()), below);
        QSignalSpy clicked(below, &QPushButton::clicked);
        // Through the window system, as a real click arrives.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, pill.center());
        QCOMPARE(clicked.count(), 1);

        // Resizing the covered widget keeps the overlay over all of it.
        window.resize(800, 500);
        QTRY_COMPARE(overlay.geometry(), window.rect());

        toasts.setCurrentToast(std::nullopt);
        QTRY_VERIFY(overlay.pillRect().isEmpty());
    }
};

QTEST_MAIN(TestToastOverlay)
#include "tst_ToastOverlay.moc"
