// The web page's cost while it shows article 1, in headless Chromium: for each way the page
// draws (WebGL, the 2D canvas) and each viewport, the main thread's task time a frame and
// its share of a core, the processor use of the page's renderer process and of the GPU
// process (SwiftShader here: no GPU), the frames a second, and the bytes a present sends to
// the canvas (texSubImage2D's texels, or putImageData's RGBA).  Prints the rows of
// BENCHMARKS.md's table, each figure the median of the runs with their range.
//
//   node bench/web_bench.mjs [--source DIR] [--page DIR] [--browser CHROMIUM] [--runs 3] [--seconds 5]
//
// It needs build/web (sh scripts/web.sh --build) and the npm packages (build/npm); --page
// measures another build's page folder instead (an older page, drawn as it draws, counts
// one present a putImageData).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const source = path.resolve(args.source || path.join(path.dirname(new URL(import.meta.url).pathname), '..'));
// Debian's Chromium, found on PATH unless --browser names it.
const browserPath = args.browser || (process.env.PATH || '').split(':').map(dir => path.join(dir, 'chromium'))
  .find(file => fs.existsSync(file)) || '/usr/bin/chromium';
const RUNS = Number(args.runs || 3), SECONDS = Number(args.seconds || 5);
const VIEWPORTS = [[640, 480], [1366, 768], [1920, 1080]];
// Each way forced: by default this machine's page (no GPU) would draw with the 2D canvas.
const WAYS = [['WebGL', '?draw=webgl', 'webgl'], ['2D canvas', '?draw=2d', '2d']];

const root = path.resolve(args.page || path.join(source, 'build', 'web'));
if (!fs.existsSync(path.join(root, 'index.html'))) {
  console.error(`${root} has no page: sh scripts/web.sh --build`);
  process.exit(2);
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
function serve() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    fs.readFile(path.join(root, name === '/' ? 'index.html' : name), (error, data) => {
      if (error) { response.writeHead(404); response.end(); return; }
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Counts what the page sends to the canvas and its animation frames.
function counters() {
  globalThis.benchSent = { bytes: 0, presents: 0, frames: 0 };
  const add = (kind, call, bytes) => {
    const own = kind.prototype[call];
    kind.prototype[call] = function (...rest) {
      globalThis.benchSent.bytes += bytes(rest);
      return own.apply(this, rest);
    };
  };
  add(WebGLRenderingContext, 'texSubImage2D', rest => rest[8] ? rest[8].byteLength : 0);
  add(CanvasRenderingContext2D, 'putImageData', rest => rest.length >= 7 ? rest[5] * rest[6] * 4 : rest[0].width * rest[0].height * 4);
  const tick = () => { globalThis.benchSent.frames += 1; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  addEventListener('load', () => {
    if (typeof BrenvaldScreen === 'undefined') {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...rest) {
        globalThis.benchSent.presents += 1;
        return put.apply(this, rest);
      };
      return;
    }
    const present = BrenvaldScreen.present;
    BrenvaldScreen.present = function (...rest) {
      globalThis.benchSent.presents += 1;
      return present.apply(this, rest);
    };
  });
}

// Each process's processor time by its id and type.
async function cpuTimes(session) {
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  return processInfo;
}

// The processor time `type`'s processes took between two looks (processes in both).
function took(before, after, type) {
  let total = 0;
  for (const process of after) {
    const earlier = before.find(p => p.id === process.id);
    if (process.type === type && earlier) total += process.cpuTime - earlier.cpuTime;
  }
  return total;
}

async function one(browser, base, way, width, height) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  await page.setBypassServiceWorker(true);
  await page.evaluateOnNewDocument(counters);
  await page.goto(`${base}/index.html${way}`);
  await page.waitForFunction(() => globalThis.benchSent.presents > 10, { timeout: 30000 });
  for (const key of ['ArrowDown', 'Enter']) {
    await page.keyboard.down(key);
    await sleep(100);
    await page.keyboard.up(key);
    await sleep(100);
  }
  await sleep(1000);
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const browserSession = await browser.target().createCDPSession();
  const metric = async () => {
    const { metrics } = await client.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map(m => [m.name, m.value]));
  };
  const before = { metrics: await metric(), cpu: await cpuTimes(browserSession), sent: await page.evaluate(() => ({ ...globalThis.benchSent })) };
  const start = process.hrtime.bigint();
  await sleep(SECONDS * 1000);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const after = { metrics: await metric(), cpu: await cpuTimes(browserSession), sent: await page.evaluate(() => ({ ...globalThis.benchSent })) };
  const drawn = await page.evaluate(() => typeof BrenvaldScreen === 'undefined' ? 'old' : BrenvaldScreen.way());
  await page.close();
  const frames = after.sent.frames - before.sent.frames, presents = after.sent.presents - before.sent.presents;
  return {
    drawn,
    fps: frames / seconds,
    mainShare: (after.metrics.TaskDuration - before.metrics.TaskDuration) / seconds,
    mainPerFrame: (after.metrics.TaskDuration - before.metrics.TaskDuration) / Math.max(1, frames),
    renderer: took(before.cpu, after.cpu, 'renderer') / seconds,
    gpu: took(before.cpu, after.cpu, 'GPU') / seconds,
    bytesPerPresent: (after.sent.bytes - before.sent.bytes) / Math.max(1, presents),
  };
}

const median = values => [...values].sort((a, b) => a - b)[values.length >> 1];
const spread = (values, format) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `${format(median(sorted))} (${format(sorted[0])}–${format(sorted.at(-1))})`;
};
const percent = value => (value * 100).toFixed(1) + ' %';

async function main() {
  const { default: puppeteer } = await import(path.join(source, 'build', 'npm', 'node_modules', 'puppeteer-core', 'lib',
                                                        'puppeteer', 'puppeteer-core.js'));
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'bv-web-bench-'));
  const server = await serve();
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(folder, 'profile')}`];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: browserPath, headless: true, args: flags, ignoreDefaultArgs: ['--headless'] });
  const base = `http://127.0.0.1:${server.address().port}`;
  const renderer = await (await browser.newPage()).evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl');
    const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
    return gl ? (info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER)) : 'no WebGL';
  });
  try {
    console.log(`Article 1 shown, headless Chromium ${(await browser.version()).replace(/^\D*/, '')}, WebGL on ${renderer}; ` +
                `${RUNS} runs of ${SECONDS} s each, median (range).`);
    console.log('');
    console.log('| drawn with | viewport | frames a second | main thread a frame | main thread, share of a core (≤ 3 % at 1920 × 1080) | renderer process | GPU process | bytes a present sends |');
    console.log('|---|---|---|---|---|---|---|---|');
    for (const [name, way, expected] of args.page ? [['the page as built', '', 'old']] : WAYS) {
      for (const [width, height] of VIEWPORTS) {
        const runs = [];
        for (let run = 0; run < RUNS; ++run) runs.push(await one(browser, base, way, width, height));
        const drawn = runs.map(r => r.drawn);
        if (drawn.some(d => d !== expected && d !== 'old')) throw new Error(`${name} at ${width} x ${height} drew with ${drawn}`);
        console.log(`| ${name} | ${width} × ${height} | ${spread(runs.map(r => r.fps), v => v.toFixed(1))} | ` +
                    `${spread(runs.map(r => r.mainPerFrame * 1e6), v => v.toFixed(0) + ' µs')} | ` +
                    `${spread(runs.map(r => r.mainShare), percent)} | ${spread(runs.map(r => r.renderer), percent)} | ` +
                    `${spread(runs.map(r => r.gpu), percent)} | ${spread(runs.map(r => r.bytesPerPresent), v => v.toFixed(0))} |`);
      }
    }
  } finally {
    await browser.close().catch(() => {});
    server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch(error => {
  console.error(error);
  process.exit(1);
});
