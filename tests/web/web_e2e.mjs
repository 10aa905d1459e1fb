// End-to-end tests of the reader in a web page, in headless Chromium driven by puppeteer-core.
//
//   node web_e2e.mjs CASE --headless BRENVALD_HEADLESS --source SOURCE_DIR [--browser CHROMIUM]
//
// CASE is one of
//   tour     the Linux end-to-end tour in the page (build/web), and the ball switched on and
//            off: after every step the canvas equals the headless platform's frame of the
//            same script (the ball excepted, which moves with the frame count), every canvas
//            read on the way is the picture before or after the step, and the footer banner's
//            rows are a headless frame's at one of its wave's steps; the page's title and the exit question's words those of the
//            program (Windows-1250); the exit question answered No (Esc) and then Yes (a
//            click on Tak); Esc on the credits page leads to the closing screen, whose button
//            starts the reader again.
//   export   F2 on article 8 and on article 11: the browser's downloads are the headless
//            run's files and the issue's own, byte for byte, in the order they were written.
//   music    the song files the page writes are the issue's songs, and js-synthesizer
//            renders each of them to sound (offline, with the page's sound font); the MCI
//            commands the page sends (build/web-probe) equal the headless record's for the
//            same keys and focus changes; what the page plays (an AnalyserNode on what it
//            connects to its audio destination) sounds while a song plays and is silent after
//            4 and while the page is hidden; a song's end moves the cycle on (short songs put
//            in place of songs 2 and 3).
//   focus    hiding the page (another tab in front) and taking the focus away (blur) pause
//            the song, silence what the page plays and stop the frames; showing it again and
//            the focus back restore all three.
//   fit      the canvas on pages of several sizes and pixel densities: the largest whole
//            factor of the screen's pixels that fits (else the largest size that does), centred,
//            sharp pixels; Alt+Enter gives the page the whole screen and takes it back, and the
//            reader does not take it for Enter.
//   measure  no test: prints the page's size (every file of build/web) and its time to the
//            first frame on the canvas, from the start of the navigation, over fresh loads
//            without the browser's cache (--headless is not needed; --mbit N, --latency MS
//            make the connection that slow).
//
// Every browser, server and folder the test makes goes again at its end; every wait polls
// against a deadline.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const WIDTH = 640, HEIGHT = 480;
const FOOTER_FIRST = 462, FOOTER_END = 476;   // the banner's rows, [first, end)
const BALL_RED = 0xF800, BALL_SIZE = 8;         // the ball: a red disc in 8 x 8 pixels
const STEP_TIMEOUT = 8000;

class Failure extends Error {}

function options() {
  const args = process.argv.slice(2);
  const found = { which: args[0] };
  for (let i = 1; i + 1 < args.length; i += 2) found[args[i].replace(/^--/, '')] = args[i + 1];
  for (const needed of found.which === 'measure' ? ['which', 'source'] : ['which', 'headless', 'source'])
    if (!found[needed])
      throw new Failure(`usage: node web_e2e.mjs tour|export|music|focus|fit|measure --headless RUNNER --source DIR [--browser CHROMIUM] (no ${needed})`);
  found.browser = found.browser || '/usr/bin/chromium';
  return found;
}

let runnerPath = null;   // the headless runner (--headless), for the banners

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

async function waitFor(what, condition, timeout = STEP_TIMEOUT) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Failure(`timed out after ${timeout / 1000} s waiting for ${what}`);
    await sleep(40);
  }
}

// ---- the page's server and the browser ------------------------------------------------

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.sf2': 'application/octet-stream',
                '.mid': 'audio/midi', '.png': 'image/png' };

// A static server on 127.0.0.1: `/` is the page's folder, `/test/` this folder.
function serve(root, source) {
  const folders = { '/test/': path.join(source, 'tests', 'web') };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = null;
    for (const [prefix, folder] of Object.entries(folders))
      if (name.startsWith(prefix)) file = path.join(folder, name.slice(prefix.length));
    if (file === null) file = path.join(root, name === '/' ? 'index.html' : name);
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch(source, browser, folder) {
  const { default: puppeteer } = await import(path.join(source, 'build', 'npm', 'node_modules', 'puppeteer-core',
                                                        'lib', 'puppeteer', 'puppeteer-core.js'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(folder, 'profile')}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: browser, headless: true, args, ignoreDefaultArgs: ['--headless'],
                            defaultViewport: { width: 1300, height: 1000 } });
}

// ---- the headless platform's run of the same script -------------------------------------

function headless(runner, folder, script, captures) {
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'run.script'), script);
  const record = path.join(folder, 'run.record');
  const done = spawnSync(path.resolve(runner), [path.join(folder, 'run.script'), record], { cwd: folder, timeout: 60000,
                         env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
  if (done.status !== 0) throw new Failure(`the headless run ended with ${done.status}: ${done.stderr}`);
  const frames = captures.map(n => {
    const data = fs.readFileSync(`${record}.frame${n}.raw`);
    if (data.length !== WIDTH * HEIGHT * 2) throw new Failure(`frame ${n}: ${data.length} bytes`);
    return new Uint16Array(data.buffer, data.byteOffset, WIDTH * HEIGHT);
  });
  return { frames, record: fs.readFileSync(record, 'latin1').split('\n') };
}

// A quoted text of the record (\xNN for a byte outside ASCII, a backslash before '"' and
// itself) as the program meant it: Windows-1250.
function recordText(quoted) {
  const bytes = [];
  quoted.replace(/\\x([0-9A-Fa-f]{2})|\\(.)|(.)/g, (all, hex, escaped, plain) => {
    bytes.push(hex ? parseInt(hex, 16) : (escaped || plain).charCodeAt(0));
    return '';
  });
  return new TextDecoder('windows-1250').decode(Uint8Array.from(bytes));
}

// The message boxes of a headless record: their captions and texts.
function recordedBoxes(record) {
  const quoted = '"((?:[^"\\\\]|\\\\.)*)"';
  const pattern = new RegExp(`^frame \\d+ box \\d+ owner=\\S+ style=\\S+ caption=${quoted} text=${quoted} -> `);
  return record.map(line => pattern.exec(line)).filter(Boolean).map(m => ({ caption: recordText(m[1]), text: recordText(m[2]) }));
}

// The window's title in a headless record.
function recordedTitle(record) {
  for (const line of record) {
    const match = /^frame \d+ call CreateWindowExA .* title="((?:[^"\\]|\\.)*)" /.exec(line);
    if (match) return recordText(match[1]);
  }
  throw new Failure('the headless record has no CreateWindowExA');
}

// The MCI commands of a headless record with their results, the private folder written
// as the page's Windows directory.
function recordedCommands(record) {
  const commands = [];
  for (const line of record) {
    const match = /^frame \d+ mci "((?:[^"\\]|\\.)*)" -> (\d+)$/.exec(line);
    if (!match) continue;
    const text = match[1].replace(/\\x([0-9A-Fa-f]{2})|\\(.)/g, (all, hex, c) => hex ? String.fromCharCode(parseInt(hex, 16)) : c);
    commands.push([text.replace('%WINDIR%', 'C:\\WINDOWS'), Number(match[2])]);
  }
  return commands;
}

// ---- the page -------------------------------------------------------------------------

// The canvas as RGB 5-6-5 values, row by row (null while there is no picture).
// A page that is being loaded again (the closing screen's "read again") has no picture yet.
async function canvasPixels(page) {
  let bytes;
  try {
    bytes = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      if (!canvas || canvas.hidden || canvas.width !== 640 || canvas.height !== 480) return null;
      return Array.from(canvas.getContext('2d').getImageData(0, 0, 640, 480).data);
    });
  } catch (error) {
    if (/Execution context was destroyed|Cannot find context|navigat/i.test(String(error && error.message))) return null;
    throw error;
  }
  if (bytes === null) return null;
  const pixels = new Uint16Array(WIDTH * HEIGHT);
  for (let i = 0; i < pixels.length; ++i)
    pixels[i] = ((bytes[4 * i] >> 3) << 11) | ((bytes[4 * i + 1] >> 2) << 5) | (bytes[4 * i + 2] >> 3);
  return pixels;
}

// Pixels that differ outside the footer banner: the count and the first.  With the ball on
// it stands where the frame count has taken it, which differs between the two runs: a
// difference where one side is the ball's red is the ball's, as long as each side's red
// differences fit in one ball.
function differences(shown, expected, ball = false) {
  let count = 0, first = null;
  const boxes = [shown, expected].map(() => ({ left: WIDTH, top: HEIGHT, right: -1, bottom: -1, pixels: [] }));
  const differ = (x, y, i) => {
    if (count++ === 0) first = { x, y, shown: shown[i], expected: expected[i] };
  };
  for (let y = 0; y < HEIGHT; ++y) {
    if (y >= FOOTER_FIRST && y < FOOTER_END) continue;
    for (let x = 0; x < WIDTH; ++x) {
      const i = y * WIDTH + x;
      if (shown[i] === expected[i]) continue;
      const side = !ball ? -1 : shown[i] === BALL_RED ? 0 : expected[i] === BALL_RED ? 1 : -1;
      if (side < 0) {
        differ(x, y, i);
        continue;
      }
      const box = boxes[side];
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
      box.pixels.push([x, y, i]);
    }
  }
  for (const box of boxes) {
    if (box.right - box.left < BALL_SIZE && box.bottom - box.top < BALL_SIZE) continue;
    for (const [x, y, i] of box.pixels) differ(x, y, i);
  }
  // Both sides show one ball, whole: as many red pixels on each (the ball stays clear of the
  // picture's own red, a row above the footer, in the few frames it is on).
  const balls = boxes.map(box => box.pixels.length);
  if (ball && balls[0] !== balls[1] && count === 0) return { count: 1, first: null, balls };
  return { count, first };
}

// Whether row y of the two pictures is the same (a pixel of the ball's red on either side
// excepted when the ball is on).
function sameRow(shown, expected, y, ball) {
  for (let i = y * WIDTH; i < (y + 1) * WIDTH; ++i)
    if (shown[i] !== expected[i] && !(ball && (shown[i] === BALL_RED || expected[i] === BALL_RED))) return false;
  return true;
}

// The footer banner's rows as the headless platform draws them at each of its wave's 256
// steps, without and with the ball (which adds a border in the page's ink around the
// screen): frames 4 to 259 of a run on the menu.  Which step the page has reached depends
// on how many frames it drew, which the test does not know: a banner on the canvas must be
// one of these.
const WAVE_PERIOD = 256;
const bannerSets = {};
function banners(runner, folder, ball) {
  const key = ball ? 'ball' : 'plain';
  if (bannerSets[key]) return bannerSets[key];
  const first = 4, where = path.join(folder, `banners-${key}`);
  const lines = ball ? ['at 2 key-down 0', 'at 3 key-up 0'] : [];
  for (let n = 0; n < WAVE_PERIOD; ++n) lines.push(`capture ${first + n}`);
  lines.push(`limit ${first + WAVE_PERIOD}`);
  fs.mkdirSync(where, { recursive: true });
  fs.writeFileSync(path.join(where, 'run.script'), lines.join('\n') + '\n');
  const record = path.join(where, 'run.record');
  const done = spawnSync(path.resolve(runner), [path.join(where, 'run.script'), record], { cwd: where, timeout: 60000,
                         env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
  if (done.status !== 4) throw new Failure(`the headless run of the banners ended with ${done.status}: ${done.stderr}`);
  const found = [];
  for (let n = 0; n < WAVE_PERIOD; ++n) {
    const file = `${record}.frame${first + n}.raw`;
    const data = fs.readFileSync(file);
    fs.rmSync(file);
    const rows = new Uint16Array(data.buffer, data.byteOffset + FOOTER_FIRST * WIDTH * 2, (FOOTER_END - FOOTER_FIRST) * WIDTH);
    found.push({ frame: first + n, rows: Uint16Array.from(rows), key: Array.from(rows).join(',') });
  }
  bannerSets[key] = { list: found, keys: new Set(found.map(b => b.key)) };
  return bannerSets[key];
}

// null when the canvas's footer rows are the banner at one of its wave's steps, else what is
// wrong with them.
function bannerFault(shown, runner, folder, ball) {
  const known = banners(runner, folder, ball);
  const rows = shown.subarray(FOOTER_FIRST * WIDTH, FOOTER_END * WIDTH);
  if (!ball && known.keys.has(Array.from(rows).join(','))) return null;
  let nearest = null, fewest = Infinity;
  for (const banner of known.list) {
    let wrong = 0;
    for (let i = 0; i < rows.length; ++i)
      if (rows[i] !== banner.rows[i] && !(ball && (rows[i] === BALL_RED || banner.rows[i] === BALL_RED))) ++wrong;
    if (wrong === 0) return null;
    if (wrong < fewest) [nearest, fewest] = [banner, wrong];
  }
  return `the footer banner (rows ${FOOTER_FIRST} to ${FOOTER_END - 1}) is none of its ${known.keys.size} positions in ` +
         `the headless frames: the nearest, frame ${nearest.frame}'s, differs in ${fewest} pixels`;
}

// The canvas must come to show `frame` outside the footer banner's rows, and its banner must
// be one the headless frames show.  With `before` (the picture the step started from),
// every canvas read on the way must be made of rows of `before` and of `frame`; any other
// picture fails at once, so the first picture that is not the one before must be the one
// after.  The deadline only bounds the wait for the reader to act.
async function expectScreen(page, frame, what, ball = false, before = null, ballBefore = ball) {
  const hex = v => '0x' + v.toString(16).toUpperCase().padStart(4, '0');
  const fault = (last, why) => {
    if (last.first === null)
      return new Failure(`${what}: ${why}the ball has ${last.balls[0]} red pixels where the headless frame has none, ` +
                         `the headless frame's ball ${last.balls[1]} where the canvas has none`);
    return new Failure(`${what}: ${why}${last.count} pixels differ from the headless frame, the first at ` +
                       `(${last.first.x}, ${last.first.y}): ${hex(last.first.shown)} shown, ${hex(last.first.expected)} expected`);
  };
  const deadline = Date.now() + STEP_TIMEOUT;
  let last = null;
  for (let look = 1; ; ++look) {
    const shown = await canvasPixels(page);
    if (shown !== null) {
      last = differences(shown, frame, ball);
      if (last.count === 0) {
        const wrong = bannerFault(shown, page.runner, page.folder, ball);
        if (wrong) throw new Failure(`${what}: ${wrong}`);
        return;
      }
      if (before !== null) {
        for (let y = 0; y < HEIGHT; ++y) {
          if (y >= FOOTER_FIRST && y < FOOTER_END) continue;
          if (!sameRow(shown, frame, y, ball || ballBefore) && !sameRow(shown, before, y, ball || ballBefore))
            throw fault(last, `look ${look} shows a picture that is neither the one before the step nor the headless ` +
                              'frame after it: ');
        }
      }
    }
    if (Date.now() > deadline) {
      if (last === null) throw new Failure(`${what}: no picture on the canvas after ${STEP_TIMEOUT / 1000} s`);
      throw fault(last, `after ${STEP_TIMEOUT / 1000} s, `);
    }
    await sleep(20);
  }
}

// The footer banner's rows: they move every frame.
async function footer(page) {
  const pixels = await canvasPixels(page);
  return pixels === null ? null : Array.from(pixels.subarray(FOOTER_FIRST * WIDTH, FOOTER_END * WIDTH)).join(',');
}

// Resolves after the page has drawn two animation frames: the reader has run a frame since.
const afterFrames = page => page.evaluate(() => new Promise(resolve =>
  requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(resolve)))));

// Down, held across a frame of the reader, up.
async function press(page, key) {
  await page.keyboard.down(key);
  await afterFrames(page);
  await page.keyboard.up(key);
  await afterFrames(page);
}

const boxShown = page => page.evaluate(() => !document.getElementById('box').hidden);

// Answers the dialog (Escape, Enter, or a click on Tak or Nie); its caption and text.
async function answerBox(page, how, what) {
  await waitFor(`${what}: the dialog`, () => boxShown(page));
  const shown = await page.evaluate(() => ({
    caption: document.querySelector('#box .caption').textContent,
    text: document.querySelector('#box .text').textContent,
    buttons: Array.from(document.querySelectorAll('#box button')).map(b => b.textContent),
  }));
  if (shown.buttons.join(',') !== 'Tak,Nie') throw new Failure(`${what}: the dialog's buttons are ${shown.buttons}`);
  if (how === 'Escape' || how === 'Enter') {
    await page.keyboard.press(how);
  } else {
    await page.click(`#box button[data-answer="${how === 'Tak' ? 6 : 7}"]`);
  }
  await waitFor(`${what}: the dialog to close`, async () => !(await boxShown(page)));
  return { caption: shown.caption, text: shown.text };
}

const closingShown = page => page.evaluate(() => {
  const closing = document.getElementById('closing');
  return closing !== null && !closing.hidden && document.getElementById('screen').hidden;
});

// ---- what the page plays ------------------------------------------------------------------

// Put in the page before its own scripts: every node the page connects to its audio
// context's destination (what reaches the speakers) is connected to an AnalyserNode too,
// one per context, which hears their sum.  The page's sound, not the commands it was given.
function tapAudio() {
  const connect = AudioNode.prototype.connect;
  const taps = [];
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode) {
      let tap = taps.find(t => t.context === target.context);
      if (!tap) {
        tap = { context: target.context, analyser: target.context.createAnalyser() };
        tap.analyser.fftSize = 2048;
        tap.samples = new Float32Array(tap.analyser.fftSize);
        taps.push(tap);
      }
      connect.call(this, tap.analyser);
    }
    return result;
  };
  // The loudest sample of the last 2048 the speakers were given, the context's clock and
  // state.  A context that is not running gives the speakers nothing.
  globalThis.brenvaldHeard = () => taps.map(tap => {
    tap.analyser.getFloatTimeDomainData(tap.samples);
    let peak = 0;
    for (const v of tap.samples) peak = Math.max(peak, Math.abs(v));
    return { state: tap.context.state, time: tap.context.currentTime, peak };
  });
}

const SOUND = 0.02, SILENCE = 1e-4;

// Until the speakers get sound: a running context whose last samples reach SOUND.
async function expectSound(page, what) {
  let last = [];
  try {
    await waitFor(`${what}: sound`, async () => {
      last = await page.evaluate(() => globalThis.brenvaldHeard());
      return last.some(t => t.state === 'running' && t.peak >= SOUND);
    });
  } catch (error) {
    if (!(error instanceof Failure)) throw error;
    throw new Failure(`${what}: the page plays no sound (${JSON.stringify(last)})`);
  }
}

// Until the speakers get nothing: every context stopped, or running and below SILENCE over
// a tenth of a second of its own clock (the notes' release is allowed its time).
async function expectSilence(page, what) {
  let quiet = null, last = [];
  try {
    await waitFor(`${what}: silence`, async () => {
      last = await page.evaluate(() => globalThis.brenvaldHeard());
      const playing = last.filter(t => t.state === 'running');
      if (playing.some(t => t.peak >= SILENCE)) {
        quiet = null;
        return false;
      }
      if (playing.length === 0) return true;
      quiet = quiet ?? playing[0].time;
      return playing[0].time - quiet >= 0.1;
    });
  } catch (error) {
    if (!(error instanceof Failure)) throw error;
    throw new Failure(`${what}: the page still sounds (${JSON.stringify(last)})`);
  }
}

async function open(browser, base, folder) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(tapAudio);
  page.runner = runnerPath;
  page.folder = folder;
  const problems = [];
  page.on('pageerror', error => problems.push(error.message));
  page.on('console', message => {
    if (message.type() === 'error') problems.push(message.text());
  });
  const session = await browser.target().createCDPSession();
  const downloads = [];
  fs.mkdirSync(path.join(folder, 'downloads'), { recursive: true });
  await session.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: path.join(folder, 'downloads'),
                                                      eventsEnabled: true });
  session.on('Browser.downloadWillBegin', event => downloads.push({ guid: event.guid, name: event.suggestedFilename, done: false }));
  session.on('Browser.downloadProgress', event => {
    const download = downloads.find(d => d.guid === event.guid);
    if (download && event.state === 'completed') download.done = true;
  });
  await page.goto(`${base}/index.html`);
  return { page, problems, downloads };
}

function checkNoProblems(problems) {
  if (problems.length) throw new Failure(`the page reported: ${problems.join(' | ')}`);
}

// ---- the tour -------------------------------------------------------------------------

// [key, what the step shows] or [key, box answer, what]; the Linux end-to-end test's tour.
const TOUR = [
  ['ArrowDown', 'menu, second entry'],
  ['Enter', 'article 1'],
  ['ArrowDown', 'article 1 one line down'],
  ['ArrowDown', 'article 1 two lines down'],
  ['ArrowUp', 'article 1 one line up'],
  ['PageDown', 'article 1 a page down'],
  ['PageDown', 'article 1 two pages down'],
  ['PageUp', 'article 1 a page up'],
  ['End', 'article 1 at its end'],
  ['ArrowUp', 'article 1 a line above its end'],
  ['Home', 'article 1 at its start'],
  ['Digit0', 'article 1 with the ball'],
  ['PageDown', 'article 1 a page down with the ball'],
  ['Digit0', 'article 1, the ball off'],
  ['Escape', 'menu on article 1'],
  ...[2, 3, 4, 5, 6, 7, 8].map(n => ['ArrowDown', `menu, entry ${n}`]),
  ['Enter', 'article 8'],
  ['F2', 'article 8 saved'],
  ['Escape', 'menu on article 8'],
  ['Escape', 'no', 'the exit question answered No (Esc)'],
  ['Escape', 'yes', 'the exit question answered Yes (Tak clicked): credits'],
];

const HEADLESS_KEYS = { ArrowDown: 'down', ArrowUp: 'up', Enter: 'enter', PageDown: 'pgdn', PageUp: 'pgup', End: 'end',
                        Home: 'home', Escape: 'esc', F2: 'f2', Digit0: '0', Digit1: '1', Digit2: '2', Digit3: '3', Digit4: '4' };

// A script that holds each step's key across one frame, answers the boxes as the steps
// say, and captures the frame after each step.
function tourScript(steps) {
  const first = 5, each = 4;
  const lines = [`capture ${first - 1}`];
  let boxes = 0;
  steps.forEach((step, i) => {
    const frame = first + each * i, key = HEADLESS_KEYS[step[0]];
    lines.push(`at ${frame} key-down ${key}`, `at ${frame + 1} key-up ${key}`, `capture ${frame + 2}`);
    if (step.length === 3) lines.push(`box ${++boxes} answer ${step[1]}`);
  });
  const end = first + each * steps.length;
  lines.push(`at ${end} key-down esc`, `at ${end + 1} key-up esc`, `limit ${end + 20}`);
  return { script: lines.join('\n') + '\n', captures: [first - 1, ...steps.map((_, i) => first + each * i + 2)] };
}

// The shipped page carries nothing of the test page's record of the MCI commands.
function checkShippedPage(source) {
  for (const [folder, files, hooked] of [['web', ['brenvald.js', 'brenvald.wasm'], false],
                                         ['web-probe', ['brenvald.js', 'brenvald-probe.wasm'], true]]) {
    for (const file of files) {
      const has = fs.readFileSync(path.join(source, 'build', folder, file)).includes('web_probe_record');
      if (has !== hooked) throw new Failure(`build/${folder}/${file} ${has ? 'has' : 'lacks'} the test page's MCI record`);
    }
  }
}

async function runTour(args, browser, base, folder) {
  checkShippedPage(args.source);
  const { script, captures } = tourScript(TOUR);
  const { frames, record } = headless(args.headless, path.join(folder, 'headless'), script, captures);
  const { page, problems } = await open(browser, base, folder);
  await expectScreen(page, frames[0], 'the menu at start');
  const title = await page.title();
  if (title !== recordedTitle(record)) throw new Failure(`the page's title "${title}", the window's "${recordedTitle(record)}"`);
  const boxes = [];
  let ball = false;
  for (const [i, step] of TOUR.entries()) {
    const what = `step ${i + 1} (${step[0]}: ${step[step.length - 1]})`;
    await press(page, step[0]);
    const ballBefore = ball;
    if (step[0] === 'Digit0') ball = !ball;
    if (step.length === 3) boxes.push(await answerBox(page, boxes.length === 0 ? 'Escape' : 'Tak', what));
    await expectScreen(page, frames[i + 1], what, ball, frames[i], ballBefore);
  }
  // The question in Polish, as the program put it in Windows-1250.
  const asked = recordedBoxes(record);
  if (JSON.stringify(boxes) !== JSON.stringify(asked))
    throw new Failure(`the dialogs said ${JSON.stringify(boxes)}, the program asked ${JSON.stringify(asked)}`);
  await press(page, 'Escape');
  await waitFor('Esc on the credits page: the closing screen', () => closingShown(page));
  const offer = await page.evaluate(() => document.querySelector('#closing button').textContent);
  if (offer !== 'Czytaj od nowa') throw new Failure(`the closing screen offers "${offer}"`);
  await page.click('#closing button');
  await expectScreen(page, frames[0], 'read again: the menu');
  checkNoProblems(problems);
  console.log(`tour: ${TOUR.length + 1} canvases equal the headless frames; both answers; the closing screen; read again`);
}

// ---- F2 -------------------------------------------------------------------------------

async function runExport(args, browser, base, folder) {
  const steps = [...Array(8).fill(['ArrowDown', 'down']), ['Enter', 'article 8'], ['F2', 'article 8 saved'],
                 ['Escape', 'menu'], ...Array(3).fill(['ArrowDown', 'down']), ['Enter', 'article 11'],
                 ['F2', 'article 11 saved'], ['Escape', 'menu on article 11'], ['Escape', 'yes', 'credits']];
  const { script, captures } = tourScript(steps);
  const run = path.join(folder, 'headless');
  const { frames } = headless(args.headless, run, script, captures);
  const { page, problems, downloads } = await open(browser, base, folder);
  await expectScreen(page, frames[0], 'the menu at start');
  for (const [i, step] of steps.entries()) {
    await press(page, step[0]);
    if (step.length === 3) await answerBox(page, 'Enter', `step ${i + 1}`);
    await expectScreen(page, frames[i + 1], `step ${i + 1} (${step[step.length - 1]})`, false, frames[i]);
  }
  const expected = ['procek.rar', 'tut8.txt', 'monitor.rar', 'tut11.txt'];
  await waitFor('the four downloads', () => downloads.length >= expected.length && downloads.every(d => d.done));
  const names = downloads.map(d => d.name);
  if (names.join(',') !== expected.join(',')) throw new Failure(`downloads ${names}, expected ${expected}`);
  const issue = { 'procek.rar': 'content/archives/procek.rar', 'monitor.rar': 'content/archives/monitor.rar',
                  'tut8.txt': 'content/texts/article08.txt', 'tut11.txt': 'content/texts/article11.txt' };
  for (const download of downloads) {
    const bytes = fs.readFileSync(path.join(folder, 'downloads', download.guid));
    const theirs = fs.readFileSync(path.join(run, `run.record.file.${download.name}`));
    const own = fs.readFileSync(path.join(args.source, issue[download.name]));
    if (!bytes.equals(theirs)) throw new Failure(`${download.name} (${bytes.length} bytes) differs from the headless run's (${theirs.length})`);
    if (!bytes.equals(own)) throw new Failure(`${download.name} differs from ${issue[download.name]}`);
  }
  checkNoProblems(problems);
  console.log(`export: ${names.join(', ')} downloaded in that order, each byte for byte`);
}

// ---- music ----------------------------------------------------------------------------

// A Standard MIDI File of one note, half a second long.
function shortSong(note) {
  const track = [0x00, 0xC0, 0x00, 0x00, 0x90, note, 0x64, 0x60, 0x80, note, 0x40, 0x00, 0xFF, 0x2F, 0x00];
  return [0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60,
          0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, track.length, ...track];
}

async function runMusic(args, browser, base, folder) {
  // The commands for the same keys and focus changes as a headless script.
  const steps = [['Digit2'], ['Digit3'], ['Digit4'], ['away'], ['back'], ['Digit1'], ['away'], ['back'], ['Escape'],
                 ['Enter'], ['Escape']];
  const lines = [];
  steps.forEach((step, i) => {
    const frame = 5 + 4 * i;
    if (step[0] === 'away') lines.push(`at ${frame} deactivate`);
    else if (step[0] === 'back') lines.push(`at ${frame} activate`);
    else if (step[0] === 'Enter') lines.push('box 1 answer yes');
    else lines.push(`at ${frame} key-down ${HEADLESS_KEYS[step[0]]}`, `at ${frame + 1} key-up ${HEADLESS_KEYS[step[0]]}`);
  });
  lines.push('limit 80');
  const { record } = headless(args.headless, path.join(folder, 'headless'), lines.join('\n') + '\n', []);
  const expected = recordedCommands(record);

  // What the speakers get after each step: sound while a song plays, silence after 4 and
  // while the page is hidden (song 1 resumes when it is shown again).
  const heard = { Digit2: 'sound', Digit3: 'sound', Digit4: 'silence', away: 'silence', Digit1: 'sound' };
  const { page, problems } = await open(browser, base, folder);
  const commands = () => page.evaluate(() => globalThis.brenvaldMci || []);
  await waitFor('the first song', async () => (await commands()).length >= 6);
  let away = null, stopped = false;
  for (const [i, [key]] of steps.entries()) {
    const what = `step ${i + 1} (${key})`;
    if (key === 'Digit4') stopped = true;
    if (key.startsWith('Digit') && key !== 'Digit4') stopped = false;
    const expected = key === 'back' ? (stopped ? 'silence' : 'sound') : heard[key];
    if (key === 'away') {
      away = await browser.newPage();
      await away.bringToFront();
      await waitFor('the page hidden', async () => (await page.evaluate(() => document.visibilityState)) === 'hidden');
    } else if (key === 'back') {
      await page.bringToFront();
      await away.close();
      await waitFor('the page shown', async () => (await page.evaluate(() => document.visibilityState)) === 'visible');
      await afterFrames(page);
    } else if (key === 'Enter') {
      await answerBox(page, 'Enter', 'the exit question');
    } else {
      await press(page, key);
    }
    if (expected === 'sound') await expectSound(page, what);
    if (expected === 'silence') await expectSilence(page, what);
  }
  await waitFor('the closing screen', () => closingShown(page));
  await expectSilence(page, 'the closing screen');
  const sent = await commands();
  if (JSON.stringify(sent) !== JSON.stringify(expected)) {
    const at = sent.findIndex((c, i) => JSON.stringify(c) !== JSON.stringify(expected[i]));
    throw new Failure(`the page's MCI commands differ from the headless record's at ${at}: ` +
                      `${JSON.stringify(sent[at])} sent, ${JSON.stringify(expected[at])} recorded ` +
                      `(${sent.length} sent, ${expected.length} recorded)`);
  }
  await page.close();

  // A song's end moves the cycle on: short songs 2 and 3 each end, and song 1 follows them.
  const cycle = await open(browser, base, path.join(folder, 'cycle'));
  const cycleCommands = () => cycle.page.evaluate(() => globalThis.brenvaldMci || []);
  await waitFor('the first song', async () => (await cycleCommands()).length >= 6);
  // The song files the page wrote are the issue's songs.
  const written = await cycle.page.evaluate(() => [1, 2, 3].map(n =>
    Array.from(globalThis.brenvaldFS.readFile(`/WINDOWS/TEMP/VRAX${n}.mid`))));
  written.forEach((bytes, i) => {
    const own = fs.readFileSync(path.join(args.source, 'content', 'songs', `song${i + 1}.mid`));
    if (!Buffer.from(bytes).equals(own)) throw new Failure(`VRAX${i + 1}.mid in the page differs from song${i + 1}.mid`);
  });
  await cycle.page.evaluate((song2, song3) => {
    globalThis.brenvaldFS.writeFile('/WINDOWS/TEMP/VRAX2.mid', new Uint8Array(song2));
    globalThis.brenvaldFS.writeFile('/WINDOWS/TEMP/VRAX3.mid', new Uint8Array(song3));
  }, shortSong(60), shortSong(64));
  const before = (await cycleCommands()).length;
  await press(cycle.page, 'Digit2');
  const opens = async () => (await cycleCommands()).slice(before).filter(c => c[0].startsWith('open ')).map(c => c[0]);
  await waitFor('songs 2 and 3 to end and song 1 to follow', async () => (await opens()).length >= 3, 30000);
  const order = (await opens()).slice(0, 3).map(c => /VRAX(\d)\.mid/.exec(c)[1]).join(' ');
  if (order !== '2 3 1') throw new Failure(`the songs opened in the order ${order}, expected 2 3 1`);
  checkNoProblems([...problems, ...cycle.problems]);
  await cycle.page.close();

  // Each song file rendered offline by js-synthesizer with the page's sound font sounds.
  const render = await browser.newPage();
  await render.goto(`${base}/test/render.html`);
  const levels = await render.evaluate(async songs => renderSongs(songs, 20), written);
  await render.close();
  levels.forEach((level, i) => {
    if (!(level.peak > 0.05 && level.rms > 0.005))
      throw new Failure(`song ${i + 1} renders to silence (peak ${level.peak}, rms ${level.rms})`);
  });
  console.log(`music: the three songs sound (peaks ${levels.map(l => l.peak.toFixed(2)).join(', ')}); ` +
              `${sent.length} commands equal the headless record's; songs 2 and 3 ended and the cycle went 2 3 1`);
}

// ---- focus ----------------------------------------------------------------------------

async function runFocus(args, browser, base, folder) {
  const { page, problems } = await open(browser, base, folder);
  const commands = () => page.evaluate(() => globalThis.brenvaldMci || []);
  await waitFor('the first song', async () => (await commands()).length >= 6);
  const last = async () => (await commands()).at(-1);
  const moving = async what => {
    const first = await footer(page);
    await waitFor(`${what}: the banner moving`, async () => (await footer(page)) !== first);
  };
  const still = async what => {
    await sleep(300);
    const first = await footer(page);
    await sleep(700);
    if ((await footer(page)) !== first) throw new Failure(`${what}: frames went on`);
  };
  const expectLast = async (command, what) => {
    await waitFor(`${what}: "${command}"`, async () => JSON.stringify(await last()) === JSON.stringify([command, 0]));
  };
  await moving('at start');
  // A key lets the page make sound (song 1 again, from its start).
  await press(page, 'Digit1');
  await expectSound(page, 'song 1');
  for (const how of ['hidden', 'blur']) {
    if (how === 'hidden') {
      const other = await browser.newPage();
      await other.bringToFront();
      await expectLast('pause bvsong', 'another tab in front');
      await still('another tab in front');
      await expectSilence(page, 'another tab in front');
      await page.bringToFront();
      await other.close();
    } else {
      await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
      await expectLast('pause bvsong', 'the focus gone');
      await still('the focus gone');
      await expectSilence(page, 'the focus gone');
      await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
    }
    await expectLast('play bvsong notify', `${how} and back`);
    await moving(`${how} and back`);
    await expectSound(page, `${how} and back`);
  }
  checkNoProblems(problems);
  console.log('focus: hidden and blurred the song paused, the speakers silent and frames stopped; shown and focused all came back');
}

// ---- fit ---------------------------------------------------------------------------------

// [page width, height, device pixels per CSS pixel, the canvas's CSS width and height]
const FITS = [
  [1300, 1000, 1, 1280, 960],
  [1279, 1000, 1, 640, 480],
  [700, 500, 1, 640, 480],
  [1000, 800, 1.5, 1280 / 1.5, 960 / 1.5],
  [1000, 800, 2, 960, 720],
  [2000, 1500, 2, 1920, 1440],
  [600, 600, 1, 600, 450],
  [800, 300, 1, 400, 300],
];

async function runFit(args, browser, base, folder) {
  const { page, problems } = await open(browser, base, folder);
  await waitFor('the first frame', async () => (await canvasPixels(page)) !== null);
  for (const [width, height, ratio, shownWidth, shownHeight] of FITS) {
    const what = `a ${width} x ${height} page at ${ratio} device pixels a pixel`;
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    const expected = { width: shownWidth, height: shownHeight, left: (width - shownWidth) / 2, top: (height - shownHeight) / 2 };
    let shown = null;
    try {
      await waitFor(what, async () => {
        shown = await page.evaluate(() => {
          const box = document.getElementById('screen').getBoundingClientRect();
          return { width: box.width, height: box.height, left: box.left, top: box.top };
        });
        return Object.keys(expected).every(key => Math.abs(shown[key] - expected[key]) < 0.01);
      });
    } catch (error) {
      if (!(error instanceof Failure)) throw error;
      throw new Failure(`${what}: the canvas is ${JSON.stringify(shown)}, expected ${JSON.stringify(expected)}`);
    }
  }
  const look = await page.evaluate(() => [getComputedStyle(document.getElementById('screen')).imageRendering,
                                          getComputedStyle(document.body).backgroundColor]);
  if (look.join(' ') !== 'pixelated rgb(0, 0, 0)') throw new Failure(`the canvas's pixels and the page: ${look}`);

  // Alt+Enter: the whole screen and back; the table of contents stays as it was.
  const before = await canvasPixels(page);
  const fullScreen = () => page.evaluate(() => document.fullscreenElement !== null);
  for (const [wanted, what] of [[true, 'the whole screen'], [false, 'back to the window']]) {
    await page.keyboard.down('Alt');
    await press(page, 'Enter');
    await page.keyboard.up('Alt');
    await waitFor(`Alt+Enter: ${what}`, async () => (await fullScreen()) === wanted);
  }
  await afterFrames(page);
  const after = differences(await canvasPixels(page), before);
  if (after.count !== 0) throw new Failure(`Alt+Enter changed ${after.count} pixels of the table of contents`);
  checkNoProblems(problems);
  console.log(`fit: the canvas right on ${FITS.length} page sizes and densities; sharp pixels on black; Alt+Enter`);
}

// ---- measure ----------------------------------------------------------------------------

async function runMeasure(args, browser, base) {
  const root = path.join(args.source, 'build', 'web');
  const files = fs.readdirSync(root).map(name => [name, fs.statSync(path.join(root, name)).size]);
  const total = files.reduce((sum, [, size]) => sum + size, 0);
  const loads = Number(args.loads || 7), times = [];
  for (let i = 0; i < loads; ++i) {
    const page = await browser.newPage();
    await page.setCacheEnabled(false);
    if (args.mbit) {
      const session = await page.createCDPSession();
      const bytes = Number(args.mbit) * 125000;
      await session.send('Network.enable');
      await session.send('Network.emulateNetworkConditions', { offline: false, latency: Number(args.latency || 0),
                                                                downloadThroughput: bytes, uploadThroughput: bytes });
    }
    // The first picture put on the canvas, in the page's own clock (0 = navigation start).
    await page.evaluateOnNewDocument(() => {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...rest) {
        if (globalThis.firstFrame === undefined) globalThis.firstFrame = performance.now();
        return put.apply(this, rest);
      };
    });
    await page.goto(`${base}/index.html`);
    times.push(await waitFor('the first frame', () => page.evaluate(() => globalThis.firstFrame), 30000));
    await page.close();
  }
  times.sort((a, b) => a - b);
  const mb = bytes => (bytes / 1e6).toFixed(2) + ' MB';
  console.log(`page: ${mb(total)} in ${files.length} files (` +
              files.sort((a, b) => b[1] - a[1]).map(([name, size]) => `${name} ${mb(size)}`).join(', ') + ')');
  const link = args.mbit ? `at ${args.mbit} Mbit/s, ${args.latency || 0} ms latency` : 'from 127.0.0.1';
  console.log(`time to first frame over ${loads} loads ${link} without cache: median ` +
              `${times[loads >> 1].toFixed(0)} ms, fastest ${times[0].toFixed(0)} ms, slowest ${times.at(-1).toFixed(0)} ms`);
}

// ---- main -----------------------------------------------------------------------------

const CASES = { tour: [runTour, 'web'], export: [runExport, 'web'], music: [runMusic, 'web-probe'], focus: [runFocus, 'web-probe'],
                fit: [runFit, 'web'], measure: [runMeasure, 'web'] };

async function main() {
  const args = options();
  const [run, pageFolder] = CASES[args.which] || [];
  if (!run) throw new Failure(`unknown case ${args.which}`);
  args.source = path.resolve(args.source);
  if (args.headless) runnerPath = path.resolve(args.headless);
  const root = path.join(args.source, 'build', pageFolder);
  if (!fs.existsSync(path.join(root, 'index.html'))) throw new Failure(`${root} has no page: build the web preset first`);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `bv-web-${args.which}-`));
  let server = null, browser = null;
  try {
    server = await serve(root, args.source);
    browser = await launch(args.source, args.browser, folder);
    await run(args, browser, `http://127.0.0.1:${server.address().port}`, folder);
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (server) server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), error => {
  console.error(error instanceof Failure ? `FAILED: ${error.message}` : error);
  process.exit(1);
});
