// Reading the legal notice's kind of text on the GUI thread: the text file loader against the
// plain way, QFile::readAll, QString::fromUtf8 and replacing CR LF.
#include "RatioReporter.h"
#include "TextFileLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kBytes = 500 * 1024;

// About 500 KB of notice text with CR LF line ends, a few characters outside ASCII among it.
const QString& textFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("notice.txt"));
        QByteArray text;
        int line = 0;
        while (text.size() < kBytes)
            text += "Copyright \xc2\xa9 2010-2017 contributors of component " + QByteArray::number(line++) +
                    ", licensed under the terms that follow.\r\n";
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(text.left(kBytes));
        return file;
    }();
    return path;
}

void BM_TextFileLoader(benchmark::State& state)
{
    const QString path = textFile();
    for (auto _ : state) {
        TextFileLoader loader;
        loader.setFileName(path);
        benchmark::DoNotOptimize(loader.fileContent().size());
    }
}
BENCHMARK(BM_TextFileLoader)->Unit(benchmark::kMicrosecond);

void BM_ReadAll(benchmark::State& state)
{
    const QString path = textFile();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the text");
            return;
        }
        QString text = QString::fromUtf8(file.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RatioReporter::runAndPrintRatio(&argc, argv, "text file load / readAll", "BM_TextFileLoader", "BM_ReadAll");
}
