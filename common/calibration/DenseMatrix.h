#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

// A small row-major matrix for the colour solver. Each matrix is one heap block: the row pointers first,
// the elements behind them, so that the LU decomposition exchanges rows by exchanging two pointers.
// Values only: nothing here is shared or locked.
template <typename T>
class DenseMatrix
{
    static_assert(std::is_arithmetic<T>::value, "DenseMatrix holds numbers");

public:
    DenseMatrix() = default;
    DenseMatrix(int rows, int cols, T value)
    {
        resize(rows, cols);
        fill(value);
    }
    DenseMatrix(const DenseMatrix& other) { copyFrom(other); }
    DenseMatrix(DenseMatrix&& other) noexcept { swap(other); }
    ~DenseMatrix() { std::free(block); }

    DenseMatrix& operator=(const DenseMatrix& other)
    {
        if (this != &other) {
            // Built aside first: a failed allocation leaves this matrix as it was.
            DenseMatrix copy(other);
            swap(copy);
        }
        return *this;
    }
    DenseMatrix& operator=(DenseMatrix&& other) noexcept
    {
        DenseMatrix moved(std::move(other));
        swap(moved);
        return *this;
    }

    // Keeps the block (and its elements) when the shape is already the one asked for; otherwise the
    // elements of the new block are unspecified.
    void resize(int rows, int cols)
    {
        if (rows < 0 || cols < 0) {
            throw std::invalid_argument("matrix dimensions must not be negative");
        }
        if (rows == 0 || cols == 0) {
            release();
            return;
        }
        if (block && rows == rowCount && cols == colCount) {
            return;
        }
        void* newBlock = allocate(rows, cols);
        std::free(block);
        block = newBlock;
        rowCount = rows;
        colCount = cols;
        layRows();
    }

    void fill(T value)
    {
        for (int i = 0; i < rowCount; ++i) {
            std::fill(rowPointers[i], rowPointers[i] + colCount, value);
        }
    }

    // No bounds check: the solver's loops stay within the shape.
    T& operator()(int row, int col) { return rowPointers[row][col]; }
    const T& operator()(int row, int col) const { return rowPointers[row][col]; }

    int rows() const { return rowCount; }
    int cols() const { return colCount; }

    DenseMatrix multiply(const DenseMatrix& other) const
    {
        if (colCount != other.rowCount) {
            throw std::runtime_error("inner dimensions must agree");
        }
        DenseMatrix result(rowCount, other.colCount, T(0));
        for (int i = 0; i < rowCount; ++i) {
            for (int j = 0; j < other.colCount; ++j) {
                for (int k = 0; k < colCount; ++k) {
                    result(i, j) += (*this)(i, k) * other(k, j);
                }
            }
        }
        return result;
    }

    // Unit lower and upper triangle stored together in lu; permutation holds the row order in its first
    // n entries and n plus the number of row exchanges in entry n. The outputs are written only on success.
    void decomposeLU(DenseMatrix<double>& lu, DenseMatrix<int>& permutation) const
    {
        if (rowCount != colCount) {
            throw std::runtime_error("can only decompose square matrices");
        }
        const int n = rowCount;
        DenseMatrix<int> order(n + 1, 1, 0);
        for (int i = 0; i <= n; ++i) {
            order(i, 0) = i;
        }
        DenseMatrix<double> work(n, n, 0.0);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                work(i, j) = static_cast<double>((*this)(i, j));
            }
        }
        for (int i = 0; i < n; ++i) {
            int pivotRow = i;
            double largest = std::fabs(work(i, i));
            for (int c = i + 1; c < n; ++c) {
                // Strictly larger only: on a tie the upper row stays the pivot.
                if (std::fabs(work(c, i)) > largest) {
                    largest = std::fabs(work(c, i));
                    pivotRow = c;
                }
            }
            if (!(largest >= 1e-7)) {
                throw std::runtime_error("matrix is degenerate");
            }
            if (pivotRow != i) {
                std::swap(order(i, 0), order(pivotRow, 0));
                work.swapRows(i, pivotRow);
                ++order(n, 0);
            }
            for (int j = i + 1; j < n; ++j) {
                work(j, i) /= work(i, i);
                for (int k = i + 1; k < n; ++k) {
                    work(j, k) -= work(j, i) * work(i, k);
                }
            }
        }
        lu = std::move(work);
        permutation = std::move(order);
    }

    DenseMatrix inverse() const
    {
        static_assert(std::is_floating_point<T>::value, "only a floating-point matrix has an inverse");
        DenseMatrix<double> lu;
        DenseMatrix<int> permutation;
        decomposeLU(lu, permutation);
        const int n = rowCount;
        DenseMatrix result(n, n, T(0));
        // All columns at once, row by row: each element still sees its terms in ascending k, as a
        // column-by-column substitution would give them, but the inner loop runs along a row.
        for (int j = 0; j < n; ++j) {
            T* x = result.rowPointers[j];
            x[permutation(j, 0)] = T(1);
            for (int k = 0; k < j; ++k) {
                const T factor = lu(j, k);
                const T* above = result.rowPointers[k];
                for (int c = 0; c < n; ++c) {
                    x[c] -= factor * above[c];
                }
            }
        }
        for (int j = n - 1; j >= 0; --j) {
            T* x = result.rowPointers[j];
            for (int k = j + 1; k < n; ++k) {
                const T factor = lu(j, k);
                const T* below = result.rowPointers[k];
                for (int c = 0; c < n; ++c) {
                    x[c] -= factor * below[c];
                }
            }
            const T diagonal = lu(j, j);
            for (int c = 0; c < n; ++c) {
                x[c] /= diagonal;
            }
        }
        return result;
    }

    double frobeniusNorm() const
    {
        double sum = 0;
        for (int i = 0; i < rowCount; ++i) {
            for (int j = 0; j < colCount; ++j) {
                const double value = static_cast<double>((*this)(i, j));
                sum += value * value;
            }
        }
        return std::sqrt(sum);
    }

    // The cheap row exchange the decomposition relies on: the elements stay where they are.
    void swapRows(int a, int b) { std::swap(rowPointers[a], rowPointers[b]); }

private:
    static constexpr std::size_t elementOffset(std::size_t rows)
    {
        const std::size_t pointers = rows * sizeof(T*);
        return (pointers + alignof(T) - 1) / alignof(T) * alignof(T);
    }

    static void* allocate(int rows, int cols)
    {
        const std::size_t r = static_cast<std::size_t>(rows);
        const std::size_t c = static_cast<std::size_t>(cols);
        const std::size_t limit = std::numeric_limits<std::size_t>::max() / 2;
        if (c > limit / sizeof(T) / r || elementOffset(r) > limit - r * c * sizeof(T)) {
            throw std::bad_alloc();
        }
        void* memory = std::malloc(elementOffset(r) + r * c * sizeof(T));
        if (!memory) {
            throw std::bad_alloc();
        }
        return memory;
    }

    void layRows()
    {
        rowPointers = static_cast<T**>(block);
        T* elements = reinterpret_cast<T*>(static_cast<char*>(block) + elementOffset(rowCount));
        for (int i = 0; i < rowCount; ++i) {
            rowPointers[i] = elements + static_cast<std::size_t>(i) * colCount;
        }
    }

    void copyFrom(const DenseMatrix& other)
    {
        if (!other.block) {
            return;
        }
        resize(other.rowCount, other.colCount);
        // Row by row through the pointers: a copy of a decomposed matrix reads in its exchanged order.
        for (int i = 0; i < rowCount; ++i) {
            std::copy(other.rowPointers[i], other.rowPointers[i] + colCount, rowPointers[i]);
        }
    }

    void release()
    {
        std::free(block);
        block = nullptr;
        rowPointers = nullptr;
        rowCount = 0;
        colCount = 0;
    }

    void swap(DenseMatrix& other) noexcept
    {
        std::swap(block, other.block);
        std::swap(rowPointers, other.rowPointers);
        std::swap(rowCount, other.rowCount);
        std::swap(colCount, other.colCount);
    }

    void* block = nullptr;
    T** rowPointers = nullptr;
    int rowCount = 0;
    int colCount = 0;
};
