#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

// A calibration package under construction for tests: members in the order added, written as a
// zip with libzip. The helpers make the member kinds a package holds (Lua metadata, PFM images,
// CSV tables) and hostile ones. A plain value; one thread at a time.
class CalibrationPackage
{
public:
    // Appends a member; names may repeat, the archive keeps them in this order.
    CalibrationPackage& add(const QString& name, const QByteArray& bytes);
    // The root meta.dat naming each sensor's id: sensor index -> id.
    CalibrationPackage& addSensorIds(const std::vector<std::pair<int, uint32_t>>& ids,
                                     const QString& name = QStringLiteral("meta.dat"));
    // A member in the sensor's folder, "<8 upper-case hex digits>/<name>".
    CalibrationPackage& addSensorMember(uint32_t sensorId, const QString& name, const QByteArray& bytes);

    // Writes the zip (replacing a file there); false when libzip fails.
    bool write(const QString& path) const;
    // Writes the package as dev_calib_<prefix>v<version, 8 digits>_<device>_<suffix>.zip into
    // directory and returns the path, empty when writing failed.
    QString writeInto(const QString& directory, const QString& fileName) const;

    // "dev_calib_x_v0000000<version>_<device>_<stamp>.zip".
    static QString fileName(int version, const QString& deviceId, const QString& stamp);
    static QString sensorFolder(uint32_t sensorId);

    // A one-channel PFM: "Pf\n<w> <h>\n<scale>\n" then the values, big-endian when scale > 0.
    static QByteArray pfm(int width, int height, const std::vector<float>& values, const char* scale = "-1.0");
    // Header text as given followed by raw data bytes.
    static QByteArray rawPfm(const QByteArray& header, const QByteArray& data);
    // A Lua 0-based array literal {[0]=a, b, c}.
    static QByteArray luaArray(const std::vector<double>& values);
    // A 0-based 3 x 3 matrix literal, row-major values.
    static QByteArray luaMatrix(const std::vector<double>& values);
    // The chunk compiled to Lua 5.2 bytecode with lua_dump; empty when it does not compile.
    static QByteArray luaBytecode(const QByteArray& source);

    // Hostile chunks: each must fail to run, and promptly.
    static QByteArray endlessLoop();
    static QByteArray memoryBomb();
    static QByteArray printCall();

private:
    std::vector<std::pair<QString, QByteArray>> members;
};
