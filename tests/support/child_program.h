#pragma once

#include <QString>

namespace velnora::testing {

// The plumbing of the small programs that tests start as second processes:
// a line to the test on standard output, a reason on standard error, and a
// count of the system's failure lines ("Hata: ...") logged meanwhile.
class ChildProgram {
public:
    // Starts counting the failure lines; log output still goes where it went.
    explicit ChildProgram(const QString &name);

    // One line to the test, flushed at once (the test may kill us next).
    static void say(const QString &line);
    // Writes "<name>: <why>" to standard error; returns the exit status 1.
    int fail(const QString &why) const;
    // Failure lines logged since the start.
    static int failuresLogged();

private:
    QString m_name;
};

}  // namespace velnora::testing
