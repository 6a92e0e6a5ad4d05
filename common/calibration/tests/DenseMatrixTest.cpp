/*
 * Checks DenseMatrix by its results: value semantics, resizing, multiplication, LU decomposition
 * with row exchanges, and inversion. matrixOf turns nested lists into a matrix, and
 * expectThrowsText pins the exact text of a std::runtime_error. The decomposition test reuses one
 * pair of output matrices from step to step, so its order matters: the last checks read what an
 * earlier step left there.
 */
#include "DenseMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Takes the column count from the first row, so there must be at least one row, and no later row
// may be shorter than the first.
DenseMatrix<double> matrixOf(const std::vector<std::vector<double>>& rows)
{
    DenseMatrix<double> m(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), 0.0);
    for (int i = 0; i < m.rows(); ++i) {
        for (int j = 0; j < m.cols(); ++j) {
            m(i, j) = rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
        }
    }
    return m;
}

// Catches std::runtime_error only; an exception of another type leaves the helper and fails the
// test through GoogleTest.
void expectThrowsText(const std::function<void()>& operation, const std::string& text)
{
    try {
        operation();
        ADD_FAILURE() << "expected \"" << text << "\"";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), text);
    }
}

} // namespace

TEST(DenseMatrix, CopiesAreDeepAndAnEmptyAssignmentFreesTheTarget)
{
    DenseMatrix<double> original = matrixOf({{1, 2}, {3, 4}});
    DenseMatrix<double> copy(original);
    copy(0, 1) = 20;
    EXPECT_EQ(original(0, 1), 2);
    DenseMatrix<double> assigned;
    assigned = original;
    original(1, 0) = 30;
    EXPECT_EQ(assigned(1, 0), 3);

    assigned = DenseMatrix<double>();
    EXPECT_EQ(assigned.rows(), 0);
    EXPECT_EQ(assigned.cols(), 0);
    EXPECT_DOUBLE_EQ(assigned.frobeniusNorm(), 0);
}

TEST(DenseMatrix, ResizingToTheSameShapeKeepsTheElements)
{
    DenseMatrix<int> m(2, 3, 7);
    // The address of an element shows that a same-shape resize keeps the storage itself, not just
    // equal values.
    const int* before = &m(1, 2);
    m.resize(2, 3);
    EXPECT_EQ(&m(1, 2), before);
    EXPECT_EQ(m(1, 2), 7);
    m.resize(3, 2);
    EXPECT_EQ(m.rows(), 3);
    EXPECT_EQ(m.cols(), 2);
    // A negative size must throw before the shape changes; the row count is still 3 afterwards.
    EXPECT_THROW(m.resize(-1, 2), std::invalid_argument);
    EXPECT_EQ(m.rows(), 3);
}

TEST(DenseMatrix, MultipliesOnlyMatchingShapes)
{
    const DenseMatrix<double> a = matrixOf({{1, 2, 3}, {4, 5, 6}});
    const DenseMatrix<double> b = matrixOf({{1, 0, 2, -1}, {0, 1, 1, 0}, {2, 1, 0, 1}});
    const DenseMatrix<double> product = a.multiply(b);
    ASSERT_EQ(product.rows(), 2);
    ASSERT_EQ(product.cols(), 4);
    // Worked for two elements: (0,0) is 1*1 + 2*0 + 3*2 = 7, and (1,2) is 4*2 + 5*1 + 6*0 = 13.
    const double expected[2][4] = {{7, 5, 4, 2}, {16, 11, 13, 2}};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(product(i, j), expected[i][j]) << i << "," << j;
        }
    }
    // A 2x3 matrix times itself pairs 3 columns with 2 rows.
    expectThrowsText([&] { a.multiply(a); }, "inner dimensions must agree");
    // The squares 1 + 4 + 9 + 16 + 25 + 36 add up to 91.
    EXPECT_DOUBLE_EQ(a.frobeniusNorm(), std::sqrt(91.0));
}

TEST(DenseMatrix, DecompositionCountsExchangesAndKeepsTheUpperRowOnATie)
{
    DenseMatrix<double> lu;
    DenseMatrix<int> permutation;
    matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}).decomposeLU(lu, permutation);
    // The permutation has one row more than the matrix. That last entry starts at the matrix size
    // and grows by one per exchange, so it stays 3 for this 3x3 identity.
    ASSERT_EQ(permutation.rows(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(permutation(i, 0), i);
    }

    // Equal magnitudes in the first column: no exchange.
    matrixOf({{2, 1}, {-2, 3}}).decomposeLU(lu, permutation);
    EXPECT_EQ(permutation(0, 0), 0);
    EXPECT_EQ(permutation(2, 0), 2);
    // Both factors share one matrix, with multipliers below the diagonal: -2 / 2 = -1, then 3 -
    // (-1 * 1) = 4 on the diagonal.
    EXPECT_EQ(lu(1, 0), -1);
    EXPECT_EQ(lu(1, 1), 4);

    // A larger lower row is exchanged up, once.
    const DenseMatrix<double> m = matrixOf({{1, 2}, {3, 4}});
    m.decomposeLU(lu, permutation);
    EXPECT_EQ(permutation(0, 0), 1);
    EXPECT_EQ(permutation(1, 0), 0);
    EXPECT_EQ(permutation(2, 0), 3);
    EXPECT_EQ(lu(0, 0), 3);
    EXPECT_DOUBLE_EQ(lu(1, 0), 1.0 / 3);
    EXPECT_DOUBLE_EQ(lu(1, 1), 2 - 4.0 / 3);
    EXPECT_EQ(m(0, 0), 1) << "the decomposed matrix stays as it was";

    // A singular matrix fails without touching the outputs of an earlier decomposition.
    expectThrowsText([&] { matrixOf({{1, 2}, {2, 4}}).decomposeLU(lu, permutation); }, "matrix is degenerate");
    // The second row was twice the first, which leaves a zero pivot. The outputs still hold the
    // factors of {{1, 2}, {3, 4}}.
    EXPECT_EQ(lu(0, 0), 3);
    EXPECT_EQ(permutation(2, 0), 3);
}

TEST(DenseMatrix, InvertsThroughTheDecomposition)
{
    struct Case
    {
        double value;
        bool invertible;
    };
    // The pivot limit applies to the magnitude and lets 1e-7 itself through, while 9.9e-8 is
    // already degenerate.
    for (const Case c : {Case{4, true}, Case{-1e-7, true}, Case{1e-7, true}, Case{9.9e-8, false}, Case{0, false}}) {
        const DenseMatrix<double> m(1, 1, c.value);
        if (c.invertible) {
            EXPECT_EQ(m.inverse()(0, 0), 1 / c.value) << c.value;
        } else {
            expectThrowsText([&] { m.inverse(); }, "matrix is degenerate");
        }
    }

    const DenseMatrix<double> identity = matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    const DenseMatrix<double> inverted = identity.inverse();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(inverted(i, j), identity(i, j));
        }
    }

    // Needs row exchanges: the product with its inverse is the identity.
    const DenseMatrix<double> m = matrixOf({{0, 2, 1}, {1, 1, 0}, {3, 0, 1}});
    // The first pivot position holds 0, so elimination can't start without an exchange. Dividing
    // by 3 rounds, hence the small tolerance.
    const DenseMatrix<double> product = m.multiply(m.inverse());
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(product(i, j), i == j ? 1 : 0, 1e-14) << i << "," << j;
        }
    }

    const DenseMatrix<double> wide(2, 3, 1.0);
    DenseMatrix<double> lu;
    DenseMatrix<int> permutation;
    expectThrowsText([&] { wide.decomposeLU(lu, permutation); }, "can only decompose square matrices");
    expectThrowsText([&] { wide.inverse(); }, "can only decompose square matrices");
}
