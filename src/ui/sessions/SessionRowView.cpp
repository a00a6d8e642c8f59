/*
 * Builds one sidebar row from its own copy of a Session and sends the row's actions to the list
 * model and the app. The constructor lays out the title above a details line, then restyle paints
 * every colour. A scheme change or a highlight change repaints the row, and each resize shortens
 * the title to fit. Edit, settings and delete each open a dialog owned by the window that keeps
 * only the session id and the two models, so a list reload that destroys this row leaves the
 * dialog working.
 */
#include "ui/sessions/SessionRowView.h"

#include "app/AppViewModel.h"
#include "common/Text.h"
#include "ui/common/DoubleClickFilter.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/sessions/SessionEditSheet.h"
#include "ui/sessions/SessionListViewModel.h"
#include "ui/sessions/SessionSettingsSheet.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Side in pixels of the square pixmap drawn for the purpose icon.
constexpr int kPurposeIconSize = 11;

// The colour is resolved once and stored in the label's palette, so a later scheme switch needs
// another call, which restyle makes.
void setTextColour(QLabel *label, ColorToken token)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(token));
    label->setPalette(palette);
}

// "1 agent", "2 agents": the count with the noun in its right number.
QString memberCount(qsizetype count)
{
    // Two fixed strings instead of a plural form, so a count of 0 reads "0 agents".
    return count == 1 ? SessionRowView::tr("%1 agent").arg(count)
                      : SessionRowView::tr("%1 agents").arg(count);
}

QFont captionTwo(const QFont &base)
{
    QFont font = base;
    // Four fifths of the base size: a 10 pt font gives 8 pt.
    font.setPointSizeF(base.pointSizeF() * 0.8);
    return font;
}

} // namespace

SessionRowView::SessionRowView(
    const Session &session, SessionListViewModel &list, AppViewModel &app, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_list(list)
    , m_app(app)
{
    setObjectName(QStringLiteral("sessionRow"));
    setContextMenuPolicy(Qt::CustomContextMenu);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    auto *stack = new QVBoxLayout;
    stack->setSpacing(2);

    // One line: a long title is cut with an ellipsis at the width the sidebar gives it.
    m_title = new QLabel(session.title, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setToolTip(session.title);
    // Ignored lets the layout shrink the label below its text width; resizeEvent then cuts the
    // text to the width the label actually got, while the tooltip keeps the full title.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stack->addWidget(m_title);

    auto *details = new QHBoxLayout;
    details->setSpacing(4);
    m_purposeIcon = new QLabel(this);
    m_purposeIcon->setObjectName(QStringLiteral("purposeIcon"));
    m_purpose = new QLabel(session.purpose.displayName(), this);
    m_purpose->setObjectName(QStringLiteral("purpose"));
    m_purpose->setFont(captionTwo(font()));
    m_agents = new QLabel(memberCount(session.agents.size()), this);
    m_agents->setObjectName(QStringLiteral("agentCount"));
    m_agents->setFont(captionTwo(font()));
    details->addWidget(m_purposeIcon);
    details->addWidget(m_purpose);
    details->addWidget(m_agents);
    details->addStretch(1);
    stack->addLayout(details);

    row->addLayout(stack, 1);

    // A fresh menu is built for each request and deletes itself when closed, so menus do not pile
    // up as children of the row.
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &position) { buildMenu()->popup(mapToGlobal(position)); });
    new DoubleClickFilter(this, [this] { editSession(); });
    // Runs last because restyle touches every label and the icon, which must all exist by then.
    restyle();
}

QMenu *SessionRowView::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sessionRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(Icons::icon(QStringLiteral("pencil")), tr("Edit"));
    edit->setObjectName(QStringLiteral("edit"));
    connect(edit, &QAction::triggered, this, [this] { editSession(); });
    QAction *settings = menu->addAction(Icons::icon(QStringLiteral("gearshape")), tr("Settings"));
    settings->setObjectName(QStringLiteral("settings"));
    connect(settings, &QAction::triggered, this, [this] { openSettings(); });
    menu->addSeparator();
    QAction *remove = menu->addAction(Icons::icon(QStringLiteral("trash"), ColorToken::Red), tr("Delete"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this] { confirmDelete(); });
    return menu;
}

SessionEditSheet *SessionRowView::editSession()
{
    // The callback copies the id and binds the two models by reference instead of capturing this,
    // so it still works if a reload destroys the row while the sheet is open.
    const QString id = m_session.id;
    SessionListViewModel &list = m_list;
    AppViewModel &app = m_app;
    auto *sheet = new SessionEditSheet(
        m_session,
        [id, &list, &app](const QString &title, const QString &description) {
            // A title that trims to nothing is skipped and the old title stays, but the
            // description is written even when it is empty.
            const QString trimmed = Text::trimmed(title);
            if (!trimmed.isEmpty())
                list.renameSession(id, trimmed);
            list.updateDescription(id, description);
            // The app-wide list is reloaded as well, so views fed from it show the new title and
            // description.
            app.reloadSessions();
        },
        {}, window());
    // The sheet is parented to the window and freed on close; open() returns at once, so the
    // caller gets a live pointer.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

SessionSettingsSheet *SessionRowView::openSettings()
{
    return SessionSettingsSheet::present(m_session.id, m_app.storage(), window());
}

QMessageBox *SessionRowView::confirmDelete()
{
    const QString id = m_session.id;
    SessionListViewModel &list = m_list;
    // The box hangs off the window and is freed on close. Its Delete handler uses the list model
    // as the connection context and captures only the id, so the deletion still runs if the row
    // has been rebuilt by then.
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(tr("Delete \"%1\"?").arg(m_session.title));
    box->setWindowTitle(box->text());
    box->setInformativeText(tr("This will permanently delete the session and all its messages."));
    QPushButton *remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDelete"));
    // Cancel is both the default and the escape button, so neither Return nor Escape deletes
    // anything.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The model stops the runs, deletes on a worker, then clears the selection if it was this
    // session and reloads the app-wide list; nothing more to do here.
    connect(remove, &QPushButton::clicked, &list, [id, &list] { list.deleteSession(id); });
    box->open();
    return box;
}

void SessionRowView::changeEvent(QEvent *event)
{
    // When ThemeColors reports a scheme change the colours are read again; every event, this one
    // included, still reaches the base class.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void SessionRowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Line breaks become spaces so the title stays on one line. For example, Plan, a line break,
    // then Review shows as "Plan Review", ending in an ellipsis if it is wider than the label.
    const QString oneLine = QString(m_session.title).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_title->setText(m_title->fontMetrics().elidedText(oneLine, Qt::ElideRight, m_title->width()));
}

void SessionRowView::setHighlighted(bool highlighted)
{
    // An unchanged state returns early and skips redrawing the icon and the palettes.
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    restyle();
}

void SessionRowView::restyle()
{
    // A highlighted row draws every text and the icon in OnAccent. Otherwise the title uses Text,
    // the purpose and its icon use SecondaryText, and the count uses TertiaryText.
    const auto token = [this](ColorToken normal) { return m_highlighted ? ColorToken::OnAccent : normal; };
    m_purposeIcon->setPixmap(Icons::icon(m_session.purpose.icon(), token(ColorToken::SecondaryText))
                                 .pixmap(kPurposeIconSize, kPurposeIconSize));
    setTextColour(m_title, token(ColorToken::Text));
    setTextColour(m_purpose, token(ColorToken::SecondaryText));
    setTextColour(m_agents, token(ColorToken::TertiaryText));
}
