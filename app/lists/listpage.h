#pragma once

#include "lists/worklists.h"
#include "ui/page.h"

class QCheckBox;
class QFrame;
class QPlainTextEdit;

namespace velmora {

class Dataset;
class DataGrid;

// A page that shows lists of the work lists: each list with its title
// band, a search bar below it ("Suche" in the band, Strg+F), sorting by a
// click on a column header, and remarks bound to a field of its dataset.
class ListPage : public Page {
    Q_OBJECT
public:
    explicit ListPage(WorkLists& lists, QWidget* parent = nullptr);

    // The display text of a field of the current row, or nothing when the
    // dataset has no current row (a dataset whose rows were not read yet
    // counts as none: showing a text must not read a whole table).
    static QString currentText(const Dataset& ds, const QString& field);

protected:
    // A list of `list` under the title band `band`: header sorting, the
    // search bar below the list and "Suche" at the right of the band.
    void addListTools(DataGrid* grid, QFrame* band, WorkLists::List list, const QString& closeHint);
    // Keeps `remarks` showing `field` of the current row of `dataset`.
    void bindRemarks(QPlainTextEdit* remarks, Dataset& dataset, const QString& field);

    WorkLists& m_lists;
};

// The task and time pages: a list above and the remarks of its current row
// below, in a splitter.
class RemarksListPage : public ListPage {
    Q_OBJECT
public:
    struct Names {
        QString caption;   // in the title band
        QString listPanel; // object names
        QString grid;
        QString remarksPanel;
        QString remarks;
        QString remarksField; // the dataset's field shown as remarks
        QString filter;       // the caption of a check box in the title band, if any
        QString filterName;
    };
    RemarksListPage(WorkLists& lists, WorkLists::List list, Dataset& dataset, const Names& names,
                    QWidget* parent = nullptr);

    DataGrid* grid() const { return m_grid; }
    QPlainTextEdit* remarks() const { return m_remarks; }
    QWidget* focusTarget() const override;

protected:
    QCheckBox* m_filter = nullptr;
    DataGrid* m_grid = nullptr;
    QPlainTextEdit* m_remarks = nullptr;
};

} // namespace velmora
