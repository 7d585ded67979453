'use strict';
// Another client of the document store: writes documents with the Node client
// @google-cloud/firestore, the way an organisation's own tools would.
// FIRESTORE_EMULATOR_HOST names the emulator.
//
//   node.sh write_documents.js --project demo-velnora --json '{"courses/c1": {"title": "…"}}'
//
// Each key is a document path, each value the whole document. A value of null
// deletes the document.
const { options } = require('./common');
const { Firestore } = require('@google-cloud/firestore');

const opts = options({ project: 'demo-velnora', json: '{}' });

(async () => {
  const db = new Firestore({ projectId: opts.project });
  const batch = db.batch();
  for (const [path, data] of Object.entries(JSON.parse(opts.json))) {
    if (data === null) batch.delete(db.doc(path));
    else batch.set(db.doc(path), data);
  }
  await batch.commit();
  await db.terminate();
})().catch((e) => { console.error(e.message); process.exit(1); });
