#include "ui/windowkeys.h"

#include "ui/errorreport.h"

namespace velmora {

WindowKeys::WindowKeys(QWidget* window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

WindowKeys::~WindowKeys()
{
    qApp->removeEventFilter(this);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease && !m_running)
        m_keyRun = nullptr;
    if (const QKeyEvent* key = keyPressFor(m_window, watched, event)) {
        // A command that showed a message ran the message's own event loop
        // while the key was still on its way up from the control it was
        // meant for; the focus may have moved to a control further up,
        // which then looks like the first to see it. One key, one command.
        auto* widget = static_cast<QWidget*>(watched);
        if (key == m_keyRun && m_keyReceiver && widget != m_keyReceiver && widget->isAncestorOf(m_keyReceiver))
            return false;
        m_keyRun = key;
        m_keyReceiver = widget;
        m_running = true;
        guarded([&] { m_handler(key->key(), key->modifiers()); });
        m_running = false;
    }
    return false;
}

EditorFocus::EditorFocus(QWidget* owner, std::function<QWidget*()> fallback)
    : QObject(owner), m_owner(owner), m_fallback(std::move(fallback))
{
    owner->installEventFilter(this);
}

void EditorFocus::watch(QWidget* editor)
{
    editor->installEventFilter(this);
}

bool EditorFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_owner && event->type() == QEvent::Show && !event->spontaneous()) {
        // An editor opens and its owner is about to be disabled, which
        // takes the focus out of it: remember where it was.
        m_before = m_owner->focusWidget();
        m_editorShown = true;
    } else if (watched == m_owner && event->type() == QEvent::EnabledChange && m_owner->isEnabled() && m_editorShown) {
        m_editorShown = false;
        QWidget* target = m_before;
        m_before.clear();
        if (!target || target->window() != m_owner || !target->isVisible() || !target->isEnabled())
            target = m_fallback();
        if (target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

} // namespace velmora
