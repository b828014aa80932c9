// A view cell's clipping to its parent cell, its rounded edges and its rectangle per sector.
#include "UI/CViewCell.h"

#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tml;

namespace viewcelltest {

struct Case {
    const char* what;
    CRect requested;
    bool withParent;
    CRect parent;
    CRect rect;
    int32_t firstColumn, firstRow, columns, rows;
    std::vector<CIntRect> clips;
};

} // namespace viewcelltest

TEST(CViewCellTest, ClipsRoundsAndCutsBySector) {
    using viewcelltest::Case;
    const Case cases[] = {
        {"inside one sector, no parent",
         {0.3, 0.3, 10, 10},
         false,
         {},
         {0.3, 0.3, 10, 10},
         0,
         0,
         1,
         1,
         {{0, 0, 10, 10}}},
        {"across a column boundary",
         {120, 10, 20, 5},
         false,
         {},
         {120, 10, 20, 5},
         0,
         0,
         2,
         1,
         {{120, 10, 8, 5}, {0, 10, 12, 5}}},
        // The right edge on a boundary takes in the sector that starts there, with width 0.
        {"right edge at 256",
         {200, 0, 56, 10},
         false,
         {},
         {200, 0, 56, 10},
         1,
         0,
         2,
         1,
         {{72, 0, 56, 10}, {0, 0, 0, 10}}},
        {"clipped by the parent",
         {40, 40, 30, 30},
         true,
         {0, 0, 50, 50},
         {40, 40, 10, 10},
         0,
         0,
         1,
         1,
         {{40, 40, 10, 10}}},
        // 12.46 rounds to 12.5 first, then to 13; 3.44 to 3.4, then to 3.
        {"edges round through a tenth",
         {12.46, 3.44, 20, 20},
         false,
         {},
         {12.46, 3.44, 20, 20},
         0,
         0,
         1,
         1,
         {{13, 3, 20, 20}}},
        // Negative coordinates count from sector 0.
        {"negative coordinates",
         {-30, -5, 40, 140},
         false,
         {},
         {-30, -5, 40, 140},
         0,
         0,
         1,
         2,
         {{0, 0, 10, 128}, {0, 0, 10, 7}}},
        // Thinner than half a pixel: the rounded edges meet, and each sector keeps them unclamped.
        {"zero width after rounding",
         {10.2, 100, 0.2, 100},
         false,
         {},
         {10.2, 100, 0.2, 100},
         0,
         0,
         1,
         2,
         {{10, 100, 0, 100}, {10, -28, 0, 100}}},
        // Four sectors: together their clips cover exactly the rounded rectangle.
        {"four sectors",
         {100.4, 90.6, 60, 70},
         false,
         {},
         {100.4, 90.6, 60, 70},
         0,
         0,
         2,
         2,
         {{100, 91, 28, 37}, {0, 91, 32, 37}, {100, 0, 28, 33}, {0, 0, 32, 33}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CViewCell parent;
        parent.requestedRect = c.parent;
        parent.update();
        CViewCell cell;
        if (c.withParent) cell.parentCell = &parent;
        cell.requestedRect = c.requested;
        cell.update();
        EXPECT_EQ(cell.rect, c.rect);
        EXPECT_EQ(cell.firstSectorColumn, c.firstColumn);
        EXPECT_EQ(cell.firstSectorRow, c.firstRow);
        ASSERT_EQ(cell.sectorColumns, c.columns);
        ASSERT_EQ(cell.sectorRows, c.rows);
        ASSERT_EQ(cell.sectorClips.count(), c.columns * c.rows);
        for (int i = 0; i < cell.sectorClips.count(); ++i)
            EXPECT_EQ(cell.sectorClips[i], c.clips[size_t(i)]) << i;
        // Each clip is found by its sector, and nothing outside the covered range.
        for (int32_t row = c.firstRow; row < c.firstRow + c.rows; ++row)
            for (int32_t column = c.firstColumn; column < c.firstColumn + c.columns; ++column)
                EXPECT_EQ(cell.sectorClip(column, row),
                          &cell.sectorClips[(row - c.firstRow) * c.columns + column - c.firstColumn]);
        EXPECT_EQ(cell.sectorClip(c.firstColumn + c.columns, c.firstRow), nullptr);
        EXPECT_EQ(cell.sectorClip(c.firstColumn, c.firstRow + c.rows), nullptr);
        EXPECT_EQ(cell.sectorClip(c.firstColumn - 1, c.firstRow), nullptr);
    }

    // The clips of a cell over four sectors, back in window pixels, tile its rounded rectangle
    // (100, 91) - (160, 161) without gaps or overlaps.
    CViewCell cell;
    cell.requestedRect = {100.4, 90.6, 60, 70};
    cell.update();
    int64_t area = 0;
    for (int32_t row = 0; row < 2; ++row) {
        for (int32_t column = 0; column < 2; ++column) {
            const CIntRect* clip = cell.sectorClip(column, row);
            ASSERT_NE(clip, nullptr);
            const int32_t left = column * 128 + clip->x;
            const int32_t top = row * 128 + clip->y;
            EXPECT_TRUE(left >= 100 && top >= 91 && left + clip->width <= 160 && top + clip->height <= 161);
            // Each touches the sector boundary it shares with its neighbours.
            EXPECT_EQ(column == 0 ? left + clip->width : left, 128);
            EXPECT_EQ(row == 0 ? top + clip->height : top, 128);
            area += int64_t(clip->width) * clip->height;
        }
    }
    EXPECT_EQ(area, 60 * 70);
}

TEST(CViewCellTest, AnEmptyCellCoversNoSectorWhateverItHeldBefore) {
    CViewCell parent;
    parent.requestedRect = {0, 0, 50, 50};
    parent.update();
    CViewCell cell;
    cell.parentCell = &parent;
    cell.requestedRect = {10, 10, 200, 20};
    cell.update();
    ASSERT_EQ(cell.sectorColumns, 1);

    struct Case {
        const char* what;
        CRect requested;
        CRect parent;
    };
    const Case cases[] = {
        // Wholly outside the parent: the clip has no width.
        {"outside the parent", {60, 10, 20, 20}, {0, 0, 50, 50}},
        {"below the parent", {10, 60, 20, 20}, {0, 0, 50, 50}},
        {"no width", {10, 10, 0, 20}, {0, 0, 50, 50}},
        {"no height", {10, 10, 20, 0}, {0, 0, 50, 50}},
        {"empty parent", {10, 10, 20, 20}, {0, 0, 0, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parent.requestedRect = c.parent;
        parent.update();
        cell.requestedRect = c.requested;
        cell.update();
        EXPECT_TRUE(cell.rect.isEmpty());
        EXPECT_EQ(cell.sectorColumns, 0);
        EXPECT_EQ(cell.sectorClip(0, 0), nullptr);
    }
    // A far-away cell covers a bounded number of sectors.
    CViewCell far;
    far.requestedRect = {-1e12, -1e12, 3e12, 3e12};
    far.update();
    EXPECT_EQ(far.firstSectorColumn, 0);
    EXPECT_EQ(far.sectorColumns, 513);
    EXPECT_EQ(far.sectorClips.count(), 513 * 513);
}
