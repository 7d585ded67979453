'use strict';
// Read-write transactions for the Firestore emulator, which on its own hands
// out one dummy transaction id and commits every write whatever happened
// since the transaction read: two clients updating one document in
// transactions both "succeed" and the later one silently undoes the other.
// The hosted service aborts such a commit (ABORTED) so that the client reads
// again; this does the same, optimistically: every committed write of a
// document bumps its version, a transaction remembers the version of each
// document it read, and its commit is refused with ABORTED when one of them
// has changed since.
//
// wrap(impl, hooks) returns the service implementation with
// BeginTransaction, BatchGetDocuments, Commit and Rollback taking part in
// this; the other methods are impl's own. hooks.abortCommit(), when given,
// is asked at each commit of a transaction: while it answers true, every
// such commit is refused with ABORTED as a conflict would be (a store whose
// document keeps changing), and nothing is written.
const crypto = require('crypto');
const { BeginTransactionResponse } = require('@firestore-emulator/proto/dist/google/firestore/v1/firestore');

const ABORTED = 10;

function wrap(impl, hooks = {}) {
  const versions = new Map();      // document name -> version
  const transactions = new Map();  // id (hex) -> Map(document name -> version read)
  const keyOf = (bytes) => (bytes && bytes.length ? Buffer.from(bytes).toString('hex') : null);
  const versionOf = (name) => versions.get(name) || 0;
  const namesWritten = (writes) => writes.map((w) => {
    if (w.has_update) return w.update.name;
    if (w.has_delete) return w.delete;
    if (w.has_transform) return w.transform.document;
    return null;
  }).filter((name) => name);

  const wrapped = {};
  wrapped.BeginTransaction = (call, callback) => {
    const id = crypto.randomBytes(12);
    transactions.set(keyOf(id), new Map());
    callback(null, BeginTransactionResponse.fromObject({ transaction: id }));
  };
  wrapped.BatchGetDocuments = (call) => {
    const reads = transactions.get(keyOf(call.request.transaction));
    if (reads) {
      for (const name of call.request.documents) {
        if (!reads.has(name)) reads.set(name, versionOf(name));
      }
    }
    return impl.BatchGetDocuments(call);
  };
  wrapped.Commit = (call, callback) => {
    const key = keyOf(call.request.transaction);
    const reads = key ? transactions.get(key) : null;
    if (key) transactions.delete(key);
    if (key && hooks.abortCommit && hooks.abortCommit()) {
      callback({ code: ABORTED, message: 'Transaction aborted: the document keeps changing.' }, null);
      return;
    }
    if (reads) {
      for (const [name, version] of reads) {
        if (versionOf(name) !== version) {
          callback({ code: ABORTED, message: `Transaction aborted: ${name} changed since it was read.` }, null);
          return;
        }
      }
    }
    const names = namesWritten(call.request.writes);
    impl.Commit(call, (err, response) => {
      if (!err) for (const name of names) versions.set(name, versionOf(name) + 1);
      callback(err, response);
    });
  };
  wrapped.Rollback = (call, callback) => {
    transactions.delete(keyOf(call.request.transaction));
    return impl.Rollback(call, callback);
  };
  // gRPC binds each method to the object it is given; impl's own methods
  // must keep impl as `this` (they use its private state).
  return new Proxy(wrapped, {
    get(target, name) {
      if (name in target) return target[name];
      const value = impl[name];
      return typeof value === 'function' ? value.bind(impl) : value;
    },
  });
}

module.exports = { wrap };
