/*
 * Turns comma-separated text into columns of floats, doubles or strings, with an optional header
 * record per column. File input is opened once, its first line picks one of two line parsers, and
 * the file is then read again from the start, line by line. Text already in memory goes through
 * the plain parser alone. Both parsers share a counter kept by the reading loop, which tells
 * header lines from data lines while the caller wants headers. Output vectors only grow, so a
 * caller who wants a fresh table passes empty ones.
 */
#include "SpectralCsv.h"

#include "CalibrationLogging.h"

#include <QDebug>
#include <QFile>
#include <QList>

namespace {

const QByteArray headerEndMarker = "<--END_OF_HEADER-->";
const QByteArray exportLayoutPrefix = "Date Saved,";
const QByteArray exportDataPrefix = "Spectral Data";
constexpr int plainHeaderLines = 5;
constexpr int exportHeaderLines = 121;

// A field that is not a number becomes 0 instead of failing the line, so its column still gains
// one value and the rows stay aligned. Trimming takes the line end off the last field.
void convert(const QByteArray& field, float& out)
{
    bool ok = false;
    const float value = field.trimmed().toFloat(&ok);
    out = ok ? value : 0.0f;
}

void convert(const QByteArray& field, double& out)
{
    bool ok = false;
    const double value = field.trimmed().toDouble(&ok);
    out = ok ? value : 0.0;
}

// Text fields stand as they are, line end included; Latin-1 bytes are kept byte for byte.
void convert(const QByteArray& field, std::string& out)
{
    out = field.toStdString();
}

// Whole decimal numbers only: "400" gives 400, while "400.5" or an empty field gives 0.
int32_t integerField(const QByteArray& field)
{
    bool ok = false;
    const int value = field.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// Grows but never shrinks, so a line with fewer fields than an earlier one leaves the records of
// the other columns alone.
void growTo(std::vector<SpectrumHeader>& headers, int count)
{
    if (int(headers.size()) < count) {
        headers.resize(size_t(count));
    }
}

template <class Columns>
void growTo(Columns& columns, int count)
{
    if (int(columns.size()) < count) {
        columns.resize(size_t(count));
    }
}

// One line of the plain layout; lineCounter counts the lines seen while a header is wanted.
template <class Columns>
bool parsePlainLine(const QByteArray& line, Columns& columns, std::vector<SpectrumHeader>* headers, int& lineCounter)
{
    const QList<QByteArray> fields = line.split(',');
    // Header lines widen the table too, so a file with a header but no data ends with columns that
    // are all empty.
    growTo(columns, fields.size());
    // Without a header wanted, the first line already counts as data.
    if (headers) {
        const int headerLine = lineCounter++;
        if (headerLine < plainHeaderLines) {
            growTo(*headers, fields.size());
            for (int k = 0; k < fields.size(); ++k) {
                SpectrumHeader& header = (*headers)[size_t(k)];
                switch (headerLine) {
                case 0:
                    header.name = fields[k].trimmed().toStdString();
                    break;
                case 1:
                    header.firstWavelength = integerField(fields[k]);
                    break;
                case 2:
                    header.lastWavelength = integerField(fields[k]);
                    break;
                case 3:
                    header.step = integerField(fields[k]);
                    break;
                default:
                    // The fifth line must carry the marker in each of its fields; one differing
                    // field rejects the line.
                    if (fields[k].trimmed() != headerEndMarker) {
                        return false;
                    }
                }
            }
            return true;
        }
    }
    for (int k = 0; k < fields.size(); ++k) {
        // The element type of the columns selects the convert overload.
        typename Columns::value_type::value_type value;
        convert(fields[k], value);
        // A line shorter than the others adds nothing to the columns on its right, so columns can
        // end up with different lengths.
        columns[size_t(k)].push_back(std::move(value));
    }
    return true;
}

// One line of the export layout: field 0 is a label, the values start at field 1.
template <class Columns>
bool parseExportLine(const QByteArray& line, Columns& columns, std::vector<SpectrumHeader>* headers, int& lineCounter)
{
    const QList<QByteArray> fields = line.split(',');
    growTo(columns, fields.size() - 1);
    if (headers) {
        const int headerLine = lineCounter++;
        if (headerLine < exportHeaderLines) {
            if (headerLine == 1) {
                growTo(*headers, fields.size() - 1);
                for (int k = 1; k < fields.size(); ++k) {
                    SpectrumHeader& header = (*headers)[size_t(k - 1)];
                    header.name = fields[k].trimmed().toStdString();
                    header.firstWavelength = 380;
                    header.lastWavelength = 780;
                    header.step = 1;
                }
            }
            return true;
        }
    }
    // A line without a comma passes and adds nothing. When no header is wanted, the opening "Date
    // Saved," line already fails this test, so export files need a header vector.
    if (fields.size() >= 2 && !fields[0].startsWith(exportDataPrefix)) {
        return false;
    }
    for (int k = 1; k < fields.size(); ++k) {
        typename Columns::value_type::value_type value;
        convert(fields[k], value);
        columns[size_t(k - 1)].push_back(std::move(value));
    }
    return true;
}

// A file URL names the local path behind "file://"; on Windows the drive letter follows a third
// slash, which is dropped, elsewhere that slash begins the absolute path and is kept.
QString localPath(const QString& path)
{
    QString local = path.trimmed();
#ifdef Q_OS_WIN
    local.remove(QStringLiteral("file:///"));
#else
    local.replace(QStringLiteral("file:///"), QStringLiteral("/"));
#endif
    return local;
}

template <class Columns>
bool readFile(const QString& path, Columns& columns, std::vector<SpectrumHeader>* headers)
{
    QFile file(localPath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCalibration) << file.errorString();
        return false;
    }
    const bool exportLayout = QString::fromUtf8(file.readLine()).startsWith(QString::fromLatin1(exportLayoutPrefix));
    // The line read for the layout test belongs to the header and must be counted by the parser,
    // hence the return to the start.
    file.seek(0);
    int lineCounter = 0;
    bool result = true;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        result = exportLayout ? parseExportLine(line, columns, headers, lineCounter)
                              : parsePlainLine(line, columns, headers, lineCounter);
        // Values from the lines before the rejected one stay in the columns although the result is
        // false.
        if (!result) {
            break;
        }
    }
    // Catches an empty file and one that holds header lines only.
    if (columns.empty() || columns[0].empty()) {
        return false;
    }
    return result;
}

template <class Columns>
void parseBytes(const QByteArray& bytes, Columns& columns, std::vector<SpectrumHeader>* headers)
{
    int lineCounter = 0;
    int start = 0;
    // The search starts one past the line's first byte, so a line feed there belongs to the line.
    for (int end = bytes.indexOf('\n', start + 1); end >= 0; end = bytes.indexOf('\n', start + 1)) {
        // The parser's verdict is not used, so a rejected header line does not stop the reading.
        // For "1,2\n3,4\n" the first line is bytes 0 to 3, line feed included, and the next starts
        // at 4.
        parsePlainLine(bytes.mid(start, end + 1 - start), columns, headers, lineCounter);
        start = end + 1;
    }
}

} // namespace

bool readSpectralCsv(const QString& path, FloatColumns& columns, std::vector<SpectrumHeader>* headers)
{
    return readFile(path, columns, headers);
}

bool readSpectralCsv(const QString& path, DoubleColumns& columns, std::vector<SpectrumHeader>* headers)
{
    return readFile(path, columns, headers);
}

bool readSpectralCsv(const QString& path, TextColumns& columns, std::vector<SpectrumHeader>* headers)
{
    return readFile(path, columns, headers);
}

void parseSpectralCsv(const QByteArray& bytes, FloatColumns& columns, std::vector<SpectrumHeader>* headers)
{
    parseBytes(bytes, columns, headers);
}

void parseSpectralCsv(const QByteArray& bytes, DoubleColumns& columns, std::vector<SpectrumHeader>* headers)
{
    parseBytes(bytes, columns, headers);
}

void parseSpectralCsv(const QByteArray& bytes, TextColumns& columns, std::vector<SpectrumHeader>* headers)
{
    parseBytes(bytes, columns, headers);
}
