'use strict';
// Small helpers shared by the emulator scripts.

// Reads "--name value" pairs from the command line.
function options(defaults) {
  const out = { ...defaults };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const key = args[i].replace(/^--/, '');
    if (!(key in defaults) || i + 1 >= args.length) {
      console.error(`unknown or incomplete option: ${args[i]}`);
      process.exit(2);
    }
    out[key] = args[i + 1];
  }
  return out;
}

// Only the loopback address: the emulators are never reachable from outside.
const HOST = '127.0.0.1';

// Ends the process on SIGTERM/SIGINT after running stop().
function stopOnSignal(stop) {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    process.on(signal, async () => {
      try { await stop(); } finally { process.exit(0); }
    });
  }
}

module.exports = { options, HOST, stopOnSignal };
