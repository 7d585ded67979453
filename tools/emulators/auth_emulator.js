'use strict';
// The Authentication emulator of the Firebase CLI, started through its server
// module alone (the whole CLI would look for hosts outside this machine),
// bound to 127.0.0.1. Prints "READY <port>" once it accepts connections.
//
//   node.sh auth_emulator.js [--port 0] [--project demo-velnora]
const { options, HOST, stopOnSignal } = require('./common');
const { createApp } = require('firebase-tools/lib/emulator/auth/server');

const opts = options({ port: '0', project: 'demo-velnora' });

(async () => {
  const app = await createApp(opts.project);
  const server = app.listen(Number(opts.port), HOST, () => {
    console.log(`READY ${server.address().port}`);
  });
  server.on('error', (e) => { console.error(e.message); process.exit(1); });
  stopOnSignal(() => new Promise((resolve) => server.close(resolve)));
})().catch((e) => { console.error(e); process.exit(1); });
