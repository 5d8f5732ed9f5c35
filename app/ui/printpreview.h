#pragma once

#include <QPrintPreviewDialog>

#include <functional>

class QAction;
class QComboBox;
class QPrintPreviewWidget;

namespace velmora {

// The print preview window. It opens at 100 % with its zoom field saying
// so, on the top of the first page. Its print button hands over to `print`,
// which asks for the printer and prints as the program's own printing does
// (true once it printed, false when the user cancelled); the preview closes
// after printing and stays open after a cancel.
class PrintPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    PrintPreview(QPrinter* printer, QWidget* owner, const std::function<void(QPrinter*)>& paint,
                 std::function<bool(QWidget*)> print);

    QPrintPreviewWidget* pages() const;
    QComboBox* zoomField() const;
    QAction* printAction() const { return m_printAction; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void printClicked();
    void startAtFullSize();

    std::function<bool(QWidget*)> m_print;
    QAction* m_printAction = nullptr;
    bool m_started = false;
};

} // namespace velmora
