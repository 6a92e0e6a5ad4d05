#pragma once

// A 3 x 3 float matrix, row-major: element (r, c) at m[3r + c]. A plain value.
struct Matrix3
{
    float m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

    float at(int row, int column) const { return m[3 * row + column]; }

    // a x b, accumulated in float.
    static Matrix3 multiply(const Matrix3& a, const Matrix3& b);
    // s x m elementwise.
    static Matrix3 scale(float s, const Matrix3& m);
    // Adjugate over determinant in double; a singular matrix gives all zeros.
    static Matrix3 inverse(const Matrix3& m);
    // Every element divided by the largest of the rows' sums of positive elements.
    static Matrix3 normalised(const Matrix3& m);

    void transpose();
    void copy(const Matrix3& from);
    // Each element and a blank, a line end after every row, to standard output.
    void print() const;
};

// Three floats.
struct Vector3
{
    float v[3] = {0, 0, 0};

    void copy(const Vector3& from);
};
