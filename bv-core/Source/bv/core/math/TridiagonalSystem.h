#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::core::math
{
// A tridiagonal linear system solved by elimination without pivoting (the Thomas algorithm), which is
// stable for the diagonally dominant systems of spline fits. Entry subDiagonal(0) and
// superDiagonal(size - 1) are not part of the system. Storage grows only in reserve, so filling and
// solving allocate nothing.
//
// Threads: one thread at a time.
class TridiagonalSystem
{
public:
    // Sets the size to n; replaces the arrays by zero-filled ones of n entries when the capacity is smaller.
    void reserve(std::int64_t n);

    // Sets the size within the capacity (clamped to it).
    void setSize(std::int64_t n);
    std::int64_t getSize() const { return size; }
    std::int64_t getCapacity() const { return capacity; }

    double& subDiagonal(std::int64_t i) { return sub[index(i)]; }
    double& diagonal(std::int64_t i) { return diag[index(i)]; }
    double& superDiagonal(std::int64_t i) { return super[index(i)]; }
    double subDiagonal(std::int64_t i) const { return sub[index(i)]; }
    double diagonal(std::int64_t i) const { return diag[index(i)]; }
    double superDiagonal(std::int64_t i) const { return super[index(i)]; }

    // The arrays themselves (getCapacity() entries each), for filling a whole system in plain loops.
    double* subDiagonalData() { return sub.data(); }
    double* diagonalData() { return diag.data(); }
    double* superDiagonalData() { return super.data(); }

    // Solves for result given the right-hand side, both of at least getSize() entries. They may be the
    // same array.
    void solve(const double* rightHandSide, double* result);

private:
    static std::size_t index(std::int64_t i) { return static_cast<std::size_t>(i); }

    std::vector<double> sub;
    std::vector<double> diag;
    std::vector<double> super;
    std::vector<double> modifiedSuper;
    std::vector<double> modifiedRightHandSide;
    std::int64_t size = 0;
    std::int64_t capacity = 0;
};
} // namespace bv::core::math
