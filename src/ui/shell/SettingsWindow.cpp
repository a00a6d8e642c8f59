/*
 * Builds the settings window around the content it is given, and works out where a window of a
 * given size should sit over another rectangle while staying inside the screen's usable area.
 */
#include "ui/shell/SettingsWindow.h"

#include <QVBoxLayout>

SettingsWindow::SettingsWindow(QWidget *content, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_content(content ? content : new QWidget)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(tr("設定"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Reparenting hands ownership to the window, so the content is deleted with it on close.
    m_content->setParent(this);
    layout->addWidget(m_content);
    resize(640, 560);
}

QRect SettingsWindow::placement(const QSize &size, const QRect &over, const QRect &available)
{
    const QSize fitted = size.boundedTo(available.size());
    QRect frame(QPoint(0, 0), fitted);
    frame.moveCenter(over.center());
    // `right() + 1` is the exclusive edge: over 0..1919, a 640-wide frame may start at 0 to 1280.
    // Because `fitted` is never wider than `available`, the upper bound is never below the lower
    // one.
    frame.moveLeft(qBound(available.left(), frame.left(), available.right() + 1 - frame.width()));
    frame.moveTop(qBound(available.top(), frame.top(), available.bottom() + 1 - frame.height()));
    return frame;
}
