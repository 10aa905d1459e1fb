// The page on today's screens and in today's hands, in headless Chromium (puppeteer-core):
//
//   node web_screens.mjs CASE --headless BRENVALD_HEADLESS --source SOURCE_DIR [--browser CHROMIUM]
//
// CASE is one of
//   present  each way of drawing (WebGL, forced where it would be software, and the 2D canvas):
//            the tour's screens equal the headless frames; with the frames stopped, the whole
//            canvas (footer banner and ball included) equals the last frame the program
//            presented, after a scroll, the ball crossing rows, a page change, a new size and,
//            for WebGL, a lost and restored context; the first present after a box closed
//            sends every row.
//   fill     the picture fills the page as far as 4:3 allows (1024 x 768 on 1366 x 768), the
//            WebGL picture equals a reference sharp-bilinear scaler's, and the page's setting
//            for whole factors is kept across a reload.
//   mouse    the wheel gives three lines a notch, a left click Enter, a right click Esc; the
//            pointer hides after a moment and shows when it moves.
//   touch    at 390 x 844 and 844 x 390 with touch: the picture takes the phone's width
//            (portrait), the bar is below it or beside it; a slow swipe scrolls article 1 a
//            line for each line's height, a fling gives Page Down, a tap opens the highlighted
//            article, and every button does what its key does (screens, the MCI commands of
//            the test page, F2's download).
//   embed    in an iframe without the focus: the first frame and "Click to read" at once; a
//            click starts the reader and is not taken for Enter.
//   keys     Esc in full screen reaches the reader (Keyboard Lock); the closing screen reads
//            again on Enter and on Space.
//   offline  after one visit the page loads again offline, with its first frame and its songs
//            (the test page: the MCI commands open and play them with the sound font).
//   notices  opened from file:// the page says it must be served and how; a damaged sound
//            font gets a real message; notices stand under the picture, never over it; the
//            page links to the text edition when the build has one.
import fs from 'node:fs';
import path from 'node:path';

import { Failure, waitFor, sleep, headless, screenReader, installScreenReader, canvasPixels, differences, expectScreen,
         afterFrames, press, answerBox, closingShown, checkNoProblems, tourScript, runProgram, watchDownloads, expectFits, TOUR } from './web_e2e.mjs';

const WIDTH = 640, HEIGHT = 480;

// The headless run of `steps`, then the way out (from an article or from the menu), so that
// the run ends as the program does; its frames after each step, from the menu at start on.
function headlessSteps(runner, folder, steps, inArticle) {
  const out = [...(inArticle ? [['Escape', 'menu']] : []), ['Escape', 'yes', 'credits']];
  const { script, captures } = tourScript([...steps, ...out]);
  const run = headless(runner, folder, script, captures);
  return { frames: run.frames.slice(0, steps.length + 1), record: run.record };
}

function options() {
  const args = process.argv.slice(2);
  const found = { which: args[0] };
  for (let i = 1; i + 1 < args.length; i += 2) found[args[i].replace(/^--/, '')] = args[i + 1];
  for (const needed of ['which', 'headless', 'source'])
    if (!found[needed]) throw new Failure(`usage: node web_screens.mjs CASE --headless RUNNER --source DIR [--browser CHROMIUM] (no ${needed})`);
  found.browser = found.browser || '/usr/bin/chromium';
  return found;
}

// A page at `viewport`, with the picture reader and a record of the last frame the program
// presented (the whole of it, from the program's memory, as the presenter was handed it).
async function openPage(browser, url, viewport, folder) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  await installScreenReader(page);
  await page.evaluateOnNewDocument(() => {
    addEventListener('DOMContentLoaded', () => {
      if (typeof BrenvaldScreen === 'undefined') return;
      const present = BrenvaldScreen.present;
      BrenvaldScreen.present = function (heap, base, pitch, ...rest) {
        const frame = new Uint16Array(640 * 480);
        for (let y = 0; y < 480; ++y) frame.set(heap.subarray(base + y * pitch, base + y * pitch + 640), y * 640);
        globalThis.lastFrame = frame;
        globalThis.presents = (globalThis.presents || 0) + 1;
        // The rows each present was handed as changed.
        const [runs, count] = rest;
        let rows = 0;
        for (let i = 0; i < count; ++i) rows += runs[2 * i + 1] - runs[2 * i];
        (globalThis.rowsSent = globalThis.rowsSent || []).push(rows);
        return present.call(this, heap, base, pitch, ...rest);
      };
    });
  });
  const problems = [];
  page.on('pageerror', error => problems.push(error.message));
  page.on('console', message => { if (message.type() === 'error') problems.push(message.text()); });
  const downloads = folder ? await watchDownloads(browser, folder) : [];
  await page.goto(url);
  await waitFor('the first frame', async () => (await canvasPixels(page)) !== null);
  return { page, problems, downloads };
}

const blur = page => page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
const focus = page => page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));

// With the frames stopped, the whole canvas, the footer banner and the ball included, is the
// last frame the program presented.
async function expectLastFrame(page, what) {
  await blur(page);
  const settled = async () => {
    const count = await page.evaluate(() => globalThis.presents);
    await sleep(150);
    return (await page.evaluate(() => globalThis.presents)) === count;
  };
  await waitFor(`${what}: the frames to stop`, settled);
  const shown = await canvasPixels(page);
  const last = new Uint16Array(await page.evaluate(() => Array.from(globalThis.lastFrame)));
  let count = 0, first = null;
  for (let i = 0; i < last.length; ++i) {
    if (shown[i] === last[i]) continue;
    if (count++ === 0) first = { x: i % WIDTH, y: Math.floor(i / WIDTH), shown: shown[i], expected: last[i] };
  }
  if (count) throw new Failure(`${what}: ${count} pixels differ from the last frame presented, the first ${JSON.stringify(first)}`);
}

// ---- present ----------------------------------------------------------------------------

async function runPresent(args, browser, base, folder) {
  const steps = TOUR.slice(0, 14);   // to the ball switched off again, in article 1
  const { frames } = headlessSteps(args.headless, path.join(folder, 'headless'), steps, true);
  const lines = [];
  for (const [way, query] of [['webgl', '?draw=webgl'], ['2d', '?draw=2d']]) {
    const { page, problems } = await openPage(browser, `${base}/index.html${query}`, { width: 1300, height: 1000 });
    const drawn = await page.evaluate(() => BrenvaldScreen.way());
    if (drawn !== way) throw new Failure(`${query}: the page draws with ${drawn}`);
    await expectScreen(page, frames[0], `${way}: the menu at start`);
    let ball = false;
    for (const [i, step] of steps.entries()) {
      const what = `${way}, step ${i + 1} (${step[0]}: ${step.at(-1)})`;
      await press(page, step[0]);
      if (step[0] === 'Digit0') ball = !ball;
      await expectScreen(page, frames[i + 1], what, ball);
      // A few frames with only the footer (and the ball) changing, then the whole canvas.
      if ([1, 2, 5, 11, 12].includes(i)) {
        await afterFrames(page);
        await expectLastFrame(page, what);
        await focus(page);
      }
    }
    // A new size spoils the picture: it is drawn again from what the presenter holds.  (Sizes
    // at which each pixel's centre shows unblended: more than twice the frame.)
    for (const viewport of [{ width: 1920, height: 1000 }, { width: 1300, height: 1000 }]) {
      await blur(page);
      await page.setViewport(viewport);
      await afterFrames(page);
      await expectLastFrame(page, `${way}: resized to ${viewport.width} x ${viewport.height}`);
      await focus(page);
      await afterFrames(page);
      await expectLastFrame(page, `${way}: resized to ${viewport.width} x ${viewport.height}, frames again`);
      await focus(page);
    }
    if (way === 'webgl') {
      // A lost context comes back with every row.
      await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        globalThis.loseContext = canvas.getContext('webgl').getExtension('WEBGL_lose_context');
        globalThis.loseContext.loseContext();
      });
      await afterFrames(page);
      await page.evaluate(() => globalThis.loseContext.restoreContext());
      await waitFor('the context back', () => page.evaluate(() => !document.getElementById('screen').getContext('webgl').isContextLost()));
      await afterFrames(page);
      await expectLastFrame(page, 'webgl: the context lost and restored');
    }
    // A closed box may have spoiled the screen: the first present after it sends every row,
    // while the frames before it (the menu, its footer moving) send only some.
    const rowsSent = () => page.evaluate(() => globalThis.rowsSent.slice());
    await press(page, 'Escape');
    await afterFrames(page);
    const steady = (await rowsSent()).slice(-3);
    if (!steady.every(rows => rows < HEIGHT)) throw new Failure(`${way}: the menu's frames sent ${steady} rows`);
    await press(page, 'Escape');
    await waitFor(`${way}: the exit question`, () => page.evaluate(() => !document.getElementById('box').hidden));
    const before = (await rowsSent()).length;
    await answerBox(page, 'Escape', `${way}: the exit question`);
    await waitFor(`${way}: a frame after the box`, async () => (await rowsSent()).length > before);
    const after = (await rowsSent())[before];
    if (after !== HEIGHT) throw new Failure(`${way}: the first present after the box sent ${after} rows, not all ${HEIGHT}`);
    await afterFrames(page);
    await expectLastFrame(page, `${way}: the box closed`);
    checkNoProblems(problems);
    await page.close();
    lines.push(way);
  }
  console.log(`present: ${lines.join(' and ')}: ${steps.length + 1} screens equal the headless frames; the whole canvas ` +
              'the last frame after partial changes, new sizes and a lost context; every row after a box');
}

// ---- fill -------------------------------------------------------------------------------

// [page width, height, device pixels a CSS pixel, the picture's CSS width and height]
const FILLS = [
  [1366, 768, 1, 1024, 768],
  [1920, 1080, 1, 1440, 1080],
  [1919, 936, 1, 1248, 936],
  [1600, 900, 1, 1200, 900],
  [640, 480, 1, 640, 480],
  [1000, 1000, 2, 1000, 750],
];

// The reference: the frame scaled up by the whole factor `k` with square pixels, then
// bilinearly to width x height (each channel of the 5-6-5 values widened to 8 bits).
function sharpBilinear(frame, width, height, k) {
  const wide = v => [((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31];
  const big = (x, y) => frame[Math.floor(Math.min(y, HEIGHT * k - 1) / k) * WIDTH + Math.floor(Math.min(x, WIDTH * k - 1) / k)];
  const out = new Float32Array(width * height * 3);
  for (let j = 0; j < height; ++j) {
    const py = Math.max(0, (j + 0.5) * HEIGHT * k / height - 0.5), y0 = Math.floor(py), fy = py - y0;
    for (let i = 0; i < width; ++i) {
      const px = Math.max(0, (i + 0.5) * WIDTH * k / width - 0.5), x0 = Math.floor(px), fx = px - x0;
      const a = wide(big(x0, y0)), b = wide(big(x0 + 1, y0)), c = wide(big(x0, y0 + 1)), d = wide(big(x0 + 1, y0 + 1));
      for (let ch = 0; ch < 3; ++ch)
        out[(j * width + i) * 3 + ch] = (a[ch] * (1 - fx) + b[ch] * fx) * (1 - fy) + (c[ch] * (1 - fx) + d[ch] * fx) * fy;
    }
  }
  return out;
}

async function runFill(args, browser, base, folder) {
  const { page, problems } = await openPage(browser, `${base}/index.html?draw=webgl`, { width: 1366, height: 768 });
  await expectFits(page, FILLS, 0.51);
  // On 1366 x 768 the WebGL picture (1024 x 768) is the reference scaler's, to within the
  // GPU's rounding: each glyph's strokes as wide as the reference makes them everywhere.
  await page.setViewport({ width: 1366, height: 768, deviceScaleFactor: 1 });
  await press(page, 'ArrowDown');
  await press(page, 'Enter');
  await afterFrames(page);
  await blur(page);
  await sleep(300);
  const { shownPixels, frame } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    copy.getContext('2d').drawImage(canvas, 0, 0);
    return { shownPixels: { width: canvas.width, height: canvas.height, data: Array.from(copy.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data) },
             frame: Array.from(globalThis.lastFrame) };
  });
  if (shownPixels.width !== 1024 || shownPixels.height !== 768)
    throw new Failure(`on 1366 x 768 the canvas is ${shownPixels.width} x ${shownPixels.height}`);
  const reference = sharpBilinear(Uint16Array.from(frame), 1024, 768, 2);
  let worst = 0, at = null, off = 0;
  for (let p = 0; p < 1024 * 768; ++p) {
    for (let ch = 0; ch < 3; ++ch) {
      const difference = Math.abs(shownPixels.data[p * 4 + ch] - reference[p * 3 + ch]);
      if (difference > 4) ++off;
      if (difference > worst) { worst = difference; at = { x: p % 1024, y: Math.floor(p / 1024), channel: ch }; }
    }
  }
  if (off > 0) throw new Failure(`on 1366 x 768 ${off} channels differ from the reference scaler by more than 4, the most ${worst.toFixed(1)} at ${JSON.stringify(at)}`);
  await focus(page);

  // The page's setting for whole factors, kept across a reload.
  await page.evaluate(() => document.getElementById('scale').click());
  await page.reload();
  await waitFor('the first frame after the reload', async () => (await canvasPixels(page)) !== null);
  const whole = await page.evaluate(() => BrenvaldScreen.shown());
  if (whole.width !== 640 || whole.height !== 480) throw new Failure(`whole factors after a reload: the picture is ${JSON.stringify(whole)}`);
  await page.evaluate(() => document.getElementById('scale').click());
  checkNoProblems(problems);
  await page.close();
  console.log(`fill: the picture right on ${FILLS.length} pages; 1366 x 768 the reference scaler's (at most ${worst.toFixed(1)} off); whole factors kept`);
}

// ---- mouse ------------------------------------------------------------------------------

async function runMouse(args, browser, base, folder) {
  // The same as keys: Down, Enter, three Downs, three Ups, Esc.
  const steps = [['ArrowDown'], ['Enter'], ['ArrowDown'], ['ArrowDown'], ['ArrowDown'], ['ArrowUp'], ['ArrowUp'], ['ArrowUp'],
                 ['Escape']].map(([key]) => [key, key]);
  const { frames } = headlessSteps(args.headless, path.join(folder, 'headless'), steps, false);
  const { page, problems } = await openPage(browser, `${base}/index.html`, { width: 1300, height: 1000 });
  await expectScreen(page, frames[0], 'the menu at start');
  await press(page, 'ArrowDown');
  await expectScreen(page, frames[1], 'the menu on entry 2');
  await page.mouse.click(650, 500);
  await expectScreen(page, frames[2], 'a left click: article 1');
  await page.mouse.wheel({ deltaY: 100 });
  await expectScreen(page, frames[5], 'a notch down: three lines');
  await page.mouse.wheel({ deltaY: -100 });
  await expectScreen(page, frames[8], 'a notch up: three lines back');
  await page.mouse.click(650, 500, { button: 'right' });
  await expectScreen(page, frames[9], 'a right click: the menu');
  // The pointer: hidden after a moment, shown while it moves.
  const cursor = () => page.evaluate(() => document.body.style.cursor);
  await page.mouse.move(300, 300);
  await page.mouse.move(320, 310);
  if ((await cursor()) !== '') throw new Failure(`the pointer moving: cursor "${await cursor()}"`);
  await waitFor('the pointer to hide', async () => (await cursor()) === 'none', 4000);
  checkNoProblems(problems);
  await page.close();
  console.log('mouse: a click is Enter, a notch three lines either way, a right click Esc; the pointer hides and shows');
}

// ---- touch ------------------------------------------------------------------------------

const KEY_OF_BUTTON = { Escape: '1B', PageUp: '21', PageDown: '22', F2: '71', Digit1: '31', Digit2: '32', Digit3: '33', Digit4: '34',
                        Digit0: '30' };

// A vertical drag on the picture: `lines` of article lines up (negative: down), at `speed`
// CSS pixels a millisecond, in the page's own clock (the touch events carry their times, so
// the speed does not depend on how fast the browser is driven).
async function swipe(page, lines, speed) {
  const box = await page.evaluate(() => BrenvaldScreen.shown());
  const line = 14 * box.height / 480;
  const x = box.left + box.width / 2, from = box.top + box.height * 0.75;
  const distance = lines * line, steps = Math.ceil(Math.abs(distance) / 2);
  const session = await page.createCDPSession();
  const start = Date.now() / 1000;
  const send = (type, y, ms) => session.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }],
                                                                           timestamp: start + ms / 1000 });
  await send('touchStart', from, 0);
  for (let i = 1; i <= steps; ++i) await send('touchMove', from - distance * i / steps, (Math.abs(distance) * i / steps) / speed);
  await send('touchEnd', from - distance, Math.abs(distance) / speed + 5);
  await session.detach();
}

async function tap(page) {
  const box = await page.evaluate(() => BrenvaldScreen.shown());
  await page.touchscreen.tap(box.left + box.width / 2, box.top + box.height / 2);
}

async function runTouch(args, browser, base, folder) {
  // What each touch does, as the keys the headless run presses.
  const actions = [
    ['swipe', 1.5, ['ArrowDown']],
    ['tap', 0, ['Enter']],
    ['swipe', 5.4, Array(5).fill('ArrowDown')],
    ['swipe', -2.3, Array(2).fill('ArrowUp')],
    ['fling', 2.6, ['ArrowDown', 'ArrowDown', 'PageDown']],
    ...['PageUp', 'PageDown', 'Digit0', 'Digit0', 'F2', 'Digit2', 'Digit3', 'Digit4', 'Digit1', 'Escape'].map(key => ['button', key, [key]]),
  ];
  const steps = actions.flatMap(action => action[2].map(key => [key, key]));
  const { frames, record } = headlessSteps(args.headless, path.join(folder, 'headless'), steps, false);
  // The commands up to the way out (tourScript's steps start at frame 5, four frames each).
  const wayOut = 5 + 4 * steps.length;
  const expectedCommands = [];
  for (const line of record) {
    const match = /^frame (\d+) mci "((?:[^"\\]|\\.)*)" -> (\d+)$/.exec(line);
    if (match && Number(match[1]) < wayOut)
      expectedCommands.push([match[2].replace(/\\(.)/g, '$1').replace('%WINDIR%', 'C:\\WINDOWS'), Number(match[3])]);
  }
  const summary = [];
  for (const [width, height] of [[390, 844], [844, 390]]) {
    const what = `${width} x ${height}`;
    const viewport = { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: width > height };
    // (The 2D canvas, whose picture reads back exactly at any size; the phone's picture is
    // less than twice the frame, where the WebGL one shares every pixel's edges.)
    const { page, problems, downloads } = await openPage(browser, `${base}/index.html?draw=2d`, viewport, path.join(folder, what));
    // The layout: the picture the phone's width in portrait; the bar below it, or beside it.
    const layout = await page.evaluate(() => {
      const rect = element => element.getBoundingClientRect().toJSON();
      return { picture: rect(document.getElementById('screen')), bar: rect(document.getElementById('bar')),
               buttons: Array.from(document.querySelectorAll('#bar button')).map(b => rect(b)) };
    });
    if (width < height && Math.abs(layout.picture.width - width) > 0.5)
      throw new Failure(`${what}: the picture is ${layout.picture.width} wide`);
    if (width < height ? layout.bar.top < layout.picture.bottom - 0.5 : layout.bar.left < layout.picture.right - 0.5)
      throw new Failure(`${what}: the bar ${JSON.stringify(layout.bar)} is not ${width < height ? 'below' : 'beside'} the picture ${JSON.stringify(layout.picture)}`);
    if (layout.buttons.some(b => b.width < 44 || b.height < 40))
      throw new Failure(`${what}: a button is smaller than a finger: ${JSON.stringify(layout.buttons)}`);
    await expectScreen(page, frames[0], `${what}: the menu at start`);
    let done = 0, ball = false;
    for (const [kind, amount, keys] of actions) {
      const step = `${what}: ${kind} ${amount || ''}`.trim();
      if (kind === 'swipe') await swipe(page, amount, 0.1);
      else if (kind === 'fling') await swipe(page, amount, 2);
      else if (kind === 'tap') await tap(page);
      else await page.tap(`#bar button[data-key="${KEY_OF_BUTTON[amount]}"]`);
      if (amount === 'Digit0') ball = !ball;
      done += keys.length;
      await expectScreen(page, frames[done], step, ball);
    }
    await waitFor(`${what}: F2's download`, () => downloads.length >= 1 && downloads.every(d => d.done));
    const bytes = fs.readFileSync(path.join(folder, what, 'downloads', downloads[0].guid));
    if (downloads[0].name !== 'tut1.txt' || !bytes.equals(fs.readFileSync(path.join(args.source, 'content', 'texts', 'article01.txt'))))
      throw new Failure(`${what}: F2 gave ${downloads.map(d => d.name)}`);
    if (args.probe) {
      const sent = await page.evaluate(() => globalThis.brenvaldMci || []);
      if (JSON.stringify(sent) !== JSON.stringify(expectedCommands))
        throw new Failure(`${what}: the MCI commands ${JSON.stringify(sent)}, the headless record's ${JSON.stringify(expectedCommands)}`);
    }
    checkNoProblems(problems);
    await page.close();
    summary.push(what);
  }
  console.log(`touch: at ${summary.join(' and ')} the swipes, the fling, the tap and ${actions.length - 5} presses of the bar ` +
              `did what their keys do (${steps.length + 1} screens, the MCI commands, F2's file)`);
}

// ---- embed ------------------------------------------------------------------------------

async function runEmbed(args, browser, base, folder) {
  const { frames } = headlessSteps(args.headless, path.join(folder, 'headless'), [], false);
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', error => problems.push(error.message));
  await page.setViewport({ width: 1000, height: 800 });
  await page.goto(`${base}/test/frame.html`);
  const handle = await (await page.waitForSelector('iframe')).contentFrame();
  await installScreenReader(page);
  await handle.evaluate(screenReader).catch(() => {});
  const frame = {
    evaluate: (fn, ...rest) => handle.evaluate(fn, ...rest),
  };
  const pixels = async () => {
    const bytes = await handle.evaluate(() => globalThis.readScreen ? globalThis.readScreen() : null).catch(() => null);
    if (!bytes) return null;
    const out = new Uint16Array(WIDTH * HEIGHT);
    for (let i = 0; i < out.length; ++i) out[i] = ((bytes[4 * i] >> 3) << 11) | ((bytes[4 * i + 1] >> 2) << 5) | (bytes[4 * i + 2] >> 3);
    return out;
  };
  const notice = () => frame.evaluate(() => {
    const start = document.getElementById('start');
    return start && !start.hidden ? start.textContent.trim() : '';
  });
  const polish = await frame.evaluate(() => /^pl\b/i.test(navigator.languages[0] || navigator.language));
  const wanted = polish ? 'Kliknij, aby czytać' : 'Click to read';
  await waitFor('the notice in the iframe', async () => (await notice()) === wanted);
  let last = null;
  await waitFor('the first frame in the iframe', async () => {
    const shown = await pixels();
    if (!shown) return false;
    last = differences(shown, frames[0]);
    return last.count === 0;
  }).catch(error => { throw new Failure(`${error.message} (${last ? last.count : 'no'} pixels differ)`); });
  // Without the focus the reader waits: the banner stands still.
  const banner = async () => Array.from((await pixels()).subarray(462 * WIDTH, 476 * WIDTH)).join();
  const before = await banner();
  await sleep(500);
  if ((await banner()) !== before) throw new Failure('the iframe without the focus went on drawing');
  // A click starts it, and is no Enter: the menu stays.
  const box = await page.evaluate(() => document.querySelector('iframe').getBoundingClientRect().toJSON());
  await page.mouse.click(box.left + box.width / 2, box.top + box.height / 2);
  await waitFor('the notice gone', async () => (await notice()) === '');
  await waitFor('the banner moving', async () => (await banner()) !== before);
  await sleep(300);
  const after = differences(await pixels(), frames[0]);
  if (after.count !== 0) throw new Failure(`the click that started the reader changed ${after.count} pixels of the menu`);
  checkNoProblems(problems);
  await page.close();
  console.log(`embed: the iframe showed the first frame under "${wanted}"; a click started it and was no Enter`);
}

// ---- keys -------------------------------------------------------------------------------

async function runKeys(args, browser, base, folder) {
  const steps = [['ArrowDown', 'menu 2'], ['Enter', 'article 1'], ['Escape', 'menu on article 1']];
  const { frames } = headlessSteps(args.headless, path.join(folder, 'headless'), steps, false);
  const { page, problems } = await openPage(browser, `${base}/index.html`, { width: 1300, height: 1000 });
  await press(page, 'ArrowDown');
  await press(page, 'Enter');
  await expectScreen(page, frames[2], 'article 1');
  // Full screen, with the keyboard kept: Esc is the reader's and the page stays full screen.
  await page.evaluate(() => BrenvaldPage.toggleFullScreen());
  await waitFor('full screen', () => page.evaluate(() => document.fullscreenElement !== null));
  const lock = await page.evaluate(() => !!(navigator.keyboard && navigator.keyboard.lock));
  if (!lock) throw new Failure('this Chromium offers no Keyboard Lock');
  await press(page, 'Escape');
  await expectScreen(page, frames[3], 'Esc in full screen: the menu');
  if (!(await page.evaluate(() => document.fullscreenElement !== null))) throw new Failure('Esc in full screen left it');
  const said = await page.evaluate(() => document.getElementById('notice').textContent);
  if (said) throw new Failure(`with Keyboard Lock the page says "${said}"`);
  await page.evaluate(() => document.exitFullscreen());
  // The closing screen: Enter reads again, then Space does.
  for (const key of ['Enter', 'Space']) {
    await press(page, 'Escape');
    await answerBox(page, 'Enter', `the exit question before ${key}`);
    await sleep(200);
    await press(page, 'Escape');
    await waitFor(`the closing screen for ${key}`, () => closingShown(page));
    await page.keyboard.press(key);
    await waitFor(`${key} on the closing screen: the menu again`, async () => {
      try {
        return (await page.evaluate(() => document.getElementById('closing').hidden)) && (await canvasPixels(page)) !== null;
      } catch (error) {
        return false;
      }
    });
    await expectScreen(page, frames[0], `${key}: read again`);
  }
  checkNoProblems(problems);
  await page.close();
  console.log('keys: Esc in full screen reached the reader; Enter and Space on the closing screen read again');
}

// ---- offline ----------------------------------------------------------------------------

async function runOffline(args, browser, base, folder) {
  const { page, problems } = await openPage(browser, `${base}/index.html`, { width: 1300, height: 1000 });
  await waitFor('the service worker in charge', () => page.evaluate(async () => {
    const ready = await navigator.serviceWorker.ready;
    return ready.active !== null && navigator.serviceWorker.controller !== null;
  }), 20000);
  const kept = await page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names[0]);
    return { names, files: (await cache.keys()).map(request => new URL(request.url).pathname) };
  });
  const worker = fs.readFileSync(path.join(args.source, 'build', args.probe ? 'web-probe' : 'web', 'service-worker.js'), 'utf8');
  const name = /var CACHE = '([^']+)'/.exec(worker)[1];
  if (kept.names.join() !== name) throw new Failure(`the caches ${kept.names}, the build's ${name}`);
  for (const file of ['/index.html', '/brenvald.js', '/TimGM6mb.sf2', '/manifest.webmanifest', '/icon-512.png'])
    if (!kept.files.includes(file)) throw new Failure(`the cache lacks ${file}`);
  await page.setOfflineMode(true);
  await page.reload();
  await waitFor('the first frame offline', async () => (await canvasPixels(page)) !== null, 20000);
  // The songs: the sound font from the cache, the first song opened and played.
  await press(page, 'Digit2');
  const commands = () => page.evaluate(() => globalThis.brenvaldMci || []);
  await waitFor('song 2 playing offline', async () => (await commands()).some(([command, result]) => /^play /.test(command) && result === 0) &&
                                                    (await commands()).some(([command]) => /VRAX2/.test(command)));
  await waitFor('the synthesiser offline', () => page.evaluate(() => document.getElementById('notice').hidden));
  await sleep(1500);
  const said = await page.evaluate(() => document.getElementById('notice').textContent);
  if (said) throw new Failure(`offline the page says "${said}"`);
  const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
  if (!manifest.icons.some(icon => icon.sizes === '512x512') || manifest.start_url !== './') throw new Failure(`the manifest: ${JSON.stringify(manifest)}`);
  checkNoProblems(problems.filter(p => !/ERR_INTERNET_DISCONNECTED/.test(p)));
  await page.close();
  console.log(`offline: ${kept.files.length} files kept as ${name}; reloaded offline, the first frame and song 2 came`);
}

// ---- notices ----------------------------------------------------------------------------

async function runNotices(args, browser, base, folder) {
  // From file://: the way to serve it.
  const file = await browser.newPage();
  await file.goto('file://' + path.join(args.source, 'build', 'web', 'index.html'));
  const told = await waitFor('the file:// notice', () => file.evaluate(() => document.getElementById('notice').textContent));
  if (!told.includes('sh scripts/web.sh')) throw new Failure(`from file:// the page says "${told}"`);
  await file.close();

  // A damaged sound font: said in words, under the picture.
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1000 });
  await installScreenReader(page);
  // (Past the service worker, whose own fetches the page's interception does not see.)
  await page.setBypassServiceWorker(true);
  await page.setRequestInterception(true);
  page.on('request', request => {
    if (request.url().endsWith('/TimGM6mb.sf2')) {
      const bytes = fs.readFileSync(path.join(args.source, 'build', 'web', 'TimGM6mb.sf2')).subarray(0, 100000);
      request.respond({ status: 200, contentType: 'application/octet-stream', body: bytes });
    } else {
      request.continue();
    }
  });
  await page.goto(`${base}/index.html?draw=webgl`);
  await waitFor('the first frame', async () => (await canvasPixels(page)) !== null);
  const notice = await waitFor('the notice', () => page.evaluate(() => {
    const element = document.getElementById('notice');
    return element.hidden ? null : { text: element.textContent, lang: document.documentElement.lang,
                                     box: element.getBoundingClientRect().toJSON(),
                                     picture: document.getElementById('screen').getBoundingClientRect().toJSON() };
  }));
  const words = notice.lang === 'pl' ? /uszkodzony.*ucięty: 100000 z \d+ bajtów/ : /damaged.*cut short: 100000 of \d+ bytes/;
  if (!words.test(notice.text) || /\(Error\)/.test(notice.text)) throw new Failure(`a damaged sound font: "${notice.text}"`);
  if (notice.box.top < notice.picture.bottom - 0.5) throw new Failure(`the notice ${JSON.stringify(notice.box)} is over the picture ${JSON.stringify(notice.picture)}`);
  // The link to the text edition, there when the build wrote the edition, and it loads.
  const edition = fs.existsSync(path.join(args.source, 'build', 'web', 'tekst', 'index.html'));
  const link = await page.evaluate(async () => {
    const element = document.getElementById('text-edition');
    return { shown: !element.hidden, status: element.hidden ? 0 : (await fetch(element.href)).status };
  });
  if (link.shown !== edition || (edition && link.status !== 200))
    throw new Failure(`the text edition ${edition ? 'is' : 'is not'} in the build; the page's link: ${JSON.stringify(link)}`);
  await page.close();
  console.log(`notices: file:// names the command; a cut sound font said in words ("${notice.text}"), under the picture`);
}

// ---- main -------------------------------------------------------------------------------

const CASES = { present: [runPresent, 'web'], fill: [runFill, 'web'], mouse: [runMouse, 'web'], touch: [runTouch, 'web-probe'],
                embed: [runEmbed, 'web'], keys: [runKeys, 'web'], offline: [runOffline, 'web-probe'], notices: [runNotices, 'web'] };

runProgram(options, CASES);
