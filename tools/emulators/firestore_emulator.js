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
// Test faults can be asked for:
//   --require-token T   every call must carry "authorization: Bearer T"; any
//                       other call is refused with UNAUTHENTICATED
//   --fail-commits L    the n-th Commit call answers the n-th status name of
//                       the comma-separated list L ("OK" lets it through,
//                       "UNAVAILABLE", "ABORTED", "PERMISSION_DENIED" refuse
//                       it without writing); later calls go through
//   --abort-commits-while FILE
//                       while FILE exists, every commit of a transaction is
//                       refused with ABORTED
//
//   node.sh firestore_emulator.js [--port 0] [--require-token T] [--fail-commits L]
//                                 [--abort-commits-while FILE]
const { options, HOST, stopOnSignal } = require('./common');
const { FirestoreServer, FirestoreStateDocument } = require('@firestore-emulator/server');
const fs = require('fs');
const path = require('path');
// The gRPC library the emulator itself was built with, not the Node client's.
const { Server, ServerCredentials } = require(require.resolve('@grpc/grpc-js', {
  paths: [path.dirname(require.resolve('@firestore-emulator/server'))],
}));
const transactions = require('./firestore_transactions');

const opts = options({ port: '0', 'require-token': '', 'fail-commits': '', 'abort-commits-while': '' });
const abortFile = opts['abort-commits-while'];
const hooks = abortFile ? { abortCommit: () => fs.existsSync(abortFile) } : {};
const STATUS = { UNAVAILABLE: 14, ABORTED: 10, PERMISSION_DENIED: 7, UNAUTHENTICATED: 16, INVALID_ARGUMENT: 3 };
const commitAnswers = opts['fail-commits'] ? opts['fail-commits'].split(',') : [];
let commitCalls = 0;

// The service implementation with the faults asked for.
function withFaults(impl) {
  const refuse = (call, callback, code, message) => {
    const error = { code, details: message, message };
    if (callback) callback(error, null); else call.emit('error', error);
  };
  const guarded = (name, method) => (call, callback) => {
    if (opts['require-token']) {
      const auth = call.metadata.get('authorization')[0];
      if (auth !== `Bearer ${opts['require-token']}`) {
        return refuse(call, callback, STATUS.UNAUTHENTICATED, 'Request had invalid authentication credentials.');
      }
    }
    if (name === 'Commit') {
      const answer = commitAnswers[commitCalls++];
      if (answer && answer !== 'OK') {
        return refuse(call, callback, STATUS[answer], `test fault: commit ${commitCalls} answered ${answer}`);
      }
    }
    return method(call, callback);
  };
  return new Proxy({}, {
    get(_, name) {
      const value = impl[name];
      return typeof value === 'function' ? guarded(name, value) : value;
    },
  });
}

const originalSet = FirestoreStateDocument.prototype.set;
FirestoreStateDocument.prototype.set = function (date, fields, updateMask) {
  if (!updateMask || updateMask.length === 0) this.fields = {};
  return originalSet.call(this, date, fields, updateMask);
};

// The emulator registers its service as it is made; the one service it adds
// gets its transactions and the faults asked for from here.
const originalAddService = Server.prototype.addService;
Server.prototype.addService = function (service, implementation) {
  return originalAddService.call(this, service, withFaults(transactions.wrap(implementation, hooks)));
};

const emulator = new FirestoreServer();
emulator.server.bindAsync(`${HOST}:${Number(opts.port)}`, ServerCredentials.createInsecure(), (err, port) => {
  if (err) { console.error(err.message); process.exit(1); }
  console.log(`READY ${port}`);
});
stopOnSignal(() => emulator.stop());
