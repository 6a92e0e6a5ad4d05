#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The camera's own encoder: appends big-endian fields byte by byte and writes variants in the
// data-stream layout of version 15 by hand, so that it shares no code with the client's encoder.
class CameraWireWriter
{
public:
    CameraWireWriter& u8(quint8 value);
    CameraWireWriter& u16(quint16 value);
    CameraWireWriter& u32(quint32 value);
    CameraWireWriter& i32(qint32 value) { return u32(quint32(value)); }
    CameraWireWriter& u64(quint64 value);
    CameraWireWriter& i64(qint64 value) { return u64(quint64(value)); }
    CameraWireWriter& f64(double value);
    CameraWireWriter& boolean(bool value) { return u8(value ? 1 : 0); }
    // UTF-8 text, zero-padded to width (cut when longer).
    CameraWireWriter& text(const QString& value, int width);
    CameraWireWriter& raw(const QByteArray& value);
    CameraWireWriter& zeros(int count);
    // One variant (bool, int, uint, double, QString, QByteArray or a list of these); false for others.
    bool variant(const QVariant& value);
    CameraWireWriter& variantList(const QVariantList& list);

    const QByteArray& bytes() const { return m_bytes; }
    int size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};
