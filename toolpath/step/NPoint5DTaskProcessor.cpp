/*
 * Turns a step's finished points into CSV text, one row per call. A single column table, filtered
 * by the mask, drives both the title line and the values, which keeps the two aligned.
 */
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include "toolpath/point/NCsvRow.h"

#include <utility>

NPoint5DTaskProcessor::NPoint5DTaskProcessor(NSpiralParameters* parameters)
    : mListOfPoints(std::make_unique<NListOfPoint5D>()), mParameters(parameters)
{
}

NPoint5DTaskProcessor::~NPoint5DTaskProcessor() = default;

std::string NPoint5DTaskProcessor::ToString(unsigned long row) const
{
    std::string text;
    AppendRow(text, row);
    return text;
}

void NPoint5DTaskProcessor::AppendRow(std::string& text, unsigned long row) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetTransformedPoints();
    // Also catches row 0 of an empty list, so a step without output writes no titles either.
    if (row >= points.size())
        return;
    struct ColumnInfo {
        int bit;
        const char* title;
        double (*value)(const NPoint5D&);
    };
    // Array order is output order; a new column needs both a mask bit and an entry here.
    static const ColumnInfo columns[] = {
        {COLUMN_X, "X,", [](const NPoint5D& p) { return p.GetX(); }},
        {COLUMN_Y, "Y,", [](const NPoint5D& p) { return p.GetY(); }},
        {COLUMN_Z, "Z,", [](const NPoint5D& p) { return p.GetZ(); }},
        {COLUMN_RADIUS, "Radius,", [](const NPoint5D& p) { return p.GetRadius(); }},
        {COLUMN_ANGLE, "Angle,", [](const NPoint5D& p) { return p.GetAngle().GetRadians(); }},
        {COLUMN_BASE_X, "Base X,", [](const NPoint5D& p) { return p.GetBaseX(); }},
        {COLUMN_BASE_Y, "Base Y,", [](const NPoint5D& p) { return p.GetBaseY(); }},
    };
    NCsvRow out(text);
    // With COLUMN_X | COLUMN_Y, row 0 gives the title line "X,Y," and then two values, while row 1
    // gives two values only.
    if (row == 0) {
        for (const ColumnInfo& column : columns)
            if (mColumnMask & column.bit)
                out << column.title;
        out << "\n";
    }
    const NPoint5D& point = points[row];
    for (const ColumnInfo& column : columns)
        if (mColumnMask & column.bit)
            out << column.value(point) << ",";
}
