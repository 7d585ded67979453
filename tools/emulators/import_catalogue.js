'use strict';
// Writes a catalogue file (the format velnora-admin reads) into the document
// store as another client would: courses/{id} with title, description and
// imagePath, and courses/{id}/lessons/{id} with title, videoUrl, duration and
// order. Relative lesson addresses become file:// addresses beside the
// catalogue file. FIRESTORE_EMULATOR_HOST names the emulator.
//
//   node.sh import_catalogue.js --project demo-velnora --file catalogue.json
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { options } = require('./common');
const { Firestore } = require('@google-cloud/firestore');

const opts = options({ project: 'demo-velnora', file: '' });

function address(videoUrl, base) {
  if (/^(https?|file):/.test(videoUrl)) return videoUrl;
  return pathToFileURL(path.resolve(base, videoUrl)).href;
}

(async () => {
  const catalogue = JSON.parse(fs.readFileSync(opts.file, 'utf8'));
  const base = path.dirname(path.resolve(opts.file));
  const db = new Firestore({ projectId: opts.project });
  const batch = db.batch();
  for (const course of catalogue.courses) {
    const data = { title: course.title, description: course.description || '' };
    if (course.imagePath !== undefined) data.imagePath = course.imagePath;
    batch.set(db.doc(`courses/${course.id}`), data);
    for (const lesson of course.lessons || []) {
      batch.set(db.doc(`courses/${course.id}/lessons/${lesson.id}`), {
        title: lesson.title,
        videoUrl: address(lesson.videoUrl, base),
        duration: lesson.duration,
        order: lesson.order,
      });
    }
  }
  await batch.commit();
  await db.terminate();
  console.log(`imported ${catalogue.courses.length} course(s)`);
})().catch((e) => { console.error(e.message); process.exit(1); });
