/*
 * Builds a message by appending to one byte array. The wider integers are split into bytes by
 * shifting, highest first, so the result does not depend on the host's byte order. Most methods
 * return the writer so that calls chain, while variant() returns whether it knew the type and has
 * written nothing when it did not.
 */
#include "CameraWireWriter.h"

#include <cstring>

CameraWireWriter& CameraWireWriter::u8(quint8 value)
{
    m_bytes.append(char(value));
    return *this;
}

CameraWireWriter& CameraWireWriter::u16(quint16 value)
{
    u8(quint8(value >> 8));
    return u8(quint8(value));
}

CameraWireWriter& CameraWireWriter::u32(quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        u8(quint8(value >> shift));
    return *this;
}

CameraWireWriter& CameraWireWriter::u64(quint64 value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        u8(quint8(value >> shift));
    return *this;
}

// Copies the bit pattern, so the value goes out as eight IEEE 754 bytes with no rounding.
CameraWireWriter& CameraWireWriter::f64(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return u64(bits);
}

// The width counts UTF-8 bytes, not characters. Text that fills it has no terminating zero.
CameraWireWriter& CameraWireWriter::text(const QString& value, int width)
{
    QByteArray utf8 = value.toUtf8().left(width);
    m_bytes.append(utf8);
    return zeros(width - utf8.size());
}

CameraWireWriter& CameraWireWriter::raw(const QByteArray& value)
{
    m_bytes.append(value);
    return *this;
}

CameraWireWriter& CameraWireWriter::zeros(int count)
{
    m_bytes.append(QByteArray(count, '\0'));
    return *this;
}

bool CameraWireWriter::variant(const QVariant& value)
{
    // Type id, null flag, then the value.
    switch (value.userType()) {
    case QMetaType::Bool:
        u32(1).u8(0).boolean(value.toBool());
        return true;
    case QMetaType::Int:
        u32(2).u8(0).i32(value.toInt());
        return true;
    case QMetaType::UInt:
        u32(3).u8(0).u32(value.toUInt());
        return true;
    case QMetaType::Double:
        u32(6).u8(0).f64(value.toDouble());
        return true;
    case QMetaType::QString: {
        const QString s = value.toString();
        u32(10).u8(0);
        if (s.isNull()) {
            u32(0xFFFFFFFF);
            return true;
        }
        // The length is in bytes, two per UTF-16 unit: "abc" writes 6. A null string has the
        // all-ones length above, an empty one 0.
        u32(quint32(s.size() * 2));
        for (QChar c : s)
            u16(c.unicode());
        return true;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        u32(12).u8(0);
        if (b.isNull())
            u32(0xFFFFFFFF);
        else
            u32(quint32(b.size())).raw(b);
        return true;
    }
    case QMetaType::QVariantList:
        u32(9).u8(0);
        variantList(value.toList());
        return true;
    default:
        return false;
    }
}

// The element count comes first; each element then carries its own type id, so lists can nest.
CameraWireWriter& CameraWireWriter::variantList(const QVariantList& list)
{
    u32(quint32(list.size()));
    for (const QVariant& element : list)
        variant(element);
    return *this;
}
