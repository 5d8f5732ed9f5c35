#include "ui/focusback.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

namespace velmora {

namespace {

// Eats the mouse press that is still on its way to the control clicked
// while the focus is taken back; gone with the next turn of the event loop.
class PressEater : public QObject {
public:
    explicit PressEater(QWidget* field) : QObject(field), m_field(field)
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { deleteLater(); });
    }
    ~PressEater() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
            watched->isWidgetType() && watched != m_field) {
            deleteLater();
            return true;
        }
        return false;
    }

private:
    QWidget* m_field;
};

} // namespace

void takeFocusBack(QWidget* field, const QFocusEvent& leaving)
{
    // A focus change without a reason sends no focus events at all: the
    // control the focus was going to never hears of it. The field itself
    // is told that it has the focus again.
    field->setFocus(Qt::NoFocusReason);
    if (QApplication::focusWidget() == field) {
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(field, &in);
    }
    if (leaving.reason() == Qt::MouseFocusReason)
        new PressEater(field);
}

} // namespace velmora
