// Any bytes as a file given to the stitcher's data store: a saved value table, or a capture-metadata
// export (a ".metadata" name) whose camera blocks become the rig's lens values. The first byte picks
// the kind, whether the name comes as a "file://" address and whether the sources are square; the
// store then serves what the stage asks of it on a frame: the principal points, a camera's lens
// update with its diameter from the table, the intrinsics check, the slice layout and every camera
// record. A bad file is a stitcher error or leaves the store as it was; nothing else escapes.
#include "Datastorage.h"
#include "FuzzQtSupport.h"
#include "StitcherException.h"
#include "StitcherParameters.h"

#include <QPointF>
#include <QTemporaryDir>
#include <QVariant>
#include <QtGlobal>
#include <cstdint>

namespace {

struct Scratch
{
    QTemporaryDir dir{fuzzScratchFolderTemplate()};
    QString values = dir.filePath(QStringLiteral("stitcher.values"));
    QString metadata = dir.filePath(QStringLiteral("capture.metadata"));
    QString saved = dir.filePath(QStringLiteral("saved.values"));
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

// Raises only the stitcher's own error.
template <class Call>
void guarded(Call call)
{
    try {
        call();
    } catch (const StitcherException&) {
    }
}

// What the stage's frame loop asks of the store after its init.
void serveFrame(Datastorage& store, bool extraFlows)
{
    for (const QVariant& centre : store.valueList(QStringLiteral("c"), 1, 8)) {
        volatile qreal x = centre.toPointF().x();
        (void)x;
    }
    guarded(
        [&] { store.setCameraParameters(2, 10, 1, 2, 1000, 1010, 30, -5, 2, 195, 800, 801, 0.01, 0.02, 0.03, 0.04); });
    guarded([&] { store.checkIntrinsics(); });
    guarded([&] { store.updateSliceLayout(extraFlows, 90.0f, -90.0f, 6); });
    for (int i = -1; i < store.cameraCount(); ++i) {
        guarded([&] { store.cameraParameters(i); });
    }
    store.allCamerasAtOrigin();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The store reports unreadable files at debug level.
    dropQtMessages();
    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t control = data[0];
    const Scratch& s = scratch();
    const QString& path = control & 1 ? s.metadata : s.values;
    writeFuzzFile(path, data + 1, size - 1);
    StitcherParameters parameters;
    if (control & 4) {
        parameters.inputHeight = 1080.0f;
    }
    Datastorage store(&parameters);
    store.setValue(QStringLiteral("d1"), 1980.0f);
    guarded([&] { store.load(control & 2 ? QStringLiteral("file://") + path : path); });
    serveFrame(store, control & 8);
    if (control & 16) {
        store.save(s.saved);
    }
    return 0;
}
