// Any bytes as the update distribution's release manifest, read by the update check of "Ixa_Remote"
// 2.0.0 through the slot its download's completion calls. Every answer ends the check in a state that
// says what was found: a version newer, the same or older, or an error.
#include "AWSUpdateChecker.h"
#include "FuzzQtSupport.h"
#include "LeakCheckAtExit.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdint>
#include <cstdlib>

namespace {

AWSUpdateChecker& checker()
{
    static AWSUpdateChecker* checker = [] {
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
        auto* made = new AWSUpdateChecker;
        made->setApplicationName(QStringLiteral("Ixa_Remote"));
        return made;
    }();
    return *checker;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    leakCheckAtExitOnly(argc, argv);
    startFuzzApplication("update_check_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AWSUpdateChecker& check = checker();
    const QByteArray answer(reinterpret_cast<const char*>(data), int(size));
    if (!QMetaObject::invokeMethod(&check, "parseManifest", Qt::DirectConnection, Q_ARG(QByteArray, answer))) {
        std::abort();
    }
    const AWSUpdateChecker::UpdateState state = check.updateState();
    if (state == AWSUpdateChecker::NO_DOWNLOAD || state == AWSUpdateChecker::MANIFEST_DOWNLOAD) {
        std::abort();
    }
    return 0;
}
