#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The home screen's actions.
class HomePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit HomePageState(QObject *parent = nullptr);

    // Signs the account out without waiting; a failure is not shown. The
    // router's guard takes the user to the sign-in screen.
    Q_INVOKABLE void signOut();
};

}  // namespace velnora
