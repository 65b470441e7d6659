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
};
}
