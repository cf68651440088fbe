#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace bv::host
{
// Rows of text printed in columns as wide as their widest cell, each line indented.
class TextTable
{
public:
    void addRow(std::vector<std::string> cells);
    void print(std::ostream& out, const std::string& indent) const;

private:
    std::vector<std::vector<std::string>> rows;
};
} // namespace bv::host
