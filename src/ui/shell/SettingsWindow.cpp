#include "ui/shell/SettingsWindow.h"

#include <QVBoxLayout>

SettingsWindow::SettingsWindow(QWidget *content, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_content(content ? content : new QWidget)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(tr("設定"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content->setParent(this);
    layout->addWidget(m_content);
    resize(640, 480);
}
