// The floors of the start-up benchmark.
//
// Without arguments: the least a Qt Widgets application of the same size does before its first
// frame: an application object, a 1200x800 window and one Japanese label, so that the Japanese
// fonts are loaded as they are in the application.
//
// With --content: the same window showing what the application's first frame shows with 50
// sessions, in plain Qt widgets and without any of the application's own code: three columns, a
// bold heading over the session rows a first frame shows (bold title, caption line), the two tabs
// and the three agents with their captions, the chat placeholder and the right panel's picker
// and header, the menu bar; the texts in the same fonts (regular, bold, the caption sizes). What a Qt program
// cannot avoid to draw that frame: the fonts, the text layout, the widgets.
//
// With --fonts: the window without arguments, after loading every font the application's first
// frame draws in (sizes and weights), each with Japanese and Latin text: what the fonts alone
// cost.

#include "platform/gui/FirstFrameProbe.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The application font at a pixel size (when given) or scaled, in a weight.
QFont fontOf(int pixelSize = 0, QFont::Weight weight = QFont::Normal, qreal scale = 1)
{
    QFont font = QApplication::font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    else if (scale != 1)
        font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

QLabel *label(const QString &text, QWidget *parent, int pixelSize = 0, QFont::Weight weight = QFont::Normal,
    qreal scale = 1)
{
    auto *label = new QLabel(text, parent);
    label->setFont(fontOf(pixelSize, weight, scale));
    return label;
}

QWidget *column(QWidget *parent, QVBoxLayout **layout)
{
    auto *widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return widget;
}

// A list of rows, each a widget of texts, as the application's lists are.
QListWidget *rows(QWidget *parent, int count, const std::function<QWidget *(int, QWidget *)> &row)
{
    auto *list = new QListWidget(parent);
    list->setFrameShape(QFrame::NoFrame);
    for (int index = 0; index < count; ++index) {
        auto *item = new QListWidgetItem(list);
        QWidget *widget = row(index, list);
        item->setSizeHint(widget->sizeHint());
        list->setItemWidget(item, widget);
    }
    return list;
}

void buildContent(QWidget &window)
{
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *menus = new QMenuBar(&window);
    menus->addMenu(QStringLiteral("ファイル"));
    menus->addMenu(QStringLiteral("ヘルプ"));
    layout->setMenuBar(menus);
    auto *splitter = new QSplitter(&window);
    layout->addWidget(splitter);

    QVBoxLayout *left = nullptr;
    QWidget *sidebar = column(splitter, &left);
    left->addWidget(label(QStringLiteral("セッション"), sidebar, 0, QFont::Bold));
    // The rows a first frame shows; the application makes the others as they scroll into view.
    left->addWidget(rows(sidebar, 11, [](int index, QWidget *parent) {
        auto *row = new QWidget(parent);
        auto *texts = new QVBoxLayout(row);
        texts->setContentsMargins(4, 2, 4, 2);
        texts->setSpacing(0);
        texts->addWidget(label(QStringLiteral("設計レビュー %1").arg(50 - index), row, 0, QFont::Bold));
        auto *caption = new QHBoxLayout;
        caption->addWidget(label(QStringLiteral("日常会話"), row, 0, QFont::Bold, 0.8));
        caption->addWidget(label(QStringLiteral("3 agents"), row, 0, QFont::Normal, 0.8), 1);
        texts->addLayout(caption);
        return row;
    }), 1);
    auto *tabs = new QHBoxLayout;
    auto *group = new QButtonGroup(sidebar);
    for (const QString &text : {QStringLiteral("エージェント"), QStringLiteral("コネクター")}) {
        auto *button = new QPushButton(text, sidebar);
        button->setCheckable(true);
        group->addButton(button);
        tabs->addWidget(button);
    }
    group->buttons().first()->setChecked(true);
    left->addLayout(tabs);
    const QStringList agents {QStringLiteral("Critic"), QStringLiteral("Writer"), QStringLiteral("設計士")};
    left->addWidget(rows(sidebar, int(agents.size()), [&agents](int index, QWidget *parent) {
        auto *row = new QWidget(parent);
        auto *texts = new QVBoxLayout(row);
        texts->addWidget(label(agents.at(index), row, 12, QFont::Medium));
        texts->addWidget(label(QStringLiteral("Claude Code"), row, 10), 0, Qt::AlignRight);
        return row;
    }), 1);

    auto *placeholder = label(QStringLiteral("Select a session to start chatting"), splitter);
    placeholder->setAlignment(Qt::AlignCenter);

    QVBoxLayout *right = nullptr;
    QWidget *panel = column(splitter, &right);
    auto *picker = new QHBoxLayout;
    for (const QString &text : {QStringLiteral("プロセス"), QStringLiteral("ワークスペース")})
        picker->addWidget(new QPushButton(text, panel));
    right->addLayout(picker);
    auto *header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Process Monitor"), panel, 0, QFont::Bold), 1);
    header->addWidget(label(QStringLiteral("Total: 0"), panel, 0, QFont::Normal, 0.8));
    right->addLayout(header);
    right->addStretch(1);
    right->addWidget(label(QStringLiteral("No Processes"), panel, 0, QFont::Bold, 0.9), 0, Qt::AlignCenter);
    right->addWidget(
        label(QStringLiteral("Process logs will appear here when agents are executed."), panel, 0, QFont::Normal, 0.8),
        0, Qt::AlignCenter);
    right->addStretch(1);
    splitter->setSizes({280, 620, 300});
}

// The fonts of the application's first frame: the application font, bold, the session rows'
// captions (0.8x), the agent cards' names (12 px medium) and connectors (10 px), the panel's
// texts (11 px) and title (13 px bold).
void loadFirstFrameFonts()
{
    for (const QFont &font : {fontOf(), fontOf(0, QFont::Bold), fontOf(0, QFont::Normal, 0.8),
             fontOf(10), fontOf(11), fontOf(12, QFont::Medium), fontOf(13, QFont::Bold)})
        QFontMetrics(font).boundingRect(QStringLiteral("設計レビュー Session 50"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1200, 800);
    if (app.arguments().contains(QStringLiteral("--content"))) {
        buildContent(window);
    } else {
        if (app.arguments().contains(QStringLiteral("--fonts")))
            loadFirstFrameFonts();
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("セッションを選択してください"), &window);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    window.show();
    FirstFrameProbe::watch(&window);
    return app.exec();
}
