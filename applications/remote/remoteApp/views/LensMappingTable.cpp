#include "LensMappingTable.h"

#include <cmath>

namespace LensMappingTable {

namespace {

double curve(double b, int i)
{
    return 2.0 * FirstStep / b * std::sin(b * i / 2.0);
}

// The bend b of the curve that ends at LastValue: the curve falls as b grows over (0, 2pi/651).
double bend()
{
    double low = 1e-9;
    double high = 3.14159265358979 / (Size - 1);
    for (int step = 0; step < 200; ++step) {
        const double mid = (low + high) / 2;
        (curve(mid, Size - 1) > LastValue ? low : high) = mid;
    }
    return (low + high) / 2;
}

} // namespace

QVector<double> rawValues()
{
    const double b = bend();
    QVector<double> values(Size);
    for (int i = 0; i < Size; ++i) {
        values[i] = curve(b, i);
    }
    values[0] = 0;
    values[1] = FirstStep;
    values[2] = SecondValue;
    values[Size - 1] = LastValue;
    return values;
}

QVector<float> normalised()
{
    const QVector<double> raw = rawValues();
    QVector<float> table(Size);
    for (int i = 0; i < Size; ++i) {
        table[i] = float(raw[i] / LastValue);
    }
    return table;
}

} // namespace LensMappingTable
