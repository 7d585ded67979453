#include "support/test_support.h"

#include <QCoreApplication>

#include <memory>

namespace velnora::testing {

bool queuedCallsRan(int timeoutMs)
{
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *ran; }, timeoutMs);
}

}  // namespace velnora::testing
