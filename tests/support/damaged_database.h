#pragma once

// Database files of the embedded store damaged on purpose.

#include "backend/embedded/document_database.h"

#include <QDir>
#include <QFile>

namespace velnora::testing {

enum class Damage {
    NotADatabase,  // the whole file overwritten: no SQLite header
    BrokenPages,   // the header and the schema kept, every later page garbage
};

// Makes a store with a few documents in directory, closes it, and damages
// its file. False when any step failed.
inline bool makeDamagedDatabase(const QString &directory, Damage damage)
{
    {
        DocumentDatabase db;
        if (!db.open(directory))
            return false;
        QList<WriteOp> ops;
        for (int i = 0; i < 200; ++i)
            ops << WriteOp::set(QStringLiteral("courses/c%1").arg(i),
                                ValueMap{{"title", QStringLiteral("Kurs %1 ").arg(i).repeated(20)}});
        if (!db.writeBatch(ops))
            return false;
    }  // closed: the log is written back into the file
    QFile file(QDir(directory).filePath(DocumentDatabase::fileName()));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    const qint64 start = damage == Damage::NotADatabase ? 0 : 4096;
    if (size <= start + 4096)
        return false;
    QByteArray garbage(size - start, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char &b : garbage) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x);
    }
    return file.seek(start) && file.write(garbage) == garbage.size();
}

}  // namespace velnora::testing
