// The media library's set-up and the memory of the players it serves.

#include "player/mpv_core.h"
#include "player/player_setup.h"

#include <QFile>
#include <QThreadPool>
#include <QTest>

#include <mpv/client.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer its own allocator serves malloc, not glibc's.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELNORA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VELNORA_ASAN)
#define VELNORA_GLIBC_MALLOC 0
#elif defined(__GLIBC__)
#define VELNORA_GLIBC_MALLOC 1
#else
#define VELNORA_GLIBC_MALLOC 0
#endif

namespace {

// Blocks stored here are never optimised away.
void *volatile g_sink = nullptr;

[[maybe_unused]] void *touched(std::size_t size)
{
    void *block = std::malloc(size);
    if (block)
        std::memset(block, 1, size);
    g_sink = block;
    return block;
}

// A frame's work memory (blocks under the mapping size, a few MiB in all,
// taken then freed): what the heap took from the system for it, and what
// it gave back once the frame freed it, in bytes. A heap may serve part of
// the frame from free space it already held; only what it took can go back.
struct FrameMemory {
    std::size_t taken = 0;
    std::size_t given = 0;
    bool kept() const { return given * 2 <= taken; }
    QString text() const { return QStringLiteral("%1 of %2 KiB taken went back").arg(given / 1024).arg(taken / 1024); }
};

constexpr std::size_t kFrameBytes = 40 * 96 * 1024;

[[maybe_unused]] FrameMemory aFrame(bool onAThread)
{
    constexpr std::size_t blockSize = 96 * 1024;
    std::size_t heldAtStart = 0;
    std::size_t heldBefore = 0;
    std::size_t heldAfter = 0;
    auto frame = [&] {
        std::vector<void *> taken;
        heldAtStart = mallinfo2().arena;
        for (std::size_t i = 0; i < kFrameBytes / blockSize; ++i)
            taken.push_back(touched(blockSize));
        heldBefore = mallinfo2().arena;
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            std::free(*it);
        heldAfter = mallinfo2().arena;
    };
    if (onAThread)
        std::thread(frame).join();
    else
        frame();
    return {heldBefore > heldAtStart ? heldBefore - heldAtStart : 0,
            heldBefore > heldAfter ? heldBefore - heldAfter : 0};
}

}  // namespace

class TestPlayerSetup : public QObject {
    Q_OBJECT
private slots:
    void initialises() { QVERIFY(velnora::initMediaLibrary()); }

    // Options that keep a lesson address from leading mpv elsewhere, and
    // https checked against the system's certificates.
    void handlesAreLockedDown_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tls-verify") << QByteArray("tls-verify") << "yes";
        QTest::newRow("tls-ca-file") << QByteArray("tls-ca-file") << velnora::tlsCaFile();
        QTest::newRow("load-unsafe-playlists") << QByteArray("load-unsafe-playlists") << "no";
        QTest::newRow("access-references") << QByteArray("access-references") << "no";
        QTest::newRow("ytdl") << QByteArray("ytdl") << "no";
        QTest::newRow("load-scripts") << QByteArray("load-scripts") << "no";
    }
    void handlesAreLockedDown()
    {
        QFETCH(QByteArray, option);
        QFETCH(QString, expected);
#if defined(Q_OS_LINUX)
        if (option == "tls-ca-file")
            QVERIFY2(QFile::exists(expected), qPrintable(expected));
#endif
        mpv_handle *handle = velnora::createPlayerHandle();
        QVERIFY(handle);
        char *value = mpv_get_property_string(handle, option.constData());
        const QString actual = QString::fromUtf8(value);
        mpv_free(value);
        mpv_terminate_destroy(handle);
        QCOMPARE(actual, expected);
    }

    void testsCanTrustAnotherCertificate()
    {
        const QString system = velnora::tlsCaFile();
        velnora::setTlsCaFile(QStringLiteral("/tmp/only-this.pem"));
        mpv_handle *handle = velnora::createPlayerHandle();
        velnora::setTlsCaFile(QString());
        QCOMPARE(velnora::tlsCaFile(), system);
        QVERIFY(handle);
        char *value = mpv_get_property_string(handle, "tls-ca-file");
        const QString actual = QString::fromUtf8(value);
        mpv_free(value);
        mpv_terminate_destroy(handle);
        QCOMPARE(actual, QStringLiteral("/tmp/only-this.pem"));
    }

    // A player's large buffers (decoded frames, video output) get mappings of
    // their own, returned to the system when freed, even after a larger one
    // was freed before them: glibc would otherwise raise the size from which
    // it maps blocks and serve the next ones from its fragmenting arenas.
    void largeBlocksStayMapped_data()
    {
        QTest::addColumn<int>("freedKb");
        QTest::addColumn<int>("nextKb");
        QTest::newRow("a frame after a larger frame") << 8 * 1024 << 1024;
        QTest::newRow("a small frame after a render buffer") << 16 * 1024 << 256;
    }
    void largeBlocksStayMapped()
    {
#if !VELNORA_GLIBC_MALLOC
        QSKIP("only glibc's own allocator is set up");
#else
        QFETCH(int, freedKb);
        QFETCH(int, nextKb);
        QVERIFY(velnora::initMediaLibrary());
        std::free(touched(std::size_t(freedKb) * 1024));

        const std::size_t mappedBefore = mallinfo2().hblkhd;
        void *next = touched(std::size_t(nextKb) * 1024);
        QVERIFY(next);
        const std::size_t mappedAfter = mallinfo2().hblkhd;
        std::free(next);
        QVERIFY2(mappedAfter >= mappedBefore + std::size_t(nextKb) * 1024,
                 "the block came from the heap, not a mapping of its own");
#endif
    }

    // Work memory that a thread takes and frees in every frame (blocks under
    // the mapping size, a few MiB in all) stays with its heap for the next
    // frame while a player lives, on the main heap and on a thread's own;
    // once the last player is gone, it goes back to the system.
    void frameWorkMemoryStaysWithTheHeap_data()
    {
        QTest::addColumn<bool>("onAThread");
        QTest::addColumn<int>("players");
        QTest::addColumn<bool>("kept");
        QTest::newRow("main heap, a player") << false << 1 << true;
        QTest::newRow("a thread's heap, a player") << true << 1 << true;
        QTest::newRow("main heap, two players") << false << 2 << true;
        QTest::newRow("main heap, players gone") << false << 0 << false;
        QTest::newRow("a thread's heap, players gone") << true << 0 << false;
    }
    void frameWorkMemoryStaysWithTheHeap()
    {
#if !VELNORA_GLIBC_MALLOC
        QSKIP("only glibc's own allocator is set up");
#else
        QFETCH(bool, onAThread);
        QFETCH(int, players);
        QFETCH(bool, kept);
        QVERIFY(velnora::initMediaLibrary());
        // Players that came and went before change nothing.
        velnora::holdFrameWorkMemory();
        velnora::releaseFrameWorkMemory();
        for (int i = 0; i < players; ++i)
            velnora::holdFrameWorkMemory();
        const FrameMemory frame = aFrame(onAThread);
        for (int i = 0; i < players; ++i)
            velnora::releaseFrameWorkMemory();
        if (frame.taken < kFrameBytes / 8)
            QSKIP(qPrintable(QStringLiteral("the heap had the frame's memory already: ") + frame.text()));
        QVERIFY2(frame.kept() == kept, qPrintable(frame.text()));
#endif
    }

    // A player's core holds the frames' work memory from its making until
    // its handle is shut down.
    void aPlayerHoldsFrameWorkMemoryForItsLife()
    {
#if !VELNORA_GLIBC_MALLOC
        QSKIP("only glibc's own allocator is set up");
#else
        QVERIFY(velnora::initMediaLibrary());
        auto *core = new velnora::MpvCore(velnora::createPlayerHandle());
        QVERIFY(core->handle());
        const FrameMemory whileLiving = aFrame(false);
        delete core;
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        const FrameMemory afterwards = aFrame(false);
        if (whileLiving.taken < kFrameBytes / 8 || afterwards.taken < kFrameBytes / 8)
            QSKIP("the heap had the frames' memory already");
        QVERIFY2(whileLiving.kept(), qPrintable(whileLiving.text()));
        QVERIFY2(!afterwards.kept(), qPrintable(afterwards.text()));
#endif
    }
};

QTEST_GUILESS_MAIN(TestPlayerSetup)

#include "tst_player_setup.moc"
