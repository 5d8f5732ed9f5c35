#include "ui/printpreview.h"

#include "ui/errorreport.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QScrollBar>

namespace velmora {

PrintPreview::PrintPreview(QPrinter* printer, QWidget* owner, const std::function<void(QPrinter*)>& paint,
                           std::function<bool(QWidget*)> print)
    : QPrintPreviewDialog(printer, owner), m_print(std::move(print))
{
    connect(this, &QPrintPreviewDialog::paintRequested, this, [paint](QPrinter* p) { paint(p); });
    // The window's own print button would print at once with a print dialog
    // of its own; it goes through our printing instead.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : findChildren<QAction*>()) {
        if (action->text() == printText) {
            m_printAction = action;
            break;
        }
    }
    if (m_printAction) {
        disconnect(m_printAction, nullptr, this, nullptr);
        connect(m_printAction, &QAction::triggered, this, [this] { printClicked(); });
    }
}

QPrintPreviewWidget* PrintPreview::pages() const
{
    return findChild<QPrintPreviewWidget*>();
}

QComboBox* PrintPreview::zoomField() const
{
    return findChild<QComboBox*>();
}

void PrintPreview::showEvent(QShowEvent* event)
{
    // The pages are laid out by now; the zoom is set once, so that the
    // user's own zoom stays when the window is shown again.
    QPrintPreviewDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        startAtFullSize();
    }
}

void PrintPreview::startAtFullSize()
{
    // Through the zoom field, as a user picks "100%": the field shows the
    // zoom, the fit buttons let go, and later changes of the window's size
    // keep it.
    if (QComboBox* zoom = zoomField()) {
        const int full = zoom->findText(QStringLiteral("100%"));
        if (full >= 0)
            zoom->setCurrentIndex(full);
    }
    QPrintPreviewWidget* widget = pages();
    if (!widget)
        return;
    widget->setCurrentPage(1);
    if (auto* view = widget->findChild<QGraphicsView*>()) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
    }
}

void PrintPreview::printClicked()
{
    if (!m_print)
        return;
    bool printed = false;
    guarded([&] { printed = m_print(this); });
    if (printed)
        accept();
}

} // namespace velmora
