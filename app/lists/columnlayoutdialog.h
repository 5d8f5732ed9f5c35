#pragma once

#include "lists/datagrid.h"

#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace velmora {

// "Tabelle anpassen": the header texts of one list in position order, with
// buttons that move the selected column up or down in that list at once.
// Shown without blocking: the main window stays usable, and opening it for
// another list switches its target.
class TForm7 : public QDialog {
    Q_OBJECT
public:
    explicit TForm7(QWidget* owner);

    // Fills the list with the grid's header texts and shows the dialog.
    void showFor(DataGrid& grid);
    DataGrid* target() const { return m_target; }

    void upClick();
    void downClick();

    QListWidget* list() const { return m_list; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }
    QPushButton* closeButton() const { return m_close; }
    // The width of the selected column, changed by keyboard.
    QSpinBox* widthBox() const { return m_width; }

private:
    void moveEntry(int step);
    // Fills the list from the target's header in its present order; the
    // column selected before stays selected wherever it went.
    void fill();
    int selectedEntry() const;
    void showWidth();
    void setWidth(int width);

    QPointer<DataGrid> m_target;
    QMetaObject::Connection m_following; // the target's header moving a column
    QMetaObject::Connection m_resizing;  // and changing a width
    QListWidget* m_list;
    QToolButton* m_up;
    QToolButton* m_down;
    QPushButton* m_close;
    QSpinBox* m_width;
    bool m_showingWidth = false;
};

} // namespace velmora
