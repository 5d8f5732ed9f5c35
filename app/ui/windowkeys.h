#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace velmora {

// For a window that sees every key before its controls do (through an
// application-wide event filter): the key press, when `event` is a key
// press meant for `window` seen for the first time on its way. A key
// travels up from the focused control to its parents; only the first
// sight of it counts. Null for everything else, and while the window is
// disabled (an editor of its own is open): keys must not reach its commands then.
inline const QKeyEvent* keyPressFor(const QWidget* window, QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !window->isEnabled())
        return nullptr;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window)
        return nullptr;
    const QWidget* focus = QApplication::focusWidget();
    if (focus ? watched != focus : watched != window)
        return nullptr;
    return static_cast<const QKeyEvent*>(event);
}

} // namespace velmora

namespace velmora {

// Runs a window's key handling once for every key press meant for it,
// before the focused control sees the key (which gets it in every case).
class WindowKeys : public QObject {
public:
    using Handler = std::function<void(int key, Qt::KeyboardModifiers modifiers)>;
    WindowKeys(QWidget* window, Handler handler);
    ~WindowKeys() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    Handler m_handler;
    // The key press whose command ran last, until its key is released, and
    // the control it was meant for.
    const QKeyEvent* m_keyRun = nullptr;
    QPointer<QWidget> m_keyReceiver;
    bool m_running = false;
};

// The control that had the keyboard when an editor window opened (and
// disabled its owner) gets it back when the owner is enabled again; when
// that control is gone, the one `fallback` names stands in.
class EditorFocus : public QObject {
public:
    EditorFocus(QWidget* owner, std::function<QWidget*()> fallback);
    // An editor whose closing hands the focus back (editors are made on first use).
    void watch(QWidget* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_owner;
    std::function<QWidget*()> m_fallback;
    QPointer<QWidget> m_before;
    bool m_editorShown = false;
};

} // namespace velmora
