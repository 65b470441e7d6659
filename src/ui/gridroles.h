#pragma once

#include <Qt>

// Extra data roles the grid models give their views.
namespace GridRole {
enum : int {
    // For columns whose equal adjacent cells are merged: the row's position in its
    // run of equal values (0 = first row of the run) and the run's length. Absent
    // (invalid QVariant) for columns that are not merged.
    MergeRunOffset = Qt::UserRole + 1,
    MergeRunLength,
    // For a text cell with a part to mark (a search keyword's hit): a QPoint
    // with the start (x) and length (y) of that part in the display text, in
    // UTF-16 units. Absent when nothing is marked.
    KeywordMark,
    // For a row of messages, in every column: the stored direction code
    // ("Des", an int; see Direction) and the stored type code ("Type"), so that
    // colours and actions never depend on what a cell's text says. Absent when
    // the row has none.
    Direction,
    Type,
};
}
