#include "ui/common/SubtreeKeyFilter.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Tells when a widget is shown or hidden; lives as long as its owner.
class VisibilityWatcher final : public QObject
{
public:
    VisibilityWatcher(QWidget *widget, QObject *owner, std::function<void(bool)> changed)
        : QObject(owner)
        , m_changed(std::move(changed))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            m_changed(event->type() == QEvent::Show);
        return false;
    }

private:
    std::function<void(bool)> m_changed;
};

} // namespace

SubtreeKeyFilter::SubtreeKeyFilter(QWidget *root, Handler handler)
    : QObject(root)
    , m_root(root)
    , m_handler(std::move(handler))
{
    new VisibilityWatcher(root, this, [this](bool shown) { setFiltering(shown); });
    if (root->isVisible())
        setFiltering(true);
}

SubtreeKeyFilter::~SubtreeKeyFilter()
{
    setFiltering(false);
}

void SubtreeKeyFilter::setFiltering(bool filtering)
{
    if (filtering == m_filtering)
        return;
    m_filtering = filtering;
    // Keys reach the focused child first; a filter on the application sees them before any
    // child can take them.
    if (filtering)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool SubtreeKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    // While filtering, every event of the application passes here: types first.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::InputMethod && type != QEvent::FocusOut)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != m_root && !m_root->isAncestorOf(widget)))
        return false;
    if (type == QEvent::InputMethod) {
        m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        return false;
    }
    if (type == QEvent::FocusOut) {
        // A composition ends with its field.
        m_composing = false;
        return false;
    }
    // The composition takes its own keys.
    if (m_composing)
        return false;
    return m_handler(watched, static_cast<QKeyEvent *>(event));
}
