// The floor of the start-up benchmark: the least a Qt Widgets application of the same size does
// before its first frame: an application object, a 1200x800 window and one Japanese label, so
// that the Japanese fonts are loaded as they are in the application.

#include "platform/gui/FirstFrameProbe.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1200, 800);
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("セッションを選択してください"), &window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window.show();
    FirstFrameProbe::watch(&window);
    return app.exec();
}
