#pragma once

#include "IxaGuideHelper.h"

// The program's guide helper as a QML type a test can make (the program makes its own with the
// section it targets): it opens the guide beside the test runner through QDesktopServices, where
// the test's handler records the address. GUI thread.
class GuideHelperForTests : public IxaGuideHelper
{
    Q_OBJECT

public:
    explicit GuideHelperForTests(QObject* parent = nullptr)
        : IxaGuideHelper(QString(), parent)
    {
    }
};
