'use strict';
// The Firestore emulator of @firestore-emulator/server (gRPC only), bound to
// 127.0.0.1 here since its own start() binds every address. Prints
// "READY <port>" once it accepts connections.
//
// Two faults of the emulator are mended so that it behaves as the hosted
// service: a write of a whole document (no update mask) replaces the stored
// document instead of merging into it, and a transaction's commit is aborted
// when a document it read has changed since (firestore_transactions.js).
//
// For tests, --abort-commits-while names a file: while it exists, every
// commit of a transaction is refused with ABORTED.
//
//   node.sh firestore_emulator.js [--port 0] [--abort-commits-while FILE]
const { options, HOST, stopOnSignal } = require('./common');
const { FirestoreServer, FirestoreStateDocument } = require('@firestore-emulator/server');
const fs = require('fs');
const path = require('path');
// The gRPC library the emulator itself was built with, not the Node client's.
const { Server, ServerCredentials } = require(require.resolve('@grpc/grpc-js', {
  paths: [path.dirname(require.resolve('@firestore-emulator/server'))],
}));
const transactions = require('./firestore_transactions');

const opts = options({ port: '0', 'abort-commits-while': '' });
const abortFile = opts['abort-commits-while'];
const hooks = abortFile ? { abortCommit: () => fs.existsSync(abortFile) } : {};

const originalSet = FirestoreStateDocument.prototype.set;
FirestoreStateDocument.prototype.set = function (date, fields, updateMask) {
  if (!updateMask || updateMask.length === 0) this.fields = {};
  return originalSet.call(this, date, fields, updateMask);
};

// The emulator registers its service as it is made; the one service it adds
// gets its transactions from here.
const originalAddService = Server.prototype.addService;
Server.prototype.addService = function (service, implementation) {
  return originalAddService.call(this, service, transactions.wrap(implementation, hooks));
};

const emulator = new FirestoreServer();
emulator.server.bindAsync(`${HOST}:${Number(opts.port)}`, ServerCredentials.createInsecure(), (err, port) => {
  if (err) { console.error(err.message); process.exit(1); }
  console.log(`READY ${port}`);
});
stopOnSignal(() => emulator.stop());
