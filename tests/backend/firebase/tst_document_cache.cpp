// The local copy of the documents an account has seen: kept per project and
// account across runs, gone at sign-out, never shown to another account.
#include "support/test_support.h"

#include "backend/firebase/document_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velnora;
using namespace velnora::firebase;
using velnora::testing::waitFor;

namespace {

// Project id shared by the caches and by the tests that work out a file name with fileFor, since
// the name depends on the project as well as on the account.
const QString kProject = QStringLiteral("demo-velnora");

// Builds the snapshot of a document that exists, with the last path segment as its id, so
// "users/u1" gets the id "u1". Documents known to be missing are written out by hand with exists
// set to false.
DocumentSnapshot doc(const QString &path, const ValueMap &data)
{
    return DocumentSnapshot{path, path.section(u'/', -1), true, data};
}

// Turns the cache's asynchronous lookup into a plain value. The result is nullopt when the cache
// holds nothing for the path and also when waitFor gives up, so a test that dereferences it relies
// on a hit.
std::optional<DocumentSnapshot> lookup(DocumentCache &cache, const QString &path)
{
    auto future = cache.lookup(path);
    if (!waitFor(future))
        return std::nullopt;
    return future.result();
}

}  // namespace

// Plays several runs of the application inside one test: a cache in an inner scope is one run, its
// destruction is the exit, and the next cache on the same directory is the next start. Tests share
// no files, because each gets its own directory.
class TestDocumentCache : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function. Assigning the new directory destroys the
    // previous one, and QTemporaryDir deletes its files with it.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void keptPerAccountAcrossRuns();
    void signOutDeletesTheAccountsDocuments();
    void changesBeforeTheFileIsReadWin();
    void onlyTheCurrentAccountWrites();
    void mergeAppliesFieldsOrForgets();
    void unreadableFileIsIgnored();
    void fileNamesHideAccountAndProject();
    void querySnapshotsKeptAndDroppedWithTheAccount();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDocumentCache::keptPerAccountAcrossRuns()
{
    {
        DocumentCache cache(m_dir->path(), kProject);
        cache.setAccount("u1");
        // The 7 and the 7.0 stand side by side so that the file format has to keep integers and
        // doubles apart; the isInteger check further down would fail if 7 came back as a double.
        cache.put("u1", doc("users/u1", {{"grade", 7}, {"ratio", 7.0}, {"maps", ValueMap{{"c1", ValueList{"l1"}}}}}));
        // Knowing that a document does not exist is worth keeping too: the later lookup must give
        // a snapshot with exists false, which differs from nullopt, where nothing is known.
        cache.put("u1", DocumentSnapshot{"users/gone", "gone", false, {}});
    }  // written on the way out
    DocumentCache cache(m_dir->path(), kProject);
    cache.setAccount("u1");
    const auto kept = lookup(cache, "users/u1");
    QVERIFY(kept);
    QCOMPARE(kept->data, (ValueMap{{"grade", 7}, {"ratio", 7.0}, {"maps", ValueMap{{"c1", ValueList{"l1"}}}}}));
    QVERIFY(kept->data.value("grade").isInteger());
    QCOMPARE(kept->id, QStringLiteral("u1"));
    const auto missing = lookup(cache, "users/gone");
    QVERIFY(missing && !missing->exists);

    // Same cache object and same directory, so only the switch of account can make the document
    // disappear.
    cache.setAccount("u2");
    QCOMPARE(lookup(cache, "users/u1"), std::nullopt);
    DocumentCache otherProject(m_dir->path(), QStringLiteral("another-project"));
    otherProject.setAccount("u1");
    QCOMPARE(lookup(otherProject, "users/u1"), std::nullopt);
}

void TestDocumentCache::signOutDeletesTheAccountsDocuments()
{
    DocumentCache cache(m_dir->path(), kProject);
    cache.setAccount("u1");
    cache.put("u1", doc("users/u1", {{"a", 1}}));
    const QString file = DocumentCache::fileFor(m_dir->path(), kProject, "u1");
    // Waits until the file is really there; otherwise the check after the sign-out could pass
    // without anything having been deleted.
    QTRY_VERIFY(QFile::exists(file));
    cache.clearAccount();
    QCOMPARE(cache.account(), QString());
    // With no account set a lookup still has to finish, with nothing found.
    QCOMPARE(lookup(cache, "users/u1"), std::nullopt);
    // The deletion may still be under way when clearAccount returns, so the file is checked after
    // the disk work has ended.
    cache.waitForDisk();
    QVERIFY(!QFile::exists(file));
    // Coming back to the same account must not revive documents, neither from memory nor from
    // disk.
    cache.setAccount("u1");
    QCOMPARE(lookup(cache, "users/u1"), std::nullopt);
}

void TestDocumentCache::changesBeforeTheFileIsReadWin()
{
    {
        // Leaves three documents in the file for the next run: one to be replaced, one to be
        // forgotten and one that is not touched.
        DocumentCache cache(m_dir->path(), kProject);
        cache.setAccount("u1");
        cache.put("u1", doc("users/u1", {{"v", 1}}));
        cache.put("u1", doc("courses/c1", {{"title", "Eski"}}));
        cache.put("u1", doc("courses/c2", {{"title", "Kalır"}}));
    }
    {
        // Set, updated and forgotten on the same turn as the switch, before
        // the file's copy can arrive; destroyed before it arrives either.
        DocumentCache cache(m_dir->path(), kProject);
        cache.setAccount("u1");
        cache.put("u1", doc("users/u1", {{"v", 2}}));
        cache.forget("u1", "courses/c1");
    }
    // A third run shows what the second left on disk. The untouched course proves that the early
    // changes were combined with the old file and did not simply replace it.
    DocumentCache cache(m_dir->path(), kProject);
    cache.setAccount("u1");
    QCOMPARE(lookup(cache, "users/u1")->data, (ValueMap{{"v", 2}}));
    QCOMPARE(lookup(cache, "courses/c1"), std::nullopt);
    QCOMPARE(lookup(cache, "courses/c2")->data, (ValueMap{{"title", "Kalır"}}));
}

void TestDocumentCache::onlyTheCurrentAccountWrites()
{
    // Each write names the account it was made under, and it counts if that is the account set at
    // that moment. The three writes here miss it in different ways: too early, for another
    // account, and for an empty one.
    DocumentCache cache(m_dir->path(), kProject);
    cache.put("u1", doc("users/u1", {{"a", 1}}));  // no account yet
    cache.setAccount("u1");
    cache.put("u2", doc("users/u2", {{"a", 1}}));  // seen under an earlier account
    cache.put("", doc("courses/c1", {{"a", 1}}));
    QCOMPARE(lookup(cache, "users/u1"), std::nullopt);
    QCOMPARE(lookup(cache, "users/u2"), std::nullopt);
    QCOMPARE(lookup(cache, "courses/c1"), std::nullopt);
}

void TestDocumentCache::mergeAppliesFieldsOrForgets()
{
    DocumentCache cache(m_dir->path(), kProject);
    cache.setAccount("u1");
    QCOMPARE(lookup(cache, "users/u1"), std::nullopt);  // the (missing) file has been read
    cache.put("u1", doc("users/u1", {{"keep", "x"}, {"maps", ValueMap{{"a", 1}}}}));
    // Merging replaces whole top-level fields and does not descend into maps: {"a": 1} under
    // "maps" becomes {"b": 2}, not both, while "keep" stays because the merge does not name it.
    cache.merge("u1", "users/u1", {{"maps", ValueMap{{"b", 2}}}});
    QCOMPARE(lookup(cache, "users/u1")->data, (ValueMap{{"keep", "x"}, {"maps", ValueMap{{"b", 2}}}}));

    cache.put("u1", DocumentSnapshot{"users/none", "none", false, {}});
    // Fields merged into a document recorded as missing cannot give its full content, so the entry
    // is dropped and the lookup finds nothing, not even the earlier "does not exist".
    cache.merge("u1", "users/none", {{"a", 1}});
    QCOMPARE(lookup(cache, "users/none"), std::nullopt);
}

void TestDocumentCache::unreadableFileIsIgnored()
{
    const QString file = DocumentCache::fileFor(m_dir->path(), kProject, "u1");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("velnora-document-cache-1\n\xff\xff\xff garbage");
    out.close();
    DocumentCache cache(m_dir->path(), kProject);
    cache.setAccount("u1");
    QCOMPARE(lookup(cache, "users/u1"), std::nullopt);
    // After a file that could not be read the cache must go on working for the same account, not
    // just come up empty.
    cache.put("u1", doc("users/u1", {{"a", 1}}));
    QCOMPARE(lookup(cache, "users/u1")->data, (ValueMap{{"a", 1}}));
}

void TestDocumentCache::fileNamesHideAccountAndProject()
{
    // An account id with path parts in it must still give a file directly inside the cache
    // directory.
    const QString a = DocumentCache::fileFor(m_dir->path(), kProject, "../../u1");
    QCOMPARE(QFileInfo(a).absolutePath(), QDir(m_dir->path()).absolutePath());
    QVERIFY(!a.contains("u1"));
    QVERIFY(a != DocumentCache::fileFor(m_dir->path(), kProject, "u2"));
    // The separator keeps project and account apart.
    QVERIFY(DocumentCache::fileFor(m_dir->path(), "ab", "c") != DocumentCache::fileFor(m_dir->path(), "a", "bc"));
}

void TestDocumentCache::querySnapshotsKeptAndDroppedWithTheAccount()
{
    // The explicit length of 15 keeps the zero byte inside the token; without it QByteArray would
    // stop there and hold just "token". The second entry holds bytes that are not valid UTF-8, so
    // the file has to store raw bytes.
    const CachedQuery catalogue{QByteArray("token\0with nul", 15), {QByteArray("doc-a"), QByteArray("\x01\xff")}};
    const QString file = DocumentCache::fileFor(m_dir->path(), kProject, "u1");
    {
        DocumentCache cache(m_dir->path(), kProject);
        cache.setAccount("u1");
        cache.put("u1", doc("users/u1", {{"a", 1}}));
        cache.putQuery("u1", "query:courses", catalogue);
        cache.putQuery("u2", "query:other", catalogue);  // not the account kept now
    }
    // The cache holds an account's data, so on a shared machine the file may be neither readable
    // for the group or others nor writable for others. The intersection with these three flags has
    // to be empty.
    QCOMPARE(QFile::permissions(file) & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther), QFile::Permissions());
    {
        DocumentCache cache(m_dir->path(), kProject);
        cache.setAccount("u1");
        auto kept = cache.lookupQuery("query:courses");
        QVERIFY(waitFor(kept));
        QCOMPARE(kept.result(), std::optional(catalogue));
        auto other = cache.lookupQuery("query:other");
        QVERIFY(waitFor(other));
        QCOMPARE(other.result(), std::nullopt);
        // The documents of the file are still read as before.
        QCOMPARE(lookup(cache, "users/u1")->data, (ValueMap{{"a", 1}}));

        // Query snapshots live in the same file as the documents, so one sign-out removes both.
        cache.clearAccount();
        cache.waitForDisk();
        QVERIFY(!QFile::exists(file));
    }
    // A fresh cache has nothing in memory, so an answer here could come from disk alone.
    DocumentCache cache(m_dir->path(), kProject);
    cache.setAccount("u1");
    auto gone = cache.lookupQuery("query:courses");
    QVERIFY(waitFor(gone));
    QCOMPARE(gone.result(), std::nullopt);
}

QTEST_GUILESS_MAIN(TestDocumentCache)
#include "tst_document_cache.moc"

