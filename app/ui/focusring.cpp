#include "ui/focusring.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace velmora {

namespace {

const QColor kDark(0x0A, 0x2A, 0x6B);  // navy: 14:1 against white
const QColor kLight(0xFF, 0xFF, 0xFF); // against the dark panels of "Office 2007 Schwarz"

// The ring itself: a child of the control it frames, over its edge.
class RingWidget : public QWidget {
public:
    RingWidget()
    {
        setObjectName(QStringLiteral("FocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        auto frame = [&p](const QRect& outer, int width, const QColor& colour) {
            p.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), colour);
            p.fillRect(QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width), colour);
            p.fillRect(QRect(outer.left(), outer.top(), width, outer.height()), colour);
            p.fillRect(QRect(outer.right() - width + 1, outer.top(), width, outer.height()), colour);
        };
        frame(rect(), 1, kLight);
        frame(rect().adjusted(1, 1, -1, -1), 2, kDark);
        frame(rect().adjusted(3, 3, -3, -3), 1, kLight);
    }
};

// Follows the keyboard focus through every window of the program. The ring
// dies with a control that is deleted while framed; the next one is made anew.
class FocusRing : public QObject {
public:
    FocusRing()
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    }
    ~FocusRing() override { delete m_ring; }

    QWidget* target() const { return m_ring && m_ring->isVisible() ? m_target.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target && m_ring) {
            switch (event->type()) {
            case QEvent::Resize:
                m_ring->setGeometry(m_target->rect());
                break;
            case QEvent::ChildAdded:
                m_ring->raise();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    static QWidget* framed(QWidget* focus)
    {
        if (!focus || focus->isWindow() || focus->window()->windowType() == Qt::Popup)
            return nullptr;
        // The text box of a combo or spin box: the ring goes round the whole box.
        if (QWidget* parent = focus->parentWidget();
            parent && (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)))
            return parent;
        return focus;
    }

    void follow(QWidget* now)
    {
        QWidget* target = framed(now);
        if (!target) {
            // Into a drop-down list: the ring stays on the box it drops from.
            if (!now || now->window()->windowType() != Qt::Popup)
                release();
            return;
        }
        if (target != m_target) {
            release();
            m_target = target;
            m_target->installEventFilter(this);
        }
        if (!m_ring)
            m_ring = new RingWidget;
        m_ring->setParent(m_target);
        m_ring->setGeometry(m_target->rect());
        m_ring->raise();
        m_ring->show();
    }

    void release()
    {
        if (m_target)
            m_target->removeEventFilter(this);
        m_target = nullptr;
        if (m_ring) {
            m_ring->hide();
            m_ring->setParent(nullptr);
        }
    }

    QPointer<QWidget> m_target;
    QPointer<RingWidget> m_ring;
};

QPointer<FocusRing> g_ring;

} // namespace

void installFocusRing()
{
    if (g_ring || !qApp)
        return;
    g_ring = new FocusRing;
    g_ring->setParent(qApp); // gone with the application
}

QWidget* focusRingTarget()
{
    return g_ring ? g_ring->target() : nullptr;
}

} // namespace velmora
