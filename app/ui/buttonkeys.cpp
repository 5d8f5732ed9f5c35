#include "ui/buttonkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace velmora {

namespace {

class EnterOnButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
            return false;
        // Only the focused button itself: the key travels up to its parents
        // afterwards, and a button that merely contains the focus is none.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || button != QApplication::focusWidget() || !button->isEnabled() || !button->isVisible())
            return false;
        if (auto* tool = qobject_cast<QToolButton*>(button);
            tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup) {
            tool->showMenu();
            return true;
        }
        if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
            return false; // a check box or an option keeps its own keys
        button->click();
        return true;
    }
};

} // namespace

void enterActsOnFocusedButton()
{
    static QPointer<EnterOnButton> installed;
    if (installed || !qApp)
        return;
    installed = new EnterOnButton(qApp);
    qApp->installEventFilter(installed);
}

} // namespace velmora
