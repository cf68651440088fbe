/*
 * Collects rows and prints them in two passes: one finds each column's widest cell, the next pads
 * to it. Rows may differ in length.
 */
#include "bv/host/TextTable.h"

#include <juce_core/juce_core.h>

namespace bv::host
{
namespace
{
// Columns are measured in characters, not bytes ("°", "µ" in units).
std::size_t widthOf(const std::string& text)
{
    return static_cast<std::size_t>(juce::String::fromUTF8(text.c_str()).length());
}
} // namespace

void TextTable::addRow(std::vector<std::string> cells)
{
    rows.push_back(std::move(cells));
}

void TextTable::print(std::ostream& out, const std::string& indent) const
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
        {
            // A longer row adds its extra columns here, starting at width 0.
            if (widths.size() <= column)
                widths.push_back(0);
            widths[column] = std::max(widths[column], widthOf(row[column]));
        }
    for (const auto& row : rows)
    {
        std::string line = indent;
        for (std::size_t column = 0; column < row.size(); ++column)
        {
            line += row[column];
            // Two spaces part the columns: in a column 5 wide, a 3-character cell gets 5 - 3 + 2 =
            // 4.
            if (column + 1 < row.size())
                line += std::string(widths[column] - widthOf(row[column]) + 2, ' ');
        }
        // Empty last cells would leave padding behind, and an empty row its indent.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << '\n';
    }
}
} // namespace bv::host
