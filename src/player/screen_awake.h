#pragma once

#include <QObject>

namespace velnora {

// Keeps the display from blanking while active. On Windows through
// SetThreadExecutionState; elsewhere through the freedesktop screen saver
// service on the session D-Bus (Inhibit / UnInhibit). Without a session bus
// or without that service it quietly does nothing. Calls are asynchronous;
// the UI thread never waits for the bus.
class ScreenAwake : public QObject {
    Q_OBJECT
public:
    explicit ScreenAwake(QObject *parent = nullptr);
    ~ScreenAwake() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);

private:
    void inhibit();
    void uninhibit();

    bool m_active = false;
    bool m_requestPending = false;  // an Inhibit call awaits its reply
    bool m_holdsCookie = false;
    uint m_cookie = 0;
};

}  // namespace velnora
