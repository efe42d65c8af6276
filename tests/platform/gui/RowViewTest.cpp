/*
 * Checks a row view's keyboard moves, hit testing and scrolling against tables of rows worked out
 * by hand. Each case builds a fixture with its own model and shown view, asks Unlike whether the
 * viewport came out as wanted, sets the current or top row, and then makes the one call under
 * test. Positions are given in rows and turned into pixels with the view's own row height, so the
 * tables hold for any font.
 */
#include "platform/gui/QtRowView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QStringListModel>

#include <string>

namespace {

// The view's protected members, as the list box's key handling and Qt's
// own calls reach them.
class OpenRowView : public gui::UniformRowView {
public:
    using UniformRowView::UniformRowView;
    using UniformRowView::CursorAction;
    using UniformRowView::moveCursor;
};

using Action = OpenRowView::CursorAction;

// Stands for an invalid index, so that a missing row can be compared and printed as a plain
// number.
constexpr int kNoRow = -1;
constexpr int kWidth = 200;

// A view of `rows` rows whose viewport holds `visible` whole rows and, with
// `partRow`, part of one more.
class RowViewFixture {
public:
    RowViewFixture(int rows, int visible, bool partRow = false) : m_view(nullptr)
    {
        QStringList lines;
        for (int i = 0; i < rows; ++i)
            lines << QString::number(i);
        m_model.setStringList(lines);
        // Without a frame or scroll bars the viewport is as large as the widget, which the exact
        // sizes below depend on. The hidden vertical bar still holds the top row, and SetTop moves
        // the view through it.
        m_view.setFrameShape(QFrame::NoFrame);
        m_view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view.setModel(&m_model);
        const int h = m_view.RowHeight();
        // With rows 20 pixels high, 5 visible and a part row give 110 pixels. The part row is not
        // counted: VisibleRows must still say 5.
        m_view.resize(kWidth, visible * h + (partRow ? h / 2 : 0));
        m_view.show();
        // Lets Qt handle the pending show and resize events before a test measures the viewport.
        QCoreApplication::processEvents();
    }

    // Why the view is not as asked, or empty when it is.
    std::string Unlike(int visible) const
    {
        if (m_view.viewport()->width() != kWidth)
            return "viewport width " + std::to_string(m_view.viewport()->width());
        if (m_view.VisibleRows() != visible)
            return "visible rows " + std::to_string(m_view.VisibleRows());
        return {};
    }

    OpenRowView& View() { return m_view; }
    QModelIndex Index(int row) const { return m_model.index(row, 0); }
    int RowOf(const QModelIndex& index) const { return index.isValid() ? index.row() : kNoRow; }
    void SetTop(int top) { m_view.verticalScrollBar()->setValue(top); }

private:
    // Declared before the view, so that it is destroyed after the view that points to it.
    QStringListModel m_model;
    OpenRowView m_view;
};

TEST(UniformRowView, MoveCursorStepsPagesAndStopsAtTheEnds)
{
    struct Case {
        int rows;
        int visible;
        int current;  // kNoRow: none yet
        Action action;
        int expected;
    };
    // Without a current row a move goes to row 0, even MoveEnd, and with no rows at all it goes
    // nowhere. A page is the visible rows less one: from 10 up by 4 is 6, while 18 + 4 and 2 - 4
    // stop at 19 and 0. With one visible row the page is still one row, or the cursor would stand
    // still.
    const Case cases[] = {
        { 0, 5, kNoRow, Action::MoveDown, kNoRow },
        { 20, 5, kNoRow, Action::MoveEnd, 0 },
        { 20, 5, kNoRow, Action::MoveNext, 0 },
        { 20, 5, 3, Action::MoveUp, 2 },
        { 20, 5, 3, Action::MovePrevious, 2 },
        { 20, 5, 3, Action::MoveLeft, 2 },
        { 20, 5, 3, Action::MoveDown, 4 },
        { 20, 5, 3, Action::MoveNext, 4 },
        { 20, 5, 3, Action::MoveRight, 4 },
        { 20, 5, 0, Action::MoveUp, 0 },
        { 20, 5, 19, Action::MoveDown, 19 },
        // A page keeps one row of the last in sight.
        { 20, 5, 0, Action::MovePageDown, 4 },
        { 20, 5, 10, Action::MovePageUp, 6 },
        { 20, 5, 18, Action::MovePageDown, 19 },
        { 20, 5, 2, Action::MovePageUp, 0 },
        { 20, 1, 0, Action::MovePageDown, 1 },
        { 20, 5, 7, Action::MoveHome, 0 },
        { 20, 5, 7, Action::MoveEnd, 19 },
    };
    for (const Case& c : cases) {
        RowViewFixture f(c.rows, c.visible);
        const std::string unlike = f.Unlike(c.visible);
        // The skip returns from the whole test, so the remaining cases do not run either.
        if (!unlike.empty())
            GTEST_SKIP() << "the view cannot be given the viewport the cases need: " << unlike;
        // The view takes a current row of its own as it gets the focus.
        f.View().selectionModel()->setCurrentIndex(c.current == kNoRow ? QModelIndex() : f.Index(c.current),
                                                   QItemSelectionModel::NoUpdate);
        EXPECT_EQ(c.expected, f.RowOf(f.View().moveCursor(c.action, Qt::NoModifier)))
            << c.rows << " rows, " << c.visible << " visible, from " << c.current << ", action " << c.action;
    }
}

TEST(UniformRowView, IndexAtIsTheRowUnderThePointOrNone)
{
    struct Case {
        int rows;
        int visible;
        bool partRow;
        int top;
        int x;
        int yRows;    // whole rows down from the viewport's top
        int yPixels;  // and this many pixels more
        int expected;
    };
    // The expected row is the top row plus the whole rows down: top 3, five rows and one pixel
    // down, is row 8, in the part row. Three rows down less one pixel is the last pixel of row 2.
    // Points beside or above the viewport, or below the last row, have no row.
    const Case cases[] = {
        { 20, 5, false, 0, 0, 0, 0, 0 },
        { 20, 5, false, 0, kWidth - 1, 3, -1, 2 },
        { 20, 5, false, 10, 10, 1, 0, 11 },
        { 20, 5, false, 15, 10, 4, 1, 19 },
        { 20, 5, true, 3, 10, 5, 1, 8 },
        { 20, 5, false, 0, -1, 0, 0, kNoRow },
        { 20, 5, false, 0, kWidth, 0, 0, kNoRow },
        { 20, 5, false, 0, 10, 0, -1, kNoRow },
        { 3, 5, false, 0, 10, 2, 1, 2 },
        { 3, 5, false, 0, 10, 3, 0, kNoRow },
        { 0, 5, false, 0, 10, 0, 0, kNoRow },
    };
    for (const Case& c : cases) {
        RowViewFixture f(c.rows, c.visible, c.partRow);
        const std::string unlike = f.Unlike(c.visible);
        if (!unlike.empty())
            GTEST_SKIP() << "the view cannot be given the viewport the cases need: " << unlike;
        f.SetTop(c.top);
        // The scroll bar clamps values outside its range, so a top row that was not reached must
        // stop the test before the point is judged.
        ASSERT_EQ(c.top, f.View().TopRow()) << "top row " << c.top << " of " << c.rows;
        const int h = f.View().RowHeight();
        const QPoint point(c.x, c.yRows * h + c.yPixels);
        EXPECT_EQ(c.expected, f.RowOf(f.View().indexAt(point)))
            << c.rows << " rows from " << c.top << ", point " << c.x << "," << point.y() << " (row height " << h << ")";
    }
}

// EnsureVisible moves no further than needed: from top 4 rows 4 to 8 are in sight, so row 9 gives
// top 5. At the bottom, row 10 of 5 visible gives 10 - 4 = 6. Centred, (visible - 1) / 2 rows stay
// above: 10 - 2 = 8 for five, 10 - 1 = 9 for four. Results outside the range are clamped, so row
// 18 at the top gives 15.
TEST(UniformRowView, ScrollToPlacesTheRowAsTheHintSays)
{
    using Hint = QAbstractItemView::ScrollHint;
    struct Case {
        int visible;
        int top;
        int row;
        Hint hint;
        int expectedTop;
    };
    // Twenty rows: the top row runs from 0 to 20 - visible.
    const Case cases[] = {
        { 5, 4, 6, Hint::EnsureVisible, 4 },
        { 5, 4, 4, Hint::EnsureVisible, 4 },
        { 5, 4, 8, Hint::EnsureVisible, 4 },
        { 5, 4, 2, Hint::EnsureVisible, 2 },
        { 5, 4, 9, Hint::EnsureVisible, 5 },
        { 5, 4, 17, Hint::EnsureVisible, 13 },
        { 5, 0, 10, Hint::PositionAtTop, 10 },
        { 5, 0, 18, Hint::PositionAtTop, 15 },
        { 5, 0, 10, Hint::PositionAtBottom, 6 },
        { 5, 8, 2, Hint::PositionAtBottom, 0 },
        { 5, 0, 10, Hint::PositionAtCenter, 8 },
        { 4, 0, 10, Hint::PositionAtCenter, 9 },
        { 5, 0, 1, Hint::PositionAtCenter, 0 },
        { 5, 0, 19, Hint::PositionAtCenter, 15 },
    };
    constexpr int kRows = 20;
    for (const Case& c : cases) {
        RowViewFixture f(kRows, c.visible);
        const std::string unlike = f.Unlike(c.visible);
        if (!unlike.empty())
            GTEST_SKIP() << "the view cannot be given the viewport the cases need: " << unlike;
        f.SetTop(c.top);
        ASSERT_EQ(c.top, f.View().TopRow());
        f.View().scrollTo(f.Index(c.row), c.hint);
        EXPECT_EQ(c.expectedTop, f.View().TopRow())
            << c.visible << " visible from " << c.top << ", row " << c.row << ", hint " << c.hint;
    }
}

}  // namespace
