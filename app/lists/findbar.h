#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace velmora {

class DataGrid;

// The search bar at the foot of a list: finds the rows whose shown text
// contains the expression, moves the list's current row there (wrapping
// at either end) and can mark every matching cell.
class FindBar : public QWidget {
    Q_OBJECT
public:
    FindBar(DataGrid& grid, const QString& closeHint, QWidget* parent = nullptr);

    void toggle(); // the "Suche" button and Ctrl+F
    void closeBar();

    // Searches from the row after (or before) the current one; false when
    // no row matches.
    bool findNext();
    bool findPrevious();

    QLineEdit* textField() const { return m_text; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* previousButton() const { return m_previous; }
    QCheckBox* highlightBox() const { return m_highlight; }
    QCheckBox* matchCaseBox() const { return m_matchCase; }
    QToolButton* closeButton() const { return m_close; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool find(int step);
    int matchingColumn(int row) const;
    Qt::CaseSensitivity caseSensitivity() const;
    void updateHighlight();

    DataGrid& m_grid;
    QLineEdit* m_text;
    QToolButton* m_next;
    QToolButton* m_previous;
    QCheckBox* m_highlight;
    QCheckBox* m_matchCase;
    QToolButton* m_close;
};

} // namespace velmora
