/*
 * Does the arithmetic on small row-major matrices that are passed around as plain values. The
 * static functions build their result in a separate matrix, so it may be assigned back to an
 * operand, while transpose and copy change the object itself. Only inverse computes in double
 * before narrowing to float.
 */
#include "Matrix3.h"

#include <cstdio>
#include <utility>

Matrix3 Matrix3::multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[3 * r + c] = a.at(r, 0) * b.at(0, c) + a.at(r, 1) * b.at(1, c) + a.at(r, 2) * b.at(2, c);
        }
    }
    return out;
}

Matrix3 Matrix3::scale(float s, const Matrix3& m)
{
    Matrix3 out;
    for (int i = 0; i < 9; ++i) {
        out.m[i] = s * m.m[i];
    }
    return out;
}

// Expands the determinant along the first row from the cofactors, then divides the transposed
// cofactors by it. For the diagonal 2, 4, 5 the first cofactor is 20 and the determinant 40, so
// the first element becomes 0.5. Only a determinant of exactly zero counts as singular.
Matrix3 Matrix3::inverse(const Matrix3& m)
{
    const double a = m.m[0], b = m.m[1], c = m.m[2];
    const double d = m.m[3], e = m.m[4], f = m.m[5];
    const double g = m.m[6], h = m.m[7], i = m.m[8];
    const double cofactors[9] = {
        e * i - f * h,    -(d * i - f * g), d * h - e * g,    //
        -(b * i - c * h), a * i - c * g,    -(a * h - b * g), //
        b * f - c * e,    -(a * f - c * d), a * e - b * d,
    };
    const double determinant = a * cofactors[0] + b * cofactors[1] + c * cofactors[2];
    Matrix3 out;
    if (determinant == 0.0) {
        return out;
    }
    const double reciprocal = 1.0 / determinant;
    // The adjugate is the transposed cofactor matrix.
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            out.m[3 * r + col] = float(cofactors[3 * col + r] * reciprocal);
        }
    }
    return out;
}

// Negative elements are left out of the sums but are still divided. Rows (1, -2, 3), (1, 1, 1) and
// (0, 0, 2) sum to 4, 3 and 2, so everything is divided by 4.
Matrix3 Matrix3::normalised(const Matrix3& m)
{
    float largest = 0.0f;
    for (int r = 0; r < 3; ++r) {
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c) {
            if (m.at(r, c) > 0.0f) {
                sum += m.at(r, c);
            }
        }
        if (r == 0 || sum > largest) {
            largest = sum;
        }
    }
    Matrix3 out;
    for (int i = 0; i < 9; ++i) {
        out.m[i] = m.m[i] / largest;
    }
    return out;
}

void Matrix3::transpose()
{
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
}

void Matrix3::copy(const Matrix3& from)
{
    *this = from;
}

void Matrix3::print() const
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            std::printf("%g ", double(at(r, c)));
        }
        std::printf("\n");
    }
}

void Vector3::copy(const Vector3& from)
{
    *this = from;
}
