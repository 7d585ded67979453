// Makes the demo catalogue's lesson clips with ffmpeg: 640x360, as long as
// each lesson's stated duration, showing the course, the lesson and a running
// clock. Writes the catalogue and the clips into the given folder and skips
// clips that already exist.
//
//   node tools/make_demo_clips.mjs <source catalogue.json> <output folder>
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';

const [source, outDir] = process.argv.slice(2);
if (!source || !outDir) {
  console.error('usage: make_demo_clips.mjs <catalogue.json> <output folder>');
  process.exit(2);
}

const font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
const boldFont = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf';
const backgrounds = ['0x5a0a20', '0x1d3557', '0x264d2b', '0x4a3b12'];

const catalogue = JSON.parse(readFileSync(source, 'utf8'));
mkdirSync(join(outDir, 'clips'), { recursive: true });
copyFileSync(source, join(outDir, 'catalogue.json'));

const seconds = (text) => {
  const parts = String(text ?? '00:30').split(':').map(Number);
  const total = parts.reduce((acc, p) => acc * 60 + p, 0);
  return Math.min(40, Math.max(20, total || 30));
};

let made = 0;
catalogue.courses.forEach((course, ci) => {
  (course.lessons ?? []).forEach((lesson, li) => {
    const target = join(outDir, lesson.videoUrl);
    if (existsSync(target)) return;
    mkdirSync(dirname(target), { recursive: true });
    const work = `${target}.tmp`;
    mkdirSync(work, { recursive: true });
    // Texts go through files so that no quoting of titles is needed.
    writeFileSync(join(work, 'course.txt'), course.title);
    writeFileSync(join(work, 'lesson.txt'), `${li + 1}. ${lesson.title}`);
    const drawFile = (file, fontFile, size, y) =>
      `drawtext=fontfile=${fontFile}:textfile=${join(work, file)}:fontcolor=white:fontsize=${size}:x=(w-text_w)/2:y=${y}`;
    const filter = [
      drawFile('course.txt', boldFont, 30, 110),
      drawFile('lesson.txt', font, 24, 160),
      `drawtext=fontfile=${font}:text='%{pts\\:hms}':fontcolor=0xFDB912:fontsize=40:x=(w-text_w)/2:y=230`,
      `drawbox=x=0:y=ih-8:w=iw*t/${seconds(lesson.duration)}:h=8:color=0xA90432:t=fill`,
    ].join(',');
    const tmpFile = join(work, 'clip.mp4');
    execFileSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-y',
      '-f', 'lavfi', '-i', `color=c=${backgrounds[ci % backgrounds.length]}:s=640x360:r=25`,
      '-f', 'lavfi', '-i', 'anullsrc=channel_layout=stereo:sample_rate=44100',
      '-t', String(seconds(lesson.duration)),
      '-vf', filter,
      '-c:v', 'libx264', '-preset', 'veryfast', '-crf', '28', '-pix_fmt', 'yuv420p', '-g', '50',
      '-c:a', 'aac', '-b:a', '48k', '-shortest', '-movflags', '+faststart',
      tmpFile,
    ], { stdio: 'inherit' });
    renameSync(tmpFile, target);
    rmSync(work, { recursive: true, force: true });
    made += 1;
  });
});
console.log(`[demo] ${made} clip(s) made in ${join(outDir, 'clips')}`);
